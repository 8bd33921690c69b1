#pragma once

// Cut Out an Object's dialog: one frame of the clip, encoded by the object model in the background as
// soon as the dialog opens; every click (left: on the object, right: not on it) works out the object's
// matte from all clicks at once and shows it tinted over the frame with the share of the picture that
// stays. The clicks are the dialog's result.
//
// Thread: GUI thread. The encoding runs on the global thread pool on a copy of the frame; the
// destructor waits for it.

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

#include "ml/cutout/object_model.h"

class QLabel;
class QPushButton;

namespace kd {

// The click surface: the frame stretched over the view, the tinted matte and a dot per click.
class ObjectPickView : public QWidget {
 public:
  explicit ObjectPickView(QWidget* parent = nullptr) : QWidget(parent) {}
  ~ObjectPickView() override;

  std::function<void(const PromptPoint&)> onClick;
  QImage frame;
  QImage overlay;  // at the view's size, premultiplied; null when there is none
  std::vector<PromptPoint> points;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class ObjectPickDialog : public QDialog {
  Q_OBJECT
 public:
  // points: earlier clicks shown again (or none). The model must outlive the dialog.
  ObjectPickDialog(const QImage& frame, const ObjectModel* model, std::vector<PromptPoint> points,
                   QWidget* parent = nullptr);
  ~ObjectPickDialog() override;

  // The clicks, in the order made; read after Accepted.
  const std::vector<PromptPoint>& points() const { return points_; }
  // The current matte (the frame's size, 8-bit grey); null when there is none.
  const QImage& mask() const { return mask_; }

  void addPoint(const PromptPoint& point);
  void startOver();

  // The overlay of a matte at a view size: the accent at alpha 105 inside the kept region and 255 on
  // its outline (a kept pixel in the first or last column, or with a neighbour not kept).
  static QImage overlayFor(const QImage& mask, QSize viewSize);

 private:
  void refresh();

  const ObjectModel* model_;
  std::vector<PromptPoint> points_;
  ImageFeatures features_;
  bool encoded_ = false;  // the encoding job has finished and features_ holds its result
  QFutureWatcher<ImageFeatures> watcher_;
  QImage mask_;
  bool hasMask_ = false;
  ObjectPickView* view_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

}  // namespace kd
