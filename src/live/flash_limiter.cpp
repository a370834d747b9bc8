#include "live/flash_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/monitor.h"

namespace marquee {

namespace {

constexpr std::array<flash::Kind, 2> kKinds{flash::Kind::general, flash::Kind::red};
// Steps of the search for the nearest colour to the show's that makes no transition.
constexpr int kSearchSteps = 10;

std::uint8_t eightBitFrom(float linear) {
    const double c = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

}  // namespace

FlashLimiter::FlashLimiter() : indices_(std::make_unique<std::uint8_t[]>(kMonitorMaxPixels)) {
    for (int c = 0; c < 256; ++c) {
        linear_[static_cast<std::size_t>(c)] = flash::linearFrom8(static_cast<std::uint8_t>(c));
    }
}

flash::Look FlashLimiter::lookOf8(const std::uint8_t* rgb) const {
    return flash::lookOf(linear_[rgb[0]], linear_[rgb[1]], linear_[rgb[2]]);
}

bool FlashLimiter::wouldTransition(const Entry& e, const std::array<bool, 2>& held,
                                   const flash::Look& look) const {
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        if (held[k]) {
            flash::TransitionSeries next = e.series[k];
            if (next.add(kKinds[k], look)) {
                return true;
            }
        }
    }
    return false;
}

IndexedPicture FlashLimiter::limit(const IndexedPicture& picture, double seconds, bool& redrawAll) {
    const bool black = std::all_of(picture.palette8, picture.palette8 + 768,
                                   [](std::uint8_t b) { return b == 0; });
    const auto pixels = static_cast<std::size_t>(picture.width) * picture.height;
    redrawAll = !started_ || held_;
    if (!black || !started_ || picture.width != width_ || picture.height != height_) {
        redrawAll = redrawAll || blanked_ || picture.width != width_ || picture.height != height_;
        std::memcpy(indices_.get(), picture.indices, pixels);
        width_ = picture.width;
        height_ = picture.height;
        blanked_ = false;
    } else {
        // Blanked: the last picture, its colours going to black.
        redrawAll = redrawAll || !blanked_;
        blanked_ = true;
    }
    // Entries that have made as many transitions in the last second as three flashes take
    // are held where one more would be a fourth flash, when together they cover more of the
    // picture than a flash may.
    std::array<std::uint32_t, 256> count{};
    for (std::size_t i = 0; i < pixels; ++i) {
        ++count[indices_[i]];
    }
    std::array<std::array<bool, 256>, 2> near{};
    std::array<bool, 2> hold{};
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        std::uint64_t area = 0;
        for (std::size_t e = 0; e < 256; ++e) {
            near[k][e] =
                entries_[e].times[k].inLastSecond(seconds) >= flash::kMostTransitionsPerSecond;
            area += near[k][e] ? count[e] : 0;
        }
        hold[k] = static_cast<double>(area) > flash::kAreaShare * static_cast<double>(pixels);
    }
    pending_ = false;
    bool heldAny = false;
    for (std::size_t e = 0; e < 256; ++e) {
        Entry& entry = entries_[e];
        const std::uint8_t* target = picture.palette8 + e * 3;
        std::array<std::uint8_t, 3> out{target[0], target[1], target[2]};
        const std::array<bool, 2> held{hold[0] && near[0][e], hold[1] && near[1][e]};
        if (started_ && (held[0] || held[1]) && wouldTransition(entry, held, lookOf8(target))) {
            // The nearest colour on the way from the one shown to the show's that makes no
            // transition: the one shown makes none, being the series' latest look.
            const std::uint8_t* from = shown_.data() + e * 3;
            std::array<std::uint8_t, 3> best{from[0], from[1], from[2]};
            float lo = 0.0f;
            float hi = 1.0f;
            for (int step = 0; step < kSearchSteps; ++step) {
                const float mid = 0.5f * (lo + hi);
                std::array<std::uint8_t, 3> c{};
                for (std::size_t i = 0; i < 3; ++i) {
                    const float a = linear_[from[i]];
                    c[i] = eightBitFrom(a + mid * (linear_[target[i]] - a));
                }
                if (wouldTransition(entry, held, lookOf8(c.data()))) {
                    hi = mid;
                } else {
                    lo = mid;
                    best = c;
                }
            }
            out = best;
        }
        const flash::Look look = lookOf8(out.data());
        for (std::size_t k = 0; k < kKinds.size(); ++k) {
            if (entry.series[k].add(kKinds[k], look)) {
                entry.times[k].add(seconds);
            }
        }
        const bool differs = std::memcmp(out.data(), target, 3) != 0;
        pending_ = pending_ || differs;
        heldAny = heldAny || differs;
        std::memcpy(shown_.data() + e * 3, out.data(), 3);
    }
    // Held colours are not the ones the rows flagged as changed were worked out from.
    redrawAll = redrawAll || heldAny || blanked_;
    held_ = heldAny || blanked_;
    started_ = true;
    IndexedPicture out = shown();
    out.changedColumns = redrawAll ? nullptr : picture.changedColumns;
    return out;
}

IndexedPicture FlashLimiter::shown() const {
    if (!started_) {
        return {};
    }
    return {indices_.get(), width_, height_, shown_.data()};
}

}  // namespace marquee
