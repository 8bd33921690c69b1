/*
 * Computes where the timeline's lanes lie, how its ruler is divided and labelled, and how mouse
 * and slider positions turn into values. Each function works from its arguments alone and keeps no
 * state. The two zoom functions are inverses and must be changed together.
 */
#include "ui/timeline/timeline_geometry.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "model/sequence.h"
#include "model/time_base.h"

namespace kd {

int timelineLaneHeight(int trackSize, int kind) {
  static constexpr double kFactors[] = {0.8, 1.0, 1.4, 1.9};
  const double f = kFactors[std::clamp(trackSize, 0, 3)];
  return int(std::lround((kind == 0 ? 64.0 : 48.0) * f));
}

// With one subtitle, two video and one audio track at size 1, the lanes start at 0, 40, 104 and
// 174, and the content height is 222 + 24 = 246.
std::vector<TimelineLane> layoutTimelineLanes(const Sequence& sequence, int trackSize, int* contentHeight) {
  std::vector<TimelineLane> lanes;
  lanes.reserve(sequence.subtitleTracks.size() + sequence.videoTracks.size() + sequence.audioTracks.size());
  int y = 0;
  for (int i = 0; i < int(sequence.subtitleTracks.size()); ++i) {
    lanes.push_back({0, i, y, kSubtitleLaneHeight, true});
    y += kSubtitleLaneHeight;
  }
  if (!sequence.subtitleTracks.empty()) y += 6;
  const int videoHeight = timelineLaneHeight(trackSize, 0);
  for (int i = int(sequence.videoTracks.size()) - 1; i >= 0; --i) {
    lanes.push_back({0, i, y, videoHeight, false});
    y += videoHeight;
  }
  y += 6;
  const int audioHeight = timelineLaneHeight(trackSize, 1);
  for (int i = 0; i < int(sequence.audioTracks.size()); ++i) {
    lanes.push_back({1, i, y, audioHeight, false});
    y += audioHeight;
  }
  if (contentHeight) *contentHeight = y + 24;
  return lanes;
}

RulerSteps rulerSteps(int fps, double pixelsPerFrame) {
  // An fps of 0 would make the last candidate, and with it both steps, 0.
  fps = std::max(1, fps);
  const qint64 candidates[] = {1,        2,        5,         10,        fps * 1LL,  fps * 2LL,   fps * 5LL,
                               fps * 10LL, fps * 15LL, fps * 30LL, fps * 60LL, fps * 120LL, fps * 300LL,
                               fps * 600LL, fps * 1800LL, fps * 3600LL};
  RulerSteps steps;
  steps.major = candidates[std::size(candidates) - 1];
  // At 30 fps and 2 px per frame, 30 frames take 60 px and 60 take 120, so major is 60; a tenth of
  // it, 6 frames, is 12 px wide and becomes minor. Below 10 fps the list is not ascending, which
  // does no harm: a smaller later candidate has already proved too narrow.
  for (qint64 c : candidates) {
    if (double(c) * pixelsPerFrame >= 90.0) {
      steps.major = c;
      break;
    }
  }
  steps.minor = steps.major;
  for (int divisor : {10, 5, 4, 2}) {
    if (steps.major % divisor == 0 && double(steps.major / divisor) * pixelsPerFrame >= 7.0) {
      steps.minor = steps.major / divisor;
      break;
    }
  }
  return steps;
}

QString rulerLabel(qint64 frame, const FrameRate& rate) {
  const int fps = roundedFps(rate);
  if (fps > 1 && frame % fps != 0) return formatTimecode(frame, rate);
  // At 30 fps, frame 3690 is second 123 and reads "2:03". At 1 fps or less the frame number itself
  // counts as seconds.
  const qint64 s = fps > 1 ? frame / fps : frame;
  if (s < 3600) return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

int clipEdgeBand(int d) {
  if (d <= 7) return 2;
  if (d <= 16) return (d + 1) / 3;
  return 6;
}

int transitionEdgeBand(int d) {
  if (d < 15) return 3;
  if (d <= 22) return (d + 1) / 4;
  return 6;
}

double volumeAtX(int x) {
  const double v = double(x - 42) / 114.0;
  if (v < 0) return 0.0;
  if (v > 1) return 2.0;
  double c = std::round(v * 200.0) / 100.0;
  // x = 101 gives 1.04, which snaps to 1.0.
  if (std::abs(c - 1.0) <= 0.05) c = 1.0;
  return c;
}

double zoomForSliderValue(int value) {
  value = std::clamp(value, 0, 1000);
  // The constants repeat the scale limits: 4000 is 40 / 0.01 and 100 is 1 / 0.01. Slider 500 gives
  // about 0.63 px per frame.
  return std::exp(value * std::log(4000.0) / 1000.0 - std::log(100.0));
}

int zoomSliderValue(double pixelsPerFrame) {
  // Clamping keeps the logarithm defined and the result within 0 to 1000.
  const double s = std::clamp(pixelsPerFrame, kMinTimelineScale, kMaxTimelineScale);
  return int(std::lround((std::log(s) + std::log(100.0)) / std::log(4000.0) * 1000.0));
}

QString escapeMnemonics(QString text) {
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return text;
}

}  // namespace kd
