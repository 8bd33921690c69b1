#pragma once

// Picture in picture: one media clip shrunk into a window in a corner or the centre of the picture,
// over the tracks below, as one undo step "Picture in Picture: %1". So far the window is placed by the
// clip's scale and position only; its frame, rounded corners and shadow come with the layout effects.
//
// Thread: GUI thread for the document entry point; the arrangement is a pure function of the sequence.

#include <QIcon>
#include <QSize>
#include <QString>
#include <vector>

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

// Places the clip as a window of `fraction` of the picture's width, `margin` pixels from the edges
// (sourceWidth/Height: the clip's picture, 0 for the sequence's own size). False with "Picture-in-picture
// needs a video or image clip." or "Track %1 is locked." in *error, the sequence untouched.
bool arrangePictureInPicture(Sequence& sequence, const QString& clipId, PipCorner corner, double sourceWidth,
                             double sourceHeight, double fraction, double margin, QString* error);
// The document entry point: fraction 0.32 and margin 48 x the picture scale. True when a step was pushed.
bool applyPictureInPicture(ProjectDocument* document, const QString& clipId, PipCorner corner, QString* error);

}  // namespace kd
