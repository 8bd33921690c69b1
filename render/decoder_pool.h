#pragma once

// A frame or sound consumer's open media decoders, kept between frames so that rendering frame after
// frame (or mixing block after block) does not reopen and re-seek files. Every consumer owns one pool
// (the preview worker, the audio mixer, each export run, analyses); pools share nothing.
//
// Decoders are found by key: "%1|%2" (media path, slot) for video and "%1|%2|%3" (path, slot, sample
// rate in Hz) for audio, exact and case-sensitive; the path is that of the media item given, so a
// proxy copy (render_context.h mediaForDecoding) has keys of its own. Each list keeps its most
// recently used decoder first and is capped; the least recently used one leaves when an open passes
// the cap. A file that failed to open is remembered per kind ("v|" or "a|" plus the path, whatever
// the slot) and not tried again until the failures are forgotten.
//
// Ownership: the pool hands out shared pointers. A decoder that leaves the pool (cap, clear, hardware
// switch, destruction) lives on until its last user lets go, so another thread's open never pulls a
// decoder from under a thread that is decoding with it.
//
// Threads: every call may come from any thread. The pool's mutex guards its lists, never a file open:
// an open reserves its key under the lock and opens outside it, so that several files open side by
// side; a second caller of a key being opened waits for that open and gets its decoder (or failure).
// A decoder that finishes opening after a clear or a hardware switch serves its caller but is not
// kept. Decoding with a handed-out decoder happens outside the lock. A decoder is not thread-safe: one
// thread at a time per key (the compositor's slots and the warm-up's key set see to that). Failures:
// null plus the open's translated error text; the pool reports none of its own.

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <QHash>
#include <list>
#include <memory>
#include <utility>

#include "render/decoder_slot.h"

namespace kd {

class AudioDecoder;
class VideoDecoder;
struct MediaItem;

class DecoderPool {
 public:
  // Caps of the two lists, at least 1 each. Consumers pass 12 and 16; the audio mixer 4 and 16.
  DecoderPool(int maxVideoDecoders = 12, int maxAudioDecoders = 16);
  // Drops the pool's references; decoders still in use live until their users let go. The owner
  // waits for its render context's warm-up first.
  ~DecoderPool();
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // An open decoder of the item's path for the slot, or null with the reason in *error. An image
  // sequence item (not replaced by its proxy) opens as a sequence at its own frame rate; every other
  // item opens as one file. The decoder is left where its last user left it.
  std::shared_ptr<VideoDecoder> videoDecoder(const MediaItem& media, const DecoderSlot& slot,
                                             QString* error = nullptr);
  std::shared_ptr<VideoDecoder> videoDecoder(const MediaItem& media, int slot, QString* error = nullptr) {
    return videoDecoder(media, DecoderSlot(slot), error);
  }
  // An open decoder delivering stereo float at sampleRate Hz, or null with the reason in *error.
  std::shared_ptr<AudioDecoder> audioDecoder(const MediaItem& media, const DecoderSlot& slot, int sampleRate,
                                             QString* error = nullptr);
  std::shared_ptr<AudioDecoder> audioDecoder(const MediaItem& media, int slot, int sampleRate,
                                             QString* error = nullptr) {
    return audioDecoder(media, DecoderSlot(slot), sampleRate, error);
  }

  // Whether later video opens may use hardware decoding (off after construction). A change drops
  // every video decoder and the remembered failures; audio decoders stay. The same value again does
  // nothing.
  void setHardwareDecoding(bool on);
  bool hardwareDecoding() const;
  // Drops every decoder and the remembered failures (files may have changed under their paths).
  void clear();
  // Drops only the remembered failures, so files that failed are tried again. Call it whenever the
  // media library changes (a relinked or restored file at the same path opens again); the render
  // context does so by itself when the projects it renders have another media library.
  void forgetFailedOpens();

  // Distinct non-empty hardware status texts of the open video decoders, most recently used first.
  QStringList hardwareStatusTexts() const;
  // Open decoders in each list (for tests and diagnostics).
  int videoDecoderCount() const;
  int audioDecoderCount() const;

  // The keys of the two kinds (also used by the render context's warm-up key set).
  static QString videoKey(const QString& path, const DecoderSlot& slot);
  static QString audioKey(const QString& path, const DecoderSlot& slot, int sampleRate);

 private:
  using VideoEntry = std::pair<QString, std::shared_ptr<VideoDecoder>>;
  using AudioEntry = std::pair<QString, std::shared_ptr<AudioDecoder>>;

  // The shared lookup and open of both kinds: open(decoder, hardware, error) runs without the lock.
  template <typename Decoder, typename Open>
  std::shared_ptr<Decoder> obtain(std::list<std::pair<QString, std::shared_ptr<Decoder>>>& list, int cap,
                                  const QString& key, const QString& failureKey, QString* error, Open&& open);

  mutable QMutex mutex_;
  QWaitCondition openFinished_;  // with mutex_: an open of a key in opening_ ended
  // Guarded by mutex_: both lists most recently used first, the failures by "v|"/"a|" + path, the keys
  // being opened, and the generation, raised by every clear and hardware switch.
  std::list<VideoEntry> videoDecoders_;
  std::list<AudioEntry> audioDecoders_;
  QHash<QString, QString> failedOpens_;
  QSet<QString> opening_;
  quint64 generation_ = 0;
  bool hardwareDecoding_ = false;
  const int maxVideoDecoders_;
  const int maxAudioDecoders_;
};

}  // namespace kd
