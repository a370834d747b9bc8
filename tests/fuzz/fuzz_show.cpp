// libFuzzer target for shows users load: an image that `check` passes runs a few hundred frames
// in the emulated PC without reading or writing outside the image. The input patches the
// built-in show's settings and tables, or is a whole image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "author/check.h"
#include "platform/emulated_pc.h"
#include "show/builtin_show.h"
#include "show/show.h"

using namespace marquee;

namespace {

class StopAfterFrames : public ShowObserver, public MachineObserver {
public:
    explicit StopAfterFrames(std::uint64_t frames) : frames_(frames) {}
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        if (index == frames_) pc.typeKey(0x1C0D);
    }

private:
    std::uint64_t frames_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = std::make_unique<ShowImage>();
    if (size == kShowImageBytes) {
        std::memcpy(image->bytes(), data, size);
    } else {
        copyBuiltinShow(*image);
        // Three bytes a patch: an offset into the settings, tables and script, and a value.
        constexpr std::size_t kFrom = 0x583A, kTo = 0xA8DA;
        for (std::size_t i = 0; i + 3 <= size; i += 3) {
            const std::size_t at = kFrom + ((data[i] | (data[i + 1] << 8)) % (kTo - kFrom));
            image->bytes()[at] = data[i + 2];
        }
    }
    if (hasErrors(checkShow(*image, "", nullptr))) {
        return 0;
    }
    auto pc = std::make_unique<EmulatedPc>(MachineSettings{});
    StopAfterFrames stop(300);
    pc->setObserver(&stop);
    pc->loadProgram();
    Show show{*image, *pc, &stop};
    runShow(show);
    return 0;
}
