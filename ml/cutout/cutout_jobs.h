#pragma once

// The service that runs background-removal and object cut-out jobs, and the facts the inspector's
// Remove Background section shows. So far it runs no jobs: it answers which media a job works on,
// whether the object model is installed, and tells listeners when a job's progress changes.
//
// Thread: GUI thread.

#include <QObject>
#include <QSet>
#include <QString>
#include <utility>

#include "ml/cutout/object_model_files.h"  // objectModelSizeMb

namespace kd {

struct Clip;
struct CutoutSettings;
struct MediaItem;
struct Sequence;

class CutoutJobs : public QObject {
  Q_OBJECT
 public:
  explicit CutoutJobs(QObject* parent = nullptr);
  ~CutoutJobs() override;

  // True when the running job or a queued one works on that media item (by media id).
  virtual bool isBusyWith(const MediaItem& media) const;
  // True when the object model files are installed (the settings are not used).
  virtual bool objectModelReady(const CutoutSettings& settings) const;

 Q_SIGNALS:
  // Whenever a job's progress changes.
  void progressChanged(const QString& mediaId);
};

// Background removal can run in this build.
bool cutoutSupported();
// The first and last source frames the clip shows: for every timeline frame, its source time in
// microseconds x the media's frame rate / 1e6 + 0.001, rounded down (0 for images and media without a
// frame rate); the last clamped to the media's last frame and the first to the last; (0, 0) without frames.
std::pair<int, int> clipSourceFrameRange(const Sequence& sequence, const Clip& clip, const MediaItem& media);

}  // namespace kd
