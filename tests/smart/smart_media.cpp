/*
 * Makes the sound and video files the automatic-editing tests work on, by running ffmpeg and, for
 * speech, espeak-ng. The builders hand a file name and an argument list to makeMedia, which keeps
 * finished files in the scratch folder and returns their path. Some files are derived from others:
 * both camera sounds need the speech master, which needs the two voices, and a failure anywhere in
 * that chain comes back as an empty string.
 */
#include "smart/smart_media.h"

#include <QFileInfo>
#include <QProcess>

#include "media/media_probe.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// Counts as success only when the tool ends within 60 seconds, without a crash and with exit code
// 0. The arguments go as a list, so the spaces in the text need no quoting.
bool speak(const QString& voice, const QString& text, const QString& path) {
  QProcess process;
  process.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text});
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

QString makeMedia(const QString& name, const QStringList& arguments) {
  const QString path = scratchDir() + QLatin1Char('/') + name;
  // The name alone decides whether a file is reused. Two callers with different arguments must use
  // different names, or the second gets the first one's media.
  if (QFileInfo::exists(path)) return path;
  return runFfmpeg(arguments + QStringList{path}) ? path : QString();
}

MediaItem probedMedia(const QString& path, const QString& id) {
  MediaItem item;
  item.id = id;
  item.name = QFileInfo(path).fileName();
  item.path = path;
  const ProbeResult probe = probeMedia(path);
  item.info = probe.info;
  return item;
}

QString silenceWav() {
  return makeMedia(QStringLiteral("sil.wav"),
                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("aevalsrc='if(gte(t,2)*lt(t,3.5)+gte(t,5)*lt(t,6),0,0.5*sin(2*PI*440*t))"
                                   "+gte(t,5.3)*lt(t,5.32)*0.5*sin(2*PI*440*t)':s=16000:d=8")});
}

QString speechMasterWav() {
  const QString dir = scratchDir();
  const QString first = dir + QStringLiteral("/voice1.wav");
  const QString second = dir + QStringLiteral("/voice2.wav");
  if (!QFileInfo::exists(first) &&
      !speak(QStringLiteral("en-us"),
             QStringLiteral("The quick brown fox jumps over the lazy dog while seven tall ships sail past the "
                            "harbour at dawn."),
             first))
    return {};
  if (!QFileInfo::exists(second) &&
      !speak(QStringLiteral("en-gb+f3"),
             QStringLiteral("Seventeen bright lanterns hang above the market, and every child counts them twice "
                            "before going home."),
             second))
    return {};
  // The second voice starts at 5.5 s. normalize=0 keeps both voices at their own level, and
  // padding plus -t bring the length to 12 s however long the speech is.
  return makeMedia(QStringLiteral("master.wav"),
                   {QStringLiteral("-i"), first, QStringLiteral("-i"), second, QStringLiteral("-filter_complex"),
                    QStringLiteral("[1]adelay=5500:all=1[b];[0][b]amix=inputs=2:duration=longest:normalize=0,"
                                   "apad=whole_dur=12,aresample=48000"),
                    QStringLiteral("-t"), QStringLiteral("12")});
}

QString camAWav() {
  const QString master = speechMasterWav();
  if (master.isEmpty()) return {};
  return makeMedia(QStringLiteral("camA.wav"),
                   {QStringLiteral("-i"), master, QStringLiteral("-af"), QStringLiteral("highpass=f=200,volume=0.7")});
}

QString camBWav() {
  const QString master = speechMasterWav();
  if (master.isEmpty()) return {};
  // Cutting off the first 1.234 s and restarting the timestamps moves what the master has at 5 s
  // to 3.766 s here. The noise has a fixed seed, so it is the same in a newly made file.
  return makeMedia(QStringLiteral("camB.wav"),
                   {QStringLiteral("-i"), master, QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("anoisesrc=c=pink:a=0.01:r=48000:d=12:seed=11"), QStringLiteral("-filter_complex"),
                    QStringLiteral("[0]atrim=start=1.234,asetpts=PTS-STARTPTS,lowpass=f=5000[v];"
                                   "[v][1]amix=inputs=2:duration=first:normalize=0")});
}

QString burstClipMp4(int n) {
  // For n = 2 the burst runs from 14 to 15.5 s, still inside the 20 s. The same two numbers
  // control sound and picture, so both change together.
  const QString from = QString::number(4 + 5 * n);
  const QString to = QString::number(5.5 + 5 * n);
  return makeMedia(
      QStringLiteral("burst%1.mp4").arg(n),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=gray:s=160x90:r=25:d=20"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=160x90:r=25:d=20"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("aevalsrc='0.01*(random(0)-0.5)+between(t,%1,%2)*0.7*sin(2*PI*1500*t)':s=48000:d=20").arg(from, to),
       QStringLiteral("-filter_complex"),
       QStringLiteral("[0][1]overlay=enable='between(t,%1,%2)'[v]").arg(from, to), QStringLiteral("-map"),
       QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-t"), QStringLiteral("20"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
       QStringLiteral("-c:a"), QStringLiteral("aac")});
}

QString clicksWav() {
  // A click lasts 15 ms and comes every 0.5 s, which makes 80 clicks in 40 s.
  return makeMedia(QStringLiteral("clicks.wav"),
                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("aevalsrc='lt(mod(t,0.5),0.015)*0.8*sin(2*PI*2000*t)':s=48000:d=40")});
}

}  // namespace kd::test
