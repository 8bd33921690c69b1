// kd-loudness file
//
// Measures a sound file as the export does: decoded at its own rate, fed to the loudness meter in
// buffers of random sizes, then prints the integrated loudness (LUFS), the sample peak and the true
// peak (dBFS and dBTP). A test tool for comparing the meter with other programs; not installed.

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <random>

#include "audio/loudness.h"
#include "audio/tools/tool_audio.h"

namespace {

double decibels(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: kd-loudness file\n");
    return 1;
  }
  kd::tools::DecodedSound sound;
  QString error;
  if (!kd::tools::decodeWholeFile(args[0], &sound, &error)) {
    std::fprintf(stderr, "kd-loudness: %s\n", qPrintable(error));
    return 1;
  }
  kd::LoudnessMeter meter(sound.sampleRate);
  std::mt19937 random(1770);
  std::uniform_int_distribution<int> size(1, 9600);
  for (int at = 0; at < sound.frames();) {
    const int count = std::min(size(random), sound.frames() - at);
    meter.addSamples(sound.samples.data() + size_t(at) * 2, count);
    at += count;
  }
  std::printf("rate %d Hz\nintegrated %.2f LUFS\nsample peak %.2f dBFS\ntrue peak %.2f dBTP\n", sound.sampleRate,
              meter.integratedLoudness(), decibels(meter.samplePeak), decibels(meter.truePeak));
  return 0;
}
