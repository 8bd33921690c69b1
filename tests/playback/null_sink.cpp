#include "playback/null_sink.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <cmath>
#include <cstring>

namespace kd::test {

namespace {

bool runQuick(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(1000);
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void endProcess(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (process->state() != QProcess::NotRunning) {
    process->terminate();
    if (!process->waitForFinished(3000)) {
      process->kill();
      process->waitForFinished(3000);
    }
  }
  process.reset();
}

}  // namespace

NullSink::NullSink() = default;

NullSink::~NullSink() {
  endProcess(recorder_);
  endProcess(server_);
}

bool NullSink::start(QString* why) {
  const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
    *why = QStringLiteral("PulseAudio or parec is not installed");
    return false;
  }
  server_ = std::make_unique<QProcess>();
  server_->setProcessChannelMode(QProcess::MergedChannels);
  server_->start(pulseaudio, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--load=module-native-protocol-unix"),
                              QStringLiteral("--load=module-null-sink sink_name=nullsink rate=48000")});
  if (!server_->waitForStarted(5000)) {
    *why = QStringLiteral("pulseaudio did not start");
    return false;
  }
  QElapsedTimer waited;
  waited.start();
  while (!runQuick(QStringLiteral("pactl"), {QStringLiteral("info")})) {
    if (waited.elapsed() > 15000 || server_->state() == QProcess::NotRunning) {
      *why = QStringLiteral("pulseaudio did not answer: ") + QString::fromLocal8Bit(server_->readAll());
      return false;
    }
    QThread::msleep(100);
  }
  if (!runQuick(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("nullsink")})) {
    *why = QStringLiteral("the null sink could not be made the default");
    return false;
  }
  return true;
}

bool NullSink::startRecording() {
  recorded_.clear();
  recorder_ = std::make_unique<QProcess>();
  QObject::connect(recorder_.get(), &QProcess::readyReadStandardOutput, recorder_.get(),
                   [this] { recorded_ += recorder_->readAllStandardOutput(); });
  recorder_->start(QStringLiteral("parec"),
                   {QStringLiteral("--latency-msec=20"), QStringLiteral("--device=nullsink.monitor"),
                    QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=2"), QStringLiteral("--raw")});
  return recorder_->waitForStarted(5000);
}

qint64 NullSink::recordedFrames() { return recorded_.size() / 8; }

std::vector<float> NullSink::stopRecording() {
  if (recorder_) {
    recorder_->waitForReadyRead(100);
    recorded_ += recorder_->readAllStandardOutput();
    endProcess(recorder_);
  }
  std::vector<float> samples(size_t(recorded_.size()) / 4);
  std::memcpy(samples.data(), recorded_.constData(), samples.size() * 4);
  if (samples.size() % 2) samples.pop_back();
  return samples;
}

double frequencyOf(const std::vector<float>& samples, size_t first, size_t count, int rate) {
  // Counted over 10 ms windows that hold sound all through: a busy machine may let the output run dry
  // for a moment, and a gap of silence says nothing about the pitch of what was played.
  const size_t end = std::min(samples.size() / 2, first + count);
  const size_t window = size_t(std::max(1, rate / 100));
  int crossings = 0;
  size_t counted = 0;
  for (size_t begin = first; begin + window <= end; begin += window) {
    int quietRun = 0;
    int longestQuiet = 0;
    int windowCrossings = 0;
    for (size_t i = begin; i < begin + window; ++i) {
      const float b = samples[2 * i];
      quietRun = std::abs(b) < 1e-4f ? quietRun + 1 : 0;
      longestQuiet = std::max(longestQuiet, quietRun);
      if (i > begin && (samples[2 * (i - 1)] < 0) != (b < 0)) ++windowCrossings;
    }
    if (longestQuiet > int(window) / 20) continue;
    crossings += windowCrossings;
    counted += window - 1;
  }
  const double seconds = double(counted) / rate;
  return seconds > 0 ? crossings / 2.0 / seconds : 0.0;
}

qint64 firstSoundFrame(const std::vector<float>& samples, float threshold) {
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    if (std::abs(samples[2 * i]) > threshold) return qint64(i);
  }
  return -1;
}

}  // namespace kd::test
