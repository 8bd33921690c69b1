// The timeline audio mixdown: 8 stereo tracks at 48 kHz, each with two AAC clips (fades in and out,
// a pan, one centred crossfade between them), mixed in 1024-frame blocks as playback does. Prints
// the thread CPU time per second of sound next to the ffmpeg tool mixing the same files with
// amix=inputs=8 (its CPU time from the child's resource usage). Goal: under 20 ms of one core per
// second of sound (2 %).
//
// Run by hand: bench_mixdown [seconds [media folder]].

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

#include "bench_media.h"
#include "model/project.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"

namespace {

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
  QTemporaryDir temporary;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
  QDir().mkpath(folder);

  kd::Project project;
  project.sequence.frameRate = kd::FrameRate{30, 1};
  project.sequence.sampleRate = 48000;
  QStringList paths;
  const qint64 frames = qint64(seconds + 1) * 30;
  for (int t = 0; t < 8; ++t) {
    const QString path = QDir(folder).filePath(QStringLiteral("tone%1.m4a").arg(t));
    const QString tone = QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(220 + 110 * t);
    if (!kd::bench::makeOnce(path, {"-f", "lavfi", "-i", tone, "-t", QString::number(seconds + 3), "-ac", "2",
                                    "-c:a", "aac", "-b:a", "160k"})) {
      std::fprintf(stderr, "the ffmpeg tool could not make %s\n", qPrintable(path));
      return 1;
    }
    paths << path;
    project.media.push_back(kd::bench::probedMedia(QStringLiteral("m%1").arg(t), path));
    kd::Track track(kd::TrackKind::Audio, t);
    track.pan = -0.8 + 0.2 * t;
    for (int half = 0; half < 2; ++half) {
      kd::Clip clip;
      clip.id = QStringLiteral("c%1_%2").arg(t).arg(half);
      clip.mediaId = project.media.back().id;
      clip.start = half * (frames / 2);
      clip.duration = frames / 2;
      clip.sourceInUs = half * 700000;
      clip.audio.fadeIn = half == 0 ? 15 : 0;
      clip.audio.fadeOut = half == 1 ? 15 : 0;
      clip.audio.pan = 0.3 - 0.1 * t;
      track.clips.push_back(clip);
    }
    kd::Transition crossfade;
    crossfade.id = QStringLiteral("x%1").arg(t);
    crossfade.from = track.clips[0].id;
    crossfade.to = track.clips[1].id;
    crossfade.duration = 10;
    track.transitions.push_back(crossfade);
    project.sequence.audioTracks.push_back(track);
  }

  kd::DecoderPool pool(4, 16);
  kd::TimelineAudio mixer(&pool);
  std::vector<float> block(2 * 1024);
  // The first second opens the eight files; the steady mixing after it is what the goal is about.
  const qint64 samples = qint64(seconds + 1) * 48000;
  const double openStartMs = threadCpuMs();
  qint64 at = 0;
  for (; at < 48000; at += 1024) mixer.mix(project, at, 1024, block.data(), nullptr, nullptr);
  const double firstSecondMs = threadCpuMs() - openStartMs;
  const double startMs = threadCpuMs();
  for (; at < samples; at += 1024) {
    mixer.mix(project, at, int(std::min<qint64>(1024, samples - at)), block.data(), nullptr, nullptr);
  }
  const double ourMs = threadCpuMs() - startMs;

  QStringList arguments{"-y", "-loglevel", "error"};
  for (const QString& path : paths) arguments << "-i" << path;
  arguments << "-filter_complex" << "amix=inputs=8" << "-t" << QString::number(seconds) << "-f" << "null" << "-";
  const double before = childrenCpuMs();
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
  ffmpeg.waitForFinished(600000);
  const double toolMs = childrenCpuMs() - before;

  std::printf("Kadrelino timeline mixdown, 8 stereo AAC tracks at 48 kHz with fades, pans and a crossfade each, "
              "%d s in 1024-frame blocks\n", seconds);
  std::printf("%-28s %10.2f ms CPU per second of sound (goal: under 20)\n", "Kadrelino TimelineAudio",
              ourMs / seconds);
  std::printf("%-28s %10.2f ms CPU (the eight files opened)\n", "  its first second", firstSecondMs);
  std::printf("%-28s %10.2f ms CPU per second of sound\n", "ffmpeg amix=inputs=8", toolMs / seconds);
  return 0;
}
