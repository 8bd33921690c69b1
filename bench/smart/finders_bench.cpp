// The finders and sound synchronisation beside the ffmpeg tool doing the same work on one thread:
// findSilences beside silencedetect on a 60 s file; findSceneChanges beside scdet behind a fast
// 64 x 36 scale (the fair peer) on a 60 s 1080p file; syncBySound on two 30-minute inputs, its
// envelopes beside a plain 8 kHz mono decode and its matching on its own. Wall time, warm cache,
// single-threaded; peak resident size of both sides.
//
// Run by hand: finders_bench [folder for the generated media, default /tmp/kd-finders-bench].

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_timing.h"
#include "smart/finders.h"
#include "smart/sound_sync.h"

namespace {

using kd::bench::Figure;
using kd::bench::printFigure;
using kd::bench::timeAgainstPeer;

bool ffmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                                      QStringLiteral("error")} + arguments);
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

QString make(const QString& folder, const QString& name, const QStringList& arguments) {
  const QString path = QDir(folder).filePath(name);
  if (QFileInfo::exists(path) || ffmpeg(arguments + QStringList{path})) return path;
  std::printf("could not make %s\n", qPrintable(path));
  return {};
}

// The ffmpeg tool with one thread, output discarded.
void peer(const QStringList& arguments) {
  ffmpeg(QStringList{QStringLiteral("-threads"), QStringLiteral("1")} + arguments);
}

double ownPeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The peer's own peak, as the tool reports it with -benchmark ("bench: maxrss=52244kB"); the largest
// of the runs given.
double peerPeakMb(const std::vector<QStringList>& runs) {
  double largest = 0;
  for (const QStringList& arguments : runs) {
    // Through a shell that forks: a child exec'd straight from this process would inherit its peak.
    QProcess process;
    process.start(QStringLiteral("sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("ffmpeg \"$@\"; true"), QStringLiteral("sh"),
                              QStringLiteral("-hide_banner"), QStringLiteral("-benchmark"), QStringLiteral("-threads"),
                              QStringLiteral("1")} +
                      arguments);
    process.waitForFinished(-1);
    const QString log = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    const qsizetype at = log.indexOf(QStringLiteral("maxrss="));
    if (at >= 0) largest = std::max(largest, log.mid(at + 7).section(QLatin1Char('k'), 0, 0).toDouble() / 1024.0);
  }
  return largest;
}

// Our figure is the whole process's peak so far, so the lines come in the order of growing work.
void memoryLine(const char* name, const std::vector<QStringList>& peerRuns) {
  printFigure({QString::fromLatin1(name) + QStringLiteral(" peak resident"), ownPeakMb(), QStringLiteral("MB"),
               QStringLiteral("ffmpeg"), peerPeakMb(peerRuns), QStringLiteral("report"), true});
}

// The generated media, made once in the folder.
struct Media {
  QString talk;   // 60 s of tone, silent 2 s in every 7
  QString film;   // 60 s of 1080p, three patterns one after another
  QString longA;  // 30 minutes of pink noise with loud stretches
  QString longB;  // the same, cut 3.21 s in
};

bool makeMedia(const QString& folder, Media* media) {
  const QString lavfi = QStringLiteral("lavfi");
  media->talk = make(folder, QStringLiteral("talk60.wav"),
                     {QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                      QStringLiteral("aevalsrc='if(lt(mod(t,7),5),0.4*sin(2*PI*330*t),0)':s=48000:c=stereo:d=60")});
  media->film = make(folder, QStringLiteral("film60.mp4"),
                     {QStringLiteral("-f"), lavfi, QStringLiteral("-i"), QStringLiteral("testsrc2=s=1920x1080:r=25:d=20"),
                      QStringLiteral("-f"), lavfi, QStringLiteral("-i"), QStringLiteral("smptehdbars=s=1920x1080:r=25:d=20"),
                      QStringLiteral("-f"), lavfi, QStringLiteral("-i"), QStringLiteral("testsrc=s=1920x1080:r=25:d=20"),
                      QStringLiteral("-filter_complex"),
                      QStringLiteral("[0][1][2]concat=n=3:v=1:a=0"), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
  const QStringList longSound = {QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                                 QStringLiteral("anoisesrc=c=pink:a=0.3:r=48000:d=1810:seed=11"), QStringLiteral("-af"),
                                 QStringLiteral("volume='0.2+0.8*gt(mod(t*3.7,2.3),1.7)':eval=frame"),
                                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k")};
  media->longA = make(folder, QStringLiteral("long_a.m4a"), longSound);
  media->longB = make(folder, QStringLiteral("long_b.m4a"),
                      QStringList{QStringLiteral("-ss"), QStringLiteral("3.21"), QStringLiteral("-i"), media->longA,
                                  QStringLiteral("-c"), QStringLiteral("copy")});
  return !media->talk.isEmpty() && !media->film.isEmpty() && !media->longA.isEmpty() && !media->longB.isEmpty();
}

// The peer of the envelopes: a plain 8 kHz mono decode of the file.
QStringList decodePeer(const QString& file) {
  return QStringList{QStringLiteral("-i"), file, QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"),
                     QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-y"),
                     QStringLiteral("/dev/null")};
}

void timeSilences(const QString& talk) {
  const QStringList silencePeer{QStringLiteral("-i"), talk, QStringLiteral("-af"),
                                QStringLiteral("aresample=16000,silencedetect=noise=-50dB:d=0.3"), QStringLiteral("-f"),
                                QStringLiteral("null"), QStringLiteral("-")};
  size_t silences = 0;
  const auto silence = timeAgainstPeer(
      3,
      [&](int) { silences = kd::findSilences(talk, 0, 60'000'000, true, 300'000, -50.0, 0, {}, nullptr).size(); },
      [&](int) { peer(silencePeer); });
  std::printf("findSilences: %zu silences\n", silences);
  printFigure({QStringLiteral("findSilences 60 s"), silence.ours.medianMs, QStringLiteral("ms"),
               QStringLiteral("silencedetect"), silence.peer.medianMs, QStringLiteral("<= 1.5x peer"),
               silence.ours.medianMs <= 1.5 * silence.peer.medianMs});
  memoryLine("findSilences", {silencePeer});
}

void timeSceneChanges(const QString& film) {
  const QStringList scenePeer{QStringLiteral("-i"), film, QStringLiteral("-vf"),
                              QStringLiteral("scale=64:36:flags=fast_bilinear,scdet=threshold=10"), QStringLiteral("-f"),
                              QStringLiteral("null"), QStringLiteral("-")};
  size_t changes = 0;
  const auto scenes = timeAgainstPeer(
      3, [&](int) { changes = kd::findSceneChanges(film, 0, 60'000'000, {25, 1}, {}, 0.5, nullptr).size(); },
      [&](int) { peer(scenePeer); });
  std::printf("findSceneChanges: %zu changes\n", changes);
  printFigure({QStringLiteral("findSceneChanges 60 s 1080p"), scenes.ours.medianMs, QStringLiteral("ms"),
               QStringLiteral("scale+scdet"), scenes.peer.medianMs, QStringLiteral("<= 1.5x peer"),
               scenes.ours.medianMs <= 1.5 * scenes.peer.medianMs});
  memoryLine("findSceneChanges", {scenePeer});
}

// syncBySound's two steps: the envelopes of both inputs beside their decode, then the matching alone.
void timeSoundSync(const QString& longA, const QString& longB) {
  const qint64 thirtyMinutes = 1'800'000'000;
  std::vector<float> envelopeA;
  std::vector<float> envelopeB;
  const auto envelopes = timeAgainstPeer(
      2,
      [&](int) {
        envelopeA = kd::soundOnsetEnvelope(longA, 0, thirtyMinutes, nullptr);
        envelopeB = kd::soundOnsetEnvelope(longB, 0, thirtyMinutes, nullptr);
      },
      [&](int) {
        for (const QString& file : {longA, longB}) peer(decodePeer(file));
      });
  printFigure({QStringLiteral("syncBySound envelopes 2 x 30 min"), envelopes.ours.medianMs, QStringLiteral("ms"),
               QStringLiteral("8 kHz mono decode"), envelopes.peer.medianMs, QStringLiteral("<= 1.3x peer"),
               envelopes.ours.medianMs <= 1.3 * envelopes.peer.medianMs});
  std::optional<kd::SoundSyncOffset> match;
  const double matchMs = kd::bench::medianMs(3, [&] { match = kd::matchEnvelopes(envelopeA, envelopeB, thirtyMinutes); });
  std::printf("match: offset %lld us (expected about 3210000), confidence %.2f\n",
              match ? static_cast<long long>(match->offsetUs) : -1LL, match ? match->confidence : 0.0);
  printFigure({QStringLiteral("syncBySound matching 2 x 30 min"), matchMs, QStringLiteral("ms"), {}, 0,
               QStringLiteral("< 1000 ms"), matchMs < 1000.0});
  memoryLine("syncBySound", {decodePeer(longA), decodePeer(longB)});
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kd-finders-bench");
  QDir().mkpath(folder);
  Media media;
  if (!makeMedia(folder, &media)) return 1;
  std::printf("finders_bench, media in %s\n", qPrintable(folder));
  timeSilences(media.talk);
  timeSceneChanges(media.film);
  timeSoundSync(media.longA, media.longB);
  return 0;
}
