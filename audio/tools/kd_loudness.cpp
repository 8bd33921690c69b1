// kd-loudness file
//
// Measures a sound file as the export does: decoded at its own rate, fed to the loudness meter in
// buffers of random sizes (a mono file as one channel), then prints the integrated loudness (LUFS), the sample peak and the true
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
  if (sound.sourceChannels == 1) {
    // The decoder spreads mono over both sides at -3 dB each. BS.1770 measures mono as one channel:
    // the sound back at its level on the left and silence on the right give the same loudness as the
    // two halves, and peaks at their true level.
    for (size_t i = 0; i < sound.samples.size(); i += 2) {
      sound.samples[i] = float(double(sound.samples[i]) * M_SQRT2);
      sound.samples[i + 1] = 0.0f;
    }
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
