/*
 * Shows two channels' peak levels as bars with held peak marks and a latching clip light.
 * setLevels folds new peaks into the stored state and requests a repaint; paintEvent draws that
 * state without changing it, and a mouse press clears the clip light.
 */
#include "playback/viewer/audio_meter.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

constexpr float kFallFactor = 0.8f;
constexpr qint64 kHoldMs = 1200;
// -6.02 dBFS on the scale: where green turns yellow.
constexpr double kYellowMark = 0.89965665;

}  // namespace

double meterFraction(double linear) {
  // The scale covers -60 to 0 dBFS: 0.5 is -6.02 dB and gives 0.8997. The negated test also sends
  // NaN to 0, and keeps zero away from the logarithm.
  if (!(linear > 0.000001)) return 0.0;
  return std::clamp((20.0 * std::log10(linear) + 60.0) / 60.0, 0.0, 1.0);
}

AudioMeter::AudioMeter(QWidget* parent) : QWidget(parent) {
  setToolTip(tr("Output level (peak). The red light marks clipping; click to reset."));
  setFixedHeight(14);
  setMinimumWidth(90);
  clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void AudioMeter::setLevels(float left, float right, bool clipped) {
  const qint64 now = clock_();
  const float values[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    const float x = values[c];
    // A rise shows at once, while a fall loses a fifth per call, so its speed follows the call
    // rate.
    level_[c] = std::max(level_[c] * kFallFactor, x);
    // An expired mark drops to the current input, not to the decaying bar.
    if (x >= held_[c] || now - heldAt_[c] > kHoldMs) {
      held_[c] = x;
      heldAt_[c] = now;
    }
  }
  clipped_ = clipped_ || clipped;
  update();
}

void AudioMeter::mousePressEvent(QMouseEvent* event) {
  clipped_ = false;
  update();
  event->accept();
}

void AudioMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  const int scale = w - 11;
  const int rowH = h / 2;
  const int mark = int(scale * kYellowMark);
  const auto& colours = theme();
  for (int c = 0; c < 2; ++c) {
    const int y = c == 0 ? 0 : rowH + 1;
    // The field colour: on a dialog's own background colour the empty meter was not seen at all.
    painter.fillRect(QRect(0, y, w - 11, rowH - 1), colours[3]);
    const int bar = int(meterFraction(level_[c]) * scale);
    const int green = std::min(bar, mark);
    if (green > 0) painter.fillRect(QRect(0, y, green, rowH - 1), colours[27]);
    if (mark < bar) painter.fillRect(QRect(mark, y, bar - mark, rowH - 1), colours[21]);
    // 0.001 is -60 dB, the left end of the scale, so quieter peaks get no mark.
    if (held_[c] > 0.001f) {
      const int x = int(meterFraction(held_[c]) * scale);
      painter.fillRect(QRect(x - 1, y, 2, rowH - 1), colours[6]);
    }
  }
  painter.fillRect(QRect(w - 8, 0, 8, h), clipped_ ? colours[20] : colours[2]);
}

}  // namespace kd

#include "moc_audio_meter.cpp"
