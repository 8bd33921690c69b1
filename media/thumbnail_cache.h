#pragma once

// Poster pictures (one frame, 192x108) and filmstrips (ten frames side by side, 960x54) of video and
// image media, kept in memory and as JPEG files in the "thumbnails" folder of the cache root, so that
// later runs find them again. A picture that is not there yet is made by a background job; the caller
// gets a null image and, later, thumbnailReady(key), after which it asks again.
//
// Keys: the poster's key is the media item's fingerprint, the filmstrip's the fingerprint followed by
// "-strip" (filmstripKey). Media without a fingerprint, sound files and missing files start no job.
//
// Threads: the cache and its tables belong to the GUI thread (no locks). Jobs run on the cache's own
// pool (1 thread below 4 logical processors, half of them otherwise), use only their own copies, and
// hand their result back by a queued call that is dropped once the cache is gone. The two renderers
// are plain functions for any thread. Failures: a null picture, thumbnailFailed with the reason and a
// developer log line; never a message box.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include "model/media_item.h"

namespace kd {

// The poster's size and the filmstrip's: kFilmstripFrames slots of kFilmstripFrameSize, left to right.
// Slot i shows the source time (i + 0.5) / kFilmstripFrames of the duration (a still: every slot the
// same picture).
inline constexpr QSize kPosterSize{192, 108};
inline constexpr int kFilmstripFrames = 10;
inline constexpr QSize kFilmstripFrameSize{96, 54};
inline constexpr QSize kFilmstripSize{960, 54};

// type is the media item's type as a number (0 video, 1 audio, 2 image). Both return a null image for
// sound or media without a picture stream (error left empty), or when decoding fails (error, when not
// null, receives the reason). Any thread; software decoding directly at the small size.
using ThumbnailRenderer = QImage (*)(const QString& path, int type, const MediaInfo& info,
                                     QString* error);
// 192x108, Format_RGB32 on #101113, the frame fitted and centred; from 0 for images, otherwise from
// min(duration / 10, 5 s).
QImage renderPosterThumbnail(const QString& path, int type, const MediaInfo& info,
                             QString* error = nullptr);
// 960x54, Format_RGB32 on #101113. A frame that fails in a later slot leaves that slot empty; a
// failure in slot 0 gives a null image.
QImage renderFilmstrip(const QString& path, int type, const MediaInfo& info,
                       QString* error = nullptr);

class ThumbnailCache : public QObject {
  Q_OBJECT
 public:
  // Creates <cacheRoot>/thumbnails with all missing parents.
  explicit ThumbnailCache(const QString& cacheRoot, QObject* parent = nullptr);
  // Drops the jobs not yet started and waits for the running ones; their results are not delivered.
  ~ThumbnailCache() override;

  // The item's poster or filmstrip, or a null image when there is none yet (a job may have started)
  // or none can be made. Never decodes on the caller's thread; at most one job per key at a time.
  QImage thumbnail(const MediaItem& item);
  QImage filmstrip(const MediaItem& item);
  // The look-up shared by the two.
  QImage image(const MediaItem& item, const QString& key, ThumbnailRenderer renderer);

  // Whether a job of the key has started and its result has not arrived yet.
  bool isPending(const QString& key) const { return pending_.contains(key); }

  // Waits for every job, deletes the thumbnails folder and makes it again empty, and forgets every
  // picture and failure. Refuses (does nothing on disk) when the folder is a symbolic link.
  void clear();

  // The thumbnails folder.
  QString folder() const { return folder_; }
  // <folder>/<sanitizeFileName(key)>.jpg
  QString cacheFilePath(const QString& key) const;
  // Bytes of the files directly in the folder.
  qint64 diskUsage() const;
  // Blocks until every job of the pool has finished (their results are still queued afterwards).
  void waitForDone();

  // The filmstrip key of a fingerprint.
  static QString filmstripKey(const QString& fingerprint) { return fingerprint + QStringLiteral("-strip"); }

 Q_SIGNALS:
  // key: the fingerprint (poster) or the fingerprint followed by "-strip" (filmstrip).
  void thumbnailReady(const QString& key);
  void thumbnailFailed(const QString& key, const QString& error);

 private:
  void deliver(const QString& key, const QImage& picture, const QString& error);

  QString folder_;
  QHash<QString, QImage> pictures_;
  QSet<QString> pending_;
  QSet<QString> failed_;
  QThreadPool pool_;
};

}  // namespace kd
