#include "live/flash.h"

#include <algorithm>
#include <cmath>

namespace marquee::flash {

namespace {

// Transitions exactly a second apart fall in different seconds, whatever the rounding of
// their times.
constexpr double kSecond = 1.0 - 1e-9;

}  // namespace

float linearFrom8(std::uint8_t c) {
    const double v = c / 255.0;
    return static_cast<float>(v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

void linearPalette(const std::uint8_t* palette8, LinearPalette& out) {
    for (std::size_t i = 0; i < 256; ++i) {
        out.r[i] = linearFrom8(palette8[i * 3]);
        out.g[i] = linearFrom8(palette8[i * 3 + 1]);
        out.b[i] = linearFrom8(palette8[i * 3 + 2]);
    }
}

Look lookOf(float r, float g, float b) {
    Look look;
    look.luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    look.redness = std::max(0.0f, (r - g - b) * kRedScale);
    const float sum = r + g + b;
    look.saturatedRed = sum > 0.0f && r >= kRedShare * sum;
    return look;
}

bool transitionBetween(Kind kind, float from, bool fromRed, float to, bool toRed) {
    if (kind == Kind::general) {
        return std::abs(to - from) >= kLuminanceChange && std::min(from, to) < kDarkerBelow;
    }
    return std::abs(to - from) > kRedChange && (fromRed || toRed);
}

bool TransitionSeries::add(Kind kind, const Look& look) {
    const float v = valueOf(kind, look);
    const bool red = look.saturatedRed;
    if (!started_) {
        started_ = true;
        ref_ = lo_ = hi_ = v;
        refRed_ = loRed_ = hiRed_ = red;
        return false;
    }
    if (dir_ == 0) {
        // No direction yet: a change from the lowest or the highest value so far starts one.
        if (v > lo_ && transitionBetween(kind, lo_, loRed_, v, red)) {
            dir_ = 1;
        } else if (v < hi_ && transitionBetween(kind, hi_, hiRed_, v, red)) {
            dir_ = -1;
        } else {
            if (v < lo_) {
                lo_ = v;
                loRed_ = red;
            }
            if (v > hi_) {
                hi_ = v;
                hiRed_ = red;
            }
            return false;
        }
        ref_ = v;
        refRed_ = red;
        return true;
    }
    // Going on the same way moves the peak (or valley); coming back far enough is the next
    // transition.
    if (dir_ > 0 ? v >= ref_ : v <= ref_) {
        ref_ = v;
        refRed_ = red;
        return false;
    }
    if (!transitionBetween(kind, ref_, refRed_, v, red)) {
        return false;
    }
    dir_ = static_cast<std::int8_t>(-dir_);
    ref_ = v;
    refRed_ = red;
    return true;
}

void TransitionTimes::add(double seconds) {
    times_[next_] = seconds;
    next_ = (next_ + 1) % kKept;
    count_ = std::min(count_ + 1, kKept);
}

int TransitionTimes::inLastSecond(double now) const {
    int n = 0;
    for (std::size_t k = 1; k <= count_; ++k) {
        const double t = times_[(next_ + kKept - k) % kKept];
        if (t <= now - kSecond) {
            break;
        }
        ++n;
    }
    return n;
}

bool TransitionTimes::breaking(double now) const {
    constexpr auto n = static_cast<std::size_t>(kMostTransitionsPerSecond) + 1;
    return count_ >= n && times_[(next_ + kKept - n) % kKept] > now - kSecond;
}

}  // namespace marquee::flash
