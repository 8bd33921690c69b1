// The natural voice's costs.
//
// 1. 500 decoding steps (generateSpeechTokens on the never-stopping stand-in language model of
//    make_natural_voice.py, a piece of 150 characters) per second, and the bytes allocated per step,
//    beside the bare runs of the same two sessions per step (one embedding and one language-model run
//    with the cache handed over). Goal: the engine's own work is at most 10 % of a step.
// 2. kd::changeSpeechSpeed of 60 s at 1.5 beside `sox tempo 1.5` on the same sound. Goal: at most 2 x
//    its wall time.
//
// Usage: bench_voice [--runs N (default 5)]

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

#include "bench/support/bench_timing.h"
#include "ml/onnx_sessions.h"
#include "ml/voice/natural_voice.h"
#include "ml/voice/natural_voice_files.h"
#include "support/counting_allocator.h"
#include "ui/library/sounds/sound_files.h"

namespace {

using kd::bench::Figure;

// An ONNX graph finds its external weights by the file name recorded inside it, so the pairs of
// .onnx and .onnx_data must keep these names and lie in the same folder.
const char* const kNames[] = {"tokenizer.json",           "default_voice.wav",
                              "speech_encoder.onnx",      "speech_encoder.onnx_data",
                              "embed_tokens.onnx",        "embed_tokens.onnx_data",
                              "language_model_q4.onnx",   "language_model_q4.onnx_data",
                              "conditional_decoder.onnx", "conditional_decoder.onnx_data"};

bool installStandIns(const QString& root) {
  if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KD_MAKE_NATURAL_VOICE), root}) != 0)
    return false;
  const QDir folder(QDir(root).filePath(QStringLiteral("chatterbox")));
  const QDir endless(QDir(root).filePath(QStringLiteral("variants/never-stops")));
  std::vector<kd::ModelFile> rows;
  for (const char* name : kNames) {
    const QString file = QLatin1String(name);
    if (QFileInfo::exists(endless.filePath(file))) {
      // QFile::copy refuses to overwrite, so the normal file has to go first.
      QFile::remove(folder.filePath(file));
      QFile::copy(endless.filePath(file), folder.filePath(file));
    }
    // Digest and size are taken after the swap, so the row describes the file that will really be
    // loaded.
    const QString path = folder.filePath(file);
    rows.push_back({file, QStringLiteral("http://127.0.0.1:9/") + file, QString::fromLatin1(kd::fileSha256Hex(path)),
                    QFileInfo(path).size()});
  }
  qputenv("KADRELINO_MODELS", QFile::encodeName(root));
  kd::setNaturalVoiceFilesForTesting(std::move(rows), QStringLiteral("127.0.0.1"));
  return true;
}

// The two sessions run as bare as the runtime allows: the same inputs per step, the cache moved from
// outputs to inputs, nothing else.
double bareStepMs(const QString& folder, int steps, int64_t firstRows) {
  // Sessions are opened before the clock starts, so loading them isn't counted as part of a step.
  Ort::Session embed = kd::onnx::createSession(folder + QStringLiteral("/embed_tokens.onnx"));
  Ort::Session model = kd::onnx::createSession(folder + QStringLiteral("/language_model_q4.onnx"));
  const Ort::MemoryInfo cpu = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  Ort::AllocatorWithDefaultOptions allocator;
  const char* embedInputs[] = {"input_ids", "position_ids", "exaggeration"};
  const char* embedOutput = "inputs_embeds";
  // These names pair by position with the tensors pushed in the loop: embedding, mask, then the
  // four cache tensors.
  const char* modelInputs[] = {"inputs_embeds",          "attention_mask",         "past_key_values.0.key",
                               "past_key_values.0.value", "past_key_values.1.key", "past_key_values.1.value"};
  // Logits come first, and the cache outputs follow in the same order as the cache inputs above.
  // That lets them be handed over without looking up names.
  const char* modelOutputs[] = {"logits", "present.0.key", "present.0.value", "present.1.key", "present.1.value"};
  // One buffer of ones, sized for the longest step. Each step wraps a longer prefix of it, so the
  // mask is never rebuilt.
  std::vector<int64_t> mask(size_t(firstRows + steps + 1), 1);
  // The third dimension is the cached length. It is 0 at first, so the first step gets valid but
  // empty cache tensors.
  const int64_t pastShape[] = {1, 16, 0, 64};
  std::vector<Ort::Value> past;
  for (int i = 0; i < 4; ++i) past.push_back(Ort::Value::CreateTensor<float>(allocator, pastShape, 4));
  // id, position and exaggeration live outside the loop because the tensors wrap their addresses.
  // They are changed after the runs of a step have finished.
  int64_t id = 6561;
  int64_t position = 0;
  float exaggeration = 0.5f;
  const int64_t one[] = {1, 1};
  const int64_t scalar[] = {1};
  QElapsedTimer clock;
  clock.start();
  for (int step = 0; step < steps; ++step) {
    Ort::Value embedIn[] = {Ort::Value::CreateTensor<int64_t>(cpu, &id, 1, one, 2),
                            Ort::Value::CreateTensor<int64_t>(cpu, &position, 1, one, 2),
                            Ort::Value::CreateTensor<float>(cpu, &exaggeration, 1, scalar, 1)};
    std::vector<Ort::Value> embedded = embed.Run(Ort::RunOptions{nullptr}, embedInputs, embedIn, 3, &embedOutput, 1);
    // The mask grows by one per step: with firstRows at 60, step 0 passes 60 ones and step 499
    // passes 559.
    const int64_t maskShape[] = {1, firstRows + step};
    std::vector<Ort::Value> inputs;
    inputs.push_back(std::move(embedded[0]));
    inputs.push_back(Ort::Value::CreateTensor<int64_t>(cpu, mask.data(), size_t(maskShape[1]), maskShape, 2));
    // Moving hands over the tensors themselves, so the growing cache isn't copied here. The
    // elements left in past are empty until it is refilled.
    for (Ort::Value& value : past) inputs.push_back(std::move(value));
    std::vector<Ort::Value> outputs = model.Run(Ort::RunOptions{nullptr}, modelInputs, inputs.data(), 6, modelOutputs, 5);
    past.clear();
    // Starts at 1 to skip the logits, which are dropped: choosing a token belongs to the engine's
    // own work, not to the bare runs.
    for (int i = 1; i < 5; ++i) past.push_back(std::move(outputs[size_t(i)]));
    position = step + 1;
    // The next id follows a fixed cycle, 100 to 104, instead of depending on the logits.
    id = 100 + step % 5;
  }
  return double(clock.nsecsElapsed()) / 1e6 / steps;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());

  QTemporaryDir root;
  if (!installStandIns(root.path())) {
    std::fprintf(stderr, "cannot make the stand-ins\n");
    return 1;
  }
  kd::NaturalVoice voice;
  QString error;
  if (!voice.load(&error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  const QString piece = QString(149, QLatin1Char('a')) + QLatin1Char('.');  // budget 3 x 150 + 50 = 500
  // The reference voice is encoded once, outside the timed loop, and shared by all the runs.
  const kd::NaturalVoice::Conditioning conditioning = voice.encodeReferenceVoice(std::vector<float>(24000, 0.25f));
  // The prompt's length is the conditioning frames plus the ids of the text. The bare runs use it
  // to size their attention mask.
  const int64_t firstRows = conditioning.frameCount + int64_t(voice.encode(piece, QStringLiteral("en")).size());
  std::vector<double> engineMs;
  std::vector<double> bareMs;
  long long allocations = 0;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer clock;
    // Counting starts before the clock, so the cost of switching it on isn't timed.
    kd::test::startCountingAllocations();
    clock.start();
    const std::vector<int64_t> tokens = voice.generateSpeechTokens(piece, QStringLiteral("en"), conditioning);
    // Divides by the tokens really produced. max keeps an empty result from dividing by zero, and
    // its type is spelled out because 1 and size() differ in type.
    engineMs.push_back(double(clock.nsecsElapsed()) / 1e6 / double(std::max<size_t>(1, tokens.size())));
    // Each run overwrites the count, so the figure printed below is that of the last run.
    allocations = kd::test::stopCountingAllocations();
    // The bare runs and the allocation figure both assume 500 steps, so another count makes the
    // comparison uneven. It is reported, and the bench goes on.
    if (tokens.size() != 500) std::fprintf(stderr, "expected 500 tokens, got %zu\n", tokens.size());
    bareMs.push_back(bareStepMs(kd::naturalVoiceFolder(), 500, firstRows));
  }
  const double engine = kd::bench::median(engineMs);
  const double bare = kd::bench::median(bareMs);
  kd::bench::printFigure({QStringLiteral("decoding step"), engine, QStringLiteral("ms"),
                          QStringLiteral("bare session runs"), bare, QStringLiteral("at most 1.1 x"),
                          engine <= bare * 1.1});
  // The same medians turned round: 20 ms a step is 50 steps per second. This figure has no goal,
  // so it is passed as met.
  kd::bench::printFigure({QStringLiteral("decoding steps per second"), 1000.0 / engine, QStringLiteral("steps/s"),
                          QStringLiteral("bare session runs"), 1000.0 / bare, QStringLiteral("printed"), true});
  // Counts the whole generateSpeechTokens call, so allocations made once before the first step are
  // spread over the 500.
  kd::bench::printFigure({QStringLiteral("allocations per step"), double(allocations) / 500.0, QStringLiteral("allocs"),
                          QString(), 0, QStringLiteral("printed"), true});

  // 60 s of a voice-like sound at 24 kHz, at 1.5 x, beside sox on the same file.
  std::vector<float> sound(size_t(24000) * 60);
  // A 180 Hz tone whose loudness swings three times a second. The inner factor runs from 0.2 to
  // 1.0, so the peak stays at 0.3 and nothing clips.
  for (size_t i = 0; i < sound.size(); ++i)
    sound[i] = 0.3f * float(std::sin(2 * M_PI * 180.0 * double(i) / 24000.0) *
                            (0.6 + 0.4 * std::sin(2 * M_PI * 3.0 * double(i) / 24000.0)));
  // The WAV file is written from interleaved stereo, so each sample is doubled for left and right.
  // changeSpeechSpeed works on the mono samples.
  std::vector<float> stereo(sound.size() * 2);
  for (size_t i = 0; i < sound.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = sound[i];
  const QString input = QDir(root.path()).filePath(QStringLiteral("speech.wav"));
  const QString output = QDir(root.path()).filePath(QStringLiteral("faster.wav"));
  kd::writeWavFile(input, stereo, 24000);
  // The sox side includes starting the process and reading and writing the files, while
  // changeSpeechSpeed works in memory.
  const kd::bench::PeerTiming tempo = kd::bench::timeAgainstPeer(
      runs, [&](int) { (void)kd::changeSpeechSpeed(sound, 1.5); },
      [&](int) {
        QProcess::execute(QStringLiteral("sox"), {input, output, QStringLiteral("tempo"), QStringLiteral("1.5")});
      });
  // If sox takes 300 ms, the goal is met up to 600 ms.
  kd::bench::printFigure({QStringLiteral("tempo change of 60 s at 1.5"), tempo.ours.medianMs, QStringLiteral("ms"),
                          QStringLiteral("sox tempo 1.5"), tempo.peer.medianMs, QStringLiteral("at most 2 x"),
                          tempo.ours.medianMs <= 2 * tempo.peer.medianMs});
  kd::setNaturalVoiceFilesForTesting({});
  return 0;
}
