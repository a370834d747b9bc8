// What the audience will see of a script: warnings for text that will not show (a font slot
// without glyphs, colours that vanish into the picture behind the band), palette cycling that
// scrambles the picture or shows nothing, and commands that can never take effect. The script
// is read as the show reads it, over a copy of the image.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "author/diagnostic.h"
#include "author/script_text.h"
#include "layout/show_image.h"

namespace marquee {

// Text is taken to be lost against the picture where the luminance contrast of its colour and
// the picture's colour behind it (WCAG's ratio, (L1 + 0.05) / (L2 + 0.05) over the DAC colours
// in sRGB) is below this: grey 44 of 255 on black, or a mid grey one step from its neighbour.
inline constexpr double kLowContrastRatio = 1.5;
// A look is warned about when its text is lost against at least this share of the picture
// behind the band.
inline constexpr double kLostShare = 0.5;

// `positions` as for lintScript.
std::vector<Diagnostic> lintScriptEffects(const ShowImage& image,
                                          std::span<const SourcePos> positions,
                                          const std::string& file);

// What is wrong with the range a cycle channel rotates, over `palette` (the DAC's 768
// components): colours in no order that the picture uses. Empty when nothing is.
std::string scrambledCycle(const ShowImage& image, const std::uint8_t* palette,
                           std::size_t channel);

// WCAG's contrast ratio of two DAC colours (six-bit components), 1 to 21.
double contrastRatio(const std::uint8_t* rgb6a, const std::uint8_t* rgb6b);

}  // namespace marquee
