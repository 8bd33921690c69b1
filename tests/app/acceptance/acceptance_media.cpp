#include "acceptance_media.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <numbers>

#include "support/test_support.h"

namespace kd::test::acceptance {
namespace {

QString scratch(const QString& name) { return QDir(scratchDir()).filePath(name); }

bool runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A sentence spoken by espeak-ng after `lead` seconds of silence, the whole piece `length` seconds.
// sox runs with -R (the same dither every run), so the videos made from these sounds have the same
// bytes as inputs each time and are found in the test media cache.
QString sentence(int index, const QString& text, double lead, double length) {
  const QString raw = scratch(QStringLiteral("sentence-%1-raw.wav").arg(index));
  const QString piece = scratch(QStringLiteral("sentence-%1.wav").arg(index));
  if (!runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                             QStringLiteral("165"), QStringLiteral("-w"), raw, text}))
    return {};
  if (!runTool(QStringLiteral("sox"), {QStringLiteral("-R"), raw, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                                       QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), piece,
                                       QStringLiteral("pad"), QString::number(lead), QStringLiteral("30"),
                                       QStringLiteral("trim"), QStringLiteral("0"), QString::number(length)}))
    return {};
  return piece;
}

// The disc: white, 240 px across, transparent round it.
QString discPng() {
  const QString path = scratch(QStringLiteral("disc.png"));
  if (QFileInfo::exists(path)) return path;
  return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=white:size=240x240,format=rgba,geq=r=255:g=255:b=255:"
                                   "a='if(lt(hypot(X-119.5\\,Y-119.5)\\,118)\\,255\\,0)'"),
                    QStringLiteral("-frames:v"), QStringLiteral("1"), path})
             ? path
             : QString();
}

}  // namespace

QString talkSpeech() {
  const QString path = scratch(QStringLiteral("talk-speech.wav"));
  if (QFileInfo::exists(path)) return path;
  // Three sentences, each followed by silence up to the next: the first ends before kFirstPause, the
  // second starts 3 s after it and ends before kSecondPause, the third starts 3 s after that.
  const QString one = sentence(1, QStringLiteral("Hello and welcome to my little channel."), 0.3, kFirstPause);
  const QString two = sentence(2, QStringLiteral("Today we cut the long pauses out."), 3.0, kSecondPause - kFirstPause);
  const QString three = sentence(3, QStringLiteral("Thanks for watching, and see you soon."), 3.0, kTalkSeconds - kSecondPause);
  if (one.isEmpty() || two.isEmpty() || three.isEmpty()) return {};
  return runTool(QStringLiteral("sox"), {QStringLiteral("-R"), one, two, three, path}) ? path : QString();
}

QPointF discCentreAt(double seconds) {
  return {960.0 + 400.0 * std::sin(2.0 * std::numbers::pi * seconds / 10.0),
          540.0 + 120.0 * std::sin(2.0 * std::numbers::pi * seconds / 7.0)};
}

QString talkMp4() {
  const QString path = scratch(QStringLiteral("talk.mp4"));
  if (QFileInfo::exists(path)) return path;
  const QString speech = talkSpeech();
  const QString disc = discPng();
  if (speech.isEmpty() || disc.isEmpty()) return {};
  // The overlay's corner is the centre less half the disc (discCentreAt, in ffmpeg's terms).
  return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kTalkSeconds),
                    QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-i"), disc, QStringLiteral("-i"), speech,
                    QStringLiteral("-filter_complex"),
                    QStringLiteral("[0][1]overlay=x='840+400*sin(2*PI*t/10)':y='420+120*sin(2*PI*t/7)':"
                                   "eval=frame:shortest=1[v]"),
                    QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("2:a"),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                    QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-t"), QString::number(kTalkSeconds), path})
             ? path
             : QString();
}

QString cam2Mp4() {
  const QString path = scratch(QStringLiteral("cam2.mp4"));
  if (QFileInfo::exists(path)) return path;
  const QString speech = talkSpeech();
  if (speech.isEmpty()) return {};
  const int delayMs = int(std::lround(kSecondCameraDelay * 1000));
  return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("smptehdbars=size=1280x720:rate=30:duration=%1").arg(kTalkSeconds),
                    QStringLiteral("-i"), speech, QStringLiteral("-filter_complex"),
                    QStringLiteral("[1]adelay=%1,apad[a]").arg(delayMs), QStringLiteral("-map"), QStringLiteral("0:v"),
                    QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                    QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                    QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ar"),
                    QStringLiteral("48000"), QStringLiteral("-t"), QString::number(kTalkSeconds), path})
             ? path
             : QString();
}

QString musicWav() {
  const QString path = scratch(QStringLiteral("music.wav"));
  if (QFileInfo::exists(path)) return path;
  // One beat: a 30 ms click of 1.5 kHz with a fast fade, then silence to half a second; 40 of them.
  return runTool(QStringLiteral("sox"),
                 {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                  QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                  QStringLiteral("0.03"), QStringLiteral("sine"), QStringLiteral("1500"), QStringLiteral("fade"),
                  QStringLiteral("0"), QStringLiteral("0.03"), QStringLiteral("0.025"), QStringLiteral("pad"),
                  QStringLiteral("0"), QStringLiteral("0.47"), QStringLiteral("repeat"), QStringLiteral("39"),
                  QStringLiteral("pad"), QStringLiteral("0.25"), QStringLiteral("0")})
             ? path
             : QString();
}

QString shakenTalkMp4() {
  const QString path = scratch(QStringLiteral("talk-shaken.mp4"));
  if (QFileInfo::exists(path)) return path;
  const QString talk = talkMp4();
  if (talk.isEmpty()) return {};
  // The talk's first picture held for 3 s, seen through a 1280x720 window that jumps up to 48 px each
  // way every frame: all that moves is the shake.
  return runFfmpeg({QStringLiteral("-i"), talk, QStringLiteral("-vf"),
                    QStringLiteral("trim=end_frame=1,loop=loop=89:size=1:start=0,setpts=N/30/TB,"
                                   "crop=1280:720:x='320+48*sin(n*2.1)':y='180+48*cos(n*1.7)'"),
                    QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-frames:v"), QStringLiteral("90"),
                    QStringLiteral("-an"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                    QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path})
             ? path
             : QString();
}

}  // namespace kd::test::acceptance
