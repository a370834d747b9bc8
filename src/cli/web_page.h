// One self-contained HTML page that plays a show: the page's own files and the web player
// that marquee was built with, with the show (and a DOS screen) packed into it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/show_image.h"
#include "platform/emulated_pc.h"

namespace marquee::cli {

struct WebPageParts {
    std::string_view html;     // the page, with @NAME@ where the parts go
    std::string_view script;   // the page's own code
    std::string_view core;     // the player's code that the page and the element share
    std::string_view element;  // the element's own code
    std::string_view speaker;  // the audio thread's code
    std::string_view player;   // Emscripten's loader for the player
    std::span<const std::uint8_t> wasm;
};

// The parts this marquee was built with; nothing when it was built without Emscripten.
std::optional<WebPageParts> builtWebPageParts();

// The page: `title` as its title (escaped), the show and, when given, the DOS screen the show
// starts from, each deflated and in base64, as the page unpacks them. `posterPng`, when
// given, is shown before the player starts; the show's description (`about`, key and value)
// goes into its <meta> elements.
std::string makeWebPage(const WebPageParts& parts, const ShowImage& image,
                        const MachineSettings* screen, std::string_view title,
                        std::span<const std::uint8_t> posterPng = {},
                        const std::vector<std::pair<std::string, std::string>>& about = {});

// One script that defines the <marquee-show> element: the player, its code and the page's
// style and markup, for a show it fetches.
std::string makeElementScript(const WebPageParts& parts);

// The snippets that put a page (`file`, titled `title`) or the element's script in another
// page, for --embed-code.
std::string embedCode(const std::string& file, const std::string& title, bool element);

// The poster: a PNG of the show's picture headless from `machine`'s DOS screen, the first after
// the opening transition or the one on screen `seconds` into the run. Empty when the show gives
// no picture, or (with `error` saying so) when it ends by itself before `seconds`.
std::vector<std::uint8_t> renderPoster(const ShowImage& image, const MachineSettings& machine,
                                       std::optional<double> seconds, std::string* error = nullptr);

// Standard base64.
std::string base64(std::span<const std::uint8_t> bytes);

// The show's text pieces (scroll/script_pieces.h) in UTF-8, through code page 437.
struct TextPiece {
    std::size_t position;  // the textPos of its first character
    std::string text;
};
std::vector<TextPiece> textPieces(const ShowImage& image);

// The page's title: the manifest's title; else for a manifest its folder's name, for a show
// file its name without the folder and the extension; "marquee" for the built-in show.
std::string webPageTitle(const std::string& showPath, const std::string& manifestTitle = {},
                         bool manifest = false);

// zlib-format deflate (what DecompressionStream("deflate") reads), and base64.
std::string deflateBase64(std::span<const std::uint8_t> bytes);

}  // namespace marquee::cli
