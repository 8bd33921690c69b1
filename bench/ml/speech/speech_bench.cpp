// Speech recognition beside whisper-cli, built from the same whisper.cpp tree with the same threads
// and matching settings (beam search of 5, one word per segment, aligned times by the base heads,
// non-speech tokens suppressed, no text context, the same prompt and language), on espeak-ng speech
// of 60 and 300 s. The model is a random-weight one of the base model's shape ("ggml-base.bin",
// 6 + 6 layers, width 512, 8 heads, about 148 MB, made once beside this program), so its words are
// meaningless and the figures are relative only. Prints wall time, real-time factor, peak resident
// memory and model load time of both. Goal: recognition within 1.6 x whisper-cli's wall time (its
// 20 s pieces cost up to 1.5 x the encoder passes of whisper-cli's 30 s windows).
//
// Then decoding 10 minutes of 48 kHz stereo AAC to 16 kHz mono beside
// `ffmpeg -i in -ac 1 -ar 16000 -f f32le -`. Goal: within 1.25 x the tool's time.
//
// Usage: bench_speech [--threads N (default 3)] [--seconds A,B (default 60,300)] [--no-peer]

#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <cstdio>
#include <vector>

#include "ml/speech/speech_audio.h"
#include "ml/speech/speech_recognition.h"
#include "ml/speech/whisper_runner.h"

namespace {

const char* const kSentence = "Umm, so I went to the, so I went to the store. Sorry, again. "
                              "Then we talked about the video, the cuts and the music for a while.";
// Goes to both recognizers, as options.words in ours() and inside --prompt in peer(), so neither
// gets a hint that the other lacks.
const QString kPrompt = QStringLiteral("Kadrelino");

// Runs a program to its end, with no time limit, and succeeds only on a normal exit with code 0. A
// program that cannot be started makes waitForFinished return false, so it counts as a failure
// too. Standard output and error arrive in one stream, which lets the failure message show the
// last 2000 bytes of whatever was printed.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  const bool finished = process.waitForFinished(-1);
  const QByteArray bytes = process.readAll();
  if (output) *output = QString::fromLocal8Bit(bytes);
  const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (!ok) std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), bytes.right(2000).constData());
  return ok;
}

// 16 kHz mono 16-bit speech of exactly `seconds`, spoken once and repeated.
QString speechFile(const QString& folder, int seconds) {
  const QString path = QDir(folder).filePath(QStringLiteral("speech-%1s.wav").arg(seconds));
  // A finished file is reused by its name, which holds only the length. After a change to
  // kSentence or to the voice settings the old files must be deleted, or the bench goes on reading
  // them.
  if (QFileInfo::exists(path)) return path;
  const QString raw = QDir(folder).filePath(QStringLiteral("speech-raw.wav"));
  const QString once = QDir(folder).filePath(QStringLiteral("speech-once.wav"));
  if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                         QStringLiteral("150"), QStringLiteral("-w"), raw, QString::fromLatin1(kSentence)}) ||
      !run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                   QStringLiteral("-b"), QStringLiteral("16"), once}))
    return {};
  // sox plays the input once and then `repeats` times more, and trim cuts the result to length.
  // For 60 s that is 13 repeats, 14 copies in all, which fill the time as long as the spoken
  // sentence lasts about 4.3 s or more.
  const int repeats = seconds / 5 + 1;
  if (!run(QStringLiteral("sox"), {once, path, QStringLiteral("repeat"), QString::number(repeats), QStringLiteral("trim"),
                                   QStringLiteral("0"), QString::number(seconds)}))
    return {};
  return path;
}

// Reads the samples by walking the RIFF chunks until "data", because other chunks may stand before
// it. It expects 16-bit mono and does not look at the format chunk, so it fits only files like
// those from speechFile(). An unreadable path, including the empty one speechFile() returns on
// failure, gives an empty vector, as does a file without a data chunk.
std::vector<float> wavSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // The first 12 bytes are the RIFF tag, the file size and the WAVE tag; the chunks follow, each
  // with a 4-byte name and a 4-byte little-endian size.
  qsizetype at = 12;
  while (at + 8 <= bytes.size()) {
    const qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    if (bytes.mid(at, 4) == "data") {
      // The size in the header is cut to the bytes really present, so the loop cannot read past
      // the end of the buffer. A 60 s file has 1920000 data bytes and gives 960000 samples.
      std::vector<float> samples(static_cast<size_t>(std::min<qsizetype>(size, bytes.size() - at - 8) / 2));
      // Dividing by 32768 maps the 16-bit range to -1 up to just below 1; -16384 becomes -0.5.
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(qFromLittleEndian<qint16>(bytes.constData() + at + 8 + 2 * qsizetype(i))) / 32768.f;
      return samples;
    }
    // Chunks start at even offsets, so an odd size is followed by one padding byte. A 16-byte
    // chunk at 12 leads to 36; a 25-byte one there leads to 46, not 45.
    at += 8 + size + (size & 1);
  }
  return {};
}

// Linux gives ru_maxrss in KiB, hence the division. It is a high-water mark that never falls: for
// RUSAGE_SELF it covers all that this process has done so far, and for RUSAGE_CHILDREN it is the
// largest single child already waited for, not a sum.
double peakRssMb(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// A negative time or memory figure means that it was not measured, because a step before it
// failed. `words` counts words for ours() and printed segments for peer().
struct Figures {
  double wallMs = -1;
  double loadMs = -1;
  double peakMb = -1;
  size_t words = 0;
};

// Times the model load on its own first, then the recognition. If the load fails, the figures go
// back with wallMs still at -1.
Figures ours(const QString& model, const std::vector<float>& samples, int threads) {
  Figures figures;
  QElapsedTimer timer;
  {
    // The inner block ends this runner's life before recognition starts. recognizeSpeech() below
    // is given the model's path, not this runner.
    kd::WhisperRunner runner;
    timer.start();
    QString error;
    if (!runner.load(model, kd::speechAlignmentHeads(model), &error)) {
      std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
      return figures;
    }
    figures.loadMs = double(timer.nsecsElapsed()) / 1e6;
  }
  kd::SpeechOptions options;
  options.modelPath = model;
  options.language = QStringLiteral("en");
  options.threads = threads;
  options.beamSize = 5;
  options.words = kPrompt;
  timer.restart();
  const kd::SpeechResult result = kd::recognizeSpeech(samples, options, {}, nullptr);
  figures.wallMs = double(timer.nsecsElapsed()) / 1e6;
  if (!result.ok) std::fprintf(stderr, "recognition failed: %s\n", qPrintable(result.error));
  figures.words = result.words.size();
  figures.peakMb = peakRssMb(RUSAGE_SELF);
  return figures;
}

// Runs whisper-cli with the settings ours() uses: -bs 5 is the beam size, -ml 1 with -sow gives
// one word per segment, -mc 0 drops the text context. -nfa turns flash attention off, which
// whisper.cpp requires for the -dtw token times. The wall time spans the whole process, from its
// start through loading the model to its exit.
Figures peer(const QString& model, const QString& wav, int threads) {
  Figures figures;
  const QStringList arguments{QStringLiteral("-m"), model, QStringLiteral("-f"), wav, QStringLiteral("-t"),
                              QString::number(threads), QStringLiteral("-bs"), QStringLiteral("5"), QStringLiteral("-ml"),
                              QStringLiteral("1"), QStringLiteral("-sow"), QStringLiteral("-dtw"), QStringLiteral("base"),
                              QStringLiteral("-nfa"), QStringLiteral("-sns"), QStringLiteral("-mc"), QStringLiteral("0"),
                              QStringLiteral("--prompt"), kPrompt + QStringLiteral(". "), QStringLiteral("-l"),
                              QStringLiteral("en"), QStringLiteral("-np")};
  QElapsedTimer timer;
  timer.start();
  QString output;
  if (!run(QStringLiteral(KD_WHISPER_CLI), arguments, &output)) return figures;
  figures.wallMs = double(timer.nsecsElapsed()) / 1e6;
  // Must come after run(), since a child counts in RUSAGE_CHILDREN only once it has ended and been
  // waited for.
  figures.peakMb = peakRssMb(RUSAGE_CHILDREN);
  // With -np the library's timings are not printed: load the model alone for the load time.
  timer.restart();
  whisper_context* context = whisper_init_from_file_with_params(
      model.toUtf8().constData(), kd::speechContextParams(kd::SpeechAlignmentHeads::Base));
  figures.loadMs = double(timer.nsecsElapsed()) / 1e6;
  if (context) whisper_free(context);
  // Each segment is printed on a line of its own that opens with its times in brackets. The
  // multiline option lets ^ match at every line start, so other output merged into the stream is
  // not counted unless it looks the same.
  figures.words = size_t(output.count(QRegularExpression(QStringLiteral("^\\[.*\\]"), QRegularExpression::MultilineOption)));
  return figures;
}

// Wall time of the whole ffmpeg process, its start-up included, or -1 if it fails. The samples go
// to the null device, so neither a disk nor a pipe reader slows the tool down.
double toolDecodeMs(const QString& file) {
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                           QStringLiteral("error"), QStringLiteral("-i"), file, QStringLiteral("-ac"),
                                           QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-f"),
                                           QStringLiteral("f32le"), QStringLiteral("-")});
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  int threads = 3;
  QList<int> lengths{60, 300};
  bool withPeer = true;
  const QStringList args = app.arguments();
  // An option that needs a value is ignored when it comes last, and ++i steps over the value so
  // that it is not read as an option itself.
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--threads") && i + 1 < args.size()) threads = args[++i].toInt();
    else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
      lengths.clear();
      for (const QString& part : args[++i].split(QLatin1Char(','))) lengths.append(part.toInt());
    } else if (args[i] == QLatin1String("--no-peer")) withPeer = false;
  }
  const QString folder = QCoreApplication::applicationDirPath();
  const QString model = QDir(folder).filePath(QStringLiteral("ggml-base.bin"));
  // Made only when the file is missing, so later runs use the same weights.
  if (!QFileInfo::exists(model) && !run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KD_MAKE_WHISPER_MODEL), model,
                                                                             QStringLiteral("base")}))
    return 1;
  std::printf("model %s, %.0f MB, %d threads\n", qPrintable(QFileInfo(model).fileName()),
              double(QFileInfo(model).size()) / 1e6, threads);

  for (int seconds : lengths) {
    const QString wav = speechFile(folder, seconds);
    const std::vector<float> samples = wavSamples(wav);
    // Also catches a failure in speechFile(), whose empty path yields no samples.
    if (samples.empty()) return 1;
    // The real-time factor printed below is wall time over sound length: 12000 ms for 60 s is
    // 0.200.
    const Figures a = ours(model, samples, threads);
    std::printf("%4d s  recognizeSpeech  wall %9.0f ms  RTF %.3f  peak RSS %6.0f MB  load %6.0f ms  %zu words\n", seconds,
                a.wallMs, a.wallMs / 1000.0 / seconds, a.peakMb, a.loadMs, a.words);
    if (withPeer) {
      const Figures b = peer(model, wav, threads);
      std::printf("%4d s  whisper-cli      wall %9.0f ms  RTF %.3f  peak RSS %6.0f MB  load %6.0f ms  %zu segments\n",
                  seconds, b.wallMs, b.wallMs / 1000.0 / seconds, b.peakMb, b.loadMs, b.words);
      // A failed peer run leaves wallMs at -1, and then no ratio is printed.
      if (b.wallMs > 0) std::printf("        ratio %.2f x (goal <= 1.6)\n", a.wallMs / b.wallMs);
    }
    std::fflush(stdout);
  }

  const QString aac = QDir(folder).filePath(QStringLiteral("tone-10min.m4a"));
  // A sine and pink noise become the two channels, so the mix to mono has two different signals to
  // combine. Both sources are endless, and -t 600 ends the file; the fixed seed keeps the noise
  // the same whenever the file is made.
  if (!QFileInfo::exists(aac) &&
      !run(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("sine=frequency=440:sample_rate=48000"), QStringLiteral("-f"),
                                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("anoisesrc=color=pink:sample_rate=48000:amplitude=0.1:seed=11"),
                                      QStringLiteral("-filter_complex"), QStringLiteral("[0][1]join=inputs=2:channel_layout=stereo"),
                                      QStringLiteral("-t"), QStringLiteral("600"), QStringLiteral("-c:a"), QStringLiteral("aac"), aac}))
    return 1;
  // -1 stands for no round yet, so the first time is taken as it is and later ones only lower it:
  // 900, 850 and 870 ms leave 850.
  double best = -1, bestTool = -1;
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer timer;
    timer.start();
    const std::vector<float> sound = kd::decodeSpeechAudio(aac, 600000000, {}, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // 600 s at 16 kHz is 9600000 samples. Another count is reported on stderr, but the round still
    // enters the result.
    if (sound.size() != size_t(600) * 16000) std::fprintf(stderr, "decoded %zu samples\n", sound.size());
    best = best < 0 ? ms : std::min(best, ms);
    const double tool = toolDecodeMs(aac);
    bestTool = bestTool < 0 ? tool : std::min(bestTool, tool);
  }
  std::printf("600 s 48 kHz stereo AAC  decodeSpeechAudio %.0f ms  ffmpeg -ac 1 -ar 16000 -f f32le %.0f ms  ratio %.2f x "
              "(goal <= 1.25)\n",
              best, bestTool, best / bestTool);
  return 0;
}
