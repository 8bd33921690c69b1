// The library's sound files: the first materializeSound of a computed sound ("click", "epic_hit"), a
// recording ("applause_big") and a music track ("edm-energy-1") in a fresh folder, beside the ffmpeg
// tool turning the same resource copy into the same WAV (goal for the two decoded ones: at most 1.5 x
// the tool); and the waveform job's wall time beside the tool's summed decode times of the 41
// recordings.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/support/bench_timing.h"
#include "ui/library/sound_waveforms.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "ui/library/sounds/sound_files.h"

namespace {

// The tool's time to turn a copy of the resource into a 48 kHz stereo 16-bit WAV.
double toolMs(const QString& resource, const QString& folder) {
  const QString copy = QDir(folder).filePath(QStringLiteral("copy-") + QFileInfo(resource).fileName());
  QFile::remove(copy);
  QFile::copy(resource, copy);
  const QString out = QDir(folder).filePath(QStringLiteral("out.wav"));
  QElapsedTimer timer;
  timer.start();
  QProcess tool;
  tool.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), copy,
              QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("2"),
              QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), out});
  tool.waitForFinished(120000);
  return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir scratch;
  const int runs = 5;
  for (const char* name : {"click", "epic_hit", "applause_big", "edm-energy-1"}) {
    const QString id = QString::fromLatin1(name);
    const kd::SoundDefinition* definition = nullptr;
    for (const kd::SoundDefinition& d : kd::soundDefinitions())
      if (d.id == id) definition = &d;
    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < runs; ++run) {
      const QString folder = QDir(scratch.path()).filePath(QStringLiteral("%1-%2").arg(id).arg(run));
      QElapsedTimer timer;
      timer.start();
      QString error;
      if (kd::materializeSound(id, folder, &error).isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", name, error.toUtf8().constData());
        return 1;
      }
      ours.push_back(timer.nsecsElapsed() / 1e6);
      if (!definition->resourcePath.isEmpty())
        peer.push_back(toolMs(definition->resourcePath, scratch.path()));
    }
    const double mine = kd::bench::median(ours);
    if (peer.empty()) {
      kd::bench::printFigure({QStringLiteral("first materializeSound(%1), computed").arg(id), mine});
    } else {
      const double tool = kd::bench::median(peer);
      kd::bench::printFigure({QStringLiteral("first materializeSound(%1), decoded").arg(id), mine,
                              QStringLiteral("ms"), QStringLiteral("ffmpeg to WAV"), tool,
                              QStringLiteral("<= 1.5 x"), mine <= 1.5 * tool});
    }
  }

  // The waveform job of a fresh process: every sound that is not music, synthesised or decoded.
  kd::clearSoundWaveformsForTesting();
  QElapsedTimer job;
  job.start();
  kd::warmSoundWaveforms();
  const double jobMs = job.nsecsElapsed() / 1e6;
  double decodes = 0;
  for (const kd::SoundDefinition& d : kd::soundDefinitions())
    if (!d.resourcePath.isEmpty() && !d.isMusic) decodes += toolMs(d.resourcePath, scratch.path());
  kd::bench::printFigure({QStringLiteral("waveform job, all 80 sounds"), jobMs, QStringLiteral("ms"),
                          QStringLiteral("ffmpeg decodes of the 41 recordings"), decodes});
  return 0;
}
