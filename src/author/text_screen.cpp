/*
 * Turns the bytes of a screen file into 80 x 25 character and attribute cells plus a cursor place.
 * readTextScreen first looks for a SAUCE record at the end, which can refuse the file, choose how
 * it is read and mark where the data stops. The data is then either copied as it stands or played
 * through AnsiTerminal. The terminal writes straight into the result's screen, while it keeps its
 * own row, column, colours and count of scrolls still owed, and hands the cursor over only when
 * the text ends.
 */
#include "author/text_screen.h"

#include <algorithm>
#include <cstring>

namespace marquee {

namespace {

constexpr std::size_t kRawBytes = kTextScreenPairs * 2;
constexpr std::size_t kSauceBytes = 128;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDosEof = 0x1A;
constexpr std::uint8_t kBlankAttribute = 0x07;

// Without a record, dataEnd is the size of the whole file, so the caller can cut at dataEnd in
// either case.
struct Sauce {
    bool present = false;
    std::uint8_t dataType = 0;
    std::uint8_t fileType = 0;
    std::size_t dataEnd = 0;  // where the original data ends (before EOF, comments and record)
};

// Works backwards from the end of the file: the 128-byte record, the comment block in front of it,
// then one end-of-file byte. A part that is not there leaves the end where it was.
Sauce findSauce(std::span<const std::uint8_t> bytes) {
    Sauce s;
    s.dataEnd = bytes.size();
    if (bytes.size() < kSauceBytes) {
        return s;
    }
    const std::uint8_t* r = bytes.data() + bytes.size() - kSauceBytes;
    if (std::memcmp(r, "SAUCE00", 7) != 0) {
        return s;
    }
    s.present = true;
    s.dataType = r[94];
    s.fileType = r[95];
    std::size_t end = bytes.size() - kSauceBytes;
    // Five bytes of tag and 64 for each comment line, so 2 lines take 133 bytes. The size is
    // tested before the tag is compared, because a count of 255 (16325 bytes) could otherwise
    // point before the start of the file.
    const std::size_t commentBytes = 5 + std::size_t{r[104]} * 64;
    if (r[104] > 0 && end >= commentBytes &&
        std::memcmp(bytes.data() + end - commentBytes, "COMNT", 5) == 0) {
        end -= commentBytes;
    }
    // The end can be 0 here, when the file is nothing but its record.
    if (end > 0 && bytes[end - 1] == kDosEof) {
        --end;
    }
    s.dataEnd = end;
    return s;
}

// Asked only about types that readTextScreen refuses, so 0, 1 and 5 have no case. The words
// complete its message "marks it as ...".
const char* sauceKind(std::uint8_t dataType) {
    switch (dataType) {
        case 2: return "a bitmap image";
        case 3: return "a vector image";
        case 4: return "audio";
        case 6: return "XBin";
        case 7: return "an archive";
        case 8: return "an executable";
        default: return "not a text screen";
    }
}

// A screen of blanks in light grey on black, as DOS clears it.
void clearCells(TextScreen& screen, std::size_t from, std::size_t to) {
    // The bounds count cells, not bytes, and the last one is excluded.
    for (std::size_t i = from; i < to; ++i) {
        screen.cells[i * 2] = ' ';
        screen.cells[i * 2 + 1] = kBlankAttribute;
    }
}

// The cursor after a raw dump: below the last line that holds anything but blanks.
void placeCursorBelowText(TextScreen& screen) {
    std::size_t lastRow = 0;
    bool any = false;
    for (std::size_t row = 0; row < kTextRows; ++row) {
        for (std::size_t col = 0; col < kTextColumns; ++col) {
            const std::uint8_t c = screen.cells[(row * kTextColumns + col) * 2];
            // Only the character counts, so a row of coloured blanks is empty; 00h and FFh show as
            // blanks too.
            if (c != ' ' && c != 0 && c != 0xFF) {
                lastRow = row;
                any = true;
            }
        }
    }
    // Text down to row 9 puts the cursor on row 10; text on row 24, the last, leaves it there; an
    // empty screen puts it at the top.
    screen.cursorRow = static_cast<std::uint8_t>(any ? std::min(lastRow + 1, kTextRows - 1) : 0);
    screen.cursorColumn = 0;
}

// ANSI.SYS as DOS runs it on the 80 x 25 screen.
class AnsiTerminal {
public:
    // Keeps a reference, so the screen must outlive the terminal.
    explicit AnsiTerminal(TextScreen& screen) : screen_(screen) {
        clearCells(screen_, 0, kTextScreenPairs);
    }

    void feed(std::span<const std::uint8_t> text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::uint8_t b = text[i];
            if (b == kDosEof) {
                break;  // DOS's TYPE stops here too
            }
            if (b == kEsc) {
                if (i + 1 < text.size() && text[i + 1] == '[') {
                    // The index comes back on the sequence's last byte, and the loop's own step
                    // moves past it. For a text that ends right after "ESC [" it is the last byte
                    // of the text, which ends the loop.
                    i = sequence(text, i + 2);
                }
                continue;  // a lone ESC is dropped
            }
            control(b);
        }
        screen_.cursorRow = static_cast<std::uint8_t>(row_);
        // The column may still be 80 after a full line; the screen's cursor has to lie on a cell,
        // so it becomes 79.
        screen_.cursorColumn = static_cast<std::uint8_t>(std::min<int>(col_, kTextColumns - 1));
    }

private:
    static constexpr int kRows = static_cast<int>(kTextRows);
    static constexpr int kCols = static_cast<int>(kTextColumns);
    static constexpr int kMaxParams = 16;
    static constexpr int kMaxParamValue = 9999;

    void control(std::uint8_t b) {
        switch (b) {
            case '\r': col_ = 0; return;
            // A line feed alone also returns the carriage: files made on other systems end their
            // lines with LF only and would otherwise run down the screen in steps.
            case '\n':
                lineFeed();
                col_ = 0;
                return;
            // Goes to the next multiple of 8: column 3 gives 8, and 75 gives 80, where the next
            // character wraps.
            case '\t': col_ = std::min((col_ / 8 + 1) * 8, kCols); return;
            // A column of 80 counts as 79 first, so a backspace after a full line lands on 78.
            case '\b': col_ = std::max(std::min(col_, kCols - 1) - 1, 0); return;
            case 0x07: return;  // the bell rings; nothing shows
            default: put(b); return;
        }
    }

    // The screen scrolls only when something is written below its last line, so art that fills
    // all 25 lines and ends with a line break keeps its first line.
    void lineFeed() {
        if (row_ < kRows - 1) {
            ++row_;
        } else {
            // After 25 scrolls the screen is blank and more would change nothing, so the cap also
            // bounds the work for a file of endless line feeds.
            scrollsPending_ = std::min(scrollsPending_ + 1, kRows);
        }
    }

    void scrollIfPending() {
        for (; scrollsPending_ > 0; --scrollsPending_) {
            // Source and target overlap, hence memmove: rows 1 to 24 move up by one and the bottom
            // row is then blanked.
            std::memmove(screen_.cells.data(), screen_.cells.data() + kCols * 2,
                         (kTextScreenPairs - kTextColumns) * 2);
            clearCells(screen_, kTextScreenPairs - kTextColumns, kTextScreenPairs);
        }
    }

    void put(std::uint8_t c) {
        // The wrap has to come before the pending scrolls are made, since on the last row it adds
        // one itself. At row 24, column 80, the screen moves up and the character goes to row 24,
        // column 0.
        if (col_ >= kCols) {  // a character after the 80th column wraps to the next line
            lineFeed();
            col_ = 0;
        }
        scrollIfPending();
        const std::size_t at = static_cast<std::size_t>(row_ * kCols + col_) * 2;
        screen_.cells[at] = c;
        screen_.cells[at + 1] = attribute();
        ++col_;
    }

    std::uint8_t attribute() const {
        // ANSI colour order to the CGA's: black red green yellow blue magenta cyan white.
        static constexpr std::uint8_t toCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        std::uint8_t fg = toCga[fg_];
        std::uint8_t bg = toCga[bg_];
        // The order matters: the swap comes before bold, so in reverse video bold brightens what
        // was the background colour, and concealment comes last, so it hides bold text too. Bold
        // red on blue is 1Ch; reversed, it is 49h.
        if (reverse_) {
            std::swap(fg, bg);
        }
        if (bold_) {
            fg |= 8;
        }
        if (concealed_) {
            fg = bg;
        }
        return static_cast<std::uint8_t>((blink_ ? 0x80 : 0) | (bg << 4) | fg);
    }

    // Reads "ESC [" parameters and the final byte from `i`; returns the index of the final byte
    // (or the last byte of the text when the sequence is cut off).
    std::size_t sequence(std::span<const std::uint8_t> text, std::size_t i) {
        // A parameter left out is told apart from a typed 0 by `given`, so that each command can
        // supply its own default.
        int params[kMaxParams] = {};
        bool given[kMaxParams] = {};
        int count = 0;
        bool open = false;
        for (; i < text.size(); ++i) {
            const std::uint8_t b = text[i];
            if (b >= '0' && b <= '9') {
                if (count < kMaxParams) {
                    // The cap keeps a long run of digits from overflowing the int: the largest
                    // value before it applies is 99999.
                    params[count] = std::min(params[count] * 10 + (b - '0'), kMaxParamValue);
                    given[count] = true;
                }
                open = true;
            } else if (b == ';') {
                // Parameters past the sixteenth are read over, so the count never indexes beyond
                // the arrays.
                if (count < kMaxParams) {
                    ++count;
                }
                open = true;
            } else if (b == '?' || b == '=' || b == ' ') {
                // private-mode markers (ESC[?7h and the like): read over
            } else {
                // A separator opens the parameter after it: "1;31" gives 2, "5;" also gives 2 with
                // the second not given, and no parameters at all give 0.
                const int n = count + (open ? 1 : 0);
                apply(b, params, given, std::min(n, kMaxParams));
                return i;
            }
        }
        return text.size() - 1;
    }

    void apply(std::uint8_t final, const int* p, const bool* given, int n) {
        auto arg = [&](int k, int fallback) { return k < n && given[k] ? p[k] : fallback; };
        switch (final) {
            case 'H':
            case 'f':
                // Places are 1-based in the sequence and 0-based here; a missing or zero value
                // means 1, so "ESC[H" goes to the top left corner. Placing the cursor cancels the
                // scrolls still owed, so what is written next goes to the screen as it stands.
                row_ = std::clamp(arg(0, 1), 1, kRows) - 1;
                col_ = std::clamp(arg(1, 1), 1, kCols) - 1;
                scrollsPending_ = 0;
                break;
            case 'A':
                // A distance of 0 counts as 1, here and in the three moves below.
                row_ = std::max(row_ - std::max(arg(0, 1), 1), 0);
                scrollsPending_ = 0;
                break;
            case 'B': row_ = std::min(row_ + std::max(arg(0, 1), 1), kRows - 1); break;
            case 'C': col_ = std::min(col_ + std::max(arg(0, 1), 1), kCols - 1); break;
            case 'D': col_ = std::max(std::min(col_, kCols - 1) - std::max(arg(0, 1), 1), 0); break;
            case 's':
                // The column is saved as it is, 80 included, so restoring it also restores a wrap
                // still to come. Restoring without a save goes to the top left corner.
                savedRow_ = row_;
                savedCol_ = col_;
                break;
            case 'u':
                row_ = savedRow_;
                col_ = savedCol_;
                scrollsPending_ = 0;
                break;
            case 'J': eraseDisplay(arg(0, 0)); break;
            case 'K': eraseLine(arg(0, 0)); break;
            case 'm': attributes(p, given, n); break;
            default: break;  // 6n (a report nobody reads), modes and the rest change nothing
        }
    }

    std::size_t cursorCell() const {
        // Column 80 counts as 79, so that erasing stays in the cursor's row and, on the last row,
        // inside the screen.
        return static_cast<std::size_t>(row_ * kCols + std::min(col_, kCols - 1));
    }

    void eraseDisplay(int mode) {
        // Only mode 2 moves the cursor. Erased cells become light grey on black whatever colours
        // are set, and modes other than 1 and 2 erase from the cursor on.
        if (mode == 2) {
            clearCells(screen_, 0, kTextScreenPairs);
            row_ = col_ = 0;
            scrollsPending_ = 0;
        } else if (mode == 1) {
            clearCells(screen_, 0, cursorCell() + 1);
        } else {
            clearCells(screen_, cursorCell(), kTextScreenPairs);
        }
    }

    void eraseLine(int mode) {
        const std::size_t start = static_cast<std::size_t>(row_ * kCols);
        if (mode == 2) {
            clearCells(screen_, start, start + kTextColumns);
        } else if (mode == 1) {
            clearCells(screen_, start, cursorCell() + 1);
        } else {
            clearCells(screen_, cursorCell(), start + kTextColumns);
        }
    }

    void attributes(const int* p, const bool* given, int n) {
        if (n == 0) {
            reset();
            return;
        }
        // Taken from left to right, each on top of the last: "0;1;33" resets, then sets bold and
        // yellow, for an attribute of 0Eh, while "1;0" ends without bold. A value left out resets
        // like 0, and unknown values are passed over.
        for (int k = 0; k < n; ++k) {
            const int v = given[k] ? p[k] : 0;
            if (v == 0) {
                reset();
            } else if (v == 1) {
                bold_ = true;
            } else if (v == 5 || v == 6) {
                blink_ = true;
            } else if (v == 7) {
                reverse_ = true;
            } else if (v == 8) {
                concealed_ = true;
            } else if (v == 22) {
                bold_ = false;
            } else if (v == 25) {
                blink_ = false;
            } else if (v == 27) {
                reverse_ = false;
            } else if (v == 28) {
                concealed_ = false;
            } else if (v >= 30 && v <= 37) {
                // Colours are kept in ANSI order; attribute() turns them into the CGA's.
                fg_ = static_cast<std::uint8_t>(v - 30);
            } else if (v == 39) {
                fg_ = 7;
            } else if (v >= 40 && v <= 47) {
                bg_ = static_cast<std::uint8_t>(v - 40);
            } else if (v == 49) {
                bg_ = 0;
            }
        }
    }

    void reset() {
        // These values give attribute 07h, the same as a cleared cell.
        fg_ = 7;
        bg_ = 0;
        bold_ = blink_ = reverse_ = concealed_ = false;
    }

    TextScreen& screen_;
    int row_ = 0;
    int col_ = 0;  // may stand at 80: the next character wraps first
    int savedRow_ = 0;
    int savedCol_ = 0;
    int scrollsPending_ = 0;  // line feeds below the last line not yet made
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
    bool bold_ = false;
    bool blink_ = false;
    bool reverse_ = false;
    bool concealed_ = false;
};

}  // namespace

// Each refusal returns with `ok` still false and `error` set. A file that holds only a SAUCE
// record of an accepted kind gives a blank screen.
TextScreenResult readTextScreen(std::span<const std::uint8_t> bytes) {
    TextScreenResult result;
    if (bytes.empty()) {
        result.error = "the file is empty";
        return result;
    }
    if (bytes.size() > kMaxTextScreenFileBytes) {
        result.error = "the file is larger than 1 MiB: too large for a text screen";
        return result;
    }
    const Sauce sauce = findSauce(bytes);
    if (sauce.present && sauce.dataType != 0 && sauce.dataType != 1 && sauce.dataType != 5) {
        result.error = std::string("its SAUCE record marks it as ") + sauceKind(sauce.dataType) +
                       ", not a text screen";
        return result;
    }
    const auto data = bytes.first(sauce.dataEnd);
    const bool startsWithEscape = data.size() >= 2 && data[0] == kEsc && data[1] == '[';
    const bool binaryText = sauce.present && sauce.dataType == 5;
    // With a record, its type decides and the size does not: 4000 bytes marked as type 1 are still
    // read as ANSI text.
    if (binaryText || (!sauce.present && data.size() == kRawBytes && !startsWithEscape)) {
        // For binary text the file type byte holds half the width, so 80 columns are stored as 40.
        if (binaryText && sauce.fileType != kTextColumns / 2) {
            result.error = "its SAUCE record gives a binary text " +
                           std::to_string(sauce.fileType * 2) + " columns wide; the screen has 80";
            return result;
        }
        // Binary text may be shorter than a screen; clearing first leaves the rest blank, and
        // anything past 4000 bytes is cut off.
        clearCells(result.screen, 0, kTextScreenPairs);
        std::memcpy(result.screen.cells.data(), data.data(), std::min(data.size(), kRawBytes));
        placeCursorBelowText(result.screen);
        result.ok = true;
        return result;
    }
    const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
    if (nul != data.end()) {
        result.error = "byte " + std::to_string(nul - data.begin()) +
                       " is 00h: the file is neither a 4000-byte screen dump (it is " +
                       std::to_string(bytes.size()) + " bytes) nor ANSI text";
        return result;
    }
    AnsiTerminal terminal(result.screen);
    terminal.feed(data);
    result.ok = true;
    return result;
}

}  // namespace marquee
