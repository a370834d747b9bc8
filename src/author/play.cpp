/*
 * Turns the text of a BASIC PLAY string into a tune, with errors and warnings placed by line and
 * column. PlayReader walks the bytes once: read() calls command() for each letter, which either
 * changes the octave, length, tempo or articulation for later notes, or works out a note's seconds
 * and passes it to the timeline. A bad command is recorded and reading goes on after it, so one
 * pass can report several mistakes. The timeline is finished into the result last, and a reader
 * serves for one text, since read() moves its result out.
 */
#include "author/play.h"

#include <algorithm>
#include <cstdio>

namespace marquee {

namespace {

// BASIC numbers its notes n = 12 x octave + semitone + 1 with n 46 the A of 440 Hz, which
// lies in its octave 3; the tune's A of 440 Hz lies in the tune's octave 3 too.
constexpr int kBasicA440Octave = (46 - 1) / 12;
// Both octave numberings agree at present, so the shift comes to 0: note 46 gives 45 / 12 = 3 and
// 45 % 12 = 9, the A. The static_assert stops the build if the constants drift apart.
constexpr int kTuneA440Octave = 3;
constexpr int kOctaveShift = kTuneA440Octave - kBasicA440Octave;
static_assert(kBasicA440Octave + kOctaveShift == 3 && (46 - 1) % 12 == 9);

// Semitones from C of the letters A-G.
constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};
// Indexed by semitones from C, to tell which sharps and flats are accepted.
constexpr bool kBlackKey[12] = {false, true,  false, true,  false, false,
                                true,  false, true,  false, true,  false};

// Articulation: the nearest tenth of the note that is silent. MS leaves a quarter silent,
// halfway between two and three tenths; the player drops the fraction of the sounding ticks,
// so the tie goes to the longer sound.
constexpr std::uint8_t kNormal = 1;    // 1/8 silent
constexpr std::uint8_t kLegato = 0;    // sounds throughout
constexpr std::uint8_t kStaccato = 2;  // 1/4 silent

// Caps the list for text that is not PLAY at all; one closing entry is added when unread text
// remains.
constexpr std::size_t kMaxErrors = 20;

// A position in the text, both numbers counted from 1; the column counts bytes.
struct Place {
    unsigned line = 1;
    unsigned column = 1;
};

class PlayReader {
public:
    explicit PlayReader(std::span<const std::uint8_t> text) : text_(text) {}

    TuneImport read() {
        while (result_.errors.size() < kMaxErrors) {
            skipBlanks();
            if (at_ >= text_.size()) {
                break;
            }
            command();
        }
        if (result_.errors.size() >= kMaxErrors && at_ < text_.size()) {
            result_.errors.push_back({0, 0, "too many errors; reading stopped"});
        }
        // Dropped notes share one warning, placed at the first of them, however many there are.
        if (timeline_.droppedNotes() > 0) {
            const std::uint64_t n = timeline_.droppedNotes();
            result_.warnings.push_back(
                {firstDropped_.line, firstDropped_.column,
                 (n == 1 ? std::string("a note comes") : std::to_string(n) + " notes come") +
                     " to less than a timer tick (1/18.2 s) at " + (n == 1 ? "its" : "their") +
                     " tempo and " + (n == 1 ? "is" : "are") + " left out" +
                     (n == 1 ? "" : "; the first is here")});
        }
        timeline_.finish(result_);
        return std::move(result_);
    }

private:
    Place here() const { return {line_, static_cast<unsigned>(at_ - lineStart_ + 1)}; }

    void error(Place p, std::string message) {
        result_.errors.push_back({p.line, p.column, std::move(message)});
    }

    // Line counting happens only here, so a newline must not be stepped over anywhere else. An
    // apostrophe starts a comment that runs to the end of the line; its newline is left for the
    // next turn of the loop.
    void skipBlanks() {
        while (at_ < text_.size()) {
            const std::uint8_t c = text_[at_];
            if (c == '\n') {
                ++at_;
                ++line_;
                lineStart_ = at_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (c == '\'') {
                while (at_ < text_.size() && text_[at_] != '\n') {
                    ++at_;
                }
            } else {
                break;
            }
        }
    }

    // Skips blanks first, so a command and its number, sharp or dots may be apart, even on
    // different lines. At the end of the text it gives -1, which matches no character.
    int peek() {
        skipBlanks();
        return at_ < text_.size() ? text_[at_] : -1;
    }

    // A decimal number after a command; false (nothing consumed) when none follows.
    bool number(unsigned& value, Place& where) {
        if (const int c = peek(); c < '0' || c > '9') {
            return false;
        }
        where = here();
        // Blanks are not skipped between digits, so "1 6" is the number 1 followed by a stray 6.
        // The cap keeps a long row of digits from overflowing, and still lies above every range
        // checked here.
        value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = std::min(value * 10 + (text_[at_] - '0'), 1'000'000u);
            ++at_;
        }
        return true;
    }

    // A required number within [low, high].
    bool argument(const char* name, unsigned low, unsigned high, unsigned& value) {
        Place where = here();
        if (!number(value, where)) {
            // number() has already skipped the blanks, so here() points at what stands in place of
            // the number.
            error(here(), std::string(name) + " needs a number " + std::to_string(low) + "-" +
                              std::to_string(high));
            return false;
        }
        if (value < low || value > high) {
            error(where, std::string(name) + " must be " + std::to_string(low) + "-" +
                             std::to_string(high) + ", not " + std::to_string(value));
            return false;
        }
        return true;
    }

    // The dots after a length: each makes it 3/2 as long.
    double dots() {
        double factor = 1.0;
        while (peek() == '.') {
            ++at_;
            // Capped so that a long row of dots cannot grow to infinity; two dots give 2.25.
            factor = std::min(factor * 1.5, 1e12);
        }
        return factor;
    }

    // An optional length 1-64 after a note; the current L when none is given.
    bool noteLength(unsigned& length) {
        unsigned value = 0;
        Place where;
        if (!number(value, where)) {
            length = length_;
            return true;
        }
        if (value < 1 || value > 64) {
            error(where, "a note's length must be 1-64, not " + std::to_string(value));
            return false;
        }
        length = value;
        return true;
    }

    // A whole note is four beats of 60 / tempo seconds, hence 240. At tempo 120 a length of 4
    // lasts 240 / 480 = 0.5 s, or 0.75 s with one dot.
    double seconds(unsigned length, double factor) const {
        return 240.0 / (static_cast<double>(length) * tempo_) * factor;
    }

    // A negative semitone means a rest, passed on as pitch 0; real notes are passed as 1-12. The
    // dropped count is compared before and after the add, as that is how the first note left out
    // is noticed.
    void sound(Place where, double secs, int semitone, int octave) {
        const std::uint64_t dropped = timeline_.droppedNotes();
        if (semitone < 0) {
            timeline_.add(secs, 0, 0, 0);
        } else {
            timeline_.add(secs, static_cast<std::uint8_t>(octave + kOctaveShift),
                          static_cast<std::uint8_t>(semitone + 1), articulation_);
        }
        if (dropped == 0 && timeline_.droppedNotes() > 0) {
            firstDropped_ = where;
        }
    }

    void command() {
        const Place where = here();
        // The byte is consumed before it is looked at, so even an unknown one moves the reader
        // forward and read() cannot loop on it.
        const std::uint8_t raw = text_[at_++];
        const int c = raw >= 'a' && raw <= 'z' ? raw - 'a' + 'A' : raw;
        unsigned value = 0;
        switch (c) {
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'E':
            case 'F':
            case 'G': {
                int semitone = kLetterSemitone[c - 'A'];
                const int mark = peek();
                if (mark == '#' || mark == '+' || mark == '-') {
                    ++at_;
                    semitone += mark == '-' ? -1 : 1;
                    // D- gives 1 and passes. E# gives 5, a white key, and is refused; C- gives -1
                    // and B# gives 12, which the range tests catch before the table is indexed.
                    if (semitone < 0 || semitone > 11 || !kBlackKey[semitone]) {
                        error(where, std::string(1, static_cast<char>(c)) +
                                         static_cast<char>(mark) +
                                         " is not a note: a sharp or flat must be a black key");
                        return;
                    }
                }
                unsigned length = 0;
                if (!noteLength(length)) {
                    return;
                }
                // The dots are read while the arguments are worked out, so the length must already
                // have been taken from the text.
                sound(where, seconds(length, dots()), semitone, octave_);
                return;
            }
            case 'N': {
                if (!argument("N", 0, 84, value)) {
                    return;
                }
                // N takes its duration from the current L: the number after it is the pitch, and
                // only dots can change the length.
                const double secs = seconds(length_, dots());
                if (value == 0) {
                    sound(where, secs, -1, 0);
                } else {
                    // Numbers 1-84 cover octaves 0-6 from C: 84 gives semitone 11 of octave 6. The
                    // octave set by O is neither used nor changed.
                    sound(where, secs, static_cast<int>((value - 1) % 12),
                          static_cast<int>((value - 1) / 12));
                }
                return;
            }
            case 'P':
                if (argument("P", 1, 64, value)) {
                    sound(where, seconds(value, dots()), -1, 0);
                }
                return;
            case 'O':
                if (argument("O", 0, 6, value)) {
                    octave_ = static_cast<int>(value);
                }
                return;
            // The octave stops at 0 and 6 without an error, unlike an O outside that range.
            case '>': octave_ = std::min(octave_ + 1, 6); return;
            case '<': octave_ = std::max(octave_ - 1, 0); return;
            case 'L':
                if (argument("L", 1, 64, value)) {
                    length_ = value;
                }
                return;
            case 'T':
                if (argument("T", 32, 255, value)) {
                    tempo_ = value;
                }
                return;
            // The second letter is consumed only when it is known; otherwise it stays and is read
            // as a command of its own.
            case 'M': {
                const int m = peek();
                const int upper = m >= 'a' && m <= 'z' ? m - 'a' + 'A' : m;
                if (upper == 'N' || upper == 'L' || upper == 'S' || upper == 'F' || upper == 'B') {
                    ++at_;
                    if (upper == 'N') {
                        articulation_ = kNormal;
                    } else if (upper == 'L') {
                        articulation_ = kLegato;
                    } else if (upper == 'S') {
                        articulation_ = kStaccato;
                    }
                    // MF and MB choose foreground or background play: nothing to do here.
                    return;
                }
                error(where, "M must be followed by N, L, S, F or B");
                return;
            }
            case 'X':
            case '=':
                error(where, std::string(1, static_cast<char>(c)) +
                                 " takes a BASIC string or variable; write the notes out instead");
                return;
            default: {
                char shown[16];
                // Only printable ASCII is shown as itself; control bytes and those from 7F up
                // appear in hex to keep the message readable.
                if (raw >= 0x21 && raw < 0x7F) {
                    std::snprintf(shown, sizeof shown, "'%c'", raw);
                } else {
                    std::snprintf(shown, sizeof shown, "byte 0x%02X", raw);
                }
                error(where, std::string("unexpected ") + shown + " (not a PLAY command)");
                return;
            }
        }
    }

    std::span<const std::uint8_t> text_;
    std::size_t at_ = 0;
    std::size_t lineStart_ = 0;
    unsigned line_ = 1;
    // Until the text changes them, notes are quarter notes in octave 4 at 120 beats a minute.
    int octave_ = 4;
    unsigned length_ = 4;
    unsigned tempo_ = 120;
    std::uint8_t articulation_ = kNormal;
    Place firstDropped_;
    TuneTimeline timeline_;
    TuneImport result_;
};

}  // namespace

TuneImport parsePlay(std::span<const std::uint8_t> text) { return PlayReader(text).read(); }

}  // namespace marquee
