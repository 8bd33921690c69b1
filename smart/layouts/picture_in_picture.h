#pragma once

// Picture in picture: one media clip shrunk into a framed window with rounded corners and a shadow in
// a corner or the centre of the picture, over the tracks below, as one undo step "Picture in Picture:
// %1". Camera over screen: a camera recording laid over its screen recording as such a window in the
// bottom-right corner, on a track above, aligned and linked with it, inside the caller's edit.
//
// Thread: GUI thread for the document entry point; the arrangement is a pure function of the sequence.

#include <QIcon>
#include <QSize>
#include <QString>
#include <vector>

#include "smart/layouts/layout_blocks.h"

namespace kd {

class ProjectDocument;
struct Sequence;
struct MediaItem;

enum class PipCorner : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, Centre = 4 };

// The five positions in order.
const std::vector<PipCorner>& allPipCorners();
// "Top Left", "Top Right", "Bottom Left", "Bottom Right", "Centre" (translated); empty otherwise.
QString pipCornerName(PipCorner corner);
// A small picture of the position: a frame with the window in its corner (or centre).
QIcon pipCornerIcon(PipCorner corner, const QSize& size);

// Places the clip as a window of `fraction` (0.05 .. 1) of the picture's width, `margin` pixels from the
// edges, no taller than the picture less two margins, framed by the style, without a crop. False with
// "Picture-in-picture needs a video or image clip." or "Track %1 is locked." in *error.
bool arrangePictureInPicture(Sequence& sequence, const QString& clipId, PipCorner corner, const PaneStyle& style,
                             const MediaSizeLookup& sizes, const LayoutEffectDefaults& defaults, double fraction,
                             double margin, QString* error);
// The document entry point: fraction 0.32, margin 48 x the picture scale, a white 5 x scale frame with
// rounded corners and a shadow. True when a step was pushed.
bool applyPictureInPicture(ProjectDocument* document, const QString& clipId, PipCorner corner, QString* error);

// Places the camera recording at the screen clip's start on the first unlocked video track above that
// is free over the screen clip (a new one when none is), skipping cameraSkipUs of its start, no longer
// than the screen clip, linked with it, as a bottom-right window. The camera clip's id, or empty with
// "The screen recording is not on the timeline." or the placing's message in *error.
QString arrangeCameraOverScreen(Sequence& sequence, const MediaItem& camera, const QString& screenClipId,
                                qint64 cameraSkipUs, const PaneStyle& style, double fraction, double margin,
                                const MediaSizeLookup& sizes, const LayoutEffectDefaults& defaults, QString* error);
// Inside the caller's edit: the window look of picture in picture at 0.25 of the width.
QString placeCameraOverScreen(Sequence& sequence, const std::vector<MediaItem>& media, const MediaItem& camera,
                              const QString& screenClipId, qint64 cameraSkipUs, QString* error);

}  // namespace kd
