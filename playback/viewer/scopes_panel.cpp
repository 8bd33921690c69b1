/*
 * Shows a scope of the latest viewer frame, computed off the GUI thread. New frames, a resize, a
 * change of kind and becoming visible all set one dirty flag; a repeating timer calls refresh(),
 * which starts a computation when the flag is set and none is running. The finished image comes
 * back through the future watcher and is painted as it is. Work that cannot start yet keeps its
 * flag and is taken up by a later tick.
 */
#include "playback/viewer/scopes_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/core/translation.h"
#include "playback/playback_controller.h"
#include "playback/video_scopes.h"

namespace kd {

ScopesPanel::ScopesPanel(PlaybackController* controller, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scopesPanel"));
  setMinimumSize(220, 180);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(tr("Scopes"), this);
  title->setProperty("role", QStringLiteral("section"));
  header->addWidget(title);
  header->addStretch(1);
  kindBox_ = new QComboBox(this);
  kindBox_->setObjectName(QStringLiteral("scopeKind"));
  kindBox_->addItem(tr("Waveform (brightness)"), 0);
  kindBox_->addItem(tr("RGB Parade"), 1);
  kindBox_->addItem(tr("Vectorscope (colour)"), 2);
  kindBox_->addItem(tr("Histogram"), 3);
  kindBox_->setToolTip(
      tr("Waveform: 0 = black, 100 = white (clipped above).\nVectorscope: distance from the middle = saturation; "
         "skin tones sit on the dashed line."));
  header->addWidget(kindBox_);
  column->addLayout(header);
  column->addStretch(1);

  // The activated signal comes from user choices alone, so setting the index in here does not call
  // the handler again.
  connect(kindBox_, &QComboBox::activated, this, [this](int index) {
    kind_ = kindBox_->itemData(index).toInt();
    const int found = kindBox_->findData(kind_);
    kindBox_->setCurrentIndex(found >= 0 ? found : 0);
    dirty_ = true;
    refresh();
  });
  if (controller) {
    connect(controller, &PlaybackController::frameReady, this,
            [this](const QImage& image, qlonglong) { setFrame(image); });
  }
  refreshTimer_.setInterval(120);
  connect(&refreshTimer_, &QTimer::timeout, this, &ScopesPanel::refresh);
  connect(&scopeWatcher_, &QFutureWatcher<QImage>::finished, this, [this] {
    scopeImage_ = scopeWatcher_.result();
    update();
  });
  refreshTimer_.start();
}

// The watcher must not be destroyed with a computation still in flight behind it.
ScopesPanel::~ScopesPanel() { scopeWatcher_.waitForFinished(); }

void ScopesPanel::setFrame(const QImage& image) {
  frame_ = image;
  dirty_ = true;
}

void ScopesPanel::refresh() {
  // Returning here leaves the dirty flag set, so nothing is lost while the panel is hidden or
  // busy.
  if (!isVisible() || !dirty_ || frame_.isNull() || scopeWatcher_.isRunning()) return;
  // Cleared before the start, so a frame that arrives during the computation marks the panel dirty
  // again.
  dirty_ = false;
  ++computations_;
  // Copies for the worker: setFrame() may replace the member meanwhile without touching the image
  // being read.
  const QImage frame = frame_;
  const int kind = kind_;
  // Matches the area in paintEvent(): 8 pixels left, right and below, 44 above for the header. A
  // panel of 220 by 180 gives 204 by 128.
  const QSize size(width() - 16, height() - 52);
  scopeWatcher_.setFuture(QtConcurrent::run([frame, kind, size] { return renderScope(frame, kind, size); }));
}

void ScopesPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area(QPoint(8, 44), QPoint(width() - 9, height() - 9));
  if (scopeImage_.isNull()) {
    painter.fillRect(area, scopeBackground());
  } else {
    painter.drawImage(QPoint(8, 44), scopeImage_);
  }
}

// The old image stays on screen at its old size until the next timer tick computes a new one.
void ScopesPanel::resizeEvent(QResizeEvent*) { dirty_ = true; }

void ScopesPanel::showEvent(QShowEvent*) {
  dirty_ = true;
  refresh();
}

}  // namespace kd

#include "moc_scopes_panel.cpp"
