#pragma once

// Small operations on clips shared by the compositor, the viewer's transform tool and tracking:
// where a clip's picture lands on the canvas, which effects move pixels and how a clip's gain
// reference follows such an effect in the gain-map pass, the clip's 360-degree view effect, and the
// cut-out matte on a clip picture.
//
// Canvas coordinates are sequence pixels, origin top left, y down; a clip's picture is centred on
// the origin of its own coordinates. Pure functions of their arguments; any thread. Nothing fails.

#include <QImage>
#include <QPolygonF>
#include <QStringList>
#include <QTransform>

#include "render/effect_catalogue.h"

class QPainter;

namespace kd {

struct Clip;
struct CutoutSettings;
struct EffectInstance;
struct MediaItem;
struct Project;
struct RenderOptions;
struct Sequence;
struct Transform;

// Clip picture coordinates to output pixels: scale by the output scale, move to the canvas centre
// plus position plus anchor, rotate (degrees, clockwise on screen), scale and flip, move by minus
// the anchor. The anchor is the pivot, relative to the picture's centre.
QTransform clipTransformMatrix(const Sequence& sequence, const Transform& transform, double outputScale);
// The same steps composed onto the painter's current transform.
void applyClipTransform(QPainter& painter, double outputScale, const Sequence& sequence,
                        const Transform& transform);

// The outline of the clip's picture on the canvas at a timeline frame (canvas units, five points,
// closed); empty for effect clips, media clips whose item is missing or audio, and elements without
// a size.
QPolygonF clipOutline(const Project& project, const Clip& clip, qint64 frame);
// The same within a given sequence (the one that holds the clip; a nested sequence for clips of
// compound clips).
QPolygonF clipOutline(const Project& project, const Sequence& sequence, const Clip& clip, qint64 frame);

// The first enabled video effect of the clip whose id is "view360", or null.
const EffectInstance* enabledView360Effect(const Clip& clip);
// True for definitions flagged movesPixels, categories "Transform", "Distort" and "Shake & Motion"
// and the ids "blur" and "tilt_shift" (exact matches).
bool movesPixels(const EffectDefinition& definition);

// After a pixel-moving effect ran on a clip picture: runs it on the gain reference and on a black
// copy of it and keeps only the gain it moved (colour the effect paints by itself cancels out).
void rebuildGainAfterEffect(QImage& gainReference, const std::function<void(QImage&)>& effect);
// Every pixel of image becomes (alpha, v, v, v) with v = max(0, red(image) - red(other)); both 32-bit,
// same size (nothing happens otherwise).
void redDifferenceToGrey(QImage& image, const QImage& other);

// Applies the clip's cut-out matte for the media frame at sourceTimeUs to the picture, computing a
// missing matte only with options.computeMissingMattes (its failure goes to problems). pictureScale:
// picture pixels per canvas unit. Without a matte the picture stays as it is.
void applyClipCutout(QImage& picture, const CutoutSettings& settings, const MediaItem& media,
                     qint64 sourceTimeUs, const RenderOptions& options, QStringList* problems,
                     double pictureScale);
// The media frame number shown at a source time: floor(fps x time / 1e6 + 0.001), at least 0; 0 for
// stills and media without a frame rate.
int mediaFrameIndexAt(const MediaItem& media, qint64 sourceTimeUs);

}  // namespace kd
