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

template <typename Decoder, typename Open>
std::shared_ptr<Decoder> DecoderPool::obtain(std::list<std::pair<QString, std::shared_ptr<Decoder>>>& list,
                                             int cap, const QString& key, const QString& failureKey,
                                             QString* error, Open&& open) {
  // Decoders pushed out over the cap are released after the lock, so closing a file never holds up
  // the pool's other users (and the last reference may well be a user's, not ours).
  std::vector<std::shared_ptr<Decoder>> evicted;
  QMutexLocker lock(&mutex_);
  for (;;) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->first == key) {
        list.splice(list.begin(), list, it);
        return list.front().second;
      }
    }
    if (const auto failed = failedOpens_.constFind(failureKey); failed != failedOpens_.constEnd()) {
      if (error) *error = failed.value();
      return nullptr;
    }
    if (!opening_.contains(key)) break;
    // Another thread is opening this very key: its decoder (or its failure) is the answer.
    openFinished_.wait(&mutex_);
  }
  // The key is reserved and the file opened outside the lock, so that opens of other files (the
  // compositor's layers at the first frame) run side by side.
  opening_.insert(key);
  const quint64 generation = generation_;
  const bool hardware = hardwareDecoding_;
  lock.unlock();
  auto decoder = std::make_shared<Decoder>();
  QString openError;
  const bool opened = open(*decoder, hardware, &openError);
  lock.relock();
  opening_.remove(key);
  openFinished_.wakeAll();
  // A clear or a hardware switch during the open: the decoder serves this caller but is not kept, and a
  // failure is not remembered (it may have been the old setting's).
  const bool current = generation == generation_;
  if (!opened) {
    if (current) failedOpens_.insert(failureKey, openError);
    if (error) *error = openError;
    return nullptr;
  }
  if (current) {
    list.emplace_front(key, decoder);
    while (int(list.size()) > cap) {
      evicted.push_back(std::move(list.back().second));
      list.pop_back();
    }
  }
  lock.unlock();
  return decoder;
}

std::shared_ptr<VideoDecoder> DecoderPool::videoDecoder(const MediaItem& media, const DecoderSlot& slot,
                                                        QString* error) {
  // A proxy of an image sequence is an ordinary video file; a 0/0 rate opens the path as one file
  // without consulting the process-wide sequence table.
  const bool asSequence = media.imageSequence && media.path != media.proxyPath;
  const FrameRate rate = asSequence ? media.info.frameRate : FrameRate{0, 0};
  const QString path = media.path;
  return obtain(videoDecoders_, maxVideoDecoders_, videoKey(path, slot), videoFailureKey(path), error,
                [&path, rate](VideoDecoder& decoder, bool hardware, QString* openError) {
                  return decoder.open(path, openError, hardware, &rate);
                });
}

std::shared_ptr<AudioDecoder> DecoderPool::audioDecoder(const MediaItem& media, const DecoderSlot& slot,
                                                        int sampleRate, QString* error) {
  const QString path = media.path;
  return obtain(audioDecoders_, maxAudioDecoders_, audioKey(path, slot, sampleRate), audioFailureKey(path),
                error, [&path, sampleRate](AudioDecoder& decoder, bool, QString* openError) {
                  return decoder.open(path, sampleRate, openError);
                });
}

void DecoderPool::setHardwareDecoding(bool on) {
  std::list<VideoEntry> dropped;
  QMutexLocker lock(&mutex_);
  if (hardwareDecoding_ == on) return;
  hardwareDecoding_ = on;
  ++generation_;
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
  ++generation_;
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
