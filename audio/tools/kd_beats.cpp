// kd-beats file
// kd-beats --same first second
//
// Runs beat detection over a sound file and prints the tempo, the beat count, the first downbeat and
// the beat times; with --same, decodes two files and prints whether they are one recording, with
// the offset and the speed ratio. A test tool for checking the analysis on real files; not installed.

#include <QCoreApplication>

#include <cstdio>
#include <optional>

#include "audio/beat_detection.h"
#include "audio/same_recording.h"
#include "media/media_probe.h"

namespace {

qint64 durationOf(const QString& path) {
  const kd::ProbeResult probe = kd::probeMedia(path);
  return probe.ok ? probe.info.durationUs : 0;
}

int beats(const QString& path) {
  QString error;
  const kd::BeatAnalysis result = kd::detectBeats(path, durationOf(path), {}, &error);
  if (!result.analysed()) {
    std::fprintf(stderr, "kd-beats: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("bpm %.1f\nbeats %zu\nfirst downbeat %d\n", result.bpm, result.beats.size(), result.firstDownbeat);
  for (qint64 beat : result.beats) std::printf("%.6f\n", double(beat) / 1e6);
  return 0;
}

int same(const QString& first, const QString& second) {
  QString error;
  const std::vector<float> a = kd::decodeMonoAudio(first, 0, durationOf(first), {}, &error);
  const std::vector<float> b = a.empty() ? a : kd::decodeMonoAudio(second, 0, durationOf(second), {}, &error);
  if (a.empty() || b.empty()) {
    std::fprintf(stderr, "kd-beats: %s\n", qPrintable(error));
    return 1;
  }
  const std::optional<kd::TempoMatchResult> result = kd::detectSameRecording(a, b, kd::kAnalysisSampleRate);
  if (!result || result->pairs.size() < 2) {
    std::printf("same recording no\n");
    return 0;
  }
  const kd::TempoMatchPair& p = result->pairs.front();
  const kd::TempoMatchPair& q = result->pairs.back();
  const double ratio = double(q.secondUs - p.secondUs) / double(q.firstUs - p.firstUs);
  std::printf("same recording yes\noffset %.6f s\nspeed ratio %.8f\nfirst bpm %.2f\nsecond bpm %.2f\n",
              double(p.secondUs) / 1e6 - ratio * double(p.firstUs) / 1e6, ratio, result->firstBpm, result->secondBpm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 1) return beats(args[0]);
  if (args.size() == 3 && args[0] == QStringLiteral("--same")) return same(args[1], args[2]);
  std::fprintf(stderr, "usage: kd-beats file\n       kd-beats --same first second\n");
  return 1;
}
