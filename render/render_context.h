#pragma once

// What every caller of the frame compositor hands in besides the project: its decoder pool, a few
// finished frame images kept for reuse, and at most one background decoder warm-up at a time. The
// warm-up opens the decoders of clips that start soon and decodes them up to their first frame, so
// that playback does not stall at a cut. Also the rules the compositor and the warm-up share: which
// media copy a clip decodes from, and which decoder slot it uses.
//
// Threads: a context belongs to its owner's thread (the preview render thread, an export thread, a
// job), which alone calls its members and the compositor with it. The warm-up job runs on
// QThreadPool::globalInstance() and shares only the decoder pool, which has its own lock; a
// transition's second clip, rendered on a pool thread, reads only the pool pointer.

#include <QFuture>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

#include "model/media_item.h"
#include "render/decoder_slot.h"
#include "render/render_options.h"

namespace kd {

class DecoderPool;
struct Clip;
struct Project;
struct Track;

// One decoder to warm up.
struct WarmUpItem {
  MediaItem media;  // the media copy for decoding
  DecoderSlot slot;
  qint64 timeUs = 0;  // source time of the first frame the clip will show

  // The decoder key "%1|%2" of the media path and the slot.
  QString key() const;
};

class RenderContext {
 public:
  // pool: the owner's, not owned; it outlives the context.
  explicit RenderContext(DecoderPool* pool);
  // Waits for a running warm-up.
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  DecoderPool* decoderPool() const { return pool_; }

  // Blocks until the last warm-up job has finished (at once when there is none). Owners call it
  // before they clear the pool, switch its hardware decoding, or destroy the pool.
  void waitForWarmUp();
  // True while a warm-up job runs.
  bool warmUpRunning() const;
  // Starts a warm-up for the clips that start within `window` frames after `frame`, unless one is
  // still running or project is null. A call that finds nothing to warm up leaves no keys behind.
  void warmUp(const std::shared_ptr<const Project>& project, qint64 frame, qint64 window,
              const RenderOptions& options);
  // Keys the last warm-up job opens (empty when the last call found nothing).
  const QSet<QString>& warmUpKeys() const { return warmUpKeys_; }

  // Called by the compositor before each frame: waits for the warm-up when it opens a key the
  // frame needs, and lets the pool try failed files again when the media library differs from the
  // one of the previous frame.
  void prepareFrame(const Project& project, qint64 frame, const RenderOptions& options);

  // An image of the size for a top-level frame: a spare whose pixels nobody else shares, or a new
  // ARGB32 premultiplied one. Its pixels are undefined.
  QImage takeImage(const QSize& size);
  // Keeps a shallow copy of a finished top-level frame (at most 6, the oldest leaves first); it is
  // reused once the consumer has dropped its own copy.
  void recycleImage(const QImage& image);
  int spareImageCount() const { return int(spareImages_.size()); }

 private:
  DecoderPool* pool_;
  std::vector<QImage> spareImages_;  // oldest first
  QFuture<void> warmUpJob_;
  QSet<QString> warmUpKeys_;
  size_t mediaSignature_ = 0;
  bool haveMediaSignature_ = false;
};

// A copy of the media item whose path is its proxy's when options.useProxies is set and the proxy
// file exists; every decoder request of the compositor and the warm-up uses such a copy.
MediaItem mediaForDecoding(const MediaItem& media, const RenderOptions& options);

// The clip's decoder slot: base.child(2 x trackIndex + (position of the clip in the track, by id,
// modulo 2)), so neighbouring clips of a track alternate between two decoders. A clip not found
// counts as the list's length.
DecoderSlot decoderSlot(const DecoderSlot& base, int trackIndex, const Track& track, const Clip& clip);

// The decoder keys that rendering `frame` of the main sequence opens at top level: the clip at the
// frame and the two clips of a transition there, on every video track (hidden ones too), media
// clips only. Nested sequences are not looked into.
QSet<QString> decoderKeysAt(const Project& project, qint64 frame, const RenderOptions& options);

// The clips of visible tracks that start after `frame` and at most `window` frames later (a
// transition's incoming clip counts from where the transition starts), enabled media clips of
// video items with a speed above 0 whose key is not needed at `frame`; track order, then clip order.
std::vector<WarmUpItem> collectWarmUpItems(const Project& project, qint64 frame, qint64 window,
                                           const RenderOptions& options);

}  // namespace kd
