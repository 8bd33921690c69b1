#pragma once

// The render-preview segment files: one small H.264 file per segment of the timeline, named by its
// content key (render_keys.h), in the folder "render" of the cache location.
//
// RenderCache is the store: an in-memory index of the keys present, a size limit that evicts the
// oldest files, and deletion of everything. Finished files are "<key>.mp4"; a segment being written
// is "<key>.mp4.part" and never counts toward the limit or the total, so trimming cannot delete the
// file a job is writing. Leftover temporaries are deleted at creation. When the system gives no
// cache location the store is off: it holds nothing and touches no folder (never a relative
// "render" in the working folder). Deleting removes only regular files directly inside the folder,
// never through a symbolic link.
//
// RenderedSegmentReader gives playback a frame from a finished segment file, with subtitles drawn
// live, or a null image when that part of the timeline has none.
//
// Threads: the store is used from the GUI thread, the render-preview job and the playback render
// thread; its mutex guards the keys and every folder scan. A reader belongs to one thread.

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QString>
#include <list>
#include <memory>
#include <vector>

#include "playback/render_keys.h"
#include "playback/render_worker.h"

namespace kd {

class VideoDecoder;
struct Sequence;

// The cache location joined with "render"; empty when the system gives no cache location.
QString renderCacheFolder();

// The picture size of the segment files: the sequence size fitted into 1920x1080, both sides even
// and at least 2 (3840x2160 -> 1920x1080, 1080x1920 -> 606x1080, 1281x721 -> 1280x720).
QSize renderPreviewSize(const Sequence& sequence);

class RenderCache {
 public:
  // The process-wide store over renderCacheFolder() with a 10 GiB limit, made at the first call.
  static RenderCache* instance();

  // Creates the folder, deletes leftover temporaries and indexes the "*.mp4" files (any case).
  // An empty folder makes a store that is off.
  RenderCache(const QString& folder, qint64 limitBytes);

  // False when the system gave no cache folder; render previews are then off.
  bool enabled() const { return !folder_.isEmpty(); }
  const QString& folder() const { return folder_; }
  bool contains(const QByteArray& key) const;
  // "<folder>/<key>.mp4"; no lock, no file access.
  QString segmentPath(const QByteArray& key) const;
  // "<folder>/<key>.mp4.part": where a segment is written before it is moved into place.
  QString temporaryPath(const QByteArray& key) const;
  // Records a finished file, then trims to the limit (which may delete it when the limit is 0).
  void add(const QByteArray& key);
  // A negative limit counts as 0; trims at once.
  void setLimit(qint64 bytes);
  qint64 limit() const;
  // Deletes the oldest finished files until the total is at most the limit.
  void trimToLimit();
  // Bytes of the finished segment files in the folder.
  qint64 totalBytes() const;
  // Deletes every regular file directly inside the folder; returns the bytes removed.
  qint64 deleteAll();

 private:
  QString folder_;
  qint64 limitBytes_;
  mutable QMutex mutex_;
  QSet<QByteArray> keys_;  // guarded by mutex_
};

class RenderedSegmentReader : public SegmentFrameSource {
 public:
  explicit RenderedSegmentReader(RenderCache* cache);
  ~RenderedSegmentReader() override;

  // The frame from its finished segment file at the requested size, or null.
  QImage frame(const std::shared_ptr<const Project>& project, qint64 version, qint64 frame, QSize size) override;
  QImage frame(const Project& project, qint64 version, qint64 frame, QSize size);
  void closeDecoders() override;
  int openDecoderCount() const { return int(decoders_.size()); }

 private:
  struct Open {
    QByteArray key;
    std::unique_ptr<VideoDecoder> decoder;
  };

  RenderCache* cache_;
  qint64 projectVersion_ = -1;
  std::vector<RenderSegment> segments_;
  std::list<Open> decoders_;  // most recently used first, at most 4
};

}  // namespace kd
