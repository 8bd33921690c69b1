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

#include "ml/cutout/cutout_keys.h"  // clipSourceFrameRange, cutoutSupported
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
  // True when the object model files are installed and verified (the settings are not used).
  virtual bool objectModelReady(const CutoutSettings& settings) const;

 Q_SIGNALS:
  // Whenever a job's progress changes.
  void progressChanged(const QString& mediaId);
};

}  // namespace kd
