/*
 * Makes WAV sounds for the tests by running ffmpeg and sox, and hands back their paths. Each
 * generator puts a file name together, returns the file if it already exists, and otherwise runs
 * the program and turns a failure into an empty path. The chord sequence is joined from short
 * chord files, the mix takes that sequence and a click track, and soxVariant works on a finished
 * sound. The file name is the sole key to reuse, so whatever changes the sound has to change the
 * name too.
 */
#include "tempo_media.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "support/test_support.h"

namespace kd::test {

namespace {

// Creates the folder on the way, so the programs can write there at once; mkpath also succeeds
// when the folder exists. The name comes without its extension.
QString mediaPath(const QString& name) {
  const QString folder = scratchDir() + QStringLiteral("/tempo-media");
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name + QStringLiteral(".wav");
}

struct Chord {
  const char* name;
  // Frequencies in Hz, kept as text because they go straight onto sox's command line.
  const char* tones[3];
};

// kOrder holds indices into this table, so its order matters: 0 is C, 3 is F.
constexpr Chord kChords[] = {{"C", {"261.63", "329.63", "392.00"}},  {"Dm", {"293.66", "349.23", "440.00"}},
                             {"Em", {"329.63", "392.00", "493.88"}}, {"F", {"349.23", "440.00", "523.25"}},
                             {"G", {"392.00", "493.88", "587.33"}},  {"Am", {"440.00", "523.25", "659.25"}}};

// No stretch of this order repeats at a fixed distance, so only the true offset of two copies fits.
constexpr int kOrder[] = {0, 3, 4, 5, 1, 4, 0, 2, 5, 3, 1, 0, 4, 2, 3, 5,
                          0, 1, 5, 4, 2, 0, 3, 1, 4, 5, 2, 3, 0, 5, 1, 2};
// Louder and softer passages, as music has: without them the sound's energy would only follow the
// clicks, the same every beat, and could not tell one offset of two copies from another.
constexpr const char* kGains[] = {"1.0", "0.55", "0.8", "0.4", "0.9", "0.6", "1.0", "0.45",
                                  "0.7", "0.95", "0.5", "0.85", "0.65", "1.0", "0.4", "0.75"};

}  // namespace

// sox's messages go to the test's own error output. -R fixes the random seed, so dither is the
// same in each run.
bool runSox(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("sox"), QStringList{QStringLiteral("-R")} + arguments);
  // False after two minutes or when sox cannot be started; the QProcess destructor then kills what
  // still runs.
  if (!process.waitForFinished(120000)) return false;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The caller picks the name, so another source or length needs another name.
QString lavfiSound(const QString& name, const QString& source, double seconds) {
  const QString path = mediaPath(name);
  if (QFileInfo::exists(path)) return path;
  const QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              source + QStringLiteral(":sample_rate=22050"), QStringLiteral("-t"),
                              QString::number(seconds), QStringLiteral("-ac"), QStringLiteral("1"),
                              QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), path};
  return runFfmpeg(arguments) ? path : QString();
}

QString clickTrack(double bpm, double seconds, int kickBeat) {
  const QString name = QStringLiteral("clicks-%1-%2-%3").arg(bpm).arg(seconds).arg(kickBeat);
  const QString path = mediaPath(name);
  if (QFileInfo::exists(path)) return path;
  // Twelve digits keep late beats in place: at 174 BPM six digits would be 0.4 ms off after 1000
  // beats.
  const QString p = QString::number(60.0 / bpm, 'g', 12);
  const QString phase = QStringLiteral("mod(t-0.25,%1)").arg(p);
  // %1 is the time since the last beat, %2 the beat's length and %3 the kick's beat. At 120 BPM, t
  // = 1.25 gives beat 2. kickBeat has to be 0 to 3, as the remainder takes no other value. The
  // outer if silences the time before the first beat.
  const QString expression =
      QStringLiteral("if(gte(t,0.25),0.5*exp(-%1*200)*sin(2*PI*2000*%1)+if(eq(mod(floor((t-0.25)/%2),4),%3),"
                     "0.8*exp(-%1*20)*sin(2*PI*55*%1),0),0)")
          .arg(phase, p)
          .arg(kickBeat);
  const QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("aevalsrc=exprs='%1':s=22050:d=%2").arg(expression).arg(seconds),
                              QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), path};
  return runFfmpeg(arguments) ? path : QString();
}

QString chordSequence(double seconds, bool oneLevel) {
  const QString path =
      mediaPath(QStringLiteral("chords-%1%2").arg(seconds).arg(oneLevel ? QStringLiteral("-level") : QString()));
  if (QFileInfo::exists(path)) return path;
  QStringList parts;
  for (const Chord& chord : kChords) {
    const QString part = mediaPath(QStringLiteral("chord-%1").arg(QLatin1String(chord.name)));
    // The three sines come out as three channels; remix - folds them into one and norm sets the
    // peak to -6 dB.
    if (!QFileInfo::exists(part) &&
        !runSox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), part, QStringLiteral("synth"),
                 QStringLiteral("2"), QStringLiteral("sine"), QLatin1String(chord.tones[0]), QStringLiteral("sine"),
                 QLatin1String(chord.tones[1]), QStringLiteral("sine"), QLatin1String(chord.tones[2]),
                 QStringLiteral("remix"), QStringLiteral("-"), QStringLiteral("norm"), QStringLiteral("-6")})) {
      return {};
    }
    parts.append(part);
  }
  QStringList arguments;
  // Rounds down: 7 seconds give 3 chords, 6 seconds of sound.
  const int count = int(seconds / 2);
  constexpr int orderLength = int(sizeof(kOrder) / sizeof(kOrder[0]));
  constexpr int gainCount = int(sizeof(kGains) / sizeof(kGains[0]));
  for (int i = 0; i < count; ++i) {
    // Both tables wrap, the gains after 16 chords and the order after 32, so chord 17 is Dm at
    // 0.55 where chord 1 was F at 0.55.
    const QString gain = oneLevel ? QStringLiteral("1.0") : QLatin1String(kGains[i % gainCount]);
    arguments << QStringLiteral("-v") << gain << parts[kOrder[i % orderLength]];
  }
  arguments.append(path);
  return runSox(arguments) ? path : QString();
}

QString chordsWithClicks(double seconds, bool oneLevel) {
  const QString path =
      mediaPath(QStringLiteral("chords-clicks-%1%2").arg(seconds).arg(oneLevel ? QStringLiteral("-level") : QString()));
  if (QFileInfo::exists(path)) return path;
  const QString chords = chordSequence(seconds, oneLevel);
  // At 120 BPM each chord holds four beats, and with the first click at 0.25 s the chords change
  // midway between clicks.
  const QString clicks = clickTrack(120.0, seconds);
  if (chords.isEmpty() || clicks.isEmpty()) return {};
  return runSox({QStringLiteral("-m"), chords, clicks, path}) ? path : QString();
}

QString soxVariant(const QString& source, const QString& name, const QStringList& effects) {
  const QString path = mediaPath(name);
  if (QFileInfo::exists(path)) return path;
  // Passes on the failure of the call that should have made the source.
  if (source.isEmpty()) return {};
  return runSox(QStringList{source, path} + effects) ? path : QString();
}

}  // namespace kd::test
