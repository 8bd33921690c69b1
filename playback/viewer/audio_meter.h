#pragma once

// A small two-channel peak meter with a peak hold and a clip light, fed the playback levels (or a
// recorder's input levels). It takes peak values, lets them fall back by 0.8 per update and draws
// them on a -60..0 dBFS scale: green up to -6.02 dBFS, yellow above, a light tick for the held peak
// (held 1200 ms) and a red clip light that stays on until the meter is clicked.
//
// Thread: GUI thread only.

#include <QWidget>
#include <functional>

namespace kd {

class AudioMeter : public QWidget {
  Q_OBJECT
 public:
  explicit AudioMeter(QWidget* parent = nullptr);

  // One update; the decay is per call, not per unit of time.
  void setLevels(float left, float right, bool clipped);
  // Replaces the clock of the peak hold (milliseconds since the epoch; tests).
  void setClock(std::function<qint64()> nowMs) { clock_ = std::move(nowMs); }

  float level(int channel) const { return level_[channel & 1]; }
  float held(int channel) const { return held_[channel & 1]; }
  bool clipped() const { return clipped_; }

  QSize sizeHint() const override { return {120, 14}; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  float level_[2] = {0, 0};
  float held_[2] = {0, 0};
  qint64 heldAt_[2] = {0, 0};
  bool clipped_ = false;
  std::function<qint64()> clock_;
};

// The meter's scale: (20 log10(x) + 60) / 60 clamped to 0..1, 0 at or below 0.000001.
double meterFraction(double linear);

}  // namespace kd
