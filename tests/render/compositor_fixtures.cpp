/*
 * Builds the small projects, clips, stills and effects that the compositor tests render, and reads
 * pixels back for comparison. Stills are written as real PNG files, so a render goes through
 * loading as it would for a user's media. Clips refer to media and effects by id: a test has to
 * put the media item into the project and register the effects before it renders. The pixel
 * helpers work on raw 32-bit values.
 */
#include "compositor_fixtures.h"

#include <QDir>
#include <QPainter>

#include <cstdio>

#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/point_operations.h"
#include "support/test_support.h"

namespace kd::test {

namespace {

// The file is named after the id, so a second still with the same id replaces the first one's
// file. Size and type are filled in by hand, without probing the file, and a frame rate of 0/0
// stands for no timing.
MediaItem stillItem(const QString& id, const QImage& image) {
  const QString path = QDir(scratchDir()).filePath(id + QStringLiteral(".png"));
  image.save(path);
  MediaItem item;
  item.id = id;
  item.name = id;
  item.path = path;
  item.info.type = MediaType::Image;
  item.info.hasVideo = true;
  item.info.width = image.width();
  item.info.height = image.height();
  item.info.frameRate = FrameRate{0, 0};
  return item;
}

// Sets no apply function: the definition supplies the parameters with their defaults, and the flag
// leaves the drawing to the compositor.
EffectDefinition compositorDrawn(const char* id, std::vector<EffectParameter> parameters) {
  EffectDefinition d;
  d.id = QString::fromLatin1(id);
  d.name = d.id;
  d.category = QStringLiteral("Test");
  d.drawnByCompositor = true;
  d.parameters = std::move(parameters);
  return d;
}

}  // namespace

void registerTestEffects() {
  // A static local is initialised once, even with several threads, so the lambda runs on the first
  // call and repeated calls cannot register an effect twice.
  static const bool done = [] {
    EffectCatalogue& catalogue = mutableEffectCatalogue();
    EffectDefinition invert;
    invert.id = QStringLiteral("invert");
    invert.name = QStringLiteral("Invert");
    invert.category = QStringLiteral("Color");
    invert.apply = [](QImage& picture, const EffectValues&, const EffectContext&) {
      applyImageKernelB(picture);
    };
    registerEffect(catalogue, std::move(invert));

    EffectDefinition shift;
    shift.id = QStringLiteral("shift_right");
    shift.name = QStringLiteral("Shift right");
    // This category makes the effect count as one that moves pixels.
    shift.category = QStringLiteral("Transform");
    shift.apply = [](QImage& picture, const EffectValues&, const EffectContext&) {
      // Draws into a second image, since source and target overlap. The left 8 columns stay
      // transparent and the last 8 of the picture fall off the right edge.
      QImage moved(picture.size(), QImage::Format_ARGB32_Premultiplied);
      moved.fill(Qt::transparent);
      QPainter painter(&moved);
      painter.drawImage(8, 0, picture);
      painter.end();
      picture = moved;
    };
    registerEffect(catalogue, std::move(shift));

    const auto n = [](const char* id, double min, double max, double value) {
      return numberParameter(QString::fromLatin1(id), QString::fromLatin1(id), QString(), min, max, value);
    };
    registerEffect(catalogue, compositorDrawn("blur_fill", {n("radius", 0, 200, 0), n("dim", 0, 1, 0)}));
    // Opacity may go up to 2 so that a test can pass 1.5 and check that the drawing limits it to
    // 1.
    registerEffect(catalogue,
                   compositorDrawn("drop_shadow", {n("blur", 0, 100, 0), n("angle", -360, 360, 0),
                                                   n("distance", 0, 100, 0), n("opacity", 0, 2, 0)}));
    // With all offsets at 0 by default, a pin without parameters leaves the picture as it is,
    // which the corner pin test relies on.
    registerEffect(catalogue,
                   compositorDrawn("corner_pin", {n("tlX", -1000, 1000, 0), n("tlY", -1000, 1000, 0),
                                                  n("trX", -1000, 1000, 0), n("trY", -1000, 1000, 0),
                                                  n("brX", -1000, 1000, 0), n("brY", -1000, 1000, 0),
                                                  n("blX", -1000, 1000, 0), n("blY", -1000, 1000, 0)}));
    registerEffect(catalogue, compositorDrawn("movement_blur", {n("amount", 0, 1, 0.5)}));
    return true;
  }();
  (void)done;
}

MediaItem solidStill(const QString& id, const QColor& colour, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  return stillItem(id, image);
}

MediaItem splitStill(const QString& id, const QColor& left, const QColor& right, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(left);
  QPainter painter(&image);
  // The right part takes what the halving leaves over, so an odd width is fully covered: 5 splits
  // into 2 and 3.
  painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
  painter.end();
  return stillItem(id, image);
}

Project makeProject(int videoTracks, QSize sequenceSize) {
  Project project;
  project.sequence.width = sequenceSize.width();
  project.sequence.height = sequenceSize.height();
  project.sequence.frameRate = FrameRate{30, 1};
  for (int i = 0; i < videoTracks; ++i) project.sequence.videoTracks.emplace_back(TrackKind::Video, i);
  return project;
}

// Stores just the media's id, so the item itself must be in project.media for the clip to find it.
Clip mediaClip(const QString& id, const MediaItem& media, qint64 start, qint64 duration) {
  Clip clip;
  clip.id = id;
  clip.name = id;
  clip.kind = ClipKind::Media;
  clip.mediaId = media.id;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

Clip effectClip(const QString& id, const QString& effectType, qint64 start, qint64 duration) {
  Clip clip;
  clip.id = id;
  clip.name = id;
  clip.kind = ClipKind::Adjustment;
  clip.start = start;
  clip.duration = duration;
  clip.effects.push_back(effect(effectType));
  return clip;
}

// The instance id comes from the type alone, so two effects of one type on a clip carry the same
// id.
EffectInstance effect(const QString& type, const std::map<QString, double>& params) {
  EffectInstance instance;
  instance.id = type + QStringLiteral("-1");
  instance.type = type;
  instance.params = params;
  return instance;
}

// The colour is stored as given, so callers pass it already multiplied by alpha: no channel may
// exceed the alpha, as in qRgba(120, 0, 0, 200).
QImage uniformColour(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

QImage makeColours(const std::vector<QRgb>& pixels) {
  QImage image(int(pixels.size()), 1, QImage::Format_ARGB32_Premultiplied);
  for (size_t i = 0; i < pixels.size(); ++i) reinterpret_cast<QRgb*>(image.scanLine(0))[i] = pixels[i];
  return image;
}

// Returns the stored value unconverted, where QImage::pixel would divide by alpha. The image must
// have 32 bits per pixel and the position must lie inside it; neither is checked.
QRgb pixel(const QImage& image, int x, int y) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// Compares alpha, red, green and blue one by one, and a difference equal to the tolerance still
// passes. The casts to int come before the subtraction, because unsigned values would wrap when
// the actual one is smaller.
bool near(QRgb actual, QRgb expected, int tolerance) {
  for (int shift : {24, 16, 8, 0}) {
    if (std::abs(int((actual >> shift) & 0xff) - int((expected >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

std::string describe(QRgb value) {
  // The text needs 10 bytes: the hash sign, eight digits with alpha first, and the closing zero.
  char text[16];
  std::snprintf(text, sizeof text, "#%08x", value);
  return text;
}

}  // namespace kd::test
