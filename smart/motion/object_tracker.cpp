/*
 * Moves one clip along with an object seen in a video below it. A request is first built from the
 * playhead and the drawn box, then the object model is prompted on the start frame and run outward
 * from it in two passes, and the resulting points are smoothed and written as position keys.
 * Points travel as fractions of the video picture until the last step scales them to canvas units.
 * The two passes share one context, so progress, the stop flag and the messages carry over from
 * the forward pass to the backward one.
 */
#include "smart/motion/object_tracker.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "model/keyframes.h"
#include "model/ops/keyframe_edits.h"
#include "model/project.h"
#include "model/time_base.h"
#include "render/clip_geometry.h"

namespace kd {
namespace {

constexpr int kObjectWorkingSide = 480;
// Limits on the box's sides as shares of the video's: a box 10 units wide over a picture 1000 wide
// is 0.01 and is raised to 0.03, one 900 wide is cut to 0.6.
constexpr double kMinBoxShare = 0.03;
constexpr double kMaxBoxShare = 0.6;

bool isPlayingVideo(const Project& project, const Clip& clip) {
  if (!clip.enabled || clip.kind != ClipKind::Media || clip.speed <= 0) return false;
  const MediaItem* media = project.findMedia(clip.mediaId);
  return media && media->info.type == MediaType::Video;
}

// What both passes share: the request, the decoder on the video and the counters.
struct PassContext {
  const ObjectModel* model = nullptr;
  QImage startImage;
  const FollowRequest* request = nullptr;
  const Clip* video = nullptr;
  FrameRate rate;
  VideoDecoder* decoder = nullptr;
  QSize working;
  const ObjectTrackProgress* progress = nullptr;
  // Set by the model, whereas unreadable is set when the decoder gives no frame. They stay apart
  // because trackObject reports a model error ahead of an unreadable frame.
  QString error;
  QString unreadable;
  bool stopped = false;
  int done = 0;
  int total = 0;
  int outOfSight = 0;
};

// Tracks from the frame next to the start frame up to and including end, backward when end lies
// before the start. The start frame itself is left out, as trackObject adds it once between the
// two passes. Samples come in the order visited, so a backward pass returns them descending.
std::vector<ObjectTrackSample> runTrackingPass(PassContext& pass, qint64 end) {
  std::vector<ObjectTrackSample> samples;
  // A fresh tracker per pass: the backward pass is prompted again on the start frame and carries
  // no memories from the frames after it.
  ObjectVideoTracker tracker(pass.model);
  if (!tracker.start(pass.startImage, pass.request->box, &pass.error)) return samples;
  const qint64 start = pass.request->startFrame;
  const qint64 step = start <= end ? 1 : -1;
  if (pass.stopped) return samples;
  for (qint64 f = start + step; step > 0 ? f <= end : f >= end; f += step) {
    if (*pass.progress) {
      // Counted across both passes. With frames 100 to 199 and the start at 150, forward counts 1
      // to 49 and backward goes on from 50 to 99, which matches total.
      pass.done += 1;
      if (!(*pass.progress)(pass.done, pass.total)) {
        pass.stopped = true;
        break;
      }
    }
    const QImage image = readTrackedFrame(*pass.decoder, pass.video->sourceTimeAt(f, pass.rate), pass.working, pass.rate);
    if (image.isNull()) {
      pass.unreadable = kd::tr("Kadrelino could not read frame %1 of the video; the clip follows the object up to there.")
                            .arg(f);
      break;
    }
    // The distance is the unsigned number of frames from the prompt, the same for both directions,
    // capped before it is narrowed to int.
    const TrackStep tracked = tracker.trackFrame(image, int(std::min<qint64>(std::abs(f - start), INT32_MAX)), &pass.error);
    if (!tracked.ok) break;
    // An unseen object does not end the pass; its sample repeats the last point, and later frames
    // may find it again.
    if (!tracked.visible) pass.outOfSight += 1;
    samples.push_back({f, tracked.point.x(), tracked.point.y(), tracked.visible ? 1.0 : 0.0});
    if (pass.stopped) break;
  }
  return samples;
}

}  // namespace

bool openObjectTracking(const QString& path, VideoDecoder& decoder, const ObjectModel** model, QString* message) {
  *model = ObjectModel::shared(message);
  return *model && decoder.open(path, message);
}

QSize trackedFrameSize(const QSize& frame) {
  // Scales up as well as down: 1920 x 1080 becomes 480 x 270, and 320 x 240 becomes 480 x 360.
  return frame.scaled(kObjectWorkingSide, kObjectWorkingSide, Qt::KeepAspectRatio);
}

QImage readTrackedFrame(VideoDecoder& decoder, qint64 timeUs, const QSize& size, const FrameRate& rate) {
  QImage image = decoder.frameAtTime(timeUs, size);
  // Past the last frame it could read the decoder keeps showing it: where the file claims more, the
  // rest of the file is unreadable.
  const qint64 lastRead = decoder.lastFrameTimeUs();
  const qint64 halfFrame = std::max<qint64>(1, framesToMicroseconds(rate, 1) / 2);
  // At 25 frames a second half a frame is 20000 us. With the last readable frame at 2 s in a file
  // claiming 10 s, a request for 2.04 s gives a null image. Within half a frame of the claimed end
  // the repeated picture is accepted as the normal end of the video. A negative last time skips
  // the check.
  if (lastRead >= 0 && timeUs > lastRead + halfFrame && timeUs < decoder.durationUs() - halfFrame) return {};
  return image;
}

QRectF maskBoundingBox(const QImage& mask) {
  if (mask.isNull()) return {};
  const QImage gray = mask.format() == QImage::Format_Grayscale8 ? mask : mask.convertToFormat(QImage::Format_Grayscale8);
  // Inverted start values: the first pixel at 128 or more sets all four, and maxX still at -1
  // means there was none.
  int minX = gray.width(), minY = gray.height(), maxX = -1, maxY = -1;
  for (int y = 0; y < gray.height(); ++y) {
    const uchar* line = gray.constScanLine(y);
    for (int x = 0; x < gray.width(); ++x) {
      if (line[x] < 128) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (maxX < 0) return {};
  const double w = gray.width();
  const double h = gray.height();
  // The maxima are inclusive, hence the + 1: a single pixel at column 10 of 100 gives x 0.10 and
  // width 0.01, not an empty box.
  return QRectF(minX / w, minY / h, (maxX - minX + 1) / w, (maxY - minY + 1) / h);
}

bool ObjectVideoTracker::start(const QImage& image, const QRectF& box, QString* error) {
  const ImageFeatures features = model_->encodeImage(image, error);
  if (features.isEmpty()) return false;
  ObjectPrompt prompt;
  prompt.hasBox = true;
  prompt.boxX = box.x();
  prompt.boxY = box.y();
  prompt.boxWidth = box.width();
  prompt.boxHeight = box.height();
  ObjectMatte matte = model_->segmentPrompt(features, prompt, error);
  startBox_ = maskBoundingBox(matte.matte);
  if (startBox_.width() <= 0 || startBox_.height() <= 0) {
    // Keeps a message the model has already written; the general one is for a matte that came back
    // without any object.
    if (error && error->isEmpty())
      *error = kd::tr("Nothing to follow was found in the box. Draw it round the person or thing.");
    return false;
  }
  prompted_ = std::move(matte.memory);
  // Memories from an earlier start belong to another prompt, so the bank begins empty.
  bank_.clear();
  lastPoint_ = box.center();
  // The drawn box's centre relative to the box of the object actually found. Centre 0.45 in a
  // found box from 0.4 with width 0.2 gives 0.25; when a later frame's box starts at 0.6 with
  // width 0.4, the point is 0.6 + 0.25 * 0.4 = 0.7. The divisions rely on the empty-box check
  // above.
  anchor_ = QPointF((box.center().x() - startBox_.x()) / startBox_.width(),
                    (box.center().y() - startBox_.y()) / startBox_.height());
  return true;
}

// Three outcomes: ok false when the model gives no features or matte, ok without visible when the
// matte is empty, and both set when the object was found.
TrackStep ObjectVideoTracker::trackFrame(const QImage& image, int distance, QString* error) {
  TrackStep step;
  const ImageFeatures features = model_->encodeImage(image, error);
  if (features.isEmpty()) return step;
  ObjectMatte matte = model_->trackFrame(features, prompted_, distance, bank_, error);
  if (matte.matte.isNull()) return step;
  step.ok = true;
  const QRectF b = maskBoundingBox(matte.matte);
  // Returns before the memory is pushed, so a frame without the object does not enter the bank
  // that later frames are matched against.
  if (b.width() <= 0 || b.height() <= 0) {
    step.point = lastPoint_;
    return step;
  }
  pushObjectMemory(bank_, std::move(matte.memory));
  step.point = QPointF(b.x() + anchor_.x() * b.width(), b.y() + anchor_.y() * b.height());
  lastPoint_ = step.point;
  step.visible = true;
  return step;
}

FollowRequest prepareFollowRequest(const Project& project, const QString& followingClipId, qint64 playhead,
                                   QString* error, const QRectF& drawn) {
  FollowRequest request;
  // Returns the request with valid still false; its fields are filled only just before the
  // successful return.
  const auto fail = [&](const QString& text) {
    if (error) *error = text;
    return request;
  };
  const Sequence& sequence = project.sequence;
  const Track* own = nullptr;
  const Clip* following = sequence.findClipAndTrack(followingClipId, &own);
  if (!following || !own || own->kind != TrackKind::Video || following->kind == ClipKind::Adjustment)
    return fail(kd::tr("Select a title, sticker or picture-in-picture clip to follow an object."));
  // The end is exclusive: a clip at 100 lasting 50 frames accepts playheads 100 to 149.
  if (playhead < following->start || playhead >= following->start + following->duration)
    return fail(kd::tr("Put the playhead on the clip, over the object it should follow."));
  if (clipOutline(project, *following, playhead).isEmpty())
    return fail(kd::tr("This clip has no picture to place on an object."));
  const QRectF region = drawn.normalized();
  const QPointF centre = region.center();

  // The video tracks below, nearest first.
  int ownIndex = -1;
  // Found by address, so own has to point into this sequence's videoTracks. If it does not, the
  // search below has nothing to visit and the request fails.
  for (size_t i = 0; i < sequence.videoTracks.size(); ++i)
    if (&sequence.videoTracks[i] == own) ownIndex = int(i);
  for (int index = ownIndex - 1; index >= 0; --index) {
    const Track& track = sequence.videoTracks[size_t(index)];
    if (track.hidden) continue;
    const Clip* video = track.clipAt(playhead);
    if (!video || !isPlayingVideo(project, *video)) continue;
    const QPolygonF outline = clipOutline(project, *video, playhead);
    if (outline.size() < 4) continue;
    const QPolygonF corners{outline[0], outline[1], outline[2], outline[3]};
    QTransform toCanvas;
    // Maps the unit square onto the video's outline as it lies on the canvas. The inverse then
    // turns the drawn centre into picture fractions even when the video is moved, scaled or
    // turned.
    if (!QTransform::quadToQuad(QPolygonF{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}, corners,
                                toCanvas))
      continue;
    bool invertible = false;
    const QTransform toPicture = toCanvas.inverted(&invertible);
    if (!invertible) continue;
    const QPointF uv = toPicture.map(centre);
    // The centre decides which video is meant: one that the box merely overlaps is passed over and
    // the next track down is tried.
    if (uv.x() < 0 || uv.x() > 1 || uv.y() < 0 || uv.y() > 1) continue;
    const QPointF top = corners[1] - corners[0];
    const QPointF left = corners[3] - corners[0];
    request.videoWidth = std::hypot(top.x(), top.y());
    request.videoHeight = std::hypot(left.x(), left.y());
    const double w = std::clamp(region.width() / request.videoWidth, kMinBoxShare, kMaxBoxShare);
    const double h = std::clamp(region.height() / request.videoHeight, kMinBoxShare, kMaxBoxShare);
    // Cutting at the picture's edge can move the centre: uv.x 0.01 with width 0.1 spans -0.04 to
    // 0.06, is cut to 0 to 0.06, and the followed point becomes 0.03.
    request.box = QRectF(uv.x() - w / 2, uv.y() - h / 2, w, h).intersected(QRectF(0, 0, 1, 1));
    request.followingClipId = followingClipId;
    request.videoClipId = video->id;
    request.startFrame = playhead;
    request.firstFrame = std::max(following->start, video->start);
    // The - 1 makes the frame inclusive. A clip on 100 to 149 over a video on 120 to 219 gives the
    // span 120 to 149.
    request.lastFrame = std::min(following->start + following->duration, video->start + video->duration) - 1;
    request.valid = true;
    return request;
  }
  return fail(kd::tr("There is no video under that box at the playhead. Draw it round the object in a video on a "
                     "track below."));
}

ObjectTrack trackObject(const Project& project, const FollowRequest& request, const ObjectTrackProgress& progress) {
  ObjectTrack track;
  const Clip* video = project.sequence.findClip(request.videoClipId);
  const MediaItem* media = video ? project.findMedia(video->mediaId) : nullptr;
  if (!video || !media || media->missing || media->info.type != MediaType::Video) {
    track.message = kd::tr("Tracking needs an online video clip.");
    return track;
  }
  QString error;
  const ObjectModel* model = nullptr;
  VideoDecoder decoder;
  if (!openObjectTracking(media->path, decoder, &model, &error)) {
    track.message = error;
    return track;
  }
  PassContext pass;
  pass.model = model;
  pass.request = &request;
  pass.video = video;
  pass.rate = project.sequence.frameRate;
  pass.decoder = &decoder;
  pass.working = trackedFrameSize(decoder.frameSize());
  pass.progress = &progress;
  pass.startImage = decoder.frameAtTime(video->sourceTimeAt(request.startFrame, pass.rate), pass.working);
  if (pass.startImage.isNull()) {
    track.message = kd::tr("Kadrelino could not decode the start frame.");
    return track;
  }
  pass.total = int(std::clamp<qint64>(request.lastFrame - request.firstFrame, 0, INT32_MAX));

  const std::vector<ObjectTrackSample> forward = runTrackingPass(pass, request.lastFrame);
  // Fails outright only if the forward pass produced nothing. An error after some frames keeps
  // them, and the backward pass is still tried.
  if (!pass.error.isEmpty() && forward.empty()) {
    track.message = pass.error;
    return track;
  }
  std::vector<ObjectTrackSample> backward;
  if (!pass.stopped && request.firstFrame < request.startFrame) backward = runTrackingPass(pass, request.firstFrame);

  // Reversing the backward samples, then adding the start frame and the forward ones, gives the
  // ascending, gapless order the header promises.
  track.samples.assign(backward.rbegin(), backward.rend());
  track.samples.push_back({request.startFrame, request.box.center().x(), request.box.center().y(), 1.0});
  track.samples.insert(track.samples.end(), forward.begin(), forward.end());
  // The first matching case wins: a stop hides errors, and a model error hides an unreadable
  // frame.
  if (pass.stopped)
    track.message = QStringLiteral("Stopped; the clip follows as far as tracked.");
  else if (!pass.error.isEmpty())
    track.message = pass.error;
  else if (!pass.unreadable.isEmpty())
    track.message = pass.unreadable;
  else if (pass.outOfSight == 0)
    track.message = kd::tr("Following the object for its whole time.");
  else
    track.message = kd::tr("Following the object for its whole time. Where it was out of sight (%1 frames), the clip "
                           "waits where it was last seen.")
                        .arg(pass.outOfSight);
  return track;
}

int applyObjectTrack(Clip& clip, const std::vector<ObjectTrackSample>& samples, qint64 anchorFrame, int halfWindow,
                     double scaleX, double scaleY) {
  const auto n = qint64(samples.size());
  if (n < 2) return 0;
  qint64 anchorIndex = -1;
  for (qint64 i = 0; i < n; ++i)
    if (samples[size_t(i)].frame == anchorFrame) anchorIndex = i;
  if (anchorIndex < 0) return 0;
  std::vector<QPointF> smoothed(static_cast<size_t>(n));
  for (qint64 i = 0; i < n; ++i) {
    // The window shrinks evenly on both sides near the ends, so the average does not lean to one
    // side. With 10 samples and halfWindow 3, sample 0 uses itself alone, sample 1 uses three and
    // sample 5 uses seven.
    const qint64 r = std::min({i, qint64(halfWindow), n - 1 - i});
    QPointF sum;
    for (qint64 j = i - r; j <= i + r; ++j) sum += QPointF(samples[size_t(j)].x, samples[size_t(j)].y);
    smoothed[size_t(i)] = sum / double(2 * r + 1);
  }
  // Taken from the smoothed path, so the offset at the anchor frame is exactly zero and the clip
  // stays where it was placed there.
  const QPointF anchor = smoothed[size_t(anchorIndex)];
  // Read before the old keys are removed below, since those keys may be what sets the position at
  // the anchor frame.
  const double x0 = clip.paramValueAt(param::PositionX, anchorFrame, clip.transform.positionX);
  const double y0 = clip.paramValueAt(param::PositionY, anchorFrame, clip.transform.positionY);
  const qint64 firstLocal = samples.front().frame - clip.start;
  const qint64 lastLocal = samples.back().frame - clip.start;
  for (const QString& id : {param::PositionX, param::PositionY}) {
    const auto found = clip.keyframes.find(id);
    if (found == clip.keyframes.end()) continue;
    // Frames are gathered first because removing keys while looping over them would disturb the
    // iteration. Keys outside the tracked span stay.
    std::vector<qint64> doomed;
    for (const Keyframe& key : found->second)
      if (key.frame >= firstLocal && key.frame <= lastLocal) doomed.push_back(key.frame);
    for (qint64 frame : doomed) (void)found->second.removeAt(frame);
    if (found->second.empty()) clip.keyframes.erase(found);
  }
  int keyed = 0;
  for (qint64 i = 0; i < n; ++i) {
    const ObjectTrackSample& s = samples[size_t(i)];
    // Samples outside the clip get no key, though they still took part in the smoothing.
    if (s.frame < clip.start || s.frame >= clip.start + clip.duration) continue;
    const QPointF p = smoothed[size_t(i)];
    // With scaleX 1920, a point at 0.55 against an anchor at 0.50 puts the clip 96 units to the
    // right of x0.
    setKeyframe(clip, param::PositionX, s.frame, Easing::Linear, (p.x() - anchor.x()) * scaleX + x0);
    setKeyframe(clip, param::PositionY, s.frame, Easing::Linear, (p.y() - anchor.y()) * scaleY + y0);
    ++keyed;
  }
  if (keyed > 0) clip.followsObject = true;
  return keyed;
}

}  // namespace kd
