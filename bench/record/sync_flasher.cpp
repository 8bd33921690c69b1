// The sync benchmark's source: a full-screen window, dark grey, that turns white for about two frames
// every two seconds while a 10 ms click goes into the sound server, ten times, then a steady 440 Hz
// tone for six seconds. The sound is one file played by paplay from the moment the picture clock
// starts, so it cannot run dry in between; its start-up delay is the same for every recorder, so what
// a recorder gets shows its own offset against another's. Usage: kd_sync_flasher <wav to write>.

#include <QElapsedTimer>
#include <QFile>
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
constexpr qint64 kFlashMs = 70;  // two frames at 30 fps, so no grabber misses it
constexpr qint64 kToneMs = 6000;

qint64 toneStartMs() {
  return kLeadMs + kFlashes * kEveryMs;
}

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

// A mono 32-bit float WAV of the whole sound.
bool writeSound(const QString& path) {
  const qint64 frames = (toneStartMs() + kToneMs + 500) * kRate / 1000;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const auto u32 = [&file](quint32 v) { file.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&file](quint16 v) { file.write(reinterpret_cast<const char*>(&v), 2); };
  const quint32 bytes = quint32(frames * 4);
  file.write("RIFF");
  u32(36 + bytes);
  file.write("WAVEfmt ");
  u32(16);
  u16(3);  // IEEE float
  u16(1);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(32);
  file.write("data");
  u32(bytes);
  std::vector<float> samples(static_cast<size_t>(frames));
  for (qint64 n = 0; n < frames; ++n) samples[size_t(n)] = sampleAt(n);
  return file.write(reinterpret_cast<const char*>(samples.data()), qint64(bytes)) == qint64(bytes);
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2 || !writeSound(QString::fromLocal8Bit(argv[1]))) return 1;
  // Waits for the word on standard input, so both start on the recorder's signal.
  std::vector<char> word(16);
  if (!std::fgets(word.data(), int(word.size()), stdin)) return 1;
  QProcess sound;
  sound.start("paplay", {"--device=nullsink", QString::fromLocal8Bit(argv[1])});
  if (!sound.waitForStarted(5000)) return 1;
  QElapsedTimer clock;
  clock.start();
  Flasher window(clock);
  window.setGeometry(app.primaryScreen()->geometry());
  window.showFullScreen();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    window.update();
    if (clock.elapsed() > toneStartMs() + kToneMs + 2000) app.quit();
  });
  timer.start(5);
  const int code = app.exec();
  sound.waitForFinished(5000);
  return code;
}
