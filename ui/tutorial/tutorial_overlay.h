#pragma once

// The dimmed layer of the first-video tour: a child of the main window covering it whole. It darkens
// everything but the holes around the step's targets and adds the step's cue: a pulsing ring around
// the thing to click, an outline, a drop zone, and a drag demonstration (a dashed curve along which a
// small picture of the dragged thing travels). It finds no targets itself: the tour hands it a spec.
//
// Thread: GUI thread.

#include <QElapsedTimer>
#include <QImage>
#include <QLine>
#include <QList>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace kd {

enum class DragKind : int { VideoClip = 0, Title = 1, Effect = 2 };

struct SpotlightSpec {
  QList<QRect> holes;
  std::optional<QRect> ring;
  std::optional<QRect> outline;
  std::optional<QRect> dropZone;
  std::optional<QLine> drag;
  int dragKind = 0;
  bool blocking = false;  // the overlay takes the mouse and draws only the dim and the hole outlines

  bool operator==(const SpotlightSpec&) const = default;
};

class TutorialOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit TutorialOverlay(QWidget* window);

  // animate: the holes glide from where they were. An equal spec changes nothing.
  void setSpotlight(const SpotlightSpec& spec, bool animate = true);
  const SpotlightSpec& spotlight() const { return spec_; }
  // The overlay drawn into an image of its size, at a time in ms since the pulse clock started.
  QImage renderImage(qint64 pulseMs) const;
  bool isTicking() const { return tick_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void paintInto(QPainter& p, qint64 pulseMs, double glide, double appear) const;
  void onTick();

  SpotlightSpec spec_;
  QList<QRect> previousHoles_;
  QTimer tick_;
  QElapsedTimer pulseClock_;
  QElapsedTimer moveClock_;
  QElapsedTimer appearClock_;
};

}  // namespace kd
