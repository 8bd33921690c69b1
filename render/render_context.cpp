/*
 * Looks ahead on the timeline for video clips that start soon and opens their decoders on a
 * background thread, and serves finished frame images for reuse. warmUp collects the items and
 * records their keys before the job starts; prepareFrame then compares those keys with the ones a
 * frame needs and blocks only on an overlap. Both sides build keys from the same media copy and
 * slot rules, so equal strings mean the same decoder. The keys and spare images belong to the
 * owner's thread, while the job touches only its items and the pool.
 */
#include "render/render_context.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "media/video_decoder.h"
#include "model/project.h"
#include "render/decoder_pool.h"

namespace kd {

namespace {

// Handed to each item's decoder separately, not shared out over the whole job.
constexpr int kWarmUpBudgetMs = 400;
constexpr size_t kMaxSpareImages = 6;

// A digest of what decides which file a media item opens, so the context notices a relink, a
// restored file or a new proxy without keeping a copy of the library.
size_t mediaLibrarySignature(const Project& project) {
  size_t seed = qHash(project.media.size());
  for (const MediaItem& m : project.media) {
    // The previous seed goes into each step, so the order of the items counts as well as their
    // fields.
    seed = qHashMulti(seed, m.id, m.path, m.proxyPath, m.fingerprint, m.fileSize, m.missing, m.imageSequence,
                      m.info.frameRate.num, m.info.frameRate.den);
  }
  return seed;
}

// How many frames before its start a transition's incoming clip is first shown.
qint64 transitionLead(const Transition& transition) {
  const auto align = transition.params.find(QStringLiteral("align"));
  // Clamping comes before the cast because converting a double outside the int range is undefined;
  // a missing, infinite or NaN value counts as 0. With a duration of 25, mode 1 leads by 25
  // frames, mode 2 by 0, and any other mode by 12.
  const int mode = align == transition.params.end() || !std::isfinite(align->second)
                       ? 0
                       : int(std::trunc(std::clamp(align->second, -1e9, 1e9)));
  const qint64 duration = std::max<qint64>(0, transition.duration);
  if (mode == 1) return duration;
  if (mode == 2) return 0;
  return duration / 2;
}

void addClipKey(QSet<QString>& keys, const Project& project, int trackIndex, const Track& track,
                const Clip& clip, const RenderOptions& options) {
  if (clip.kind != ClipKind::Media) return;
  const MediaItem* media = project.findMedia(clip.mediaId);
  if (!media) return;
  const MediaItem source = mediaForDecoding(*media, options);
  keys.insert(DecoderPool::videoKey(source.path, decoderSlot(DecoderSlot(), trackIndex, track, clip)));
}

}  // namespace

QString WarmUpItem::key() const {
  return DecoderPool::videoKey(media.path, slot);
}

RenderContext::RenderContext(DecoderPool* pool) : pool_(pool) {}

RenderContext::~RenderContext() {
  waitForWarmUp();
}

void RenderContext::waitForWarmUp() {
  if (warmUpJob_.isValid() && !warmUpJob_.isFinished()) warmUpJob_.waitForFinished();
}

bool RenderContext::warmUpRunning() const {
  return warmUpJob_.isValid() && !warmUpJob_.isFinished();
}

void RenderContext::warmUp(const std::shared_ptr<const Project>& project, qint64 frame, qint64 window,
                           const RenderOptions& options) {
  // Returning while a job runs also leaves warmUpKeys_ describing that job, which prepareFrame
  // still relies on.
  if (!project || !pool_ || warmUpRunning()) return;
  std::vector<WarmUpItem> items = collectWarmUpItems(*project, frame, window, options);
  warmUpKeys_.clear();
  if (items.empty()) return;
  for (const WarmUpItem& item : items) warmUpKeys_.insert(item.key());
  // The lambda captures this local pointer rather than the context, so the job never reads members
  // the owner's thread may change.
  DecoderPool* pool = pool_;
  // The job keeps its own copy of the items and no reference to the project.
  warmUpJob_ = QtConcurrent::run(QThreadPool::globalInstance(), [pool, items = std::move(items)] {
    for (const WarmUpItem& item : items) {
      if (const std::shared_ptr<VideoDecoder> decoder = pool->videoDecoder(item.media, item.slot)) {
        decoder->warmUp(item.timeUs, kWarmUpBudgetMs);
      }
    }
  });
}

void RenderContext::prepareFrame(const Project& project, qint64 frame, const RenderOptions& options) {
  if (warmUpRunning() && !warmUpKeys_.isEmpty()) {
    const QSet<QString> needed = decoderKeysAt(project, frame, options);
    // Walks the smaller set and looks up in the larger; one shared key is enough to wait for the
    // whole job.
    const QSet<QString>& smaller = needed.size() <= warmUpKeys_.size() ? needed : warmUpKeys_;
    const QSet<QString>& larger = &smaller == &needed ? warmUpKeys_ : needed;
    for (const QString& key : smaller) {
      if (larger.contains(key)) {
        waitForWarmUp();
        break;
      }
    }
  }
  // A failed open is remembered so a missing file is not probed for every frame; once the library
  // changes (relinked, restored, proxy made) the file deserves another try.
  const size_t signature = mediaLibrarySignature(project);
  // The first call has no earlier signature to compare with, so it only stores one.
  if (haveMediaSignature_ && signature != mediaSignature_ && pool_) pool_->forgetFailedOpens();
  mediaSignature_ = signature;
  haveMediaSignature_ = true;
}

QImage RenderContext::takeImage(const QSize& size) {
  for (auto it = spareImages_.begin(); it != spareImages_.end(); ++it) {
    // isDetached holds only when no other QImage shares the pixels, so painting into the result
    // neither alters a consumer's frame nor forces a deep copy.
    if (it->size() == size && it->isDetached()) {
      QImage image = std::move(*it);
      spareImages_.erase(it);
      return image;
    }
  }
  return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

void RenderContext::recycleImage(const QImage& image) {
  if (image.isNull()) return;
  if (spareImages_.size() >= kMaxSpareImages) spareImages_.erase(spareImages_.begin());
  spareImages_.push_back(image);
}

MediaItem mediaForDecoding(const MediaItem& media, const RenderOptions& options) {
  MediaItem copy = media;
  // The file is checked on every call, so a deleted proxy falls back to the original path, which
  // also changes the decoder key.
  if (options.useProxies && !media.proxyPath.isEmpty() && QFileInfo::exists(media.proxyPath)) {
    copy.path = media.proxyPath;
  }
  return copy;
}

DecoderSlot decoderSlot(const DecoderSlot& base, int trackIndex, const Track& track, const Clip& clip) {
  size_t position = track.clips.size();
  for (size_t i = 0; i < track.clips.size(); ++i) {
    if (track.clips[i].id == clip.id) {
      position = i;
      break;
    }
  }
  // Track t owns slots 2t and 2t+1, so tracks never collide under one base: on track 1, position 3
  // gives 3 and position 4 gives 2.
  return base.child(2 * trackIndex + int(position % 2));
}

QSet<QString> decoderKeysAt(const Project& project, qint64 frame, const RenderOptions& options) {
  QSet<QString> keys;
  const Sequence& sequence = project.sequence;
  for (int t = 0; t < int(sequence.videoTracks.size()); ++t) {
    const Track& track = sequence.videoTracks[size_t(t)];
    if (const Transition* transition = track.transitionAt(frame)) {
      const Track* owner = nullptr;
      if (const Clip* from = sequence.findClipAndTrack(transition->from, &owner)) {
        addClipKey(keys, project, t, track, *from, options);
      }
      if (const Clip* to = sequence.findClipAndTrack(transition->to, &owner)) {
        addClipKey(keys, project, t, track, *to, options);
      }
    }
    // Often one of the transition's clips again; the set keeps its key once.
    if (const Clip* clip = track.clipAt(frame)) addClipKey(keys, project, t, track, *clip, options);
  }
  return keys;
}

std::vector<WarmUpItem> collectWarmUpItems(const Project& project, qint64 frame, qint64 window,
                                           const RenderOptions& options) {
  std::vector<WarmUpItem> items;
  const QSet<QString> needed = decoderKeysAt(project, frame, options);
  const Sequence& sequence = project.sequence;
  for (int t = 0; t < int(sequence.videoTracks.size()); ++t) {
    const Track& track = sequence.videoTracks[size_t(t)];
    if (track.hidden) continue;
    for (size_t j = 0; j < track.clips.size(); ++j) {
      const Clip& clip = track.clips[j];
      qint64 lead = 0;
      for (const Transition& transition : track.transitions) {
        // If several transitions lead into the clip, the last one in the list decides.
        if (transition.to == clip.id) lead = transitionLead(transition);
      }
      const qint64 start = clip.start - lead;
      if (start <= frame) continue;
      // Ends the whole track, so it relies on the clips being in order of their start. With frame
      // 100 and window 50, a clip at 160 with a lead of 10 starts at 150 and still counts.
      if (start > frame + window) break;
      // Written as a negation so that a NaN speed is rejected too.
      if (!clip.enabled || clip.kind != ClipKind::Media || !(clip.speed > 0)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || media->missing || media->info.type != MediaType::Video) continue;
      WarmUpItem item;
      item.media = mediaForDecoding(*media, options);
      // Same slot as decoderSlot gives with an empty base, using the known index instead of a
      // search by id.
      item.slot = DecoderSlot().child(2 * t + int(j % 2));
      item.timeUs = clip.sourceTimeAt(start, sequence.frameRate);
      // That decoder is serving the current frame, and warming it up would move it to a later
      // source time. Clips two places apart in a track that use one file share a key, so the later
      // one is skipped while the earlier one shows.
      if (needed.contains(item.key())) continue;
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace kd
