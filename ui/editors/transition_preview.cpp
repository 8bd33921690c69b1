// The transition page's looping preview: 41 frames of the transition between two sample pictures,
// each rendered once per settings key on a worker thread and kept as a pixmap.

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

#include "model/document/project_document.h"
#include "model/ops/transitions.h"
#include "ui/editors/transition_inspector.h"
#include "ui/editors/transition_preview_frame.h"

namespace kd {

namespace {

constexpr int kPreviewWidth = 296;
constexpr int kPreviewHeight = 166;
constexpr int kLastFrame = 40;

QString number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// The frame as the label shows it: rounded corners, transparent outside them.
QImage roundedFrame(const Transition& transition, QSize devicePixels, double dpr, double progress) {
  const QImage picture = renderTransitionPreview(transition, devicePixels, progress);
  QImage canvas(devicePixels, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(dpr);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, kPreviewWidth, kPreviewHeight), 8, 8);
  painter.setClipPath(clip);
  if (!picture.isNull())
    painter.drawImage(QRectF(0, 0, kPreviewWidth, kPreviewHeight), picture, QRectF(picture.rect()));
  return canvas;
}

}  // namespace

QString TransitionInspector::previewKey(const Transition& t) const {
  QString key = QStringLiteral("%1|%2|%3").arg(t.type, t.color, number(devicePixelRatioF()));
  for (const auto& [name, value] : t.params) key += QStringLiteral("|%1=%2").arg(name, number(value));
  return key;
}

void TransitionInspector::setPreviewRunning(bool running) {
  if (!previewLabel_ || previewLabel_->isHidden()) return;
  if (running)
    previewTimer_->start();
  else
    previewTimer_->stop();
}

bool TransitionInspector::previewRunning() const { return previewTimer_ && previewTimer_->isActive(); }

void TransitionInspector::updatePreview() {
  const Transition* t = findTransition(document_->sequence(), transitionId_);
  if (!t || !previewLabel_ || previewLabel_->isHidden()) return;
  const double dpr = devicePixelRatioF();
  const QString key = previewKey(*t);
  if (key != previewKey_) {
    previewKey_ = key;
    previewFrames_.assign(kLastFrame + 1, QPixmap());
    ++generation_;
    pendingFrame_ = -1;
  }
  const int f = std::min(previewTick_, kLastFrame);
  if (!previewFrames_[f].isNull()) {
    previewLabel_->setPixmap(previewFrames_[f]);
    shownFrame_ = f;
    return;
  }
  // One frame at a time; a later tick asks again for what it needs.
  if (pendingFrame_ >= 0) return;
  pendingFrame_ = f;
  const QSize size(static_cast<int>(std::lround(kPreviewWidth * dpr)), static_cast<int>(std::lround(kPreviewHeight * dpr)));
  const Transition copy = *t;
  const int generation = generation_;
  QPointer<TransitionInspector> page(this);
  QThreadPool::globalInstance()->start([page, copy, size, dpr, f, generation] {
    const QImage frame = roundedFrame(copy, size, dpr, f / static_cast<double>(kLastFrame));
    QMetaObject::invokeMethod(QCoreApplication::instance(), [page, generation, f, frame] {
      if (page) page->previewRendered(generation, f, frame);
    });
  });
}

void TransitionInspector::previewRendered(int generation, int frame, const QImage& image) {
  if (generation != generation_) return;  // rendered for settings that are gone
  pendingFrame_ = -1;
  previewFrames_[frame] = QPixmap::fromImage(image);
  if (std::min(previewTick_, kLastFrame) == frame) {
    previewLabel_->setPixmap(previewFrames_[frame]);
    shownFrame_ = frame;
  } else if (!previewTimer_->isActive()) {
    // Paused on another frame than the one just made: show that one too.
    updatePreview();
  }
}

}  // namespace kd
