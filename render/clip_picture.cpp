/*
 * Makes one clip's picture, with its rectangle in canvas units around the clip's origin and its
 * scale in pixels per unit. A source step chosen by the clip's kind fills a shared job; the effect
 * stack, the masks, the gain-map conversion and the final sharpening then work on that job in this
 * order. The image, rectangle and scale must change together, and the gain reference has to keep
 * the image's size, because each later step relies on these relations. Compounds come back here
 * through renderSequence with a greater depth.
 */
#include "render/clip_picture.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/image_scaling.h"
#include "media/video_decoder.h"
#include "model/clip.h"
#include "model/keyframes.h"
#include "model/project.h"
#include "render/clip_geometry.h"
#include "render/clip_masks.h"
#include "render/decoder_pool.h"
#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_problems.h"
#include "render/effect_values.h"
#include "render/effects/frame_blends.h"
#include "render/equirectangular_view.h"
#include "render/frame_compositor.h"
#include "render/point_operations.h"
#include "render/render_context.h"
#include "render/render_options.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_rendering.h"
#include "model/multicam/multicam_angles.h"

namespace kd {

namespace {

// Compared with the depth that compoundSource passes on increased by one, so a compound that
// contains itself comes to an end.
constexpr int kMaxNestedDepth = 15;
constexpr int kMaxNestedWidth = 4096;
// Bounds on sizes derived from clip scales, so a damaged project never asks for absurd buffers.
constexpr int kMaxSide = 16384;

const QString kDropShadow = QStringLiteral("drop_shadow");
const QString kCornerPin = QStringLiteral("corner_pin");
const QString kBlurFill = QStringLiteral("blur_fill");
const QString kMovementBlur = QStringLiteral("movement_blur");

int boundedSide(double value, int minimum) {
  // Tested before the clamp, because a NaN passes through std::clamp and cannot be converted to
  // int. Finite values are bounded, for example 20000 to 16384.
  if (!std::isfinite(value)) return minimum;
  return int(std::clamp(std::round(value), double(minimum), double(kMaxSide)));
}

bool hasEnabledEffect(const Clip& clip, const QString& type) {
  return std::any_of(clip.effects.begin(), clip.effects.end(),
                     [&](const EffectInstance& e) { return e.enabled && e.type == type; });
}

double framesPerSecond(const FrameRate& rate) {
  // The fallback keeps the divisions by the frame rate further down away from zero.
  return rate.num > 0 && rate.den > 0 ? double(rate.num) / rate.den : 30.0;
}

// What the media branch hands on to the shared steps after the source is made.
struct MediaState {
  QSize wanted;           // pixels the whole picture needs at its size on the canvas
  QPointF wantedPerUnit;  // the same per canvas unit, which still holds once the picture is cropped
  // Set by mediaSource for quality 1 without a 360-degree view; allows finalPictureStep at the
  // end.
  bool finalStepArmed = false;
  // Points into clip.effects; applyEffectStack compares addresses with it to skip the view already
  // applied.
  const EffectInstance* view360 = nullptr;
};

ClipPicture offlineCard(const MediaItem& media, const QSizeF& pictureSize, double scale,
                        QStringList* problems) {
  ClipPicture picture;
  picture.rect =
      QRectF(-pictureSize.width() / 2, -pictureSize.height() / 2, pictureSize.width(), pictureSize.height());
  // At least 16 x 9 pixels, however small the clip is. The size uses the output scale alone, so
  // the clip's own scaling is left to the drawing on the canvas.
  const int width = std::max(16, boundedSide(pictureSize.width() * scale, 1));
  const int height = std::max(9, boundedSide(pictureSize.height() * scale, 1));
  QImage card(width, height, QImage::Format_ARGB32_Premultiplied);
  card.fill(QColor(90, 31, 31));
  QPainter painter(&card);
  painter.setPen(QColor(240, 208, 208));
  QFont font = painter.font();
  // Above 125 pixels the division gives at least 9, and below that the size is fixed at 8; a pixel
  // size must be positive.
  font.setPixelSize(height > 125 ? height / 14 : 8);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.drawText(card.rect(), Qt::AlignCenter, tr("MEDIA OFFLINE\n%1").arg(media.name));
  painter.end();
  picture.image = card;
  picture.scale = scale;
  picture.visible = true;
  if (problems) problems->push_back(tr("Project media is missing: %1").arg(media.path));
  return picture;
}

// The rectangle of pixels whose alpha is not 0; empty when there is none.
QRect opaqueBounds(const QImage& image) {
  const int w = image.width(), h = image.height();
  const auto rowHasPixels = [&](int y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (row[x] >> 24) return true;
    }
    return false;
  };
  int top = 0;
  while (top < h && !rowHasPixels(top)) ++top;
  if (top == h) return QRect();
  int bottom = h - 1;
  while (bottom > top && !rowHasPixels(bottom)) --bottom;
  // Start values beyond both ends, so the first pixel found sets them. Each row then looks only at
  // columns outside the bounds found so far, and rows inside the shape cost little.
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 0; x < left; ++x) {
      if (row[x] >> 24) {
        left = x;
        break;
      }
    }
    for (int x = w - 1; x > right; --x) {
      if (row[x] >> 24) {
        right = x;
        break;
      }
    }
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Corner pin, blurred cover and movement blur draw from the whole picture (its corners, all of it,
// and whatever the motion brings into view), so cropping it would change what they show.
bool drawsFromWholePicture(const Clip& clip) {
  return hasEnabledEffect(clip, kCornerPin) || hasEnabledEffect(clip, kBlurFill) ||
         hasEnabledEffect(clip, kMovementBlur);
}

// Keeps the part of the picture inside `area` (image pixels); the rectangle follows, the scale stays.
// An empty area leaves a null image.
void cropPicture(ClipPicture& picture, const QRect& area) {
  if (area.isEmpty()) {
    picture.image = QImage();
    return;
  }
  // Image pixels become canvas units: at scale 2, cutting 100 pixels from the left moves the
  // rectangle's left edge by 50 units.
  const double s = picture.scale;
  picture.image = picture.image.copy(area);
  picture.rect = QRectF(picture.rect.x() + area.left() / s, picture.rect.y() + area.top() / s,
                        area.width() / s, area.height() / s);
}

// At full quality a small source is cropped to what can reach the canvas and upscaled once with a
// sharp filter instead of being magnified by the canvas painter.
void finalPictureStep(ClipPicture& picture, const Clip& clip, const Transform& t, const Sequence& sequence,
                      const QPointF& wantedPerUnit, double outputScale) {
  QImage& image = picture.image;
  // Enough pixels already for the size on the canvas: there is nothing to magnify, so cropping and
  // sharpening are skipped.
  if (image.isNull() || image.width() >= std::lround(picture.rect.width() * wantedPerUnit.x())) return;
  if (!drawsFromWholePicture(clip)) {
    // Transparent borders would only be enlarged for nothing.
    QRect crop = opaqueBounds(image);
    if (crop.isEmpty()) {
      image = QImage();
      return;
    }
    // Under rotation the canvas is no upright rectangle in picture coordinates, a drop shadow can
    // reach the canvas from a part that lies outside it, and a zero scale cannot be inverted. In
    // these cases only the transparent borders go.
    if (!hasEnabledEffect(clip, kDropShadow) && t.rotation == 0 && t.scaleX != 0 && t.scaleY != 0) {
      const double W = sequence.width, H = sequence.height;
      const double sx = t.scaleX * (t.flipH ? -1 : 1), sy = t.scaleY * (t.flipV ? -1 : 1);
      const auto toPictureX = [&](double edge) {
        // The clip matrix solved backwards for one axis. On a canvas 1920 wide, at scale 2 with no
        // position or anchor, edge 0 gives -480 and edge 1920 gives 480, so only the middle 960
        // units are visible.
        return ((edge - W / 2) - t.positionX - t.anchorX) / sx + t.anchorX;
      };
      const auto toPictureY = [&](double edge) {
        return ((edge - H / 2) - t.positionY - t.anchorY) / sy + t.anchorY;
      };
      // A flip swaps the two edges, hence the sorting.
      const double x0 = std::min(toPictureX(0), toPictureX(W)), x1 = std::max(toPictureX(0), toPictureX(W));
      const double y0 = std::min(toPictureY(0), toPictureY(H)), y1 = std::max(toPictureY(0), toPictureY(H));
      const double s = picture.scale;
      // A tiny clip scale gives huge coordinates, which are bounded before the conversion to int.
      const auto edge = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
      // One spare pixel or more on each side gives the filter real neighbours at the canvas edge.
      const QRect visible(QPoint(edge(std::floor((x0 - picture.rect.x()) * s) - 1),
                                 edge(std::floor((y0 - picture.rect.y()) * s) - 1)),
                          QPoint(edge(std::ceil((x1 - picture.rect.x()) * s) + 1),
                                 edge(std::ceil((y1 - picture.rect.y()) * s) + 1)));
      crop &= visible;
    }
    if (crop.isEmpty()) {
      image = QImage();
      return;
    }
    if (crop != image.rect()) cropPicture(picture, crop);
  }
  // The crop's share of the wanted size (what the canvas painter would otherwise magnify).
  double newWidth = std::lround(picture.rect.width() * wantedPerUnit.x());
  double newHeight = std::lround(picture.rect.height() * wantedPerUnit.y());
  // Both sides must grow by at least 5 percent. An image 1000 wide needs a target of 1050, and
  // smaller steps are left to the canvas painter.
  if (newWidth >= 1.05 * image.width() && newHeight >= 1.05 * image.height()) {
    // At most four times the output's pixels: 8,294,400 for 1920 x 1080.
    const double limit = 4.0 * (sequence.width * outputScale) * (sequence.height * outputScale);
    if (newWidth * newHeight > limit) {
      // The square root spreads the reduction over both sides and keeps the shape: 8000 x 4000
      // under that limit becomes 4073 x 2036.
      const double f = std::sqrt(limit / (newWidth * newHeight));
      newWidth = std::round(newWidth * f);
      newHeight = std::round(newHeight * f);
    }
    // The limit may have pushed the target below the image's own size, and this step only ever
    // enlarges.
    if (image.width() < newWidth && image.height() < newHeight) {
      const QImage sharp = scaleImageSharp(image, QSize(int(newWidth), int(newHeight)));
      if (!sharp.isNull()) image = sharp;
    }
  }
  // Taken from the pixels really there, so it also holds when no enlargement took place.
  if (picture.rect.width() > 0) picture.scale = image.width() / picture.rect.width();
}

// The gain-map pass: grey = the source's highlight gain (0 without one), alpha = the coverage.
QImage gainMapPicture(const QImage& image, const QImage& gainReference) {
  QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
  // The two are read pixel by pixel, so a reference of another size counts as no gain.
  const bool haveGain = !gainReference.isNull() && gainReference.size() == image.size();
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const quint32*>(image.constScanLine(y));
    const auto* gain = haveGain ? reinterpret_cast<const quint32*>(gainReference.constScanLine(y)) : nullptr;
    auto* out = reinterpret_cast<quint32*>(result.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const quint32 alpha = in[x] >> 24;
      quint32 v = 0;
      if (gain && (gain[x] >> 24) != 0) {
        const quint32 g = gain[x];
        // The gain is stored premultiplied, so it is divided by its own alpha and then multiplied
        // by the picture's. Red 64 at alpha 128 gives 127, and under a coverage of 200 that gives
        // 99. The bound of 255 keeps the result within the picture's alpha.
        const quint32 c = std::min<quint32>(255, ((g >> 16) & 0xff) * 255 / (g >> 24));
        v = c * alpha / 255;
      }
      out[x] = (alpha << 24) | (v << 16) | (v << 8) | v;
    }
  }
  return result;
}

// Titles and elements lower their raster scale for very large pictures: report the scale they drew at.
double drawnScale(const ClipPicture& picture, double asked) {
  if (picture.rect.width() <= 0 || picture.image.isNull()) return asked;
  const double drawn = picture.image.width() / picture.rect.width();
  // One percent of tolerance, since an image has a whole number of pixels and its measured scale
  // is seldom exact. A rectangle 5000 units wide drawn with 16000 pixels reports 3.2 instead of
  // the 4 asked for.
  return drawn < 0.99 * asked ? drawn : asked;
}

// One clip's picture in the making: what renderClipPicture was asked, and what its steps share.
struct PictureJob {
  // The job is filled by position in renderClipPicture, so the order of the members matters. The
  // references point at that function's arguments, and a job must not outlive the call.
  RenderContext& context;
  const Project& project;
  const Sequence& sequence;
  const Clip& clip;
  qint64 frame;
  double scale;
  const DecoderSlot& slot;
  int quality;
  QStringList* problems;
  const RenderOptions& options;
  int depth;
  double W, H;  // the sequence's size
  double fps;
  double animationFrame;
  double detail;  // pixels per canvas unit the clip's scale asks for
  ClipPicture result;
  // Null when there is no gain; otherwise it goes through the same moves and crops as the image.
  QImage gainReference;
  MediaState media;
};

// How a kind's source step ended: go on with the shared steps, give no picture, or give `result` as it
// stands (the offline card).
enum class SourceStep { Continue, Fail, Done };

SourceStep elementSource(PictureJob& job) {
  // Very small or large clip scales are held between 0.05 and 4 pixels per unit; beyond that the
  // canvas painter does the scaling.
  const double d = std::clamp(job.detail, 0.05, 4.0);
  // The exit fade needs the clip's own unlooped clock beside the (possibly repeating) animation's.
  job.result.image = renderElement(job.clip, job.sequence, d, job.animationFrame / job.fps,
                                   double(job.frame - job.clip.start) / job.fps);
  if (job.result.image.isNull()) return SourceStep::Fail;
  job.result.rect = elementBounds(job.clip, job.sequence);
  job.result.scale = drawnScale(job.result, d);
  return SourceStep::Continue;
}

SourceStep compoundSource(PictureJob& job) {
  const Clip& clip = job.clip;
  const Sequence* found = job.sequence.findCompoundConst(clip.compound);
  if (!found || job.depth > kMaxNestedDepth) return SourceStep::Fail;
  // Declared out here because inner may point at it until both renders below are done.
  Sequence angle;
  const Sequence* inner = found;
  if (found->multicam) {
    angle = multicamAngleSequence(*found, clip.angle, -1);
    inner = &angle;
  }
  job.result.rect = QRectF(-job.W / 2, -job.H / 2, job.W, job.H);
  QSize size(boundedSide(job.W * job.detail, 0), std::max(2, boundedSide(job.H * job.detail, 0)));
  // A compound much narrower than a pixel still gets 2 x 2 at least, so that the nested render has
  // an image.
  if (size.width() < 2) {
    size.setWidth(2);
  } else if (size.width() > kMaxNestedWidth) {
    // Both sides shrink together: 7680 x 4320 becomes 4096 x 2304.
    size = size.scaled(kMaxNestedWidth, kMaxNestedWidth, Qt::KeepAspectRatio);
  }
  // Frames since the clip's start are added to its entry frame: entry 20, start 100 and frame 130
  // give inner frame 50.
  const qint64 innerFrame = job.sequence.frameAtSourceIn(clip) + (job.frame - clip.start);
  RenderOptions nested = job.options;
  // In the gain-map pass the nested sequence is rendered twice: here in ordinary colour, whose
  // alpha becomes the coverage, and below for its gain.
  nested.gainMap = false;
  job.result.image = renderSequence(job.context, job.project, *inner, innerFrame, size, job.quality, job.problems,
                                    nested, job.slot, job.depth + 1, true);
  if (job.options.gainMap) {
    // The problems were collected by the first render, so a null list here avoids reporting them
    // twice.
    job.gainReference = renderSequence(job.context, job.project, *inner, innerFrame, size, job.quality, nullptr,
                                       job.options, job.slot, job.depth + 1, true);
  }
  job.result.scale = job.result.image.width() / job.W;
  return SourceStep::Continue;
}

SourceStep textSource(PictureJob& job) {
  const Clip& clip = job.clip;
  const double reveal = evaluateAnimatedValue(clip.keyframes, param::TextReveal, 1.0, job.animationFrame);
  const double fontSize =
      evaluateAnimatedValue(clip.keyframes, param::TextFontSize, clip.text.fontSize, job.animationFrame);
  const double d = std::clamp(job.detail, 0.05, 4.0);
  // A repeating animation counts one round as its length: 60 frames at 30 fps give 2 seconds,
  // however long the clip is.
  const double length = clip.animationRepeat >= 1 ? double(clip.animationRepeat) : double(clip.duration);
  TitleImage title = renderTitle(clip.text, reveal, d, fontSize, job.animationFrame / job.fps, length / job.fps);
  job.result.image = std::move(title.image);
  job.result.rect = title.rect;
  job.result.scale = drawnScale(job.result, d);
  return SourceStep::Continue;
}

// A slow-motion picture between two source frames (blended or morphed), or null when the time falls
// on a frame or the second decoder is not to be had.
QImage slowMotionFrame(PictureJob& job, const MediaItem& item, const MediaItem& source, VideoDecoder& decoder,
                       const QSize& maximum) {
  const Clip& clip = job.clip;
  const FrameRate& mediaRate = item.info.frameRate;
  if (!(mediaRate.num > 0 && mediaRate.den > 0 && clip.slowMotion != SlowMotion::Off && !job.media.view360 &&
        clip.speed > 0))
    return {};
  const double frameDuration = 1e6 * mediaRate.den / mediaRate.num;
  // The position in source frames. At 25 fps a frame lasts 40000 microseconds, so time 130000
  // gives 3.25: frame 3 with a quarter of frame 4.
  const double p = clip.sourceTimeAtExact(double(job.frame), job.sequence.frameRate) / frameDuration;
  // The small addition keeps a position a hair below a whole number from falling back a frame. The
  // fraction is then slightly negative and fails the next test.
  const double i = std::floor(p + 0.000001);
  const double f = p - i;
  // Close to a source frame the mix would hardly differ from it, so the caller decodes that frame
  // plainly.
  if (!(f > 0.04 && f < 0.96)) return {};
  const std::shared_ptr<VideoDecoder> second = job.context.decoderPool()->videoDecoder(source, job.slot.partner());
  if (!second) return {};
  // Half a frame is added to aim at the middle of each frame, away from rounding at its borders:
  // 140000 and 180000 in the example above.
  const QImage a = decoder.frameAtTime(qint64((i + 0.5) * frameDuration), maximum, job.quality);
  const QImage b = second->frameAtTime(qint64((i + 1.5) * frameDuration), maximum, job.quality);
  if (a.isNull() || b.isNull() || a.size() != b.size()) return {};
  return clip.slowMotion == SlowMotion::Blend ? blendFramesPlain(a, b, f) : morphBlend(a, b, f);
}

SourceStep mediaSource(PictureJob& job) {
  const Clip& clip = job.clip;
  MediaState& media = job.media;
  ClipPicture& result = job.result;
  const MediaItem* item = job.project.findMedia(clip.mediaId);
  if (!item) return SourceStep::Fail;
  const QSizeF mediaSize = item->info.width >= 1 && item->info.height >= 1
                               ? QSizeF(item->info.width, item->info.height)
                               : QSizeF(job.W, job.H);
  media.view360 = enabledView360Effect(clip);
  const QSizeF pictureSize =
      media.view360 ? QSizeF(job.W, job.H) : mediaSize.scaled(QSizeF(job.W, job.H), Qt::KeepAspectRatio);
  const double pw = pictureSize.width(), ph = pictureSize.height();
  result.rect = QRectF(-pw / 2, -ph / 2, pw, ph);
  // The card is returned as it stands, without effects, masks or the gain-map step.
  if (item->missing) {
    result = offlineCard(*item, pictureSize, job.scale, job.problems);
    return SourceStep::Done;
  }

  // Only the decoders get this version; the picture's proportions and the cut-out go by the
  // project's own item.
  const MediaItem source = mediaForDecoding(*item, job.options);
  QString error;
  const std::shared_ptr<VideoDecoder> decoder =
      job.context.decoderPool() ? job.context.decoderPool()->videoDecoder(source, job.slot, &error) : nullptr;
  if (!decoder) {
    if (job.problems && !error.isEmpty()) job.problems->push_back(error);
    return SourceStep::Fail;
  }
  media.wanted = QSize(boundedSide(pw * job.detail, 2), boundedSide(ph * job.detail, 2));
  media.wantedPerUnit = QPointF(media.wanted.width() / pw, media.wanted.height() / ph);
  QSize decodeSize = media.wanted;
  EffectValues viewValues;
  if (media.view360) {
    viewValues = effectValuesAt(effectCatalogue(), clip, *media.view360, job.animationFrame);
    // The wanted width covers just the field of view, and the source must hold the full turn at
    // that density: 1920 pixels at 90 degrees need 7680. Without a usable angle the width stays
    // multiplied by 360, and boundedSide limits it.
    double w360 = double(media.wanted.width()) * 360.0;
    const auto fov = viewValues.numbers.find(QStringLiteral("fov"));
    if (fov != viewValues.numbers.end() && fov->second >= 1) w360 /= std::min(fov->second, 179.0);
    const int side = boundedSide(std::ceil(w360), 2);
    // A full turn by a half turn, so the panorama is twice as wide as it is high.
    decodeSize = QSize(side, side / 2);
  }
  const QSize frameSize = decoder->frameSize();
  // Never more than the source has; any enlargement is left for the end, after the effects.
  const QSize maximum(std::min(frameSize.width(), decodeSize.width()),
                      std::min(frameSize.height(), decodeSize.height()));
  const qint64 sourceTime = clip.sourceTimeAt(job.frame, job.sequence.frameRate);
  // Set before the decoding below, because the gain map is read from this decoder afterwards.
  decoder->setKeepGainMap(job.options.gainMap);

  QImage decoded = slowMotionFrame(job, *item, source, *decoder, maximum);
  if (decoded.isNull()) decoded = decoder->frameAtTime(sourceTime, maximum, job.quality);
  if (decoded.isNull()) {
    if (job.problems && !decoder->errorText().isEmpty()) job.problems->push_back(decoder->errorText());
    return SourceStep::Fail;
  }
  // The 360-degree view bends the picture but not the gain, so the gain is left out there and
  // later counts as 0.
  if (job.options.gainMap && !media.view360) {
    QImage gain = decoder->gainMap();
    if (!gain.isNull() && gain.size() == decoded.size()) job.gainReference = toPremultipliedArgb(gain);
  }
  if (media.view360) {
    result.image = equirectangularView(decoded, media.wanted, viewValues.number(QStringLiteral("turn")),
                                       viewValues.number(QStringLiteral("tilt")),
                                       viewValues.number(QStringLiteral("roll")),
                                       viewValues.number(QStringLiteral("fov")));
  } else {
    result.image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  media.finalStepArmed = job.quality == 1 && !media.view360;
  // Measured from the decoded pixels, which may be fewer than wanted. The cut-out and the effects
  // below rely on it.
  result.scale = result.image.width() / pw;
  if (clip.cutout.enabled) {
    applyClipCutout(result.image, clip.cutout, *item, sourceTime, job.options, job.problems, result.scale);
  }
  return SourceStep::Continue;
}

// The effect stack, with the context as this clip fills it.
void applyEffectStack(PictureJob& job) {
  const Clip& clip = job.clip;
  const EffectCatalogue& catalogue = effectCatalogue();
  EffectContext effectContext;
  effectContext.scale = job.result.scale;
  effectContext.frameRate = job.sequence.frameRate;
  const bool isMedia =
      clip.kind != ClipKind::Text && clip.kind != ClipKind::Element && clip.kind != ClipKind::Compound;
  // A clip that does not run forward shows its entry point throughout, whatever its kind.
  if (!(clip.speed > 0)) {
    effectContext.sourceTimeUs = double(clip.sourceInUs);
  } else if (isMedia) {
    effectContext.sourceTimeUs = clip.sourceTimeAtExact(double(job.frame), job.sequence.frameRate);
  }
  // In list order, each effect working on what the one before it left.
  for (const EffectInstance& instance : clip.effects) {
    if (!instance.enabled) continue;
    const EffectDefinition* definition = findEffect(catalogue, instance.type);
    if (!definition) {
      if (job.problems) {
        job.problems->push_back(
            tr("Effect \"%1\" on clip \"%2\" is not available (missing plugin?). It is skipped.")
                .arg(instance.type, clip.name));
      }
      continue;
    }
    // The address comparison skips just the view that mediaSource already applied.
    if (definition->drawnByCompositor || !definition->apply || &instance == job.media.view360) continue;
    const EffectValues values = effectValuesAt(catalogue, clip, instance, job.animationFrame);
    // The context is shared by the whole stack, so the time is set anew for each effect.
    effectContext.time = clip.effectFrame(instance, double(job.frame));
    const EffectProblemScope problemScope(job.problems);
    definition->apply(job.result.image, values, effectContext);
    // Pixels that moved in the picture must move in the gain too, or highlights would light up in
    // the wrong place. Pure colour effects leave the gain alone.
    if (!job.gainReference.isNull() && movesPixels(*definition)) {
      rebuildGainAfterEffect(job.gainReference,
                             [&](QImage& image) { definition->apply(image, values, effectContext); });
    }
  }
}

void applyMasks(PictureJob& job) {
  ClipPicture& result = job.result;
  QRect covered;
  // Built for the image as the effects left it; the scale turns feather and expansion into its
  // pixels.
  QImage matte = clipMaskImage(job.clip, result.image.size(), result.scale, job.animationFrame, &covered);
  if (matte.isNull()) return;
  // What the masks leave out is transparent: drop it before the matte is applied and the layer drawn,
  // unless an effect draws from the whole picture.
  if (covered != result.image.rect() && !drawsFromWholePicture(job.clip)) {
    cropPicture(result, covered);
    // Cropped by the same rectangle; with another size than the image, gainMapPicture would treat
    // it as no gain.
    if (!job.gainReference.isNull()) job.gainReference = job.gainReference.copy(covered);
    matte = matte.copy(covered);
  }
  if (!result.image.isNull()) applyAlphaMatte(result.image, matte);
}

}  // namespace

ClipPicture renderClipPicture(RenderContext& context, const Project& project, const Sequence& sequence,
                              const Clip& clip, qint64 frame, double scale, const DecoderSlot& slot,
                              int quality, QStringList* problems, const RenderOptions& options, int depth) {
  if (clip.kind == ClipKind::Adjustment) return ClipPicture();
  const Transform T = clip.transformAt(double(frame));
  // The larger axis decides, so neither side lacks pixels: scales 2 and 0.5 ask for detail 2 at
  // output scale 1.
  double detail = scale * std::max(std::abs(T.scaleX), std::abs(T.scaleY));
  if (!std::isfinite(detail)) detail = scale;
  PictureJob job{context, project, sequence, clip, frame, scale, slot, quality, problems, options, depth,
                 double(sequence.width), double(sequence.height), framesPerSecond(sequence.frameRate),
                 clip.animationFrame(double(frame)), detail, {}, {}, {}};

  SourceStep step = SourceStep::Continue;
  switch (clip.kind) {
    case ClipKind::Element:
      step = elementSource(job);
      break;
    case ClipKind::Compound:
      step = compoundSource(job);
      break;
    case ClipKind::Text:
      step = textSource(job);
      break;
    default:
      step = mediaSource(job);
      break;
  }
  if (step == SourceStep::Fail) return ClipPicture();
  ClipPicture& result = job.result;
  if (step == SourceStep::Done) return std::move(result);
  result.visible = true;
  // Still marked visible, but without pixels there is nothing for the steps below to work on.
  if (result.image.isNull()) return std::move(result);
  toPremultipliedArgb(result.image);
  applyEffectStack(job);
  // Repeated because an effect may return the image in another format, and the steps below read
  // raw premultiplied pixels.
  toPremultipliedArgb(result.image);
  if (!clip.masks.empty()) applyMasks(job);
  // After the masks, so the coverage in the alpha already includes them and the effects.
  if (options.gainMap) result.image = gainMapPicture(result.image, job.gainReference);
  // Last, because it crops and resizes the image alone. Earlier it would part the image from the
  // gain reference and make the effects work on more pixels.
  if (job.media.finalStepArmed) finalPictureStep(result, clip, T, sequence, job.media.wantedPerUnit, scale);
  // The name is a reference into the job, so without the move the return would copy.
  return std::move(result);
}

}  // namespace kd
