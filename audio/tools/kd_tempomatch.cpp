// kd-tempomatch first second
//
// Matches the tempo and key of two sound files as the Match Tempo command does and prints both
// tempos, the key difference, how alike they sound, whether they are one recording, the piece count
// and the matched moments. A test tool for checking the analysis on real files; not installed.

#include <QCoreApplication>

#include <cstdio>

#include "audio/tempo_match.h"
#include "media/media_probe.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: kd-tempomatch first second\n");
    return 1;
  }
  kd::TempoMatchSource sources[2];
  for (int i = 0; i < 2; ++i) {
    const kd::ProbeResult probe = kd::probeMedia(args[i]);
    sources[i] = {args[i], 0, probe.ok ? probe.info.durationUs : 0};
  }
  const kd::TempoMatchResult result = kd::analyseTempoMatchOfRanges(sources[0], sources[1], {});
  std::printf("firstBpm %.1f\nsecondBpm %.1f\nsemitones %d\nalike %.3f\nsameRecording %s\npieces %d\n",
              result.firstBpm, result.secondBpm, result.semitones, result.alike,
              result.sameRecording ? "true" : "false", result.pieceCount());
  if (!result.error.isEmpty()) std::printf("error %s\n", qPrintable(result.error));
  for (const kd::TempoMatchPair& pair : result.pairs) {
    std::printf("%.3f %.3f%s\n", double(pair.firstUs) / 1e6, double(pair.secondUs) / 1e6,
                pair.startsPiece ? " new piece" : "");
  }
  return result.error.isEmpty() ? 0 : 2;
}
