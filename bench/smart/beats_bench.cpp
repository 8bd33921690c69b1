// Timeline beats as the timeline view asks for them on every paint and drag step: timelineBeatTimes
// on 2000 clips with 20 music clips of 600 beats each. Goal: under 1/16 of a 16 ms frame (1 ms).
//
// Run by hand: beats_bench.

#include <QCoreApplication>

#include "bench/support/bench_timing.h"
#include "smart/beat_times.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace kd;
  Project project;
  project.sequence.frameRate = {30, 1};
  for (int i = 0; i < 20; ++i) {
    MediaItem item;
    item.id = QStringLiteral("music%1").arg(i);
    item.info.hasAudio = true;
    item.info.durationUs = 300000000;
    for (int b = 0; b < 600; ++b) item.beats.beats.push_back(qint64(b) * 500000);
    project.media.push_back(item);
  }
  // 20 audio tracks of 100 clips each: one long music clip per track and 99 short sounds without beats.
  for (int t = 0; t < 20; ++t) {
    project.sequence.audioTracks.emplace_back(TrackKind::Audio, t);
    Track& track = project.sequence.audioTracks.back();
    Clip music;
    music.id = QStringLiteral("m%1").arg(t);
    music.mediaId = QStringLiteral("music%1").arg(t);
    music.start = t * 7;
    music.duration = 9000;
    track.clips.push_back(music);
    for (int c = 0; c < 99; ++c) {
      Clip sound;
      sound.id = QStringLiteral("s%1-%2").arg(t).arg(c);
      sound.mediaId = QStringLiteral("none");
      sound.start = 9100 + c * 40;
      sound.duration = 30;
      track.clips.push_back(sound);
    }
  }
  std::size_t count = 0;
  const double ms = bench::medianMs(50, [&]() { count += timelineBeatTimes(project, {}).size(); });
  bench::Figure figure;
  figure.name = QStringLiteral("timelineBeatTimes, 2000 clips, 20 x 600 beats");
  figure.value = ms;
  figure.goal = QStringLiteral("< 1 ms (1/16 of a 16 ms frame)");
  figure.met = ms < 1.0;
  bench::printFigure(figure);
  return count > 0 ? 0 : 1;
}
