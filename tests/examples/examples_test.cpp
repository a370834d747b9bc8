// The examples/ folder: every show in it builds and checks without a word, and runs as it
// did when its capture was stored: a hash of every fourth refresh the monitor showed and of
// every change of the speaker. A change to a show's look or sound that is meant shows up here
// as a new hash, printed by the failure, to be stored in the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "author/manifest_file.h"
#include "author/text_screen.h"
#include "files/read_file.h"
#include "platform/monitor.h"
#include "show/show.h"

namespace marquee {
namespace {

// FNV-1a, 64 bits: the stored captures are this small.
class Hash {
public:
    // The exclusive or comes before the multiplication, and the product wraps at 64 bits. The
    // state carries over between calls, so adding "ab" gives the same value as adding "a" and then
    // "b": what counts is the order of the bytes, not how they are grouped.
    void add(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ p[i]) * 0x100000001B3ull;
        }
    }
    // Hashes the value as it lies in memory, so its width and byte order are part of the result.
    // Changing the type of a hashed field changes the stored captures even when the numbers stay
    // equal, and a struct with padding would bring in bytes of no fixed value.
    template <class T>
    void add(const T& v) {
        add(&v, sizeof v);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// Listens to the machine while a show runs, folds picture and speaker events into one hash in the
// order they arrive, and types the key that ends the show.
class Capture final : public MachineObserver {
public:
    explicit Capture(std::uint64_t keyAt) : keyAt_(keyAt) {}
    Hash hash;
    std::uint64_t refreshes = 0;

    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        // Noted before the early return, so the failure message gives the last refresh seen and
        // not the last one hashed.
        refreshes = index;
        if (index % 4 != 0) {
            return;
        }
        const MonitorFrame f = renderMonitorIndexed(pc, index, indices_, palette_);
        // The width goes in as well because the pixels are hashed as one run: a 4 by 2 picture and
        // a 2 by 4 one with the same bytes would otherwise look alike.
        hash.add(f.width);
        // The buffer has room for the largest picture, so just the part this frame covers is
        // hashed. What an earlier, larger frame left behind it must not count.
        hash.add(indices_.data(),
                 static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
        hash.add(palette_.data(), palette_.size());
    }
    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        // The time is hashed too, so a note that starts slightly earlier or later changes the
        // capture even if its pitch does not.
        hash.add(timePs);
        hash.add(sounding);
        hash.add(divisor);
    }
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        // Equality, not "at least", keeps the key from being typed again at later indexes. With
        // keyAt_ 40, queries 0 to 39 pass without a key.
        if (index == keyAt_) {
            pc.typeKey(0x1C0D);
        }
    }

private:
    std::uint64_t keyAt_;
    std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(kMonitorMaxPixels);
    std::array<std::uint8_t, 768> palette_{};
};

TEST(Examples, EachBuildsChecksCleanAndRunsAsItsStoredCapture) {
    const std::filesystem::path root = std::filesystem::path(MARQUEE_SOURCE_DIR) / "examples";
    struct Example {
        const char* manifest;
        std::uint64_t frames;  // show frames before the key that ends the show
        const char* textScreen;
        std::uint64_t capture;
    };
    const Example examples[] = {
        {"transitions/cut.toml", 40, nullptr, 0x7F547A04298E4CBA},
        {"transitions/wipe-up-down.toml", 40, nullptr, 0xBC2CB8A27164135F},
        {"transitions/wipe-left-right.toml", 40, nullptr, 0x920F5E1B84460D21},
        {"transitions/rows.toml", 40, nullptr, 0x5A6904741CFAFC40},
        {"transitions/columns.toml", 40, nullptr, 0x2BEA35A4ED6B7ED2},
        {"transitions/fades.toml", 40, nullptr, 0x6F080B46B56A5039},
        {"gradients-and-fonts/show.toml", 120, nullptr, 0x41C747DE6B92946B},
        {"bounce-and-masking/show.toml", 120, nullptr, 0x9C6FE9ABD6FFD967},
        {"ilbm-cycling/show.toml", 60, nullptr, 0x817A36E8D5FFA2EF},
        {"midi-tune/show.toml", 120, nullptr, 0x5C52CCA7E284F439},
        {"ansi-screen/show.toml", 40, "ansi-screen/screen.ans", 0xC5BBC40202D1B090},
    };
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        seen += entry.path().extension() == ".toml" ? 1 : 0;
    }
    EXPECT_EQ(seen, std::size(examples)) << "every manifest in examples/ has its row here";
    for (const Example& e : examples) {
        SCOPED_TRACE(e.manifest);
        const BuildResult built = buildManifestFile(root / e.manifest);
        for (const Diagnostic& d : built.diagnostics) {
            ADD_FAILURE() << d.format();
        }
        ASSERT_TRUE(built.image);
        MachineSettings settings = defaultMachineSettings();
        // The screen the manifest names (textScreen), as every player starts from it.
        ASSERT_EQ(built.textScreen.has_value(), e.textScreen != nullptr);
        if (e.textScreen) {
            EXPECT_EQ(built.textScreenFile, std::filesystem::path(e.textScreen).filename());
            std::copy(built.textScreen->cells.begin(), built.textScreen->cells.end(),
                      settings.textScreen.begin());
            settings.cursorRow = built.textScreen->cursorRow;
            settings.cursorColumn = built.textScreen->cursorColumn;
        }
        auto pc = std::make_unique<EmulatedPc>(settings);
        Capture capture(e.frames);
        pc->setObserver(&capture);
        pc->loadProgram();
        Show show{*built.image, *pc, nullptr};
        runShow(show);
        EXPECT_EQ(pc->exitCode(), 0);
        char hex[20];
        std::snprintf(hex, sizeof hex, "0x%016llX",
                      static_cast<unsigned long long>(capture.hash.value()));
        EXPECT_EQ(capture.hash.value(), e.capture)
            << "capture " << hex << " after " << capture.refreshes << " refreshes";
    }
}

}  // namespace
}  // namespace marquee
