#include "render/decoder_pool.h"

#include <QMutexLocker>

#include <algorithm>
#include <vector>

#include "media/audio_decoder.h"
#include "media/video_decoder.h"
#include "model/media_item.h"

namespace kd {

namespace {

QString videoFailureKey(const QString& path) {
  return QStringLiteral("v|") + path;
}

QString audioFailureKey(const QString& path) {
  return QStringLiteral("a|") + path;
}

}  // namespace

DecoderPool::DecoderPool(int maxVideoDecoders, int maxAudioDecoders)
    : maxVideoDecoders_(std::max(1, maxVideoDecoders)), maxAudioDecoders_(std::max(1, maxAudioDecoders)) {}

DecoderPool::~DecoderPool() {
  QMutexLocker lock(&mutex_);
  failedOpens_.clear();
  audioDecoders_.clear();
  videoDecoders_.clear();
}

QString DecoderPool::videoKey(const QString& path, const DecoderSlot& slot) {
  return path + QLatin1Char('|') + slot.text();
}

QString DecoderPool::audioKey(const QString& path, const DecoderSlot& slot, int sampleRate) {
  return path + QLatin1Char('|') + slot.text() + QLatin1Char('|') + QString::number(sampleRate);
}

std::shared_ptr<VideoDecoder> DecoderPool::videoDecoder(const MediaItem& media, const DecoderSlot& slot,
                                                        QString* error) {
  // Decoders pushed out over the cap are released after the lock, so closing a file never holds up
  // the pool's other users (and the last reference may well be a user's, not ours).
  std::vector<std::shared_ptr<VideoDecoder>> evicted;
  QMutexLocker lock(&mutex_);
  const QString key = videoKey(media.path, slot);
  for (auto it = videoDecoders_.begin(); it != videoDecoders_.end(); ++it) {
    if (it->first == key) {
      videoDecoders_.splice(videoDecoders_.begin(), videoDecoders_, it);
      return videoDecoders_.front().second;
    }
  }
  const QString failureKey = videoFailureKey(media.path);
  if (const auto failed = failedOpens_.constFind(failureKey); failed != failedOpens_.constEnd()) {
    if (error) *error = failed.value();
    return nullptr;
  }
  // A proxy of an image sequence is an ordinary video file; a 0/0 rate opens the path as one file
  // without consulting the process-wide sequence table.
  const bool asSequence = media.imageSequence && media.path != media.proxyPath;
  const FrameRate rate = asSequence ? media.info.frameRate : FrameRate{0, 0};
  auto decoder = std::make_shared<VideoDecoder>();
  QString openError;
  if (!decoder->open(media.path, &openError, hardwareDecoding_, &rate)) {
    failedOpens_.insert(failureKey, openError);
    if (error) *error = openError;
    lock.unlock();
    return nullptr;
  }
  videoDecoders_.emplace_front(key, decoder);
  while (int(videoDecoders_.size()) > maxVideoDecoders_) {
    evicted.push_back(std::move(videoDecoders_.back().second));
    videoDecoders_.pop_back();
  }
  lock.unlock();
  return decoder;
}

std::shared_ptr<AudioDecoder> DecoderPool::audioDecoder(const MediaItem& media, const DecoderSlot& slot,
                                                        int sampleRate, QString* error) {
  std::vector<std::shared_ptr<AudioDecoder>> evicted;
  QMutexLocker lock(&mutex_);
  const QString key = audioKey(media.path, slot, sampleRate);
  for (auto it = audioDecoders_.begin(); it != audioDecoders_.end(); ++it) {
    if (it->first == key) {
      audioDecoders_.splice(audioDecoders_.begin(), audioDecoders_, it);
      return audioDecoders_.front().second;
    }
  }
  const QString failureKey = audioFailureKey(media.path);
  if (const auto failed = failedOpens_.constFind(failureKey); failed != failedOpens_.constEnd()) {
    if (error) *error = failed.value();
    return nullptr;
  }
  auto decoder = std::make_shared<AudioDecoder>();
  QString openError;
  if (!decoder->open(media.path, sampleRate, &openError)) {
    failedOpens_.insert(failureKey, openError);
    if (error) *error = openError;
    lock.unlock();
    return nullptr;
  }
  audioDecoders_.emplace_front(key, decoder);
  while (int(audioDecoders_.size()) > maxAudioDecoders_) {
    evicted.push_back(std::move(audioDecoders_.back().second));
    audioDecoders_.pop_back();
  }
  lock.unlock();
  return decoder;
}

void DecoderPool::setHardwareDecoding(bool on) {
  std::list<VideoEntry> dropped;
  QMutexLocker lock(&mutex_);
  if (hardwareDecoding_ == on) return;
  hardwareDecoding_ = on;
  dropped.swap(videoDecoders_);
  failedOpens_.clear();
  lock.unlock();
}

bool DecoderPool::hardwareDecoding() const {
  QMutexLocker lock(&mutex_);
  return hardwareDecoding_;
}

void DecoderPool::clear() {
  std::list<VideoEntry> droppedVideo;
  std::list<AudioEntry> droppedAudio;
  QMutexLocker lock(&mutex_);
  droppedVideo.swap(videoDecoders_);
  droppedAudio.swap(audioDecoders_);
  failedOpens_.clear();
  lock.unlock();
}

void DecoderPool::forgetFailedOpens() {
  QMutexLocker lock(&mutex_);
  failedOpens_.clear();
}

QStringList DecoderPool::hardwareStatusTexts() const {
  QMutexLocker lock(&mutex_);
  QStringList texts;
  for (const VideoEntry& entry : videoDecoders_) {
    const QString status = entry.second->hardwareStatus();
    if (!status.isEmpty() && !texts.contains(status, Qt::CaseSensitive)) texts.push_back(status);
  }
  return texts;
}

int DecoderPool::videoDecoderCount() const {
  QMutexLocker lock(&mutex_);
  return int(videoDecoders_.size());
}

int DecoderPool::audioDecoderCount() const {
  QMutexLocker lock(&mutex_);
  return int(audioDecoders_.size());
}

}  // namespace kd
