/*
 * Lets the user mark an object with clicks and shows the resulting mask over the picture. The view
 * turns a click into a point in fractions of its size and hands it to the dialog, which adds it to
 * points_ and calls refresh(). That method rebuilds mask, status text, overlay and button states
 * from the points and the encoded picture. Encoding runs once on a pool thread; clicks made
 * meanwhile are kept and take effect when it ends.
 */
#include "ml/ui/object_pick_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Mask values from here up belong to the object. Overlay and percentage share this level, so that
// the number fits what is seen.
constexpr int kKeptLevel = 128;
constexpr int kTintAlpha = 105;
constexpr int kDotSize = 12;
const QSize kViewBox(960, 540);

}  // namespace

ObjectPickView::~ObjectPickView() = default;

// Fractions keep a point independent of the display size: a click at 240 in a view 960 wide gives
// x = 0.25. Left keeps, right takes away; other buttons are ignored.
void ObjectPickView::mousePressEvent(QMouseEvent* event) {
  if (!onClick || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) return;
  const QPointF at = event->position();
  PromptPoint point;
  point.x = std::clamp(at.x() / std::max(1, width()), 0.0, 1.0);
  point.y = std::clamp(at.y() / std::max(1, height()), 0.0, 1.0);
  point.keep = event->button() == Qt::LeftButton;
  onClick(point);
}

void ObjectPickView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The picture is stretched to the widget, but the overlay is drawn unscaled because refresh()
  // makes it in the view's size. The dots come last to stay visible on top.
  painter.drawImage(rect(), frame);
  if (!overlay.isNull()) painter.drawImage(0, 0, overlay);
  painter.setPen(QPen(Qt::white, 2));
  for (const PromptPoint& point : points) {
    painter.setBrush(theme()[point.keep ? ThemeRole::accent : ThemeRole::error]);
    painter.drawEllipse(QPointF(point.x * width(), point.y * height()), kDotSize / 2.0, kDotSize / 2.0);
  }
}

// Points passed in from an earlier choice show at once and give a mask as soon as the picture is
// encoded.
ObjectPickDialog::ObjectPickDialog(const QImage& frame, const ObjectModel* model, std::vector<PromptPoint> points,
                                   QWidget* parent)
    : QDialog(parent), model_(model), points_(std::move(points)) {
  setObjectName(QStringLiteral("objectPickDialog"));
  setWindowTitle(kd::tr("Cut Out an Object"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(10);

  auto* heading = new QLabel(kd::tr("Click what to keep"), this);
  heading->setFont(displayFont(600, 21));
  layout->addWidget(heading);
  auto* hint = new QLabel(kd::tr("Click the object. Click it again where something is missing, right-click what "
                                 "does not belong to it. Kadrelino then follows it through the whole clip, on "
                                 "this computer."),
                          this);
  hint->setWordWrap(true);
  hint->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(hint);

  view_ = new ObjectPickView(this);
  view_->setObjectName(QStringLiteral("objectPickView"));
  view_->setCursor(Qt::CrossCursor);
  // The view takes the picture's proportions, so there are no borders and a fraction of the view
  // is the same fraction of the picture. A square picture gets 540 by 540.
  view_->setFixedSize(frame.isNull() ? kViewBox : frame.size().scaled(kViewBox, Qt::KeepAspectRatio));
  view_->frame = frame;
  view_->onClick = [this](const PromptPoint& point) { addPoint(point); };
  layout->addWidget(view_, 0, Qt::AlignHCenter);

  auto* row = new QHBoxLayout;
  statusLabel_ = new QLabel(kd::tr("Reading the picture..."), this);
  statusLabel_->setObjectName(QStringLiteral("objectPickStatus"));
  statusLabel_->setProperty("role", QStringLiteral("muted"));
  // The model's error text is not ours to format.
  statusLabel_->setTextFormat(Qt::PlainText);
  row->addWidget(statusLabel_, 1);
  clearButton_ = new QPushButton(kd::tr("Start Over"), this);
  clearButton_->setObjectName(QStringLiteral("objectPickClear"));
  connect(clearButton_, &QPushButton::clicked, this, &ObjectPickDialog::startOver);
  row->addWidget(clearButton_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  okButton_ = buttons->button(QDialogButtonBox::Ok);
  okButton_->setText(kd::tr("Cut Out This Object"));
  okButton_->setProperty("primary", true);
  buttons->button(QDialogButtonBox::Cancel)->setText(kd::tr("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  row->addWidget(buttons);
  layout->addLayout(row);

  // Connected before setFuture() so that even a very quick result is not missed. The handler runs
  // on the dialog's thread and may touch widgets.
  connect(&watcher_, &QFutureWatcher<ImageFeatures>::finished, this, [this] {
    // Asking for the result of a future that has none is not allowed; features_ then stays as it
    // was.
    if (watcher_.future().resultCount() > 0) features_ = watcher_.result();
    encoded_ = true;
    refresh();
  });
  // The encoder's error text is dropped: a failure shows as empty features.
  watcher_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [model, frame] {
    if (!model) return ImageFeatures{};
    QString ignored;
    return model->encodeImage(frame, &ignored);
  }));
  refresh();
}

// Disconnecting first keeps a late finish from calling refresh() on a dialog being destroyed.
// Waiting then ensures that the worker no longer uses the model when the caller goes on, so
// closing early can take as long as the encoding.
ObjectPickDialog::~ObjectPickDialog() {
  watcher_.disconnect(this);
  watcher_.waitForFinished();
}

void ObjectPickDialog::addPoint(const PromptPoint& point) {
  points_.push_back(point);
  refresh();
}

void ObjectPickDialog::startOver() {
  points_.clear();
  refresh();
}

// Scales the mask to the view first, so the outline is one screen pixel wide whatever the mask's
// resolution.
QImage ObjectPickDialog::overlayFor(const QImage& mask, QSize viewSize) {
  const QImage scaled = mask.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(viewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage overlay(scaled.size(), QImage::Format_ARGB32_Premultiplied);
  overlay.fill(Qt::transparent);
  const QColor accent = theme()[ThemeRole::accent];
  // The image format expects colours multiplied by their alpha; the opaque outline below needs no
  // such step.
  const QRgb inner = qPremultiply(qRgba(accent.red(), accent.green(), accent.blue(), kTintAlpha));
  const QRgb outline = qRgba(accent.red(), accent.green(), accent.blue(), 255);
  const int w = scaled.width();
  const int h = scaled.height();
  for (int y = 0; y < h; ++y) {
    // In the first and last row the missing neighbour is replaced by the row itself, so nothing
    // outside the image is read.
    const uchar* above = scaled.constScanLine(std::max(0, y - 1));
    const uchar* here = scaled.constScanLine(y);
    const uchar* below = scaled.constScanLine(std::min(h - 1, y + 1));
    auto* out = reinterpret_cast<QRgb*>(overlay.scanLine(y));
    for (int x = 0; x < w; ++x) {
      if (here[x] < kKeptLevel) continue;
      // A kept pixel is inside when its left, right, upper and lower neighbours are kept too;
      // otherwise it belongs to the outline.
      const bool inside = x > 0 && x < w - 1 && here[x - 1] >= kKeptLevel && here[x + 1] >= kKeptLevel &&
                          above[x] >= kKeptLevel && below[x] >= kKeptLevel;
      out[x] = inside ? inner : outline;
    }
  }
  return overlay;
}

// The mask is cleared before the cases are told apart, so each branch without a new one also
// removes the old overlay and disables the OK button.
void ObjectPickDialog::refresh() {
  mask_ = QImage();
  hasMask_ = false;
  QString text;
  // Points that only take away do not name an object, so the model is not asked.
  const bool marksObject =
      std::any_of(points_.begin(), points_.end(), [](const PromptPoint& point) { return point.keep; });
  if (!encoded_) {
    text = kd::tr("Reading the picture...");
  } else if (features_.isEmpty()) {
    text = kd::tr("The picture could not be read by the object model.");
  } else if (!marksObject) {
    text = kd::tr("Click the object you want to keep.");
  } else {
    ObjectPrompt prompt;
    // The model gets the whole list each time, so the mask depends on the present points and not
    // on earlier masks. The call runs on this thread and holds up the window until it returns.
    prompt.points = points_;
    QString error;
    mask_ = model_->maskForPrompt(features_, prompt, &error);
    if (mask_.isNull()) {
      text = error;
    } else {
      qint64 kept = 0;
      for (int y = 0; y < mask_.height(); ++y) {
        // Counted row by row, because image rows may end in padding bytes.
        const uchar* line = mask_.constScanLine(y);
        kept += std::count_if(line, line + mask_.width(), [](uchar value) { return value >= kKeptLevel; });
      }
      hasMask_ = kept > 0;
      const double area = double(mask_.width()) * mask_.height();
      // A small object must not read as 0 %: 300 kept pixels of 100000 are 0.3 %, which rounds to
      // 0 and is shown as 1.
      const long percent = std::max(1L, std::lround(double(kept) * 100.0 / area));
      text = hasMask_ ? kd::tr("Kept: %1 % of the picture. Click again to add or take away.").arg(percent)
                      : kd::tr("Nothing found there. Click right on the object.");
    }
  }
  statusLabel_->setText(text);
  view_->points = points_;
  view_->overlay = mask_.isNull() ? QImage() : overlayFor(mask_, view_->size());
  view_->update();
  clearButton_->setEnabled(!points_.empty());
  // Accepting needs a mask with at least one kept pixel, while starting over needs only a point.
  okButton_->setEnabled(hasMask_);
}

}  // namespace kd

#include "moc_object_pick_dialog.cpp"
