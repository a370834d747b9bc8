// A show on a recording platform with a script of the test's choosing.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "scroll/band.h"
#include "scroll/font.h"
#include "scroll/script.h"
#include "show/show.h"
#include "support/recording_platform.h"

namespace marquee::test {

struct ScrollShow {
    std::unique_ptr<ShowImage> image = std::make_unique<ShowImage>();
    RecordingPlatform pc;
    Show show{*image, pc};

    explicit ScrollShow(std::string_view script = {}) {
        initShowImage(*image);
        setScript(script);
        // Distinct bytes all over the ROM, so every glyph row can be told apart.
        for (std::size_t i = 0; i < pc.rom.size(); ++i) {
            pc.rom[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8) + 1);
        }
    }

    void setScript(std::string_view script) {
        std::memset(image->scriptText, 0, kScriptBytes);
        if (!script.empty()) {
            std::memcpy(image->scriptText, script.data(), std::min(script.size(), kScriptBytes));
        }
        image->textPos.set(0xFFFF);
    }

    // The next n characters the band would take in.
    std::string chars(std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(static_cast<char>(nextDisplayChar(show)));
        }
        return out;
    }

    std::uint8_t glyph(std::size_t row, std::size_t column) const {
        return image->glyphColumn[row * kGlyphColumnWidth + column];
    }
    std::uint8_t band(std::size_t row, std::size_t column) const {
        return image->scrollBand[row * kBandStride + column];
    }
};

}  // namespace marquee::test
