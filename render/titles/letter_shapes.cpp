/*
 * Cuts a laid-out title into its visible letters and gives each an outline in block coordinates.
 * letterShapes lays every line out again with Qt, walks its grapheme clusters and joins the glyph
 * outlines of each into one path. keptLetterShapes puts a small cache for each thread in front of
 * it, keyed by what those outlines depend on.
 */
#include "render/titles/letter_shapes.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <list>
#include <set>
#include <tuple>

#include "render/titles/title_layout.h"

namespace kd {

namespace {

constexpr int kKeptLayouts = 8;

// What the letters depend on: the font, the lines and where each line starts.
struct ShapesKey {
  QFont font;
  QStringList lines;
  double blockWidth, lineStep, ascent;
  TextAlignment alignment;
  bool operator==(const ShapesKey& o) const {
    // The numbers are compared exactly: a tiny difference only costs another cut. The cheap
    // comparisons come before the lists and the font.
    return blockWidth == o.blockWidth && lineStep == o.lineStep && ascent == o.ascent &&
           alignment == o.alignment && lines == o.lines && font == o.font;
  }
};

// Most recent first. One list a thread: the paths are handed out as shared copies, and drawing a
// path fills in caches of its shared data, which two threads must not do at once.
using KeptShapes = std::list<std::pair<ShapesKey, std::vector<LetterShape>>>;

}  // namespace

std::vector<LetterShape> letterShapes(const TitleLayout& layout, TextAlignment alignment) {
  std::vector<LetterShape> shapes;
  // Characters in the lines already passed, without line breaks: in "AB" over "CD", the C gets
  // firstChar 2. Skipped lines must be counted too, or later indexes would shift.
  int before = 0;
  for (qsizetype i = 0; i < layout.lines.size(); ++i) {
    const QString& line = layout.lines[i];
    QTextLayout text(line, layout.font);
    // The layout stays at the left edge, also for right-to-left text, because x below does the
    // aligning.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    text.setTextOption(option);
    text.beginLayout();
    QTextLine textLine = text.createLine();
    if (textLine.isValid()) textLine.setLineWidth(1000000);
    text.endLayout();
    if (!textLine.isValid()) {
      before += int(line.size());
      continue;
    }
    double x = 0;
    // In a block 600 wide, a line of 400 starts at 100 when centred and at 200 when right-aligned.
    if (alignment == TextAlignment::Center) x = (layout.blockWidth - textLine.naturalTextWidth()) * 0.5;
    if (alignment == TextAlignment::Right) x = layout.blockWidth - textLine.naturalTextWidth();
    const double baseline = double(i) * layout.lineStep + layout.metrics.ascent();
    // A glyph shared by two clusters (a ligature) belongs to the first of them.
    std::set<std::tuple<quint32, qint64, qint64>> seen;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int start = 0;
    while (start < line.size()) {
      int end = int(finder.toNextBoundary());
      // The finder returns -1 when it has no further boundary; taking the line's end then keeps
      // the loop moving forward.
      if (end <= start) end = int(line.size());
      if (!line.mid(start, end - start).trimmed().isEmpty()) {
        QPainterPath outline;
        // With winding fill, overlapping contours, such as a letter and its accent, join instead
        // of cutting holes in each other.
        outline.setFillRule(Qt::WindingFill);
        for (const QGlyphRun& run : text.glyphRuns(start, end - start)) {
          const QRawFont raw = run.rawFont();
          const QList<quint32> glyphs = run.glyphIndexes();
          const QList<QPointF> positions = run.positions();
          for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
            // Positions are compared in 64ths of a pixel, so rounding noise does not make one
            // glyph look like two.
            const auto key = std::make_tuple(glyphs[g], qint64(std::llround(positions[g].x() * 64)),
                                             qint64(std::llround(positions[g].y() * 64)));
            if (!seen.insert(key).second) continue;
            outline.addPath(raw.pathForGlyph(glyphs[g]).translated(positions[g]));
          }
        }
        if (!outline.isEmpty()) {
          // Qt measures glyph positions from the top of the line, so the shift leaves out the
          // line's own ascent: baseline 90 and ascent 40 move the path down by 50.
          shapes.push_back({outline.translated(x, baseline - textLine.ascent()), baseline, before + start});
        }
      }
      start = end;
    }
    before += int(line.size());
  }
  return shapes;
}

std::vector<LetterShape> keptLetterShapes(const TitleLayout& layout, TextAlignment alignment) {
  thread_local KeptShapes kept;
  ShapesKey key{layout.font, layout.lines, layout.blockWidth, layout.lineStep, layout.metrics.ascent(), alignment};
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (!(it->first == key)) continue;
    // splice relinks the node without copying it, so the entry just used becomes the first and the
    // last one is always the longest unused.
    kept.splice(kept.begin(), kept, it);
    return kept.front().second;
  }
  std::vector<LetterShape> shapes = letterShapes(layout, alignment);
  kept.emplace_front(std::move(key), shapes);
  // A ninth layout pushes out the one unused for longest.
  if (int(kept.size()) > kKeptLayouts) kept.pop_back();
  return shapes;
}

}  // namespace kd
