// Flashes as the flash check and the flash limiter count them: how bright and how red a colour
// looks, when a series of such looks makes a transition, and when transitions come too fast.
// docs/flashing.md gives the rules these follow and where they come from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace marquee::flash {

// A general transition: the relative luminance changes by at least this much (of 1.0), and the
// darker of the two states is below kDarkerBelow.
inline constexpr float kLuminanceChange = 0.1f;
inline constexpr float kDarkerBelow = 0.8f;
// A red transition: the redness, (R - G - B) x 320 with linear components, changes by more
// than this, and one of the two states is a saturated red (R / (R + G + B) at least kRedShare).
inline constexpr float kRedScale = 320.0f;
inline constexpr float kRedChange = 20.0f;
inline constexpr float kRedShare = 0.8f;
// More than three flashes (six transitions) in any one second break the threshold, over more
// than a quarter of a ten-degree field: a field is a ninth of the 4:3 picture (341 x 256 of
// 1024 x 768).
inline constexpr int kMostTransitionsPerSecond = 6;
inline constexpr double kFieldShare = 1.0 / 9.0;
inline constexpr double kAreaShare = 0.25 * kFieldShare;

// An eight-bit sRGB component as linear light, 0..1.
float linearFrom8(std::uint8_t c);

// The 256 entries of a palette (eight-bit RGB triples) as linear light.
struct LinearPalette {
    std::array<float, 256> r{};
    std::array<float, 256> g{};
    std::array<float, 256> b{};
};
void linearPalette(const std::uint8_t* palette8, LinearPalette& out);

// How a colour, in linear light, looks to the two measures.
struct Look {
    float luminance = 0.0f;
    float redness = 0.0f;  // (R - G - B) x 320, never below 0
    bool saturatedRed = false;
};
Look lookOf(float r, float g, float b);

enum class Kind : std::uint8_t { general, red };

// One place's series of looks in one measure, turned into transitions: a transition is a
// change from the last peak or valley that the measure counts, and the next one must go the
// other way. Two opposing transitions are a flash.
class TransitionSeries {
public:
    // The next look of the place; true when it completes a transition.
    bool add(Kind kind, const Look& look);
    // The extreme the next transition is measured from (the last peak or valley); the first
    // look before any transition.
    float reference() const { return ref_; }
    bool referenceRed() const { return refRed_; }
    // +1 after a rise, -1 after a fall, 0 before the first transition.
    int direction() const { return dir_; }
    bool started() const { return started_; }

private:
    bool started_ = false;
    std::int8_t dir_ = 0;
    float ref_ = 0.0f;
    bool refRed_ = false;
    // Before the first transition: the lowest and highest values seen.
    float lo_ = 0.0f;
    float hi_ = 0.0f;
    bool loRed_ = false;
    bool hiRed_ = false;
};

// Whether a change from one state to another is a transition of `kind`.
bool transitionBetween(Kind kind, float from, bool fromRed, float to, bool toRed);
// The value a look has in the measure of `kind`.
inline float valueOf(Kind kind, const Look& look) {
    return kind == Kind::general ? look.luminance : look.redness;
}

// The times of a place's latest transitions, to tell how many fell within the last second.
class TransitionTimes {
public:
    static constexpr std::size_t kKept = 36;  // a transition every show frame, and a few more

    void add(double seconds);
    // Transitions in the second up to `now` (after now - 1 s, up to now).
    int inLastSecond(double now) const;
    // More than kMostTransitionsPerSecond of them.
    bool breaking(double now) const;
    void clear() { count_ = 0; }

private:
    std::array<double, kKept> times_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

}  // namespace marquee::flash
