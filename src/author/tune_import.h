// A tune file of any kind an author brings: PLAY text, a MIDI file or an event list. The
// kind follows from the name (.mml/.play, .mid/.midi/.smf, .txt), and a MIDI file is known
// by its header whatever its name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "author/midi.h"
#include "author/play.h"
#include "author/tune_timeline.h"

namespace marquee {

enum class TuneFormat : std::uint8_t { play, midi, eventList };

std::optional<TuneFormat> tuneFormatFor(std::string_view fileName,
                                        std::span<const std::uint8_t> bytes);

// Reads a tune of the given kind; `selection` applies to MIDI files only. Event lists are
// taken as they stand (no range checks beyond the list's own), up to the show's capacity.
TuneImport readTune(std::span<const std::uint8_t> bytes, TuneFormat format,
                    const MidiSelection& selection = {});

}  // namespace marquee
