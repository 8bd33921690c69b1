/*
 * Fills a clip's matte file, either by following a clicked object outward from its frame or by
 * masking the people found in each frame. Both kinds of run first count the frames the store lacks
 * and return at once when there are none, before a model is loaded or the media opened. Otherwise
 * a second thread decodes and encodes the next frame while the caller's thread makes the current
 * matte. The two threads share one decoder, so a pending read must end before the caller's thread
 * decodes. Tracking memory stays in two process-wide slots, taken out when a pass starts and put
 * back when it ends.
 */
#include "ml/cutout/cutout_runs.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <optional>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/matte_file.h"
#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_files.h"
#include "ml/cutout/person_finder.h"
#include "model/clip.h"
#include "model/clip_parts.h"
#include "model/media_item.h"
#include "model/project.h"

namespace kd {
namespace {

std::function<void()>& readAheadFailure() {
  static std::function<void()> thrower;
  return thrower;
}

// A null flag means the run cannot be cancelled.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

void report(QString* error, const QString& text) {
  if (error) *error = text;
}

QString unreadable(int frame, const MediaItem& media, const VideoDecoder& decoder) {
  return kd::tr("Frame %1 of %2 cannot be read: %3").arg(frame).arg(media.name, decoder.errorText());
}

QImage decodeFrame(VideoDecoder& decoder, const MediaItem& media, QSize size, int frame) {
  return decoder.frameAtTime(media.sourceFrameTime(frame), size, 1);
}

// Runs a run's body, turning what it throws into the run's failure. Locals of the body (a pending
// read-ahead among them) are gone, and so waited for, by the time the message is written.
template <typename Body>
bool guarded(QString* error, Body&& body) {
  try {
    // A read-ahead's exception also arrives here, because get() on its future throws it again on
    // the caller's thread.
    return body();
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first to give the plainer
    // message.
    report(error, kd::tr("There is not enough memory for this. Try a shorter clip or close other programs."));
  } catch (const std::exception& e) {
    report(error, QString::fromUtf8(e.what()));
  }
  return false;
}

// ---- Object frames: one read ahead, backward reading in blocks of up to 16 decoded forward ----

struct ObjectFrame {
  // Empty features mark a failed read. The reason travels beside them, so the read-ahead thread
  // never writes to the caller's error string.
  ImageFeatures features;
  QString error;
};

// Used by one thread at a time: neither the decoder nor the block has a lock, and
// ObjectFrameSource keeps the calls apart.
struct ObjectFrameReader {
  VideoDecoder* decoder = nullptr;
  const MediaItem* media = nullptr;
  QSize size;
  // Pictures decoded for backward reading and not yet taken, by source frame.
  std::map<int, QImage> block;
  int firstFrame = 0;
  const ObjectModel* model = nullptr;
};

// Forward frames are decoded one by one. A backward read that misses the block refills it with the
// frames leading up to the wanted one, so the decoder still moves forward and the following calls
// find their pictures ready.
ObjectFrame readObjectFrame(ObjectFrameReader& reader, int frame, int direction) {
  QImage picture;
  if (direction > 0) {
    picture = decodeFrame(*reader.decoder, *reader.media, reader.size, frame);
  } else {
    auto it = reader.block.find(frame);
    if (it == reader.block.end()) {
      reader.block.clear();
      // The block stops at the run's first frame: for frame 40 with firstFrame 30 it decodes 30 to
      // 40, for frame 60 it decodes 45 to 60.
      for (int g = std::max(frame - 15, reader.firstFrame); g <= frame; ++g)
        reader.block[g] = decodeFrame(*reader.decoder, *reader.media, reader.size, g);
      it = reader.block.find(frame);
    }
    if (it != reader.block.end()) {
      picture = it->second;
      // Each picture is used once, so dropping it here shrinks the block as the pass moves back.
      reader.block.erase(it);
    }
  }
  ObjectFrame result;
  if (picture.isNull()) {
    result.error = unreadable(frame, *reader.media, *reader.decoder);
    return result;
  }
  result.features = reader.model->encodeImage(picture, &result.error);
  return result;
}

// Hands out encoded frames in the order the run asks for them, holding at most one read-ahead. The
// read-ahead uses this object's reader, so the destructor waits for it.
class ObjectFrameSource {
 public:
  ObjectFrameSource(ObjectFrameReader reader, QString* error) : reader_(std::move(reader)), error_(error) {}
  ~ObjectFrameSource() { wait(); }

  // next < 0: nothing is read ahead.
  ImageFeatures take(int frame, int direction, int next) {
    ObjectFrame taken;
    if (pending_.valid() && pendingFrame_ == frame) {
      taken = pending_.get();
    } else {
      // The pending read is for another frame. It must finish before this thread touches the
      // decoder; its result, or whatever it threw, is then dropped.
      wait();
      pending_ = {};
      taken = readObjectFrame(reader_, frame, direction);
    }
    // Started only after the current frame has been read, so the decoder is free. Encoding then
    // overlaps with the caller's work on the current frame, which means the model is called from
    // two threads at once.
    if (next >= 0) {
      pendingFrame_ = next;
      pending_ = std::async(std::launch::async, [this, at = next, direction] {
        if (const auto& thrower = readAheadFailure()) thrower();
        return readObjectFrame(reader_, at, direction);
      });
    }
    if (taken.features.isEmpty()) report(error_, taken.error);
    return std::move(taken.features);
  }

  void wait() {
    if (pending_.valid()) pending_.wait();
  }

 private:
  ObjectFrameReader reader_;
  QString* error_;
  std::future<ObjectFrame> pending_;
  int pendingFrame_ = -1;
};

// ---- Object runs: the tracking state of the latest forward and backward pass, kept between runs ----

struct ObjectTrackState {
  QString key;
  // The memories in recent end at this frame.
  int lastFrame = 0;
  // What the model remembers of the clicked frame; an empty objectPointer means it has not been
  // worked out yet.
  SamImageFeatures conditioning;
  ObjectMemoryBank recent;
};

// Held only while states are copied or moved in and out, not while frames are tracked.
std::mutex& trackSlotsMutex() {
  static std::mutex mutex;
  return mutex;
}
// Slot 0 is the forward pass, slot 1 the backward one. Each holds a single key, so a run with
// another key replaces what was there.
std::array<ObjectTrackState, 2>& trackSlots() {
  static std::array<ObjectTrackState, 2> slots;
  return slots;
}

struct ObjectRun {
  QString key;
  int clicked = 0;
  SamImageFeatures conditioning;
  ObjectFrameSource* source = nullptr;
  const ObjectModel* model = nullptr;
  MatteStore* store = nullptr;
  const CutoutProgressFunction* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  QString* error = nullptr;
  // Counts mattes written by this run against those missing at its start. Frames tracked again
  // only to rebuild memory are not counted.
  int done = 0;
  int total = 0;

  void advance() {
    ++done;
    if (*progress) (*progress)(done, total);
  }
};

// Tracks frame g into the state; false when the frame cannot be read or followed.
bool followFrame(ObjectRun& run, ObjectTrackState& state, int g, int direction, int next, ObjectMatte* out) {
  const ImageFeatures features = run.source->take(g, direction, next);
  if (features.isEmpty()) return false;
  ObjectMatte followed = run.model->trackFrame(features, state.conditioning, std::abs(g - run.clicked), state.recent,
                                               run.error);
  if (followed.matte.isNull()) return false;
  // Moved on only after success, so a frame that failed is not taken for one the memories cover.
  state.lastFrame = g;
  if (out) out->matte = followed.matte;
  pushObjectMemory(state.recent, std::move(followed.memory));
  return true;
}

// Walks from the frame beside the clicked one to end, inclusive, skipping stored frames. The end
// must not lie on the other side of the clicked frame, since the loop stops only on reaching it.
bool trackObjectPass(ObjectRun& run, int end, int direction) {
  const size_t slot = direction > 0 ? 0 : 1;
  std::optional<ObjectTrackState> taken;
  {
    std::lock_guard<std::mutex> lock(trackSlotsMutex());
    if (trackSlots()[slot].key == run.key) taken = std::move(trackSlots()[slot]);
    // The slot is emptied while the pass owns the state. If the pass throws, nothing is put back
    // and a later run starts with fresh memory.
    trackSlots()[slot] = ObjectTrackState{};
  }
  // A fresh state counts the clicked frame as its last one, so the first neighbour needs no
  // rebuilding.
  ObjectTrackState state = taken ? std::move(*taken) : ObjectTrackState{run.key, run.clicked, run.conditioning, {}};
  bool ok = true;
  if (run.clicked != end) {
    for (int f = run.clicked + direction;; f += direction) {
      if (cancelled(run.cancel)) {
        ok = false;
        break;
      }
      if (!run.store->contains(f)) {
        if (state.lastFrame != f - direction) {
          // The memories do not end right before f: rebuild them over at most four stored frames.
          state.recent.clear();
          // The clicked frame is left out because the conditioning already stands for it. With
          // clicks at 10, a gap at 20 replays 16 to 19, a gap at 12 replays only 11, and a gap at
          // 11 replays nothing.
          const int n = std::min(std::abs(f - run.clicked) - 1, 4);
          // The last replayed frame reads f ahead, so the tracking below finds it ready.
          for (int g = f - n * direction; ok && g != f; g += direction) ok = followFrame(run, state, g, direction, g + direction, nullptr);
          if (!ok) break;
        }
        const int next = f + direction;
        // A stored neighbour is not read ahead, as the loop will skip it.
        const int ahead = f != end && !run.store->contains(next) ? next : -1;
        ObjectMatte matte;
        if (!followFrame(run, state, f, direction, ahead, &matte) || !run.store->write(f, matte.matte, run.error)) {
          ok = false;
          break;
        }
        run.advance();
      }
      if (f == end) break;
    }
  }
  // After a stop or failure a read-ahead may still be running; the pass does not return before it
  // ends.
  run.source->wait();
  std::lock_guard<std::mutex> lock(trackSlotsMutex());
  // Put back after a cancel or an ordinary failure too, so the next run can carry on from
  // lastFrame.
  trackSlots()[slot] = std::move(state);
  return ok;
}

bool objectRunBody(const MediaItem& media, const CutoutSettings& settings, int first, int last,
                   const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error) {
  MatteStore* store = matteFilePath(media, settings);
  // objectAt is the source frame of the clicks, where following starts.
  const int clicked = static_cast<int>(std::clamp<qint64>(settings.objectAt, 0, std::numeric_limits<int>::max()));
  // Tracking has to start at the clicks, so a range that misses them grows: 30 to 40 with clicks
  // at 10 becomes 10 to 40.
  first = std::min(first, clicked);
  last = std::max(last, clicked);
  const int total = store->missingFrames(first, last);
  if (total == 0) return true;
  const ObjectModel* model = ObjectModel::shared(error);
  if (!model) return false;
  VideoDecoder decoder;
  if (!decoder.open(media.path, error, false)) return false;
  // Declared after the decoder, so it is destroyed first and its read-ahead ends before the
  // decoder goes.
  ObjectFrameSource source(ObjectFrameReader{&decoder, &media, cutoutWorkingSize(decoder), {}, first, model}, error);
  ObjectRun run{cutoutCacheKey(media, settings), clicked, {}, &source, model, store, &progress, cancel, error, 0, total};
  {
    // Either direction's slot will do, since both passes start from the same clicked frame.
    std::lock_guard<std::mutex> lock(trackSlotsMutex());
    for (const ObjectTrackState& slot : trackSlots())
      if (slot.key == run.key && !slot.conditioning.objectPointer.empty()) run.conditioning = slot.conditioning;
  }
  if (run.conditioning.objectPointer.empty()) {
    // Nothing is read ahead yet: which frame comes next depends on what the passes find missing.
    const ImageFeatures features = source.take(clicked, 1, -1);
    if (features.isEmpty()) return false;
    ObjectPrompt prompt;
    prompt.points = settings.points;
    ObjectMatte marked = model->segmentPrompt(features, prompt, error);
    if (marked.matte.isNull()) return false;
    // The clicked frame may be stored while its memory is gone; then only the memory is worked out
    // again.
    if (!store->contains(clicked)) {
      if (!store->write(clicked, marked.matte, error)) return false;
      run.advance();
    }
    run.conditioning = std::move(marked.memory);
  }
  // The backward pass runs only if the forward one reached its end.
  return trackObjectPass(run, last, 1) && trackObjectPass(run, first, -1);
}

// ---- Background removal: the people of each frame found and kept ----

struct BackgroundFrame {
  ImageFeatures features;
  std::vector<PersonBox> people;
  QString error;
};

BackgroundFrame prepareBackgroundFrame(VideoDecoder& decoder, const MediaItem& media, QSize size,
                                       const PersonFinder& finder, const ObjectModel& model, int frame) {
  BackgroundFrame ready;
  const QImage picture = decodeFrame(decoder, media, size, frame);
  if (picture.isNull()) {
    ready.error = unreadable(frame, media, decoder);
    return ready;
  }
  // An empty list is a valid answer, a frame without people, so failure is told by the error text.
  ready.people = finder.findPeople(picture, &ready.error, 0.5f);
  if (ready.error.isEmpty()) ready.features = model.encodeImage(picture, &ready.error);
  return ready;
}

// The lock is held through loading, so two runs cannot load the finder twice. A failed load leaves
// nothing behind and the next call tries again.
const PersonFinder* sharedPersonFinder(QString* error) {
  static std::mutex mutex;
  static std::unique_ptr<PersonFinder> finder;
  std::lock_guard<std::mutex> lock(mutex);
  if (finder && finder->isLoaded()) return finder.get();
  // The finder's file is loaded only once the whole download's digests matched.
  if (!objectModelInstalled()) {
    report(error, kd::tr("The background removal model is not downloaded yet."));
    return nullptr;
  }
  auto made = std::make_unique<PersonFinder>();
  if (!made->load(QDir(objectModelFolder()).filePath(QStringLiteral("dfine-s-coco.onnx")), error)) return nullptr;
  finder = std::move(made);
  return finder.get();
}

bool backgroundRunBody(const MediaItem& media, const CutoutSettings& settings, int first, int last,
                       const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error) {
  MatteStore* store = matteFilePath(media, settings);
  const int total = store->missingFrames(first, last);
  if (total == 0) return true;
  const ObjectModel* model = ObjectModel::shared(error);
  if (!model) return false;
  const PersonFinder* finder = sharedPersonFinder(error);
  if (!finder) return false;
  VideoDecoder decoder;
  if (!decoder.open(media.path, error, false)) return false;
  const QSize size = cutoutWorkingSize(decoder);
  std::future<BackgroundFrame> pending;  // declared after the decoder: waited for before it closes
  int pendingFrame = -1;
  int done = 0;
  for (int f = first; f <= last; ++f) {
    if (cancelled(cancel)) return false;
    if (store->contains(f)) continue;
    BackgroundFrame ready;
    if (pending.valid() && pendingFrame == f) {
      ready = pending.get();
    } else {
      // The frame read ahead may have been stored by another run meanwhile and skipped above,
      // leaving a read that no longer matches f.
      if (pending.valid()) pending.wait();
      pending = {};
      ready = prepareBackgroundFrame(decoder, media, size, *finder, *model, f);
    }
    // Looks past stored frames: with 5 and 6 stored, frame 4 reads 7 ahead.
    int g = f + 1;
    while (g <= last && store->contains(g)) ++g;
    if (g <= last) {
      pendingFrame = g;
      pending = std::async(std::launch::async, [&decoder, &media, size, finder, model, g] {
        if (const auto& thrower = readAheadFailure()) thrower();
        return prepareBackgroundFrame(decoder, media, size, *finder, *model, g);
      });
    }
    if (ready.features.isEmpty()) {
      report(error, ready.error);
      return false;
    }
    QImage matte(ready.features.image.size(), QImage::Format_Grayscale8);
    // With nobody in the frame this black matte is still written, so the frame counts as done.
    matte.fill(0);
    for (const PersonBox& person : ready.people) {
      ObjectPrompt prompt;
      prompt.hasBox = true;
      prompt.boxX = person.box.x();
      prompt.boxY = person.box.y();
      prompt.boxWidth = person.box.width();
      prompt.boxHeight = person.box.height();
      const QImage mask = model->maskForPrompt(ready.features, prompt, error);
      if (mask.isNull()) return false;
      const QImage sized = mask.size() == matte.size() ? mask : mask.scaled(matte.size());
      for (int y = 0; y < matte.height(); ++y) {
        uchar* out = matte.scanLine(y);
        const uchar* in = sized.constScanLine(y);
        // The larger value wins where people overlap: 90 and 200 give 200. One byte is read per
        // pixel, so the masks have to be 8-bit images.
        for (int x = 0; x < matte.width(); ++x) out[x] = std::max(out[x], in[x]);
      }
    }
    if (!store->write(f, matte, error)) return false;
    ++done;
    if (progress) progress(done, total);
  }
  return true;
}

}  // namespace

bool runObjectCutout(const MediaItem& media, const CutoutSettings& settings, int first, int last,
                     const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error) {
  return guarded(error, [&] { return objectRunBody(media, settings, first, last, progress, cancel, error); });
}

bool runBackgroundRemoval(const MediaItem& media, const CutoutSettings& settings, int first, int last,
                          const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error) {
  return guarded(error, [&] { return backgroundRunBody(media, settings, first, last, progress, cancel, error); });
}

bool runCutout(const MediaItem& media, const CutoutSettings& settings, int first, int last,
               const CutoutProgressFunction& progress, const std::atomic<bool>* cancel, QString* error) {
  return guarded(error, [&] {
    return settings.subject == CutoutSubject::Object
               ? runObjectCutout(media, settings, first, last, progress, cancel, error)
               : runBackgroundRemoval(media, settings, first, last, progress, cancel, error);
  });
}

bool workOutMattesInRange(const Project& project, qint64 from, qint64 to, const std::atomic<bool>* cancel,
                          QString* error) {
  for (const Track& track : project.sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      // Both ranges exclude their end: for 100 to 200, a clip ending at 100 or starting at 200 is
      // left out.
      if (!clip.cutout.enabled || clip.kind != ClipKind::Media || !(from < clip.end() && clip.start < to)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      // Absent media is passed over and does not fail the whole call.
      if (!media || media->missing) continue;
      const auto [first, last] = clipSourceFrameRange(project.sequence, clip, *media);
      if (!runCutout(*media, clip.cutout, first, last, {}, cancel, error)) return false;
    }
  }
  return true;
}

QImage workOutMatteAt(const MediaItem& media, const CutoutSettings& settings, int frame, QString* error) {
  // For an object this can take far more than one frame: with clicks at 10, asking for 50 also
  // works out the missing frames between them.
  if (!runCutout(media, settings, frame, frame, {}, nullptr, error)) return {};
  return matteFilePath(media, settings)->read(frame);
}

// The hook has no lock and read-ahead threads look at it, so set it only while no run is active.
void setReadAheadFailureForTesting(std::function<void()> thrower) { readAheadFailure() = std::move(thrower); }

}  // namespace kd
