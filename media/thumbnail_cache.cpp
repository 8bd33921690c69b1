/*
 * Makes small posters and filmstrips and serves them from memory, then from JPEG files, and
 * failing both from a background job. A lookup that starts a job marks its key as pending and
 * returns a null image at once. The job renders, writes the file and queues deliver(), which drops
 * the mark, files the key under pictures or failures and emits the matching signal. Jobs never
 * touch those tables themselves; they work on copies of what the lookup knew.
 */
#include "media/thumbnail_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>

#include "app/core/log.h"
#include "media/cache_folder.h"
#include "media/file_fingerprint.h"
#include "media/video_decoder.h"

namespace kd {

namespace {

const QColor kBackground(16, 17, 19);
constexpr qint64 kPosterLatestUs = 5000000;
constexpr int kJpegQuality = 85;

QImage background(QSize size) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(kBackground);
  return picture;
}

// Images need info.hasVideo as well, so a still whose probe found no picture stream is turned away
// like sound.
bool hasPicture(int type, const MediaInfo& info) {
  return type != int(MediaType::Audio) && info.hasVideo;
}

bool openDecoder(VideoDecoder& decoder, const QString& path, QString* error) {
  QString reason;
  if (decoder.open(path, &reason, false)) return true;
  if (error) *error = reason;
  return false;
}

// The probed duration wins over the container's. When both are unknown the result is 0, and every
// time derived from it becomes 0 too.
qint64 durationOf(const VideoDecoder& decoder, const MediaInfo& info) {
  return info.durationUs > 0 ? info.durationUs : decoder.durationUs();
}

}  // namespace

QImage renderPosterThumbnail(const QString& path, int type, const MediaInfo& info, QString* error) {
  if (!hasPicture(type, info)) return {};
  VideoDecoder decoder;
  if (!openDecoder(decoder, path, error)) return {};
  qint64 timeUs = 0;
  // A tenth of the way in, but at most 5 s: a 20 s clip gives 2 s, a 90 s clip stops at 5 s
  // instead of 9 s.
  if (type != int(MediaType::Image)) timeUs = std::min(durationOf(decoder, info) / 10, kPosterLatestUs);
  const QImage frame = decoder.frameAtTime(timeUs, kPosterSize, 1);
  if (frame.isNull()) {
    if (error) *error = decoder.errorText();
    return {};
  }
  QImage poster = background(kPosterSize);
  QPainter painter(&poster);
  // The frame keeps its aspect ratio, so it can be smaller than the poster: a 640x480 picture
  // arrives as 144x108 and is drawn at x = 24.
  painter.drawImage((kPosterSize.width() - frame.width()) / 2,
                    (kPosterSize.height() - frame.height()) / 2, frame);
  return poster;
}

QImage renderFilmstrip(const QString& path, int type, const MediaInfo& info, QString* error) {
  if (!hasPicture(type, info)) return {};
  VideoDecoder decoder;
  if (!openDecoder(decoder, path, error)) return {};
  const bool still = type == int(MediaType::Image);
  const double durationUs = double(durationOf(decoder, info));
  QImage strip = background(kFilmstripSize);
  QPainter painter(&strip);
  QImage stillFrame;
  for (int i = 0; i < kFilmstripFrames; ++i) {
    QImage frame;
    if (still) {
      // A still is decoded once, in slot 0, and the same picture fills the later slots.
      if (i == 0) stillFrame = decoder.frameAtTime(0, kFilmstripFrameSize, 1);
      frame = stillFrame;
    } else {
      // The middle of each slot's share of the duration: a 20 s video is sampled at 1 s, 3 s and
      // so on to 19 s, which keeps clear of both ends.
      const qint64 timeUs = qint64((i + 0.5) / kFilmstripFrames * durationUs);
      frame = decoder.frameAtTime(timeUs, kFilmstripFrameSize, 1);
    }
    if (frame.isNull()) {
      if (i == 0) {
        if (error) *error = decoder.errorText();
        return {};
      }
      continue;
    }
    painter.drawImage(kFilmstripFrameSize.width() * i + (kFilmstripFrameSize.width() - frame.width()) / 2,
                      (kFilmstripFrameSize.height() - frame.height()) / 2, frame);
  }
  return strip;
}

ThumbnailCache::ThumbnailCache(const QString& cacheRoot, QObject* parent)
    : QObject(parent), folder_(QDir(cacheRoot).filePath(QStringLiteral("thumbnails"))) {
  QDir().mkpath(folder_);
  pool_.setMaxThreadCount(cachePoolThreadCount());
}

ThumbnailCache::~ThumbnailCache() {
  // Dropping the waiting jobs first limits the wait below to those already running.
  pool_.clear();
  pool_.waitForDone();
}

QImage ThumbnailCache::thumbnail(const MediaItem& item) {
  return image(item, item.fingerprint, renderPosterThumbnail);
}

QImage ThumbnailCache::filmstrip(const MediaItem& item) {
  if (item.fingerprint.isEmpty()) return {};
  return image(item, filmstripKey(item.fingerprint), renderFilmstrip);
}

QImage ThumbnailCache::image(const MediaItem& item, const QString& key, ThumbnailRenderer renderer) {
  if (item.fingerprint.isEmpty() || item.info.type == MediaType::Audio || key.isEmpty()) return {};
  const auto found = pictures_.constFind(key);
  if (found != pictures_.constEnd()) return *found;
  // A failed key is not tried again until clear() forgets it. This test follows the memory lookup,
  // so a picture already loaded still shows after its media file goes missing.
  if (pending_.contains(key) || failed_.contains(key) || item.missing) return {};

  const QString file = cacheFilePath(key);
  if (QFileInfo::exists(file)) {
    QImageReader reader(file);
    const QImage stored = reader.read();
    // A JPEG that cannot be read falls through to a new job, which writes the file again.
    if (!stored.isNull()) {
      pictures_.insert(key, stored);
      return stored;
    }
  }

  // Marked before the job starts, so that further requests for the key return null above instead
  // of starting a second one.
  pending_.insert(key);
  QPointer<ThumbnailCache> self(this);
  const QString path = item.path;
  const int type = int(item.info.type);
  const MediaInfo info = item.info;
  pool_.start([self, key, path, type, info, renderer, file] {
    QString error;
    const QImage picture = renderer(path, type, info, &error);
    if (!picture.isNull()) {
      // QSaveFile replaces the target only on commit(), so a failed save leaves no partial JPEG
      // behind. The picture is delivered even when writing fails.
      QSaveFile out(file);
      if (out.open(QIODevice::WriteOnly) && picture.save(&out, "JPG", kJpegQuality)) out.commit();
    }
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [self, key, picture, error] {
          // Tested again because the cache may go away between queuing this call and running it.
          if (self) self->deliver(key, picture, error);
        },
        Qt::QueuedConnection);
  });
  return {};
}

void ThumbnailCache::deliver(const QString& key, const QImage& picture, const QString& error) {
  pending_.remove(key);
  if (picture.isNull()) {
    failed_.insert(key);
    Log::dev(nullptr, 0, QStringLiteral("thumbnail failed for %1: %2").arg(key, error));
    Q_EMIT thumbnailFailed(key, error);
    return;
  }
  // Stored before the signal, so a directly connected slot that asks again gets the picture at
  // once.
  pictures_.insert(key, picture);
  Q_EMIT thumbnailReady(key);
}

void ThumbnailCache::clear() {
  // Running jobs still write into the folder, so they must end before it is emptied.
  pool_.waitForDone();
  emptyCacheFolder(folder_);
  pictures_.clear();
  failed_.clear();
}

QString ThumbnailCache::cacheFilePath(const QString& key) const {
  return QDir(folder_).filePath(sanitizeFileName(key) + QStringLiteral(".jpg"));
}

qint64 ThumbnailCache::diskUsage() const {
  return folderFileBytes(folder_);
}

void ThumbnailCache::waitForDone() {
  pool_.waitForDone();
}

}  // namespace kd

#include "moc_thumbnail_cache.cpp"
