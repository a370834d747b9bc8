#include "transitions/text_effects.h"

#include "show/show.h"
#include "transitions/fades.h"

namespace marquee {

namespace {

constexpr unsigned kTextFadeSteps = 64;
constexpr unsigned kSlideSteps = 8;
constexpr std::uint16_t kSlidePauseCentis = 10;

RegisterList openList(const ShowImage& image) { return RegisterList(image.fontPlaneOpen, 10); }
RegisterList closeList(const ShowImage& image) { return RegisterList(image.fontPlaneClose, 10); }

// The character generator is held in the strip's area, which the show does not need before its
// frames begin.
template <typename Shift>
void fontSlide(Show& show, Shift shift) {
    ShowImage& image = show.image;
    std::uint8_t* font = image.strip;
    static_assert(sizeof image.strip >= kFontPlaneBytes);
    for (unsigned step = 0; step < kSlideSteps; ++step) {
        show.platform.readFontPlane(openList(image), closeList(image), font);
        for (std::size_t i = 0; i < kFontPlaneBytes; ++i) {
            font[i] = shift(font[i]);
        }
        show.platform.cpuWork(CpuWork::loopSteps, kFontPlaneBytes);
        delayCentis(show, kSlidePauseCentis);
        show.platform.writeFontPlane(openList(image), closeList(image), font);
    }
}

}  // namespace

void noEffect(Show&) {}

void textFadeOut(Show& show) {
    for (unsigned step = 0; step < kTextFadeSteps; ++step) {
        fadeDownStep(show);
    }
}

// Bit 7 is a cell's leftmost pixel: shifting right moves every pixel one place to the right.
void fontSlideRight(Show& show) {
    fontSlide(show, [](std::uint8_t b) { return static_cast<std::uint8_t>(b >> 1); });
}

void fontSlideLeft(Show& show) {
    fontSlide(show, [](std::uint8_t b) { return static_cast<std::uint8_t>(b << 1); });
}

}  // namespace marquee
