// The palette entries a show's text and cycling refer to by number: what a truecolour picture
// must leave alone when it replaces an indexed one, so that the script's colours stay.
#pragma once

#include <bitset>
#include <string>

#include "layout/show_image.h"

namespace marquee {

// The colours the text is drawn in (the stored colour map and each one the script's [Tc], [Ti]
// and [Tg] make, as far as characters are drawn in it), the entries [Pc] sets and [Pr]
// restores, and the range of every cycling channel, stored or set by the script. Read as the
// show reads the script.
std::bitset<256> paletteEntriesInUse(const ShowImage& image);

// "15, 32, 64-96, 128-159".
std::string formatEntries(const std::bitset<256>& entries);

}  // namespace marquee
