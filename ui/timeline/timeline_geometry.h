#pragma once

// The timeline's measures as plain functions: lane layout, lane heights, ruler tick steps and labels,
// edge bands of the hit test, the header volume strip and the zoom slider's scale. The view and the
// tests call them alike; none needs a widget. Thread: any.

#include <QString>
#include <vector>

#include "model/frame_rate.h"

namespace kd {

struct Sequence;

// Fixed measures of the view in pixels.
inline constexpr int kTimelineHeaderWidth = 168;  // header column; lanes start at x 168
inline constexpr int kTimelineRulerHeight = 30;   // ruler; lanes start at y 30
inline constexpr int kSubtitleLaneHeight = 34;
inline constexpr double kMinTimelineScale = 0.01;  // pixels per frame
inline constexpr double kMaxTimelineScale = 40.0;

// One lane of the layout, top to bottom.
struct TimelineLane {
  int kind = 0;          // 0 video (and subtitle lanes), 1 audio
  int index = 0;         // track index within its kind, or subtitle-track index
  int y = 0;             // top in content coordinates
  int height = 0;        // px
  bool subtitle = false;

  bool operator==(const TimelineLane&) const = default;
};

// Track size step 0..3 (clamped) to the height of a video (kind 0) or audio (kind 1) lane:
// round(64 x f) or round(48 x f), f = 0.8, 1.0, 1.4, 1.9.
int timelineLaneHeight(int trackSize, int kind);

// Subtitle lanes, a 6 px gap when there are any, video lanes from the highest track down to V1, a
// 6 px gap, audio lanes from A1 down. *contentHeight (when given) = the bottom + 24.
std::vector<TimelineLane> layoutTimelineLanes(const Sequence& sequence, int trackSize, int* contentHeight = nullptr);

// Ruler steps in frames: the major step is the first of 1, 2, 5, 10 and fps x 1, 2, 5, 10, 15, 30, 60,
// 120, 300, 600, 1800, 3600 at least 90 px wide (the last when none is); the minor step divides it
// by 10, 5, 4 or 2 when that is whole and at least 7 px wide, else equals it.
struct RulerSteps {
  qint64 major = 1;
  qint64 minor = 1;
};
RulerSteps rulerSteps(int fps, double pixelsPerFrame);

// The label of a major tick: a full timecode between whole seconds, else "M:SS" or "H:MM:SS".
QString rulerLabel(qint64 frame, const FrameRate& rate);

// Width of the grab band at each end of an item whose first and last columns are d apart:
// clips and subtitle items 2 (d <= 7), (d + 1) / 3 (8..16), 6 (more).
int clipEdgeBand(int d);
// Transitions: 3 (d < 15), (d + 1) / 4 (15..22), 6 (more).
int transitionEdgeBand(int d);

// Track volume for an x on the header volume strip (42..156): 0..2 in steps of 0.01 with a detent
// at 1.0 within 0.05.
double volumeAtX(int x);

// Zoom slider value 0..1000 to pixels per frame 0.01..40 (0.01 x 4000^(v / 1000)), and back.
double zoomForSliderValue(int value);
int zoomSliderValue(double pixelsPerFrame);

// A name made safe for a menu text: every "&" doubled so none becomes a mnemonic.
QString escapeMnemonics(QString text);

}  // namespace kd
