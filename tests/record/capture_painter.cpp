// The painter: a window filling its screen with one colour per second of its run (the colours of
// capture_kit.h) and the running frame count in large figures, repainted about sixty times a second.
// Prints "shown" once the first picture is on the screen.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "record/capture_kit.h"

namespace {

class PainterWindow : public QRasterWindow {
 public:
  PainterWindow() { clock_.start(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int second = int(clock_.elapsed() / 1000);
    painter.fillRect(QRect(QPoint(0, 0), size()), kd::test::painterColour(second));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    // The count stays in a corner: the centre, which the tests read, is the second's colour alone.
    painter.drawText(QRect(20, 20, 400, 80), Qt::AlignLeft | Qt::AlignTop, QString::number(++frames_));
    if (!announced_) {
      announced_ = true;
      QTimer::singleShot(200, [] {
        std::puts("shown");
        std::fflush(stdout);
      });
    }
  }

 private:
  QElapsedTimer clock_;
  qint64 frames_ = 0;
  bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  PainterWindow window;
  window.setGeometry(app.primaryScreen()->geometry());
  window.showFullScreen();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, [&window] { window.update(); });
  timer.start(16);
  return app.exec();
}
