#include "render/effects/border_effect.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <optional>

#include "render/effects/effect_inputs.h"
#include "render/effects/row_builders.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

namespace {

struct NamedColour {
  const char* name;
  QRgb rgb;
};

// One table: the choice list and the callable both read it; the order is stored in projects.
constexpr NamedColour kColours[] = {
    {"White", 0xFFFFFFu}, {"Black", 0x000000u}, {"Grey", 0x808890u},   {"Yellow", 0xF5C542u},
    {"Orange", 0xF08A24u}, {"Red", 0xE0443Au},   {"Pink", 0xF06AA8u},   {"Purple", 0x8E5BD8u},
    {"Blue", 0x3B82F0u},   {"Cyan", 0x38C8E0u},  {"Green", 0x4CC26Au},
};
constexpr int kLastColour = int(std::size(kColours)) - 1;
constexpr int kVisibleAlpha = 16;

bool visible(const quint32* line, int x) {
  return pixelAlpha(line[x]) > kVisibleAlpha;
}

// The bounds of the pixels with alpha above 16, or none.
std::optional<QRectF> visibleBounds(const QImage& picture) {
  const int w = picture.width(), h = picture.height();
  const auto line = [&](int y) { return reinterpret_cast<const quint32*>(picture.constScanLine(y)); };
  const auto rowHasVisible = [&](int y) {
    const quint32* l = line(y);
    for (int x = 0; x < w; ++x)
      if (visible(l, x)) return true;
    return false;
  };
  int top = 0;
  while (top < h && !rowHasVisible(top)) ++top;
  if (top == h) return std::nullopt;
  int bottom = h - 1;
  while (bottom > top && !rowHasVisible(bottom)) --bottom;
  int left = w - 1, right = 0;
  for (int y = top; y <= bottom; ++y) {
    const quint32* l = line(y);
    int first = 0;
    while (first < w && !visible(l, first)) ++first;
    if (first == w) continue;
    int last = w - 1;
    while (!visible(l, last)) --last;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return QRectF(left, top, right - left + 1, bottom - top + 1);
}

// Cuts the picture to the rounded rectangle. Its mask is 0 outside the bounds (whole pixels) and
// full inside them but for the four corner squares the arcs lie in: pixels outside are cleared,
// inside kept, and only the corners are masked, each with the rectangle painted on a mask of its
// own square, which the rasteriser covers as it covers those pixels of the whole picture.
void roundCorners(QImage& picture, const QRectF& bounds, double radius) {
  const QRect inside = bounds.toRect();
  const int w = picture.width(), h = picture.height();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    if (y < inside.top() || y > inside.bottom()) {
      std::fill(line, line + w, 0u);
      continue;
    }
    std::fill(line, line + inside.left(), 0u);
    std::fill(line + inside.right() + 1, line + w, 0u);
  }
  const int side = std::min({int(std::ceil(radius)) + 1, inside.width(), inside.height()});
  // The squares as rectangles that do not overlap: a pixel masked twice would lose its alpha twice.
  QRegion corners;
  for (const QPoint& at : {inside.topLeft(), QPoint(inside.right() + 1 - side, inside.top()),
                           QPoint(inside.left(), inside.bottom() + 1 - side),
                           QPoint(inside.right() + 1 - side, inside.bottom() + 1 - side)})
    corners += QRect(at, QSize(side, side));
  QPainter onPicture(&picture);
  onPicture.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  for (const QRect& part : corners) {
    QImage mask(part.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter painter(&mask);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      painter.translate(-part.topLeft());
      painter.drawRoundedRect(bounds, radius, radius, Qt::AbsoluteSize);
    }
    onPicture.drawImage(part.topLeft(), mask);
  }
}

}  // namespace

QRgb borderColour(double index) {
  const int i = std::isfinite(index) ? int(std::clamp(std::lround(std::clamp(index, -1.0, 99.0)), 0L, long(kLastColour))) : 0;
  return 0xFF000000u | kColours[i].rgb;
}

void applyBorder(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double r = clampedValue(values, "radius", 0.0, 0.5);
  const double width = std::max(valueOr(values, "width"), 0.0) * outputScale(context);
  if (r <= 0.0 && !(width > 0.0)) return;
  const std::optional<QRectF> bounds = visibleBounds(picture);
  if (!bounds) return;
  const double shorter = std::min(bounds->width(), bounds->height());
  const double radius = r * shorter;
  if (radius > 0.0) roundCorners(picture, *bounds, radius);
  if (width > 0.0) {
    QColor colour = QColor::fromRgb(borderColour(valueOr(values, "color")));
    colour.setAlphaF(float(clampedValue(values, "opacity", 0.0, 1.0)));
    const double half = 0.5 * std::min(0.5 * shorter, width);
    const double inner = std::max(radius - half, 0.0);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(colour), 2 * half, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRoundedRect(bounds->adjusted(half, half, -half, -half), inner, inner, Qt::AbsoluteSize);
  }
}

EffectCatalogue borderEffectsCatalogue() {
  EffectCatalogue rows;
  QStringList names;
  for (const NamedColour& c : kColours) names << QString::fromLatin1(c.name);
  ParameterList parameters{rowNumber("radius", "Corner radius", "%", 0, 0.5, 0.08, 0.005, 100),
                           rowNumber("width", "Border", "px", 0, 60, 6, 0.5),
                           choiceParameter(QStringLiteral("color"), QStringLiteral("Border colour"), names),
                           rowNumber("opacity", "Border opacity", "%", 0, 1, 1, 0.01, 100)};
  appendEffectRow(rows, "border", "Border & Corners", "Transform",
                  "Rounds the corners of the clip and draws a frame round it - for picture-in-picture and split screen.",
                  std::move(parameters), &applyBorder);
  return rows;
}

}  // namespace kd
