#pragma once

// The letters of a laid-out title: its lines cut into grapheme clusters, each with the outline of
// its glyphs. Internal to render/titles. Any thread.

#include <QPainterPath>

#include <vector>

#include "model/text_style.h"

namespace kd {

struct TitleLayout;

struct LetterShape {
  QPainterPath path;  // block coordinates
  double baseline = 0;
  int firstChar = 0;  // index in the text without its line breaks
};

// The letters in reading order; blank clusters are none, and a glyph two clusters share (a
// ligature) belongs to the first of them.
std::vector<LetterShape> letterShapes(const TitleLayout& layout, TextAlignment alignment);

// letterShapes, kept for the last few layouts each thread has cut: an animated title cuts the same
// letters on every frame.
std::vector<LetterShape> keptLetterShapes(const TitleLayout& layout, TextAlignment alignment);

}  // namespace kd
