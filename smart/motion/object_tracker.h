#pragma once

// Following an object through a video so that a title, sticker or picture-in-picture clip moves with
// it: the request checked against the project, the object model's pass forward and back from the
// prompted frame, and the path written as position keys.
//
// The followed point keeps its place inside the object's bounding box, so the clip keeps its offset
// to the object. Threads: trackObject runs on a worker with a project copy of its own and reports
// through its progress callable; the rest runs on the GUI thread inside document edits.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

#include "ml/cutout/object_model.h"

namespace kd {

struct Clip;
struct FrameRate;
struct Project;
class VideoDecoder;

struct FollowRequest {
  QString followingClipId;
  QString videoClipId;
  QRectF box;             // the object's region, fractions of the video picture
  qint64 startFrame = 0;  // the playhead, where the prompt is given
  qint64 firstFrame = 0;  // the span both clips share, last frame included
  qint64 lastFrame = 0;
  double videoWidth = 0;  // canvas lengths of the video picture's top and left edges at the playhead
  double videoHeight = 0;
  bool valid = false;
};

struct ObjectTrackSample {
  qint64 frame = 0;      // timeline frame
  double x = 0;          // followed point, fractions of the video picture
  double y = 0;
  double visible = 1.0;  // 0: out of sight, the point repeats the last seen one
};

struct ObjectTrack {
  std::vector<ObjectTrackSample> samples;  // ascending frames without gaps
  QString message;                         // the summary, or why nothing was followed
};

struct TrackStep {
  QPointF point;
  bool visible = false;
  bool ok = false;  // false: the pass cannot go on
};

// (done, total); false stops.
using ObjectTrackProgress = std::function<bool(int done, int total)>;

// One pass of the object model over frames: the prompted frame's memory, the bank of recent ones.
class ObjectVideoTracker {
 public:
  explicit ObjectVideoTracker(const ObjectModel* model) : model_(model) {}
  // Segments the box on the image; false when the model fails or nothing lies in the box.
  bool start(const QImage& image, const QRectF& box, QString* error);
  TrackStep trackFrame(const QImage& image, int distance, QString* error);

 private:
  const ObjectModel* model_;
  SamImageFeatures prompted_;
  ObjectMemoryBank bank_;
  QPointF anchor_;
  QRectF startBox_;
  QPointF lastPoint_;
};

// The process-wide object model and the decoder opened on the video; false with the message saying
// which of the two is missing.
bool openObjectTracking(const QString& path, VideoDecoder& decoder, const ObjectModel** model, QString* message);
// The size frames are followed at: the video's, fitted into 480 x 480.
QSize trackedFrameSize(const QSize& frame);
// The frame at the source time at that size, or a null image where the file cannot be read there
// (a file cut short: the decoder would go on showing its last readable frame).
QImage readTrackedFrame(VideoDecoder& decoder, qint64 timeUs, const QSize& size, const FrameRate& rate);
// The bounding box of a matte's pixels at 128 or more, in fractions of the matte; empty when none.
QRectF maskBoundingBox(const QImage& mask);

// Checks the following clip, the playhead and the video under the box drawn in canvas coordinates.
FollowRequest prepareFollowRequest(const Project& project, const QString& followingClipId, qint64 playhead,
                                   QString* error, const QRectF& box);
// Follows the object forward, then backward, from the request's start frame. A frame that cannot be
// read ends its pass; the message then says where.
ObjectTrack trackObject(const Project& project, const FollowRequest& request, const ObjectTrackProgress& progress);
// Writes the smoothed path as linear position keys of the clip, relative to its position at the
// anchor frame and scaled to canvas units; the frames keyed (0 changes nothing).
int applyObjectTrack(Clip& clip, const std::vector<ObjectTrackSample>& samples, qint64 anchorFrame, int halfWindow,
                     double scaleX, double scaleY);

}  // namespace kd
