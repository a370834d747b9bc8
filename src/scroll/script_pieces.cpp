#include "scroll/script_pieces.h"

#include <memory>

#include "scroll/script_reader.h"

namespace marquee {

namespace {

// Trims spaces and line breaks from both ends and folds runs of spaces.
std::string tidyPiece(const std::string& text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ') {
            space = !out.empty();
            continue;
        }
        if (c == '\n') {
            while (!out.empty() && out.back() == ' ') {
                out.pop_back();
            }
            if (!out.empty() && out.back() != '\n') {
                out += '\n';
            }
            space = false;
            continue;
        }
        if (space && !out.empty() && out.back() != '\n') {
            out += ' ';
        }
        space = false;
        out += c;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

}  // namespace

std::vector<ScriptPiece> scriptPieces(const ShowImage& image) {
    // The reader moves on by at least one byte a token, so this ends within the script's bytes.
    auto copy = std::make_unique<ShowImage>(image);
    copy->textPos.set(0xFFFF);
    std::vector<ScriptPiece> pieces;
    std::string text;
    std::size_t start = 0;
    bool cr = false;
    const auto finish = [&] {
        std::string tidy = tidyPiece(text);
        if (!tidy.empty()) {
            pieces.push_back({start, std::move(tidy)});
        }
        text.clear();
    };
    for (;;) {
        ScriptTrace trace;
        const ScriptToken t = readToken(*copy, &trace);
        if (t.kind == ScriptTokenKind::end) {
            break;
        }
        if (t.kind != ScriptTokenKind::drawn) {
            finish();
            continue;
        }
        if (text.empty()) {
            start = trace.start;
        }
        if (t.c == '\r' || t.c == '\n') {
            if (!(t.c == '\n' && cr)) {
                text += '\n';
            }
            cr = t.c == '\r';
            continue;
        }
        cr = false;
        text += static_cast<char>(t.c == 0 ? ' ' : t.c);
    }
    finish();
    return pieces;
}

}  // namespace marquee
