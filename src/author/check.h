// The valid ranges of a show: every field by its range in the field table and by the rules
// that tie fields together, and the script read as the show will read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "author/diagnostic.h"
#include "author/manifest.h"
#include "layout/show_image.h"

namespace marquee {

struct FieldProblem {
    std::string field;  // the field the problem is about, for finding it in a manifest
    bool error = true;
    std::string what;  // the problem, without the field's name

    std::string message() const { return field + ": " + what; }
};
using FieldProblems = std::vector<FieldProblem>;

FieldProblems checkFields(const ShowImage& image);

// The rules that tie fields together, each on its own, so that the script lint can ask the
// same question again when a command has changed one of their fields.
void checkCycleChannel(const ShowImage& image, std::size_t channel, FieldProblems& out);
void checkMusic(const ShowImage& image, FieldProblems& out);
void checkBandRows(const ShowImage& image, FieldProblems& out);
void checkBandColumns(const ShowImage& image, FieldProblems& out);
void checkFontHeight(const ShowImage& image, FieldProblems& out);
// glyphTop as [Tv] sets it: the glyph must end within the cell's rows.
void checkGlyphOffset(const ShowImage& image, FieldProblems& out);

// What is wrong with one tune event; empty when nothing is.
std::string tuneEventProblem(unsigned octave, unsigned articulation, unsigned duration);

// The rows the current font's glyphs fill, double height included.
unsigned drawnFontHeight(const ShowImage& image);

// Every diagnostic `check` gives for a show: the field checks (placed at their manifest keys
// when a build result is given) and the script lint.
std::vector<Diagnostic> checkShow(const ShowImage& image, const std::string& file,
                                  const BuildResult* built);

}  // namespace marquee
