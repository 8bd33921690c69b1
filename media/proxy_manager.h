#pragma once

// Proxies: smaller H.264 copies of heavy video files that the preview decodes instead of the
// originals (export always reads the originals). One worker makes one proxy at a time; the manager
// keeps a table of the jobs being made, reports progress and results by signals, and knows where
// proxy files live: "<root>/proxies/<sanitised fingerprint or id>_<height>p.mp4". It never changes the
// project: the main window records a finished proxy with ProjectDocument::setMediaProxy.
//
// Threads: the manager, its table and its signals belong to the GUI thread (no lock); transcode runs
// on the worker and touches only its own copies and the job's atomic cancel flag. Results reach the
// GUI thread by queued calls that are dropped once the manager is gone. Failures: false plus a
// translated message; every result is also logged as a user message.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

#include "model/media_item.h"

struct AVFrame;

namespace kd {

// The proxy heights offered, in this order: 720, 540, 360.
const QList<int>& proxyHeights();

// Where transcode takes its pictures from; the default reads the file with a software VideoDecoder.
// Tests put a failing source in its place.
class ProxyFrameSource {
 public:
  virtual ~ProxyFrameSource() = default;
  virtual bool open(const QString& path, QString* error) = 0;
  virtual QSize frameSize() const = 0;
  virtual qint64 durationUs() const = 0;
  // The picture at timeUs fitted into maxSize with high-quality scaling; null on failure.
  virtual QImage frameAt(qint64 timeUs, QSize maxSize) = 0;
  // See VideoDecoder::lastFrameTimeUs.
  virtual qint64 lastFrameTimeUs() const = 0;
  virtual QString errorText() const = 0;
  // The decoded frame at timeUs, as VideoDecoder::rawFrameAt; empty where only pictures are given.
  virtual std::shared_ptr<AVFrame> rawFrameAt(qint64 timeUs) {
    (void)timeUs;
    return {};
  }
};

class ProxyManager : public QObject {
  Q_OBJECT
 public:
  struct Job {
    std::shared_ptr<std::atomic<bool>> cancel;
    double progress = 0.0;
  };

  // The folder "proxies" inside cacheRoot (made when the first proxy is written).
  explicit ProxyManager(const QString& cacheRoot, QObject* parent = nullptr);
  // Cancels every job and waits for the worker; no result is delivered afterwards.
  ~ProxyManager() override;

  QString proxyFolder() const { return folder_; }
  QString proxyPath(const MediaItem& item, int height) const;
  // Whether a video is heavy enough to deserve a proxy (very large, 10-bit or heavy codecs above 1080p,
  // or a bit rate above 80 Mbit/s).
  static bool needsProxy(const MediaItem& item);

  // Registers and queues a job; false with the reason (error may be null).
  bool request(const MediaItem& item, int height, QString* error = nullptr);
  // Raises the job's cancel flag; false when there is no job of the id. The job stays in the table
  // until its result arrives.
  bool cancel(const QString& mediaId);
  void cancelAll();
  // 0..1, or -1 without a job.
  double progress(const QString& mediaId) const;
  bool isGenerating(const QString& mediaId) const { return jobs_.contains(mediaId); }
  bool hasJobs() const { return !jobs_.isEmpty(); }
  // Bytes of the plain files directly in the proxies folder.
  qint64 diskUsage() const;
  // Processes events until the table is empty; false when timeoutMs passed first.
  bool waitUntilIdle(int timeoutMs);
  // What the worker's queued progress report does: stores the value of a job in the table and emits
  // progressChanged; nothing for an id without a job.
  void setJobProgress(const QString& mediaId, double value);

  // Makes one proxy file at outputPath (replaced atomically on success; untouched on failure or
  // cancel). progress(done, total) returns false to cancel; it may be empty. source null: the file
  // itself through a software decoder. Worker thread.
  static bool transcode(const MediaItem& item, int height, const QString& outputPath,
                        const std::function<bool(int done, int total)>& progress, QString* error,
                        ProxyFrameSource* source = nullptr);

 Q_SIGNALS:
  void progressChanged(const QString& mediaId, double progress);
  // path: the proxy when ok, else empty; message: the translated text that was also logged.
  void proxyFinished(const QString& mediaId, bool ok, const QString& path, int height, const QString& message);
  void activeChanged();

 private:
  void resultArrived(const QString& mediaId, const QString& name, bool ok, bool cancelled,
                     const QString& path, int height, const QString& error);

  QString folder_;
  QHash<QString, Job> jobs_;
  QThreadPool pool_;
};

}  // namespace kd
