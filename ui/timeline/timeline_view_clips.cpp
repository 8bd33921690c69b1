// Painting inside the lanes: clips with their filmstrips, labels, badges and outlines; waveforms and
// beat marks of audio clips; keyframe marks of selected clips; transitions; subtitle lanes.

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVarLengthArray>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/multicam/multicam_angles.h"
#include "model/ops/clip_speed.h"
#include "model/ops/transition_kinds.h"
#include "model/ops/transitions.h"
#include "model/time_base.h"
#include "render/effect_catalogue.h"
#include "render/titles/element_catalogue.h"
#include "smart/beat_times.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_glyphs.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_sprites.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

namespace {
// The palette entry is copied before its alpha is replaced, so the shared theme is left as it was.
// The index is not range-checked here.
QColor themed(int n, int alpha = 255) {
  QColor c = theme()[size_t(n)];
  c.setAlpha(alpha);
  return c;
}
QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
// Both corner pixels belong to the rectangle, as with QRect's own right() and bottom():
// corners(10, 0, 19, 0) is 10 px wide. The pixel arithmetic in the painters below relies on this.
QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }
// With the default weight of -1 the weight of the base font is kept.
QFont sizedFont(const QFont& base, int points, int weight = -1) {
  QFont f = base;
  f.setPointSize(points);
  if (weight > 0) f.setWeight(QFont::Weight(weight));
  return f;
}

// A badge takes one of three forms, tested in this order by paintClipBadges: a valid background
// gives a pill with the text in it, a glyph gives an icon with an optional count beside it, and
// neither gives plain text.
struct Badge {
  QString text;
  QColor background;  // invalid: none
  std::optional<TimelineGlyph> glyph;
};
}  // namespace

namespace {

// The 5 px corner and its antialiased edge: bodies and outlines of one height and colour differ only
// in the length of their straight middle, so they are drawn once on a narrow box and stretched.
constexpr int kEdge = 8;

// base fills the body. light draws the outline, and it is also the fill of clips too narrow for a
// rounded box.
struct ClipColours {
  QColor base;
  QColor light;
};

// The hue a multicam piece takes: the compound colour turned by 47 degrees a camera.
QColor multicamColour(int angle) {
  // The added 300 sets camera 0 apart from the plain compound colour: 60 degrees back from it,
  // with camera 1 at 13 back and camera 2 at 34 forward. The second modulo keeps the hue within
  // 0..359 for negative angles too, which QColor::fromHsv needs.
  const QColor compound(0x4b, 0x5f, 0xa6);
  const int hue = ((compound.hsvHue() + angle * 47 + 300) % 360 + 360) % 360;
  return QColor::fromHsv(hue, compound.hsvSaturation(), compound.value());
}

// Later steps override earlier ones, so their order is the priority: lane default, still image,
// clip kind, missing media, and last the darkening of a disabled clip.
ClipColours clipColours(const Clip& clip, bool audio, const MediaItem* media, const Sequence& sequence) {
  ClipColours c{themed(audio ? 13 : 11), themed(audio ? 14 : 12)};
  if (!audio && media && media->info.type == MediaType::Image) c = {themed(15), themed(15).lighter(130)};
  switch (clip.kind) {
    case ClipKind::Text: c.base = themed(16); break;
    case ClipKind::Adjustment: c.base = QColor(0x8c, 0x33, 0x5c); break;
    case ClipKind::Element: c.base = QColor(0x2e, 0x7d, 0x78); break;
    case ClipKind::Compound:
      c.base = sequence.multicamSequenceOf(clip) ? multicamColour(clip.angle) : QColor(0x4b, 0x5f, 0xa6);
      break;
    case ClipKind::Media: break;
  }
  // Derived after the switch because it needs the final base of the kind. Media clips keep the
  // light colour chosen with their base above.
  if (clip.kind != ClipKind::Media) c.light = c.base.lighter(clip.kind == ClipKind::Compound ? 140 : 135);
  if (media && media->missing) c = {themed(19), themed(19).lighter(140)};
  // Only the fill is darkened. The outline keeps its colour, and a disabled clip with missing
  // media still shows the offline hue.
  if (!clip.enabled) c.base = c.base.darker(170);
  return c;
}

}  // namespace

QString compoundClipLabel(const Clip& clip, const Sequence& sequence) {
  const Sequence* nested = sequence.findCompoundConst(clip.compound);
  if (!nested) return QStringLiteral("▣ %1").arg(clip.name);
  if (nested->multicam) {
    // An angle past the last video track is held at the last one, so the piece still gets a camera
    // name: with 3 tracks, angle 5 is labelled as angle 2. When no camera label comes back, the
    // code falls through to the name and clip count used for other compounds.
    const int last = int(nested->videoTracks.size()) - 1;
    const QString camera =
        clip.angle == -1 ? kd::tr("Every camera") : multicamAngleLabel(*nested, std::min(clip.angle, last));
    if (!camera.isEmpty()) return QStringLiteral("▣ %1 · %2").arg(clip.name, camera);
  }
  return kd::tr("▣ %1 · %2 clips").arg(nested->name).arg(nested->clipCount());
}

// Draws from back to front: body, pictures or sound, hatching, header strip. These are cut to the
// rounded body; the outline comes after the restore, because that clip path would shave off the
// part of the pen lying outside the box.
void TimelineView::paintClip(QPainter& p, const Clip& clip, const Lane& lane, bool highlighted) {
  const QRect r = clipRect(clip, lane);
  // The outline reaches past the clip's rectangle, so the test is widened by 3 px. Without that
  // margin a repaint next to the clip could leave a piece of old outline behind.
  if (!paintRegion.intersects(r.adjusted(-3, -3, 3, 3))) return;
  const int d = r.right() - r.left();
  const bool audio = lane.kind == 1;
  const MediaItem* media = clip.mediaId.isEmpty() ? nullptr : document->project().findMedia(clip.mediaId);
  const bool offline = media && media->missing;
  const ClipColours colours = clipColours(clip, audio, media, document->sequence());

  // d is the width less one, so clips up to 11 px wide are drawn flat, with no rounding, content
  // or header. From 3 px on, the base colour shows inside a one-pixel frame; at 1 or 2 px there is
  // only the frame colour.
  if (d <= 10) {
    p.fillRect(r, highlighted ? themed(9) : colours.light);
    if (d > 1) p.fillRect(r.adjusted(1, 1, -1, -1), colours.base);
    return;
  }

  p.save();
  QPainterPath body;
  body.addRoundedRect(QRectF(r.left(), r.top(), d + 1, r.bottom() - r.top() + 1), 5, 5);
  paintClipBody(p, r, body, colours.base);
  // Intersecting keeps the clipping the painter already had; replacing it would let the content
  // spill outside that area. The restore at the end of the clip's content undoes it.
  p.setClipPath(body, Qt::IntersectClip);
  // The header strip takes the 17 rows from top to top + 16, so the content starts on the row
  // below.
  const QRect content = corners(r.left(), r.top() + 17, r.right(), r.bottom());
  if (!audio && d > 7 && media) paintFilmstrip(p, clip, *media, content);
  paintClipLabel(p, clip, r, content);
  if (audio) {
    paintWaveform(p, clip, content);
    paintBeatMarks(p, clip, content);
    if (clip.volume != 1.0) {
      // Volumes 0 to 2 map onto the height below the header, and louder ones stay at the top. With
      // bottom - top = 58 there are 40 px to use: volume 0.5 gives a quarter of them, so y is 10
      // px above the bottom. Volume 1 draws no line.
      const int y = r.bottom() - int((r.bottom() - r.top() - 18) * std::clamp(clip.volume / 2.0, 0.0, 1.0));
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(white(110));
      p.drawLine(r.left() + 2, y - 1, r.right() - 2, y - 1);
      p.setRenderHint(QPainter::Antialiasing, true);
    }
  }
  if (!clip.enabled) {
    p.setPen(QPen(QColor(0, 0, 0, 70), 4));
    // The strokes rise at 45 degrees, so the first starts about one clip height left of the box;
    // otherwise the upper left corner would stay bare. The clip path cuts off what lies outside.
    for (int o = r.left() + r.top() - r.bottom() - 1; o < r.right(); o += 12)
      p.drawLine(o, r.bottom(), o + r.bottom() - r.top() + 1, r.top());
  }
  // Painted after the hatching so that the strokes do not cross the name and the badges.
  paintClipHeader(p, clip, r, audio, offline);
  p.restore();
  paintClipOutline(p, r, colours.light, highlighted);
}

void TimelineView::paintClipBody(QPainter& p, const QRect& r, const QPainterPath& body, const QColor& base) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const int d = r.right() - r.left();
  // The stretched image needs its two 8 px ends and some middle between them. Boxes under 19 px
  // wide are filled directly from the path, which is used for nothing else here.
  if (d < 2 * kEdge + 2) {
    QLinearGradient gradient(r.left(), r.top(), r.left(), r.bottom());
    gradient.setColorAt(0, base.lighter(115));
    gradient.setColorAt(1, base.darker(108));
    p.fillPath(body, gradient);
    return;
  }
  const int h = r.bottom() - r.top() + 1;
  // The gradient runs only downwards, so the single middle column can be stretched to whatever
  // width is needed. Colour, height and pixel ratio go into the lookup. The gradient inside must
  // match the one above, or clips would change shade when they cross the width limit.
  const QImage& fill = sprites.sprite(QStringLiteral("cb"), quint64(base.rgba()), QSize(2 * kEdge + 1, h),
                                      p.device()->devicePixelRatioF(), [&](QPainter& sp) {
                                        sp.setRenderHint(QPainter::Antialiasing, true);
                                        QPainterPath box;
                                        box.addRoundedRect(QRectF(0, 0, 2 * kEdge + 1, h), 5, 5);
                                        QLinearGradient g(0, 0, 0, h - 1);
                                        g.setColorAt(0, base.lighter(115));
                                        g.setColorAt(1, base.darker(108));
                                        sp.fillPath(box, g);
                                      });
  TimelineSprites::drawThreeSlice(p, fill, kEdge, QPoint(r.left(), r.top()), d + 1);
}

// Each kind has its own label, and plain media clips get none because their name stands in the
// header strip. Below 20 px for adjustments and 30 px for the others nothing is written.
void TimelineView::paintClipLabel(QPainter& p, const Clip& clip, const QRect& r, const QRect& content) {
  const int d = r.right() - r.left();
  auto drawLabel = [&](const QString& text, const QColor& colour, int points, int alpha) {
    QColor c = colour;
    c.setAlpha(clip.enabled ? alpha : 110);
    p.setFont(sizedFont(font(), points, 700));
    p.setPen(c);
    // The number must describe the font set just above, for example 9700 for 9 points at weight
    // 700, because the elided text is looked up by it. The width d - 13 is exactly that of the box
    // below, which runs from left + 8 to right - 6.
    const QString elided = sprites.elided(p, points * 1000 + 700, text, d - 13);
    p.drawText(corners(r.left() + 8, content.top(), r.right() - 6, r.bottom()), Qt::AlignLeft | Qt::AlignVCenter, elided);
  };
  if (clip.kind == ClipKind::Adjustment && d >= 20) {
    const int cy = (content.top() + content.bottom()) / 2;
    paintGlyph(p, TimelineGlyph::Effect, corners(r.left() + 6, cy - 8, r.left() + 21, cy + 7), white(220));
    // Effects whose type is not in the catalogue are left out of the names. If none can be named,
    // the text reads as though the clip had no effect.
    QStringList names;
    for (const EffectInstance& effect : clip.effects)
      if (const EffectDefinition* def = findEffect(effectCatalogue(), effect.type)) names << def->name;
    const QString text = names.isEmpty() ? kd::tr("(no effect)") : names.join(QStringLiteral(" + "));
    p.setFont(sizedFont(font(), 9, 700));
    p.setPen(QColor(0xf5, 0xee, 0xff, clip.enabled ? 225 : 110));
    const QRect box = corners(r.left() + 28, content.top(), r.right() - 6, r.bottom());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
  } else if (clip.kind == ClipKind::Compound && d >= 30) {
    drawLabel(compoundClipLabel(clip, document->sequence()), QColor(0xe4, 0xea, 0xff), 9, 225);
  } else if (clip.kind == ClipKind::Element && d >= 30) {
    // The clip's own name is the fallback for an element id that is not found. The typed text is
    // added only for elements whose definition has a default text.
    QString label = clip.name;
    if (const ElementDefinition* def = findElement(clip.element.id)) {
      label = kd::translate(def->name);
      if (!def->defaultText.isEmpty() && !clip.element.text.isEmpty()) label += QStringLiteral(": ") + clip.element.text;
    }
    drawLabel(QStringLiteral("★ ") + label, QColor(0xe1, 0xff, 0xfa), 9, 220);
  } else if (clip.kind == ClipKind::Text && d >= 30) {
    // Only the first line of a title is shown, since the label is drawn as a single row.
    drawLabel(clip.text.text.section(QLatin1Char('\n'), 0, 0), QColor(0xff, 0xf4, 0xe2), 10, 220);
  }
}

// The returned x is the right limit for the duration and the name, so this must run before either
// is placed.
int TimelineView::paintClipBadges(QPainter& p, const Clip& clip, const QRect& r, bool audio, bool offline) {
  const int left = r.left();
  const int top = r.top();
  std::vector<Badge> badges;
  if (offline) badges.push_back({kd::tr("OFFLINE"), themed(20), std::nullopt});
  if (const QString speed = speedBadgeText(clip); !speed.isEmpty()) badges.push_back({speed, themed(9, 200), std::nullopt});
  // Audio lanes show no effect count, and adjustment clips already list their effects by name in
  // the label. One effect gives the bare icon; a number appears from two on.
  if (!audio && clip.kind != ClipKind::Adjustment && !clip.effects.empty())
    badges.push_back({clip.effects.size() > 1 ? QString::number(clip.effects.size()) : QString(), QColor(), TimelineGlyph::Effect});
  if (!clip.masks.empty())
    badges.push_back({clip.masks.size() > 1 ? QString::number(clip.masks.size()) : QString(), QColor(), TimelineGlyph::Ellipse});
  if (!clip.keyframes.empty()) badges.push_back({QStringLiteral("◆"), QColor(), std::nullopt});

  int W = r.right() - 5;
  p.setFont(sizedFont(font(), 8, 700));
  const QColor badgeColour = white(clip.enabled ? 210 : 110);
  // Badges are placed from the right edge inwards, last one first, so that from left to right they
  // read in the order they were added.
  for (auto it = badges.rbegin(); it != badges.rend(); ++it) {
    const int textWidth = sprites.textWidth(p, 8700, it->text);
    int f = textWidth;
    if (it->background.isValid())
      f = textWidth + 10;
    else if (it->glyph)
      f = it->text.isEmpty() ? 11 : textWidth + 13;
    // Stops when a badge would leave 63 px or less for the header text. With left 0 and right 100,
    // W starts at 95; a 7 px diamond moves it to 82 and an 11 px icon to 65, and a second icon
    // would start at 54, so it is not drawn and 65 is returned.
    if (W - f <= left + 63) break;
    if (it->background.isValid()) {
      p.setPen(Qt::NoPen);
      p.setBrush(it->background);
      const QRectF box(W - f, top + 2.5, f, 12);
      p.drawRoundedRect(box, 6, 6);
      p.setBrush(Qt::NoBrush);
      p.setPen(white(230));
      p.drawText(box, Qt::AlignCenter, it->text);
    } else if (it->glyph) {
      const int x = W - f;
      paintGlyph(p, *it->glyph, corners(x, top + 3, x + 10, top + 13), badgeColour);
      if (!it->text.isEmpty()) {
        p.setPen(badgeColour);
        p.drawText(corners(x + 12, top, W, top + 16), Qt::AlignLeft | Qt::AlignVCenter, it->text);
      }
    } else {
      p.setPen(badgeColour);
      p.drawText(corners(W - f, top, W, top + 16), Qt::AlignLeft | Qt::AlignVCenter, it->text);
    }
    W -= f + 6;
  }
  return W;
}

// The space is handed out from the right: badges, then the duration, then the name in what
// remains. W is the moving right limit of the free part.
void TimelineView::paintClipHeader(QPainter& p, const Clip& clip, const QRect& r, bool audio, bool offline) {
  const int left = r.left();
  const int top = r.top();
  QLinearGradient strip(left, top, left, top + 17);
  strip.setColorAt(0, QColor(0, 0, 0, 110));
  strip.setColorAt(1, QColor(0, 0, 0, 60));
  p.fillRect(corners(left, top, r.right(), top + 16), strip);
  int W = paintClipBadges(p, clip, r, audio, offline);

  p.setFont(sizedFont(font(), 8, 400));
  const bool showsName = clip.kind == ClipKind::Media;
  const QString duration = formatDuration(framesToMicroseconds(document->sequence().frameRate, clip.duration));
  // Font numbers for the label caches: point size x 1000 + weight.
  const int durationWidth = sprites.textWidth(p, 8400, duration);
  const int nameWidth = showsName ? sprites.textWidth(p, 8400, clip.name) : 0;
  // The duration is dropped rather than shortening the name. With left 0, W 95 and a 30 px
  // duration, a 40 px name needs 86 of 88 px and both are drawn; a 43 px name needs 89, so the
  // name gets the whole space.
  if (durationWidth + nameWidth + 16 < W - left - 7) {
    p.setPen(white(clip.enabled ? 150 : 90));
    p.drawText(corners(W - durationWidth - 2, top, W - 1, top + 16), Qt::AlignRight | Qt::AlignVCenter, duration);
    W -= durationWidth + 10;
  }
  if (!showsName) return;
  QRect nameBox = corners(left + 6, top, W - 3, top + 16);
  // The split button lies over the header of a clip near the playhead, so the name starts 5 px to
  // the right of it when the two overlap.
  if (playheadOverClip()) {
    const QRect split = splitButtonRect();
    if (split.intersects(nameBox)) nameBox.setLeft(std::max(nameBox.left(), split.right() + 5));
  }
  // The badges or the split button can leave no width at all, or a negative one, which must not
  // reach the eliding and drawing below.
  if (nameBox.width() <= 0) return;
  p.setPen(clip.enabled ? white(235) : themed(7));
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, sprites.elided(p, 8400, clip.name, nameBox.width()));
}

void TimelineView::paintClipOutline(QPainter& p, const QRect& r, const QColor& light, bool highlighted) {
  const int left = r.left();
  const int top = r.top();
  const int bottom = r.bottom();
  const int d = r.right() - left;
  QColor outline = light;
  outline.setAlpha(170);
  const QPen pen = highlighted ? QPen(themed(9), 2) : QPen(outline, 1);
  auto drawOutline = [&](QPainter& op, const QRectF& box) {
    op.setRenderHint(QPainter::Antialiasing, true);
    op.setBrush(Qt::NoBrush);
    op.setPen(pen);
    op.drawRoundedRect(box, 5, 5);
  };
  // Same limit as in paintClipBody, so body and outline change together from stretched images to
  // direct drawing. The image is one pixel larger on each side than the box, which is why it is
  // placed at left - 1 and stretched to d + 3.
  if (d >= 2 * kEdge + 2) {
    // One pixel of room around the box for the 2 px pen.
    const int h = bottom - top + 3;
    // The pen width sits in the low 8 bits below the 32-bit colour, so pens of 1 and 2 px in the
    // same colour get separate images.
    const quint64 key = (quint64(pen.color().rgba()) << 8) | quint64(pen.width());
    const QImage& frame = sprites.sprite(QStringLiteral("co"), key, QSize(2 * kEdge + 3, h), p.device()->devicePixelRatioF(),
                                         [&](QPainter& sp) { drawOutline(sp, QRectF(1.5, 1.5, 2 * kEdge, bottom - top)); });
    TimelineSprites::drawThreeSlice(p, frame, kEdge + 1, QPoint(left - 1, top - 1), d + 3);
  } else {
    p.save();
    drawOutline(p, QRectF(left + 0.5, top + 0.5, d, bottom - top));
    p.restore();
  }
}

void TimelineView::paintFilmstrip(QPainter& p, const Clip& clip, const MediaItem& media, const QRect& content) {
  if (!thumbnails) return;
  const int ch = content.height();
  // Tiles have 16:9 proportions: 45 px of height gives 80 px of width. The 8 px floor for heights
  // up to 5 px also keeps the width above zero, since it is a divisor and the loop step below.
  const int a = ch * 16 <= 80 ? 8 : ch * 16 / 9;
  const QImage strip = thumbnails->filmstrip(media);
  // Without a filmstrip, a single poster is put at the left end of the clip and not repeated.
  if (strip.isNull()) {
    const QImage poster = thumbnails->thumbnail(media);
    if (!poster.isNull()) p.drawImage(QRectF(content.left(), content.top(), a, ch), poster);
    return;
  }
  p.save();
  p.setOpacity(clip.enabled ? 1.0 : 0.45);
  const FrameRate& rate = document->sequence().frameRate;
  const int clipX = xForFrame(clip.start);
  // A duration of zero is raised to 1 so that the division below is defined.
  const double mediaLen = double(std::max<qint64>(1, media.info.durationUs));
  const int left = content.left();
  // Tiles lie on a grid that starts at the content's left edge, and those wholly under the headers
  // are skipped. With left -400 and a = 80 the limit is 168 - 80 = 88, six tiles fit into 488, and
  // drawing starts at x = 80.
  const int firstX = left + a * ((std::max(kTimelineHeaderWidth - a, left) - left) / a);
  const QRect visible = (paintRegion & content).boundingRect();
  const int viewRight = viewport()->width() - 1;
  // A strip of at least this size is read as ten cells of 96 x 54 side by side. Anything smaller
  // is drawn whole into each tile.
  const bool tiles = strip.width() >= 960 && strip.height() >= 54;
  const qreal ratio = p.device()->devicePixelRatioF();
  for (int x = firstX; x <= content.right() && x <= viewRight; x += a) {
    if (x + a < visible.left() || x > visible.right()) continue;
    // The picture is chosen for the middle of the tile: its pixel offset is turned into frames,
    // added to the clip's start and mapped to source time, so speed changes are followed.
    const double t = clip.sourceTimeAtExact((a * 0.5 + x - clipX) / scale + double(clip.start), rate);
    // Each tenth of the media has one cell: 3.5 s into 10 s gives cell 3, and times at or past the
    // end stay on cell 9. The value fits the low four bits of the tile key, where 15 marks a strip
    // drawn whole.
    const int i = std::clamp(int(t / mediaLen * 10.0), 0, 9);
    // Tiles of one picture and size are scaled once and then copied (nearest-pixel scaling is the
    // same at every whole-pixel position).
    const quint64 tileKey = quint64(strip.cacheKey()) * 16 + quint64(tiles ? i : 15);
    const QImage& tile = sprites.sprite(QStringLiteral("f"), tileKey, QSize(a, ch), ratio, [&](QPainter& sp) {
      if (tiles)
        sp.drawImage(QRectF(0, 0, a, ch), strip, QRectF(i * 96, 0, 96, 54));
      else
        sp.drawImage(QRectF(0, 0, a, ch), strip);
    });
    p.drawImage(QPoint(x, content.top()), tile);
    p.fillRect(corners(x + a - 1, content.top(), x + a - 1, content.bottom()), QColor(0, 0, 0, 90));
  }
  p.restore();
}

void TimelineView::paintWaveform(QPainter& p, const Clip& clip, const QRect& content) {
  const int c = (content.top() + content.bottom()) / 2;
  std::shared_ptr<const TimelinePeaks> peaks;
  const MediaItem* media = clip.mediaId.isEmpty() ? nullptr : document->project().findMedia(clip.mediaId);
  // Peaks stay null with no source, with missing media or when the source has none to give, and
  // the clip then shows just a faint centre line.
  if (waveforms && media && !media->missing) peaks = waveforms->waveform(*media);
  // The caller goes on drawing with this painter, so the hint is put back on both ways out.
  const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (!peaks) {
    p.setPen(white(40));
    p.drawLine(content.left() + 2, c, content.right() - 2, c);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
    return;
  }
  QColor colour = themed(14).lighter(150);
  colour.setAlpha(200);
  p.setPen(colour);
  // Decibels become a factor and are multiplied by the volume: +6 dB is about 2.0, and with volume
  // 1.5 the gain is about 3.0. Beyond 4 the picture grows no further.
  const double gain = std::clamp(std::pow(10.0, clip.audio.gainDb / 20.0) * clip.volume, 0.0, 4.0);
  const double half = content.height() / 2 - 2.0;
  const QRect part = (paintRegion & content).boundingRect();
  // Only columns inside the repainted area and right of the headers are computed, so a small
  // repaint of a long clip stays cheap.
  const int from = std::max({kTimelineHeaderWidth, content.left(), part.left()});
  const int to = std::min({part.right(), content.right(), viewport()->width()});
  const FrameRate& rate = document->sequence().frameRate;
  const int hscroll = horizontalScrollBar()->value();
  // Takes the peak over the source time that one pixel column covers. The ends are swapped where
  // source time runs backwards, and the range is at least one unit long. With half = 18 and gain
  // 1, a peak of 0.1 gives 1.8, cut to 1; 0.02 gives 0.36 and is raised to 1; at full scale or
  // above the swing is 18.
  auto swingAt = [&](int x) {
    double a = clip.sourceTimeAtExact((hscroll + x - kTimelineHeaderWidth) / scale, rate);
    double b = clip.sourceTimeAtExact((hscroll + x - kTimelineHeaderWidth + 1) / scale, rate);
    if (b < a) std::swap(a, b);
    const qint64 ia = qint64(a);
    const float peak = peaks->peakBetween(ia, std::max(ia + 1, qint64(b)));
    double j = peak * gain;
    j = j < 1 ? j * half : half;
    // Quiet sound (speech sits around a tenth of full scale) keeps at least a one-pixel swing, so a
    // clip with sound never looks silent.
    return peak > 0.0f && j < 1.0 ? 1 : int(j);
  };
  // The swing of each column of the clip, kept per clip, zoom and height until the sequence
  // changes, so that scrolling draws it again without reading the peaks (previews change on every
  // move and are not kept).
  const int clipX = xForFrame(clip.start);
  std::vector<qint16>* kept = nullptr;
  const int columns = content.right() - clipX + 1;
  // Columns are counted from the clip's start, so a slot keeps its meaning while scrolling. The
  // limit of 8192 bounds the memory of one entry, and longer clips are computed at each paint.
  if (!previewSequence && columns > 0 && columns <= 8192) {
    // Gain, volume and speed are not in the key, so stale swings are removed only by this clearing
    // when the document's revision changes. The size limit stops entries of past zoom steps from
    // piling up.
    if (waveRevision != qint64(document->revision()) || waveColumns.size() > 256) {
      waveColumns.clear();
      waveRevision = qint64(document->revision());
    }
    // The address of the peaks is only compared, so a newly supplied waveform gets an entry of its
    // own.
    const WaveKey key{clip.id, clip.start, clip.duration, clip.sourceInUs, scale, content.height(), peaks.get()};
    std::vector<qint16>& entry = waveColumns[key];
    // -1 marks a column not read yet. Columns are filled as they are first painted, so the part
    // out of view costs no peak reads.
    if (int(entry.size()) != columns) entry.assign(size_t(columns), qint16(-1));
    // This pointer holds only until something is inserted into the hash, which may move the
    // entries; nothing is inserted during the loop below.
    kept = &entry;
  }
  QVarLengthArray<QLine, 2048> lines;
  for (int x = from; x <= to; ++x) {
    int ji = 0;
    const int u = x - clipX;
    if (kept && u >= 0 && u < columns) {
      qint16& slot = (*kept)[size_t(u)];
      if (slot < 0) slot = qint16(swingAt(x));
      ji = slot;
    } else {
      ji = swingAt(x);
    }
    lines.append(QLine(x, c - ji, x, c + ji));
  }
  p.drawLines(lines.constData(), int(lines.size()));
  p.setRenderHint(QPainter::Antialiasing, antialiased);
}

void TimelineView::paintBeatMarks(QPainter& p, const Clip& clip, const QRect& content) {
  const MediaItem* media = clip.mediaId.isEmpty() ? nullptr : document->project().findMedia(clip.mediaId);
  if (!media || media->beats.beats.empty()) return;
  const std::vector<TimelineBeat> marks = clipBeats(clip, *media, document->sequence().frameRate);
  if (marks.empty()) return;
  // The average distance between beats in pixels. 21 beats over 240 frames at scale 0.3 give 12 x
  // 0.3 = 3.6 px, under the limit of 5, so only downbeats are drawn. A single beat takes a fixed
  // wide value, as there is no gap to divide by.
  const double spacing =
      marks.size() == 1 ? 99.0 : (marks.back().frame - marks.front().frame) / double(marks.size() - 1) * scale;
  const bool downbeatsOnly = spacing < 5.0;
  const int hscroll = horizontalScrollBar()->value();
  const QColor strong(255, 214, 102, 235);
  const QColor weak(255, 236, 170, 120);
  // Weak beats cover the middle third of the height, while downbeats run nearly from top to bottom
  // and carry a dot.
  const int n = content.height() / 3;
  for (const TimelineBeat& beat : marks) {
    if (downbeatsOnly && !beat.downbeat) continue;
    const int x = int(std::lround(beat.frame * scale)) - hscroll + kTimelineHeaderWidth;
    if (x < std::max(kTimelineHeaderWidth, content.left()) || x > content.right()) continue;
    if (beat.downbeat) {
      p.setPen(QPen(strong, 1.5));
      p.drawLine(QPointF(x, content.top() + 1), QPointF(x, content.bottom() - 1));
      p.setPen(Qt::NoPen);
      p.setBrush(strong);
      p.drawEllipse(QRectF(x - 2.5, content.top() + 1, 5, 5));
    } else {
      p.setPen(QPen(weak, 1));
      p.drawLine(x, content.top() + n, x, content.bottom() - n);
    }
  }
  // The downbeat dots leave a filled brush on the painter, which the caller keeps using.
  p.setBrush(Qt::NoBrush);
}

std::vector<TimelineView::KeyframeMark> TimelineView::keyframeMarks(const Clip& clip, const Lane& lane) const {
  std::vector<KeyframeMark> marks;
  if (clip.keyframes.empty()) return marks;
  const QRect r = clipRect(clip, lane);
  // The painter places its diamonds from the clip's bottom edge and not from this value, so the
  // centre row of bottom - 6 has to be changed in both places.
  const int y = r.bottom() - 6;
  const int w = viewport()->width();
  qint64 shift = 0;
  const qint64 period = clip.animationRepeat;
  // The offset of the clip's start within the repeat, brought into 0..period - 1 for negative
  // times too. With period 50 and timeAtStart 120 it is 20: a key at 30 shows 10 frames into the
  // clip, and a key at 10 falls 10 before it and moves on to 40. Without a repeat, keys are not
  // shifted.
  if (period > 0) shift = ((period + clip.timeAtStart % period) % period);
  for (qint64 k : keyframeFrames(clip.keyframes)) {
    qint64 t = clip.start + k - shift;
    if (period > 0 && t < clip.start) t += period;
    // Keys in parts trimmed off the clip are not shown. The end frame is exclusive.
    if (t < clip.start || t >= clip.start + clip.duration) continue;
    const int x = xForFrame(t);
    // 5 px is half the width of a diamond, so marks that are partly in view are kept.
    if (x < kTimelineHeaderWidth - 5 || x > w + 5) continue;
    marks.push_back({k, t, x, y});
  }
  return marks;
}

void TimelineView::paintKeyframeMarks(QPainter& p, const Clip& clip, const Lane& lane) {
  const QRect r = clipRect(clip, lane);
  const int b = r.bottom();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(corners(r.left(), b - 12, r.right(), b), QColor(0, 0, 0, 70));
  const qint64 playhead = playheadFrame();
  for (const KeyframeMark& mark : keyframeMarks(clip, lane)) {
    const int x = mark.x;
    const QPointF diamond[4] = {{double(x), double(b - 11)}, {double(x + 5), double(b - 6)}, {double(x), double(b - 1)}, {double(x - 5), double(b - 6)}};
    p.setPen(QPen(themed(1), 1));
    // The highlight compares the folded frame, so in a repeating animation it lights up where the
    // mark is seen.
    p.setBrush(mark.timelineFrame == playhead ? themed(9) : themed(6));
    p.drawPolygon(diamond, 4);
  }
  p.restore();
}

namespace {
// Sorted cuts of a track's transitions and the longest transition, built from scratch.
void collectCuts(const Track& track, std::vector<TimelineView::PlacedTransition>& cuts, qint64& longest) {
  cuts.clear();
  longest = 0;
  if (track.transitions.empty()) return;
  // End frames are gathered in one pass over the clips instead of one search per transition. A
  // transition whose from clip is not on the track keeps -1 and is left out.
  QHash<QString, qint64> ends;
  ends.reserve(qsizetype(track.transitions.size()));
  for (const Transition& t : track.transitions) ends.insert(t.from, -1);
  for (const Clip& c : track.clips)
    if (auto it = ends.find(c.id); it != ends.end()) *it = c.start + c.duration;
  for (const Transition& t : track.transitions) {
    const qint64 cut = ends.value(t.from, -1);
    if (cut < 0) continue;
    // The pointer leads into the track's own vector, so the list is usable only while that vector
    // is neither changed nor moved.
    cuts.push_back({cut, &t});
    longest = std::max(longest, t.duration);
  }
  std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.cut < b.cut; });
}
}  // namespace

std::vector<TimelineView::PlacedTransition> TimelineView::transitionsBetween(const Lane& lane, const Track& track, qint64 from,
                                                                             qint64 to) const {
  std::vector<PlacedTransition> out;
  if (track.transitions.empty()) return out;
  std::vector<PlacedTransition> local;
  qint64 longest = 0;
  const std::vector<PlacedTransition>* cuts = &local;
  if (previewSequence) {
    // Previews change on every move: no cache.
    collectCuts(track, local, longest);
  } else {
    // The cached lists hold pointers into the document's transitions, so they are dropped as a
    // whole once its revision differs.
    if (cachedCutsRevision != qint64(document->revision())) {
      cutIndex.clear();
      cachedCutsRevision = qint64(document->revision());
    }
    TrackCuts& entry = cutIndex[{lane.kind, lane.index}];
    // Besides a new entry, this catches one whose pointers do not lie in the vector of the track
    // passed in, and rebuilds it before they are used. An entry with no cuts looks like a new one
    // and is collected again at each call.
    if (entry.cuts.empty() || entry.cuts.front().transition < track.transitions.data() ||
        entry.cuts.front().transition >= track.transitions.data() + track.transitions.size())
      collectCuts(track, entry.cuts, entry.longest);
    cuts = &entry.cuts;
    longest = entry.longest;
  }
  // A transition can lie wholly before or after its cut, so the search is widened by the longest
  // duration on both sides: for 100 to 200 with a longest of 30, cuts from 70 to 230 are returned.
  // Some of these may not reach the range, and callers test the rectangle themselves.
  auto it = std::lower_bound(cuts->begin(), cuts->end(), from - longest, [](const PlacedTransition& p, qint64 f) { return p.cut < f; });
  for (; it != cuts->end() && it->cut - longest <= to; ++it) out.push_back(*it);
  return out;
}

QRect TimelineView::transitionRectAt(const Transition& transition, qint64 cut, const Lane& lane) const {
  const qint64 d = transition.duration;
  const int align = transitionAlignment(transition);
  // Alignment 1 ends at the cut, 2 starts there and other values are centred. A centred one of 25
  // frames at cut 100 runs from 88 to 113, with the odd frame after the cut.
  const qint64 s = align == 1 ? cut - d : align == 2 ? cut : cut - d / 2;
  const int x1 = xForFrame(s);
  const int x2 = xForFrame(s + d);
  const int top = laneTop(lane);
  if (x2 - x1 > 17) return corners(x1, top + 2, x2 - 1, top + lane.height - 4);
  // Short transitions are widened to 18 px around their middle, from m - 9 to m + 8, so that they
  // stay visible when zoomed out.
  const int m = (x1 + x2) / 2;
  return corners(m - 9, top + 2, m + 8, top + lane.height - 4);
}

QRect TimelineView::transitionRect(const Transition& transition, const Track& track, const Lane& lane) const {
  for (const Clip& clip : track.clips)
    if (clip.id == transition.from) return transitionRectAt(transition, clip.start + clip.duration, lane);
  // Returned when the from clip is not on the track. Test it with isValid(): isNull() is false for
  // it, because its sides are -1 and not 0.
  return QRect(0, 0, -1, -1);
}

namespace {
// One transition box with its icon, its name when wide enough and its handles when selected, in r.
void drawTransitionBox(QPainter& p, const QRect& r, bool selected, const QString& typeName) {
  const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
  const int wd = right - left;
  const int ht = bottom - top + 1;
  const int cx = (left + right) / 2;
  const int cy = (top + bottom) / 2;
  QLinearGradient g(left, top, left, bottom);
  g.setColorAt(0, white(selected ? 120 : 85));
  g.setColorAt(1, white(selected ? 70 : 45));
  p.setBrush(g);
  p.setPen(selected ? QPen(themed(9), 2) : QPen(white(170), 1));
  p.drawRoundedRect(QRectF(left + 0.5, top + 0.5, wd, ht - 1), 5, 5);
  // A third of the height, held between 8 and 16 px: a height of 36 gives 12.
  const int s = ht <= 26 ? 8 : ht > 47 ? 16 : ht / 3;
  // The icon moves up by 7 px when the name is written below it.
  QRect icon(cx - s / 2, cy - s / 2 - (wd > 69 ? 7 : 0), s, s);
  paintTimelineGlyph(p, TimelineGlyph::Transition, icon, white(235));
  // wd is the width less one, so this is the same limit as named in paintTransitions, which passes
  // no type name for narrower boxes. The two must change together.
  if (wd > 69) {
    p.setPen(white(235));
    const QString name = p.fontMetrics().elidedText(typeName, Qt::ElideRight, wd - 5);
    p.drawText(corners(left + 3, icon.bottom() + 2, right - 3, icon.bottom() + 15), Qt::AlignCenter, name);
  }
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(themed(9));
    p.drawRoundedRect(QRectF(left + 2, cy - 8, 3, 16), 1.5, 1.5);
    p.drawRoundedRect(QRectF(right - 4, cy - 8, 3, 16), 1.5, 1.5);
  }
}

// Room around a sprite's box for the outline's antialiased edge and the 2 px selection pen.
constexpr int kSpriteMargin = 2;
}  // namespace

void TimelineView::paintTransitions(QPainter& p, const Lane& lane, const Track& track) {
  if (track.transitions.empty()) return;
  const QSet<QString>& selection = document->selection();
  const int w = viewport()->width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QFont labelFont = sizedFont(font(), 7, 700);
  p.setFont(labelFont);
  const qreal ratio = p.device()->devicePixelRatioF();
  // The right edge of the last box drawn, starting so low that the first one passes. Transitions
  // come ordered by cut, so one value is enough to detect overlap. A selected box is drawn even
  // when covered.
  int drawnRight = INT_MIN;
  for (const PlacedTransition& placed : transitionsBetween(lane, track, frameAtX(kTimelineHeaderWidth) - 1, frameAtX(w) + 1)) {
    const Transition& t = *placed.transition;
    const QRect r = transitionRectAt(t, placed.cut, lane);
    if (r.isNull() || !r.isValid() || r.right() < kTimelineHeaderWidth || r.left() > w) continue;
    const bool selected = selection.contains(t.id);
    // Zoomed far out, transitions drawn at their 18 px minimum pile up: one box stands for those
    // it would cover.
    if (r.left() <= drawnRight && !selected) continue;
    drawnRight = r.right();
    const bool named = r.width() - 1 > 69;
    const QString typeName = named ? transitionDisplayName(t.type) : QString();
    // Very wide boxes are drawn directly instead of being kept as large images.
    if (r.width() > TimelineSprites::kMaxSide) {
      drawTransitionBox(p, r, selected, typeName);
      continue;
    }
    // Boxes of one size look alike: drawn once, then copied.
    const QRect local(kSpriteMargin, kSpriteMargin, r.width(), r.height());
    // The type name is part of the key because it is painted into the image. Boxes too narrow for
    // a name add none, so transitions of different types share one image there.
    const QString key = (selected ? QStringLiteral("ts") : QStringLiteral("tn")) + typeName;
    const QImage& image = sprites.sprite(key, local.size() + QSize(2 * kSpriteMargin, 2 * kSpriteMargin), ratio, [&](QPainter& sp) {
      sp.setRenderHint(QPainter::Antialiasing, true);
      sp.setFont(labelFont);
      drawTransitionBox(sp, local, selected, typeName);
    });
    p.drawImage(QPoint(r.left() - kSpriteMargin, r.top() - kSpriteMargin), image);
  }
  p.restore();
}

// Items keep a width of at least 3 px however short they are. paintSubtitleLane works out the same
// box by itself, so a change to the insets or the minimum has to be made in both.
QRect TimelineView::subtitleItemRect(const SubtitleItem& item, const Lane& lane) const {
  const int left = xForFrame(item.start);
  const int width = std::max(3, xForFrame(item.end) - left);
  const int top = laneTop(lane);
  return QRect(left, top + 3, width, lane.height - 7);
}

void TimelineView::paintSubtitleLane(QPainter& p, const Lane& lane) {
  const int top = laneTop(lane);
  const int h = lane.height;
  const int W = viewport()->width();
  p.fillRect(corners(kTimelineHeaderWidth, top, W - 1, top + h - 1), themed(26));
  p.setPen(themed(4));
  p.drawLine(kTimelineHeaderWidth, top + h - 1, W, top + h - 1);
  const Sequence& seq = shownSequence();
  // A lane with no matching track in the shown sequence gets just its background.
  if (lane.index >= int(seq.subtitleTracks.size())) return;
  const SubtitleTrack& track = seq.subtitleTracks[size_t(lane.index)];
  const QSet<QString>& selection = document->selection();
  p.save();
  p.setFont(sizedFont(font(), 8));
  const qreal ratio = p.device()->devicePixelRatioF();
  // The first visible item by an ordered search on the items' ends.
  const qint64 firstFrame = frameAtX(kTimelineHeaderWidth) - 1;
  // The search needs the items ordered by time, with their ends ascending as well. The stop at the
  // right edge below relies on ascending starts.
  auto it = std::lower_bound(track.items.begin(), track.items.end(), firstFrame,
                             [](const SubtitleItem& item, qint64 f) { return item.end < f; });
  int drawnRight = INT_MIN;
  for (; it != track.items.end(); ++it) {
    const int x1 = xForFrame(it->start);
    if (x1 > W) break;
    const int w = std::max(3, xForFrame(it->end) - x1);
    const int right = x1 + w - 1;
    if (right <= kTimelineHeaderWidth - 1) continue;
    // Zoomed far out many items share a few pixels: one box stands for those it would cover.
    const bool selected = selection.contains(it->id);
    // Here the right edges are compared, so an item that sticks out by even one pixel is still
    // drawn. Transitions compare the left edge and skip on the first overlap.
    if (right <= drawnRight && !selected) continue;
    drawnRight = right;
    auto drawBox = [selected](QPainter& bp, const QRectF& box) {
      bp.setRenderHint(QPainter::Antialiasing, true);
      bp.setPen(Qt::NoPen);
      bp.setBrush(themed(17));
      bp.drawRoundedRect(box, 3, 3);
      bp.setBrush(Qt::NoBrush);
      bp.setPen(selected ? QPen(themed(9), 2) : QPen(themed(5), 1));
      bp.drawRoundedRect(box, 3, 3);
      bp.setRenderHint(QPainter::Antialiasing, false);
    };
    if (w > TimelineSprites::kMaxSide) {
      drawBox(p, QRectF(x1, top + 3, w, h - 7));
    } else {
      // Boxes of one width look alike: drawn once, then copied.
      const QSize size(w + 2 * kSpriteMargin, h - 7 + 2 * kSpriteMargin);
      // The size handed over covers width and height, so only the selected state has to be in the
      // name. The text is drawn separately over the copied box.
      const QImage& image = sprites.sprite(selected ? QStringLiteral("ss") : QStringLiteral("sn"), size, ratio, [&](QPainter& sp) {
        drawBox(sp, QRectF(kSpriteMargin, kSpriteMargin, w, h - 7));
      });
      p.drawImage(QPoint(x1 - kSpriteMargin, top + 3 - kSpriteMargin), image);
    }
    if (w < 12) continue;
    p.setPen(track.hidden ? themed(7) : themed(6));
    QString text = it->text;
    // Line breaks become slashes so that the whole subtitle stays in one row. The text box from x1
    // + 5 to x1 + w - 4 is w - 8 px wide, the width the text is elided to.
    text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    p.drawText(corners(x1 + 5, top + 3, x1 + w - 4, top + h - 5), Qt::AlignLeft | Qt::AlignVCenter,
               sprites.elided(p, 8000, text, std::max(0, w - 8)));
  }
  if (track.locked) {
    p.setPen(QPen(white(12), 6));
    // As with disabled clips, the strokes start one lane height further left so that the lane's
    // left end is hatched too.
    for (int o = kTimelineHeaderWidth - h; o < W; o += 18) p.drawLine(o, top + h, o + h, top);
  }
  p.restore();
}

}  // namespace kd
