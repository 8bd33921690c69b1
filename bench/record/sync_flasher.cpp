// The sync benchmark's source: a full-screen window, dark grey, that turns white for about one frame
// every two seconds while a 10 ms click goes into the sound server (pacat, raw floats), ten times,
// then plays a steady 440 Hz tone for six seconds. Picture and sound are keyed to one clock, so what
// a recorder gets shows its own offset between them. Prints "shown" once the first picture is up.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr qint64 kLeadMs = 1000;
constexpr qint64 kEveryMs = 2000;
constexpr int kFlashes = 10;
constexpr qint64 kFlashMs = 40;
constexpr qint64 kToneMs = 6000;

qint64 toneStartMs() { return kLeadMs + kFlashes * kEveryMs; }

float sampleAt(qint64 n) {
  const qint64 ms = n * 1000 / kRate;
  if (ms >= kLeadMs && ms < toneStartMs()) {
    const qint64 intoFlash = n - (kLeadMs + (ms - kLeadMs) / kEveryMs * kEveryMs) * kRate / 1000;
    if (intoFlash < kRate / 100) return 0.8f * float(std::sin(2 * M_PI * 2000.0 * double(n) / kRate));
    return 0.0f;
  }
  if (ms >= toneStartMs() && ms < toneStartMs() + kToneMs)
    return 0.25f * float(std::sin(2 * M_PI * 440.0 * double(n) / kRate));
  return 0.0f;
}

class Flasher : public QRasterWindow {
 public:
  explicit Flasher(const QElapsedTimer& clock) : clock_(clock) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const qint64 ms = clock_.elapsed();
    const bool flash = ms >= kLeadMs && ms < toneStartMs() && (ms - kLeadMs) % kEveryMs < kFlashMs;
    painter.fillRect(QRect(QPoint(0, 0), size()), flash ? QColor(Qt::white) : QColor(40, 40, 40));
    if (!announced_) {
      announced_ = true;
      std::puts("shown");
      std::fflush(stdout);
    }
  }

 private:
  const QElapsedTimer& clock_;
  bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QProcess sound;
  sound.start("pacat", {"--playback", "--device=nullsink", "--format=float32le", "--rate=48000", "--channels=1",
                        "--latency-msec=20", "--raw"});
  if (!sound.waitForStarted(5000)) return 1;
  // Waits for the word on standard input, so both start on the recorder's signal.
  std::vector<char> word(16);
  if (!std::fgets(word.data(), int(word.size()), stdin)) return 1;
  QElapsedTimer clock;
  clock.start();
  Flasher window(clock);
  window.setGeometry(app.primaryScreen()->geometry());
  window.showFullScreen();
  qint64 written = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    window.update();
    const qint64 target = clock.nsecsElapsed() / 1000 * kRate / 1000000 + kRate / 50;  // 20 ms ahead
    std::vector<float> samples;
    for (; written < target; ++written) samples.push_back(sampleAt(written));
    sound.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    if (clock.elapsed() > toneStartMs() + kToneMs + 2000) app.quit();
  });
  timer.start(5);
  return app.exec();
}
