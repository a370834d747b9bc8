// What a live host draws from MonitorView, redrawing only the rows it is told changed (and in
// them only the columns it is told changed), is at every present exactly the monitor the
// headless recorder captures at that refresh.
#include "live/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/monitor.h"
#include "show/builtin_show.h"
#include "show/show.h"

namespace marquee {
namespace {

// Takes every refresh and presents every `every`-th, as a host behind the clock skips some;
// keeps its own picture, changed only in the rows flagged.
class Host final : public MachineObserver {
public:
    explicit Host(int every) : every_(every) {}

    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        view_.take(pc, index);
        if (index % static_cast<std::uint64_t>(every_) != 0 || failure_.size() > 0) {
            return;
        }
        IndexedPicture picture;
        const bool* rows = nullptr;
        const bool drawn = view_.present(picture, rows);
        const MonitorFrame f = renderMonitor(pc, index, monitor_);
        if (drawn) {
            ++presents_;
            if (picture.width != width_ || picture.height != height_) {
                if (rows) {
                    failure_ = "a new shape with only some rows";
                }
                width_ = picture.width;
                height_ = picture.height;
            }
            wholeRows_ += height_;
            if (rows) {
                for (int y = 0; y < height_; ++y) {
                    rowPixels_ += rows[y] ? width_ : 0;
                }
            } else {
                rowPixels_ += static_cast<long>(width_) * height_;
            }
            std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width_) * height_ * 3);
            pictureRgb(picture, rgb.data());
            const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
            for (int y = 0; y < height_; ++y) {
                if (!rows || rows[y]) {
                    // Only the columns the present says changed, when it says.
                    std::size_t first = 0;
                    std::size_t end = static_cast<std::size_t>(width_);
                    if (rows && picture.changedColumns) {
                        first = picture.changedColumns[y].first;
                        end = picture.changedColumns[y].end;
                        if (first >= end || end > static_cast<std::size_t>(width_)) {
                            failure_ = "an empty or outside span in row " + std::to_string(y);
                        }
                    }
                    const std::size_t at = y * rowBytes + first * 3;
                    std::memcpy(canvas_.data() + at, rgb.data() + at, (end - first) * 3);
                    ++rowsDrawn_;
                    pixelsDrawn_ += static_cast<long>(end - first);
                }
            }
        }
        if (f.width != width_ || f.height != height_ ||
            std::memcmp(canvas_.data(), monitor_.data(),
                        static_cast<std::size_t>(f.width) * f.height * 3) != 0) {
            failure_ = "refresh " + std::to_string(index) + " differs";
        }
        text_ = text_ || f.width == kTextPixelWidth;
        graphics_ = graphics_ || f.width == 320;
    }
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        if (index == 120) {
            pc.typeKey(0x1C0D);
        }
    }

    std::string failure_;
    int presents_ = 0;
    long rowsDrawn_ = 0;
    long pixelsDrawn_ = 0;
    long wholeRows_ = 0;
    long rowPixels_ = 0;
    bool text_ = false;
    bool graphics_ = false;

private:
    int every_;
    MonitorView view_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> canvas_ = std::vector<std::uint8_t>(kMonitorMaxBytes);
    std::vector<std::uint8_t> monitor_ = std::vector<std::uint8_t>(kMonitorMaxBytes);
};

TEST(MonitorView, TheRowsItFlagsKeepAHostsPictureEqualToTheMonitor) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    for (int every : {1, 2, 5}) {
        SCOPED_TRACE("a present every " + std::to_string(every) + " refreshes");
        auto pc = std::make_unique<EmulatedPc>(defaultMachineSettings());
        Host host(every);
        pc->setObserver(&host);
        pc->loadProgram();
        auto copy = std::make_unique<ShowImage>(*image);
        Show show{*copy, *pc};
        runShow(show);
        EXPECT_EQ(host.failure_, "");
        EXPECT_TRUE(host.text_ && host.graphics_);
        // Far fewer rows than whole pictures: only what changed is drawn.
        EXPECT_LT(host.rowsDrawn_, host.wholeRows_ * 3 / 4)
            << host.rowsDrawn_ << " of " << host.wholeRows_;
        // And within the rows, only the columns that changed: the scroll and the cycling
        // water leave a good part of each row as it was.
        EXPECT_LT(host.pixelsDrawn_, host.rowPixels_ * 9 / 10)
            << host.pixelsDrawn_ << " of " << host.rowPixels_;
    }
}

}  // namespace
}  // namespace marquee
