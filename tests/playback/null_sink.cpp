/*
 * Drives PulseAudio's command line tools as child processes, so that tests can play sound, record
 * it and measure it. start has to succeed first: it launches the server, polls it until it
 * answers, then sets the default sink and source. After that play and startRecording each launch a
 * client on that sink, and the recorder's bytes gather in recorded_ while the event loop runs.
 * stopRecording turns them into interleaved floats, which the two free functions at the end
 * measure for pitch and onset.
 */
#include "playback/null_sink.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kd::test {

namespace {

// Blocks for up to 5 s, and up to 1 s more after a kill. A program that cannot be launched also
// gives false, because waitForFinished fails when nothing runs.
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

// Tries terminate first so the tool can shut down in order, and kills it after 3 s. The pointer
// ends up null either way, so a second call returns at once.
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
  // The clients go before the server they are connected to.
  endProcess(player_);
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
  // PulseAudio logs to standard error; merging the channels lets readAll put that log into the
  // failure reason below.
  server_->setProcessChannelMode(QProcess::MergedChannels);
  // Without daemonizing, the server stays this object's child, which state() and kill() depend on.
  // -n skips the default script, so just the modules listed here load. The null sink comes first
  // because both remapped sources read its monitor. The idle time of -1 keeps the server up while
  // no client is connected.
  server_->start(pulseaudio, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--load=module-native-protocol-unix"),
                              QStringLiteral("--load=module-null-sink sink_name=nullsink rate=48000"),
                              QStringLiteral("--load=module-remap-source master=nullsink.monitor source_name=virtmic "
                                             "source_properties=device.description=VirtualMic"),
                              QStringLiteral("--load=module-remap-source master=nullsink.monitor "
                                             "source_name=sysout.monitor "
                                             "source_properties=device.description=SystemOut")});
  if (!server_->waitForStarted(5000)) {
    *why = QStringLiteral("pulseaudio did not start");
    return false;
  }
  QElapsedTimer waited;
  waited.start();
  // A started process does not accept clients yet, so pactl is asked until it gets an answer. The
  // time limit is checked between attempts.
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
  if (!runQuick(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("virtmic")})) {
    *why = QStringLiteral("virtmic could not be made the default input");
    return false;
  }
  return true;
}

bool NullSink::play(const QString& path) {
  // One player exists at a time: a new sound cuts off the previous one.
  endProcess(player_);
  player_ = std::make_unique<QProcess>();
  player_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  player_->start(QStringLiteral("paplay"), {QStringLiteral("--device=nullsink"), path});
  return player_->waitForStarted(5000);
}

void NullSink::waitForPlayed(int timeoutMs) {
  if (player_) player_->waitForFinished(timeoutMs);
}

// Skips terminate, so the server gets no chance to say goodbye to its clients. server_ stays set,
// and the destructor then merely releases it.
void NullSink::kill() {
  if (server_ && server_->state() != QProcess::NotRunning) {
    server_->kill();
    server_->waitForFinished(3000);
  }
}

// The synthesized sine is full scale, so the volume factor is the peak itself: 0.5 peaks at 0.5.
bool NullSink::makeTone(const QString& path, double frequency, double amplitude, double seconds) {
  return runQuick(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                   QStringLiteral("2"), QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
                   QStringLiteral("32"), path, QStringLiteral("synth"), QString::number(seconds),
                   QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
                   QString::number(amplitude)});
}

bool NullSink::startRecording() {
  recorded_.clear();
  recorder_ = std::make_unique<QProcess>();
  // The recorder is also the context object, so the connection ends with it.
  QObject::connect(recorder_.get(), &QProcess::readyReadStandardOutput, recorder_.get(),
                   [this] { recorded_ += recorder_->readAllStandardOutput(); });
  recorder_->start(QStringLiteral("parec"),
                   {QStringLiteral("--latency-msec=20"), QStringLiteral("--device=nullsink.monitor"),
                    QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=2"), QStringLiteral("--raw")});
  return recorder_->waitForStarted(5000);
}

// A frame is two 4-byte floats: 384000 bytes are 48000 frames, one second.
qint64 NullSink::recordedFrames() { return recorded_.size() / 8; }

std::vector<float> NullSink::stopRecording() {
  if (recorder_) {
    // Gives the last block up to 100 ms to arrive. Reading empties the process's buffer, so bytes
    // already taken by the signal handler are not added twice.
    recorder_->waitForReadyRead(100);
    recorded_ += recorder_->readAllStandardOutput();
    endProcess(recorder_);
  }
  // Incomplete data at the end is dropped: 14 bytes give 3 whole floats, and the odd one is then
  // removed to leave one full stereo frame.
  std::vector<float> samples(size_t(recorded_.size()) / 4);
  std::memcpy(samples.data(), recorded_.constData(), samples.size() * 4);
  if (samples.size() % 2) samples.pop_back();
  return samples;
}

double frequencyOf(const std::vector<float>& samples, size_t first, size_t count, int rate) {
  // The median time between rising zero crossings (placed between samples by linear interpolation):
  // a busy machine may let the output run dry for a moment or skip a little, and those few periods
  // then stand out from the many regular ones instead of pulling an average.
  const size_t end = std::min(samples.size() / 2, first + count);
  std::vector<double> periods;
  double lastCrossing = -1.0;
  for (size_t i = first + 1; i < end; ++i) {
    const float a = samples[2 * (i - 1)];
    const float b = samples[2 * i];
    if (!(a < 0 && b >= 0)) continue;
    // Example: -0.1 at frame 9 and 0.3 at frame 10 cross at 9 + 0.1 / 0.4 = 9.25. The divisor is
    // above zero because a is negative and b is not.
    const double at = double(i - 1) + double(-a) / double(b - a);
    if (lastCrossing >= 0) periods.push_back(at - lastCrossing);
    lastCrossing = at;
  }
  // Fewer than two crossings give no period, and 0 is returned for silence or a range that is too
  // short.
  if (periods.empty()) return 0.0;
  // Puts the median in place without a full sort. A 440 Hz tone at 48000 has a median near 109.09
  // frames, and 48000 / 109.09 gives 440 back.
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  const double period = periods[periods.size() / 2];
  return period > 0 ? rate / period : 0.0;
}

qint64 firstSoundFrame(const std::vector<float>& samples, float threshold) {
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    if (std::abs(samples[2 * i]) > threshold) return qint64(i);
  }
  return -1;
}

}  // namespace kd::test
