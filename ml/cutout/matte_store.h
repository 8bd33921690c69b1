#pragma once

// Cut-out mattes of clips: the per-clip matte store, smoothing over neighbouring frames, computing
// a frame's matte and cutting a picture out by it. The compositor reaches these through the service
// table of render/cutout_mattes.h, which installCutoutMatteService fills at start-up.
//
// Still a seam: stores live in memory only (no matte files are read or written yet) and no model
// computes mattes, so computeMatteFrame always fails with a message.
//
// Threads: stores are process-wide, created on first use and kept until exit; each guards its frames
// with its own mutex. The other functions work on their arguments only; any thread.

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

namespace kd {

struct CutoutSettings;
struct MediaItem;

class MatteStore {
 public:
  // True when a matte of the media frame is stored.
  bool hasFrame(int frame) const;
  // The stored matte (8-bit grey), or null.
  QImage frame(int frame) const;
  // Stores a matte (converted to 8-bit grey).
  void store(int frame, const QImage& matte);
  // How many frames from first to last inclusive have no stored matte (0 when last < first).
  int missingFrames(int first, int last) const;

 private:
  mutable QMutex mutex_;
  QHash<int, QImage> frames_;  // guarded by mutex_
};

// The process-wide store of the clip's matte for this media item and these settings.
MatteStore* matteFilePath(const MediaItem& media, const CutoutSettings& settings);
// The frame's matte averaged (rounded) with the stored mattes of the same size up to radius frames
// before and after it; null when the frame has none.
QImage readSmoothedMatte(MatteStore& store, int frame, int radius);
// Computes and stores the frame's matte; null with a translated *error on failure.
QImage computeMatteFrame(const MediaItem& media, const CutoutSettings& settings, int frame, QString* error);
// Cuts the picture out by the grey matte scaled smoothly to its size (edge softness in canvas units
// times pictureScale); with a blurred background the background is blurred instead of removed.
// Nothing when either image is null.
void applyCutoutMatte(QImage& picture, const QImage& matte, const CutoutSettings& settings,
                      double pictureScale);

// Hands the functions above to the compositor (start-up, GUI thread, before any render).
void installCutoutMatteService();

}  // namespace kd
