// The voice isolator's costs: VoiceIsolator::process with a runner that keeps every bin (so only the
// transforms, the features, the chunking and the overlap-add are measured) on 10 minutes of 48 kHz
// sound, its real-time factor and the memory it adds at its peak, beside `ffmpeg -af afftdn` on the
// same samples. Goals: at least 20 x real time, and a peak of at most 5 x the mono input.
//
// Usage: bench_isolator [--runs N (default 3)] [--minutes M (default 10)]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "bench/support/bench_timing.h"
#include "ml/voice/voice_isolator.h"

namespace {

namespace vi = kd::VoiceIsolator;

bool identityRunner(const std::vector<float>&, const std::vector<float>&, int frames, std::vector<float>* mask,
                    std::vector<float>* coefficients, QString*) {
  mask->assign(size_t(frames) * 32, 1.0f);
  coefficients->assign(size_t(frames) * 960, 0.0f);
  for (int p = 0; p < frames; ++p)
    for (int k = 0; k < 96; ++k) (*coefficients)[((2 * size_t(frames) + size_t(p)) * 96 + size_t(k)) * 2] = 1.0f;
  return true;
}

double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 3;
  int minutes = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    if (QByteArray(argv[i]) == "--minutes") minutes = std::max(1, QByteArray(argv[i + 1]).toInt());
  }
  QTemporaryDir root;
  if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KD_MAKE_VOICE_ISOLATOR), root.path()}) != 0) {
    std::fprintf(stderr, "cannot make the isolator tables\n");
    return 1;
  }
  kd::VoiceAuxiliary tables;
  QString error;
  if (!vi::readAuxiliary(QDir(root.path()).filePath(QStringLiteral("voice/deepfilter-auxiliary.bin")), &tables, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  // A voice-like tone under noise.
  const size_t count = size_t(48000) * 60 * size_t(minutes);
  std::vector<float> signal(count);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (size_t i = 0; i < count; ++i)
    signal[i] = 0.3f * float(std::sin(2 * M_PI * 190.0 * double(i) / 48000.0)) + noise(random);
  // The same samples for ffmpeg, raw (a stereo copy for a WAV file would raise the peak measured below).
  const QString input = QDir(root.path()).filePath(QStringLiteral("noisy.f32"));
  const QString output = QDir(root.path()).filePath(QStringLiteral("clean.wav"));
  {
    QFile raw(input);
    if (!raw.open(QIODevice::WriteOnly) ||
        raw.write(reinterpret_cast<const char*>(signal.data()), qint64(count * sizeof(float))) != qint64(count * sizeof(float))) {
      std::fprintf(stderr, "cannot write the sound\n");
      return 1;
    }
  }
  const double before = peakRssMb();
  double peak = before;
  const kd::bench::PeerTiming timing = kd::bench::timeAgainstPeer(
      runs,
      [&](int) {
        const std::vector<float> voice = vi::process(signal, tables, identityRunner, {}, nullptr, &error);
        if (voice.size() != signal.size()) std::fprintf(stderr, "unexpected output: %s\n", qPrintable(error));
        peak = std::max(peak, peakRssMb());
      },
      [&](int) {
        QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                     QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"),
                                                     QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("1"),
                                                     QStringLiteral("-i"), input, QStringLiteral("-ac"),
                                                     QStringLiteral("1"), QStringLiteral("-af"),
                                                     QStringLiteral("afftdn"), output});
      });
  const double seconds = 60.0 * minutes;
  const double ours = seconds / (timing.ours.medianMs / 1000.0);
  const double peer = seconds / (timing.peer.medianMs / 1000.0);
  kd::bench::printFigure({QStringLiteral("voice isolation, x real time"), ours, QStringLiteral("x"),
                          QStringLiteral("ffmpeg afftdn"), peer, QStringLiteral("at least 20 x real time"), ours >= 20});
  const double inputMb = double(count) * sizeof(float) / 1048576.0;
  const double added = peak - before;
  kd::bench::printFigure({QStringLiteral("memory added at the peak"), added, QStringLiteral("MiB"),
                          QStringLiteral("mono input"), inputMb, QStringLiteral("at most 5 x the input"),
                          added <= 5 * inputMb});
  return 0;
}
