#include "record/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace marquee {

// With a code size of n, codes below 2^n are the pixels, 2^n clears the dictionary, 2^n + 1
// ends the data; new strings get the codes after. Codes start n + 1 bits wide and widen when
// the next new code no longer fits, up to 12 bits. A dictionary of 4095 entries takes no new
// strings; it is kept while it codes as densely as it did while filling, then cleared.

GifLzwEncoder::GifLzwEncoder()
    : table_(std::make_unique<std::uint16_t[]>(kTableSize)),
      held_(std::make_unique<std::uint8_t[]>(kHeld)),
      heldAlternative_(std::make_unique<std::uint8_t[]>(kHeld)) {}

void GifLzwEncoder::begin(BlockSink sink, void* context, unsigned codeSize, bool choices) {
    choices_ = choices;
    sink_ = sink;
    context_ = context;
    failed_ = false;
    bits_ = 0;
    bitCount_ = 0;
    block_[0] = 0;
    heldCount_ = 0;
    heldStart_ = 0;
    wipe();
    codeSize_ = std::clamp(codeSize, 2u, 8u);
    clear_ = 1u << codeSize_;
    reset();
    bitsOut_ = 0;
    clearedPixels_ = 0;
    clearedBits_ = 0;
    emit(clear_);
}

// Strings are recorded only under codes given out already, in the rows below free_.
void GifLzwEncoder::wipe() {
    std::fill_n(table_.get(), std::size_t{free_} << codeSize_, std::uint16_t{0});
}

void GifLzwEncoder::reset() {
    wipe();
    free_ = clear_ + 2;
    width_ = codeSize_ + 1;
}

void GifLzwEncoder::flushBlock() {
    if (block_[0] > 0) {
        failed_ = failed_ || !sink_(context_, block_);
        block_[0] = 0;
    }
}

void GifLzwEncoder::emit(unsigned code) {
    bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
    bitCount_ += width_;
    bitsOut_ += width_;
    while (bitCount_ >= 8) {
        block_[++block_[0]] = static_cast<std::uint8_t>(bits_);
        bits_ >>= 8;
        bitCount_ -= 8;
        if (block_[0] == 255) {
            flushBlock();
        }
    }
    // The decoder widens once the code after this one may not fit.
    if (free_ >= (1u << width_) && width_ < 12) {
        ++width_;
    }
}

void GifLzwEncoder::pixels(const std::uint8_t* data, const std::uint8_t* alternative,
                           std::size_t count) {
    while (count > 0) {
        const std::size_t n = std::min(count, kHeld - heldCount_);
        std::memcpy(held_.get() + heldCount_, data, n);
        if (choices_) {
            std::memcpy(heldAlternative_.get() + heldCount_, alternative, n);
            alternative += n;
        }
        heldCount_ += n;
        data += n;
        count -= n;
        if (heldCount_ == kHeld) {
            encode(false);
        }
    }
}

// A pixel with an alternative value continues the string with whichever of its two values the
// dictionary knows after it, so that strings run on through the pixels that may be either.
template <bool kChoices>
GifLzwEncoder::Phrase GifLzwEncoder::longest(std::size_t at, unsigned first) const {
    const std::uint8_t* data = held_.get();
    const std::uint8_t* alternative = heldAlternative_.get();
    const std::size_t count = heldCount_;
    const std::uint16_t* table = table_.get();
    const unsigned shift = codeSize_;
    // The code for a string and one more pixel, or -1 while the dictionary lacks it.
    const auto next = [&](unsigned code, unsigned pixel) {
        const unsigned e = table[(code << shift) | pixel];
        return e != 0 ? static_cast<int>(e) : -1;
    };
    // How many of the (at most two) pixels after pixel `i` a string may still take in.
    const auto reach = [&](unsigned code, std::size_t i) {
        int best = 0;
        for (const unsigned q : {unsigned{data[i + 1]}, unsigned{alternative[i + 1]}}) {
            const int longer = next(code, q);
            if (longer < 0) {
                continue;
            }
            if (i + 2 >= count) {
                return 1;
            }
            best = 1;
            if (next(static_cast<unsigned>(longer), data[i + 2]) >= 0 ||
                next(static_cast<unsigned>(longer), alternative[i + 2]) >= 0) {
                return 2;
            }
        }
        return best;
    };
    Phrase phrase{1, first, 0};
    unsigned current = first;
    for (std::size_t i = at + 1; i < count; ++i) {
        const unsigned p = data[i];
        const unsigned entry = table[(current << shift) | p];
        unsigned chosen = 0;
        if (entry != 0) {
            chosen = entry;
            // Where both values continue the string, the one that lets it run on further
            // over the next two pixels is taken.
            if (kChoices && alternative[i] != p && i + 1 < count) {
                const int other = next(current, alternative[i]);
                if (other >= 0) {
                    const int mine = reach(chosen, i);
                    if (mine < 2 && reach(static_cast<unsigned>(other), i) > mine) {
                        chosen = static_cast<unsigned>(other);
                    }
                }
            }
        } else {
            const int other = kChoices && alternative[i] != p ? next(current, alternative[i]) : -1;
            if (other < 0) {
                break;
            }
            chosen = static_cast<unsigned>(other);
        }
        phrase.shorter = current;
        current = chosen;
        ++phrase.length;
    }
    phrase.code = current;
    return phrase;
}

// The string that would follow string `code` from pixel `at` on, starting with `first`, with
// the extension that choice records in the dictionary.
template <bool kChoices>
GifLzwEncoder::Phrase GifLzwEncoder::next(unsigned code, std::size_t at, unsigned first) {
    std::uint16_t& entry = table_[(code << codeSize_) | first];
    const std::uint16_t saved = entry;
    if (free_ < kLimit) {
        entry = static_cast<std::uint16_t>(free_);
    }
    const Phrase phrase = longest<kChoices>(at, first);
    entry = saved;
    return phrase;
}

GifLzwEncoder::Growth GifLzwEncoder::code(unsigned code, unsigned pixel, std::uint64_t at) {
    emit(code);
    if (free_ < kLimit) {
        // A string that is known already (the one before a shortened string, extended by the
        // pixel after it) still takes a code, as the decoder gives it one.
        std::uint16_t& entry = table_[(code << codeSize_) | pixel];
        const bool known = entry != 0;
        if (!known) {
            entry = static_cast<std::uint16_t>(free_);
        }
        if (++free_ == kLimit) {
            fullPixels_ = at;
            fullBits_ = bitsOut_;
            fillPixels_ = fullPixels_ - clearedPixels_;
            fillBits_ = fullBits_ - clearedBits_;
        }
        return known ? Growth::none : Growth::string;
    } else if (at - fullPixels_ >= kCheckPixels) {
        // A full dictionary is kept while it codes the pixels as densely as it did while it
        // filled, and cleared once it does worse.
        const std::uint64_t gotPixels = at - fullPixels_;
        const std::uint64_t gotBits = bitsOut_ - fullBits_;
        if (gotPixels * fillBits_ < fillPixels_ * gotBits) {
            emit(clear_);
            reset();
            clearedPixels_ = at;
            clearedBits_ = bitsOut_;
            return Growth::cleared;
        }
        fullPixels_ = at;
        fullBits_ = bitsOut_;
    }
    return Growth::none;
}

// Each string is the longest the dictionary knows, unless one pixel less lets the next string
// reach further than the two would together (one step of flexible parsing; the shortened
// string's extension is known already, so that code is given to a string twice).
void GifLzwEncoder::encode(bool last) {
    if (choices_) {
        encodeWith<true>(last);
    } else {
        encodeWith<false>(last);
    }
}

template <bool kChoices>
void GifLzwEncoder::encodeWith(bool last) {
    const std::uint8_t* data = held_.get();
    const std::size_t count = heldCount_;
    const std::size_t limit = last ? count : count > kAhead ? count - kAhead : 0;
    std::size_t at = 0;
    Phrase now;
    bool haveNow = false;
    while (at < limit) {
        if (!haveNow) {
            now = longest<kChoices>(at, data[at]);
        }
        haveNow = false;
        const std::size_t end = at + now.length;
        if (end >= count) {
            emit(now.code);
            at = end;
            break;
        }
        if (now.length >= 2) {
            Phrase after = next<kChoices>(now.code, end, data[end]);
            // A pixel that may be either value starts the next string with the one that
            // makes it longer; the choice is written into the pixels held.
            if (kChoices && heldAlternative_[end] != data[end]) {
                const Phrase other = next<kChoices>(now.code, end, heldAlternative_[end]);
                if (other.length > after.length) {
                    after = other;
                    held_[end] = heldAlternative_[end];
                }
            }
            // Shortening gives up a new string while the dictionary fills, so it must gain
            // more than a pixel; long strings rarely gain, and are not tried.
            const unsigned margin = free_ >= kLimit ? 1 : kShortenGain;
            if (after.length < kShortenBelow) {
                const Phrase instead = longest<kChoices>(end - 1, data[end - 1]);
                if (instead.length > after.length + margin) {
                    const Growth growth = code(now.shorter, data[end - 1], heldStart_ + end - 1);
                    at = end - 1;
                    now = instead;
                    haveNow = growth == Growth::none;
                    continue;
                }
            }
            haveNow = code(now.code, data[end], heldStart_ + end) != Growth::cleared;
            at = end;
            now = after;
            continue;
        }
        code(now.code, data[end], heldStart_ + end);
        at = end;
    }
    std::memmove(held_.get(), held_.get() + at, count - at);
    if (kChoices) {
        std::memmove(heldAlternative_.get(), heldAlternative_.get() + at, count - at);
    }
    heldCount_ = count - at;
    heldStart_ += at;
}

bool GifLzwEncoder::end() {
    encode(true);
    emit(clear_ + 1);
    if (bitCount_ > 0) {
        block_[++block_[0]] = static_cast<std::uint8_t>(bits_);
        bits_ = 0;
        bitCount_ = 0;
        if (block_[0] == 255) {
            flushBlock();
        }
    }
    flushBlock();
    reset();
    return !failed_;
}

}  // namespace marquee
