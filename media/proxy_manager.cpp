/*
 * Turns heavy videos into smaller proxy files on a single worker thread and keeps the table of
 * jobs on the manager's own thread. A request checks the item, enters a job and hands transcode to
 * the pool; transcode pulls frames from a source at fixed frame times, feeds them to an encoder
 * that writes a temporary file, and renames that file into place at the end. Progress and result
 * come back as queued calls, and the result removes the job. Cancelling works through a flag
 * shared by job and worker, which is read between frames.
 */
#include "media/proxy_manager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <cmath>
#include <cstdio>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "media/cache_folder.h"
#include "media/ffmpeg_compat.h"
#include "media/file_fingerprint.h"
#include "media/proxy_encoder.h"
#include "media/video_decoder.h"
#include "model/time_base.h"

namespace kd {

namespace {

constexpr qint64 kLongestProxyUs = 24LL * 3600 * 1000000;
constexpr int kProxyQuality = 23;
constexpr int kProxyKeyFrameInterval = 6;

class DecoderFrameSource final : public ProxyFrameSource {
 public:
  bool open(const QString& path, QString* error) override { return decoder_.open(path, error, false); }
  QSize frameSize() const override { return decoder_.frameSize(); }
  qint64 durationUs() const override { return decoder_.durationUs(); }
  QImage frameAt(qint64 timeUs, QSize maxSize) override { return decoder_.frameAtTime(timeUs, maxSize, 1); }
  qint64 lastFrameTimeUs() const override { return decoder_.lastFrameTimeUs(); }
  QString errorText() const override { return decoder_.errorText(); }
  std::shared_ptr<AVFrame> rawFrameAt(qint64 timeUs) override { return decoder_.rawFrameAt(timeUs); }

 private:
  VideoDecoder decoder_;
};

// The matrix the decoder reads a frame's YUV with, and so the one its proxy is written in.
ProxyMatrix matrixOf(const AVFrame& frame) {
  switch (frame.colorspace) {
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return ProxyMatrix::Bt2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return ProxyMatrix::Bt601;
    case AVCOL_SPC_BT709:
      return ProxyMatrix::Bt709;
    // Untagged frames, and tags not listed above, go by height: 576 lines count as BT.601, 720 and
    // more as BT.709.
    default:
      return frame.height < 720 ? ProxyMatrix::Bt601 : ProxyMatrix::Bt709;
  }
}

bool isVideo(const MediaItem& item) {
  return item.info.type == MediaType::Video && item.info.hasVideo;
}

// Pixel formats of more than 8 bits per component: "yuv420p10le", "p010le", "yuv422p10be" ... but not
// the 8-bit "yuv410p".
bool isDeepPixelFormat(const QString& format) {
  return format.contains(QLatin1String("p10")) || format.contains(QLatin1String("p010")) ||
         format.contains(QLatin1String("10le")) || format.contains(QLatin1String("10be"));
}

// rename(2) replaces the target in one step, so an older proxy stays whole until the new one is there.
bool replaceFile(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// How many frames the proxy is given, at least one.
int proxyFrameCount(const MediaItem& item, const ProxyFrameSource& frames, FrameRate rate) {
  qint64 durationUs = item.info.durationUs > 0 ? item.info.durationUs : frames.durationUs();
  // A stated duration is not trusted beyond a day; the real end of the stream ends the loop earlier.
  durationUs = std::clamp<qint64>(durationUs, 0, kLongestProxyUs);
  const qint64 total = frameAtMicroseconds(rate, durationUs);
  return int(std::max<qint64>(1, total));
}

// The encoder's settings for a proxy height pixels high (even sizes, the source's shape) at rate.
ProxyEncoderConfig proxyEncoderConfig(const QString& path, QSize sourceSize, int height, FrameRate rate) {
  ProxyEncoderConfig config;
  config.outputPath = path;
  // Clearing the lowest bit rounds down to an even number, which 4:2:0 needs: a 1998x1080 source
  // at height 540 gives 999 and so 998. The source height must not be 0, which transcode checks
  // beforehand.
  config.width = std::max(2, int(std::lround(double(sourceSize.width()) * height / sourceSize.height())) & ~1);
  config.height = height & ~1;
  config.frameRate = rate;
  config.quality = kProxyQuality;
  config.keyFrameInterval = kProxyKeyFrameInterval;
  config.fast = true;
  return config;
}

// Every frame of the source scaled to target and encoded, until n frames or the stream's real end;
// false with the reason when it was cancelled or a frame could not be read or encoded. With raw, the
// decoded frames go to the encoder as they are where the source gives them.
bool encodeProxyFrames(ProxyFrameSource& frames, ProxyEncoder& encoder, bool raw, FrameRate rate, int n,
                       QSize target, const std::function<bool(int, int)>& progress, QString* error) {
  for (int i = 0; i < n; ++i) {
    if (progress && !progress(i, n)) {
      *error = ProxyManager::tr("Proxy generation cancelled.");
      return false;
    }
    const qint64 timeUs = framesToMicroseconds(rate, i);
    // A source may still return no raw frame for one time; that frame then goes as a picture into
    // the same file, and the encoder's shared counter keeps the timing.
    const std::shared_ptr<AVFrame> frame = raw ? frames.rawFrameAt(timeUs) : nullptr;
    if (frame) {
      if (!encoder.encodeRawFrame(*frame, error)) return false;
    } else {
      QImage picture = frames.frameAt(timeUs, target);
      if (picture.isNull()) {
        // Stated durations can run slightly past the last picture, so a failure in the last two
        // frames ends the loop normally: with n = 300, frames 298 and 299. Frame 0 is excluded, so
        // a proxy without pictures counts as a failure even when n is 1 or 2.
        if (i != 0 && i >= n - 2) break;
        *error = ProxyManager::tr("Decoding failed at frame %1: %2").arg(i).arg(frames.errorText());
        return false;
      }
      if (picture.size() != target)
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (!encoder.encodeVideoFrame(picture.convertToFormat(QImage::Format_RGB32), error)) return false;
    }
    // The stream ended before its stated duration: the next frame would repeat the last one.
    const qint64 lastUs = frames.lastFrameTimeUs();
    // With 30 frames per second, a stated length of 11 s and the last picture at 9,966,667
    // microseconds, frame 299 is encoded and frame 300, at 10,000,000, is not. The slack of 500
    // microseconds keeps a frame whose time was rounded slightly upward.
    if (lastUs >= 0 && i + 1 < n && framesToMicroseconds(rate, i + 1) > lastUs + 500) break;
  }
  return true;
}

}  // namespace

const QList<int>& proxyHeights() {
  static const QList<int> heights{720, 540, 360};
  return heights;
}

ProxyManager::ProxyManager(const QString& cacheRoot, QObject* parent)
    : QObject(parent), folder_(QDir(cacheRoot).filePath(QStringLiteral("proxies"))) {
  // One thread makes jobs run one after another, so two requests that share an output path do not
  // write the same temporary file together.
  pool_.setMaxThreadCount(1);
}

ProxyManager::~ProxyManager() {
  // Jobs still waiting in the pool also run, but stop at their first progress call. The wait has
  // to end before the members go, because the worker uses this object as the target of its queued
  // calls.
  cancelAll();
  pool_.waitForDone();
}

QString ProxyManager::proxyPath(const MediaItem& item, int height) const {
  // With a fingerprint the name follows it and not the item, so two items with the same
  // fingerprint and height share one proxy file.
  const QString base = sanitizeFileName(item.fingerprint.isEmpty() ? item.id : item.fingerprint);
  return QDir(folder_).filePath(QStringLiteral("%1_%2p.mp4").arg(base).arg(height));
}

bool ProxyManager::needsProxy(const MediaItem& item) {
  if (!isVideo(item)) return false;
  const MediaInfo& info = item.info;
  // The limits themselves do not count: 2560x1440 is not big, 2560x1600 is. At 1080 lines or
  // fewer, codec and pixel depth do not matter, and only width or bit rate can still ask for a
  // proxy.
  const bool big = info.height > 1440 || info.width > 2560;
  const QString& codec = info.videoCodec;
  if ((codec == QLatin1String("hevc") || codec == QLatin1String("prores") || codec == QLatin1String("av1")) &&
      info.height > 1080)
    return true;
  if (isDeepPixelFormat(info.pixelFormat) && info.height > 1080) return true;
  return big || info.bitRate > 80000000;
}

bool ProxyManager::request(const MediaItem& item, int height, QString* error) {
  auto refuse = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (jobs_.contains(item.id)) return refuse(tr("A proxy for %1 is already being generated.").arg(item.name));
  if (item.missing) return refuse(tr("%1 is offline. Relink it first.").arg(item.name));
  if (!isVideo(item)) return refuse(tr("%1 is not a video; proxies are only made for video.").arg(item.name));
  // An unknown height of 0 passes here; transcode compares again with the size the source reports.
  if (item.info.height >= 1 && height >= item.info.height)
    return refuse(tr("%1 is already %2p; a %3p proxy would not make it lighter.")
                      .arg(item.name)
                      .arg(item.info.height)
                      .arg(height));

  auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
  // Entered before activeChanged is emitted, so slots already see the job, and a second request
  // for the item made from one of them is refused.
  jobs_.insert(item.id, Job{cancelFlag, 0.0});
  Q_EMIT activeChanged();
  const QString output = proxyPath(item, height);
  Log::user(tr("Generating %1p proxy for %2...").arg(height).arg(item.name));

  QPointer<ProxyManager> self(this);
  pool_.start([self, item, height, output, cancelFlag] {
    int lastPercent = -1;
    QString failure;
    const QString id = item.id;
    auto report = [&](int done, int total) {
      const int all = std::max(1, total);
      const int percent = int(100.0 * done / all);
      // Only a changed whole percent is sent, so a long video queues at most 101 updates instead
      // of one for each frame.
      if (percent != lastPercent) {
        lastPercent = percent;
        const double value = double(done) / all;
        QMetaObject::invokeMethod(
            self.data(), [self, id, value] {
              if (self) self->setJobProgress(id, value);
            },
            Qt::QueuedConnection);
      }
      return !cancelFlag->load();
    };
    const bool ok = transcode(item, height, output, report, &failure);
    // A cancel that comes after the last check can leave ok true as well; resultArrived looks at
    // ok first and reports the proxy as ready.
    const bool cancelled = cancelFlag->load();
    const QString name = item.name;
    QMetaObject::invokeMethod(
        self.data(), [self, id, name, ok, cancelled, output, height, failure] {
          if (self) self->resultArrived(id, name, ok, cancelled, output, height, failure);
        },
        Qt::QueuedConnection);
  });
  return true;
}

bool ProxyManager::cancel(const QString& mediaId) {
  const auto found = jobs_.constFind(mediaId);
  if (found == jobs_.constEnd()) return false;
  // The worker reads the flag before each frame, so a running job stops after the frame in hand
  // rather than at once.
  found->cancel->exchange(true);
  return true;
}

void ProxyManager::cancelAll() {
  for (const Job& job : std::as_const(jobs_)) job.cancel->store(true);
}

double ProxyManager::progress(const QString& mediaId) const {
  const auto found = jobs_.constFind(mediaId);
  return found == jobs_.constEnd() ? -1.0 : found->progress;
}

qint64 ProxyManager::diskUsage() const {
  return folderFileBytes(folder_);
}

bool ProxyManager::waitUntilIdle(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs, Qt::CoarseTimer);
  while (!jobs_.isEmpty()) {
    if (deadline.hasExpired()) return false;
    // Results arrive as queued calls to this thread, so the table can only empty while events are
    // processed; sleeping alone would run into the timeout.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void ProxyManager::setJobProgress(const QString& mediaId, double value) {
  const auto found = jobs_.find(mediaId);
  if (found == jobs_.end()) return;
  found->progress = value;
  Q_EMIT progressChanged(mediaId, value);
}

void ProxyManager::resultArrived(const QString& mediaId, const QString& name, bool ok, bool cancelled,
                                 const QString& path, int height, const QString& error) {
  // Removed before the signals go out, so a slot may request the same item again and hasJobs is up
  // to date.
  jobs_.remove(mediaId);
  QString message;
  if (ok)
    message = tr("%1p proxy ready for %2.").arg(height).arg(name);
  else if (cancelled)
    message = tr("Proxy generation for %1 was cancelled.").arg(name);
  else
    message = tr("Proxy for %1 failed: %2").arg(name, error);
  Log::user(message);
  Q_EMIT proxyFinished(mediaId, ok, ok ? path : QString(), height, message);
  Q_EMIT activeChanged();
}

bool ProxyManager::transcode(const MediaItem& item, int height, const QString& outputPath,
                             const std::function<bool(int, int)>& progress, QString* error,
                             ProxyFrameSource* source) {
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (!isVideo(item)) return fail(tr("Only video files can have proxies."));
  DecoderFrameSource ownSource;
  ProxyFrameSource& frames = source ? *source : ownSource;
  QString openError;
  if (!frames.open(item.path, &openError)) return fail(openError);
  const QSize sourceSize = frames.frameSize();
  if (sourceSize.width() <= 0 || sourceSize.height() <= 0) return fail(tr("The video has no picture size."));
  if (height >= sourceSize.height())
    return fail(tr("The original is already %1p or smaller; a %2p proxy would not help.")
                    .arg(sourceSize.height())
                    .arg(height));

  FrameRate rate = item.info.frameRate;
  if (rate.num <= 0 || rate.den <= 0) rate = FrameRate{30, 1};
  const int n = proxyFrameCount(item, frames, rate);

  QDir().mkpath(QFileInfo(outputPath).absolutePath());
  // Placed beside the target so that the rename stays on one file system, which replaceFile needs.
  const QString temp = outputPath + QStringLiteral(".part.mp4");
  QFile::remove(temp);

  ProxyEncoderConfig config = proxyEncoderConfig(temp, sourceSize, height, rate);
  std::unique_ptr<ProxyEncoder> encoder = createProxyEncoder();
  // Decoded frames go to the encoder as they are, scaled in YUV, where both sides can: the proxy is
  // then written in the source's matrix. Other frames, and other encoders, take pictures.
  bool raw = false;
  if (encoder->takesRawFrames()) {
    // Asked for before open, as the encoder fixes its matrix there. The first frame decides for
    // the whole file.
    if (const std::shared_ptr<AVFrame> first = frames.rawFrameAt(0)) {
      raw = true;
      config.matrix = matrixOf(*first);
    }
  }
  QString encoderError;
  if (!encoder->open(config, &encoderError)) {
    QFile::remove(temp);
    return fail(encoderError);
  }
  QString encodeError;
  if (!encodeProxyFrames(frames, *encoder, raw, rate, n, QSize(config.width, config.height), progress,
                         &encodeError)) {
    encoder->discard();
    QFile::remove(temp);
    return fail(encodeError);
  }
  if (!encoder->finish(&encoderError)) {
    QFile::remove(temp);
    return fail(encoderError);
  }
  if (!replaceFile(temp, outputPath)) {
    QFile::remove(temp);
    return fail(tr("Could not move the proxy into place at %1.").arg(QDir::toNativeSeparators(outputPath)));
  }
  // The loop reports at most n - 1 of n, so this brings 100 percent. The answer is ignored, as the
  // proxy is already in place.
  if (progress) progress(n, n);
  return true;
}

}  // namespace kd

#include "moc_proxy_manager.cpp"
