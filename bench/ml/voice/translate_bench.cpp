// Caption translation's costs, on the stand-in models of make_opus_mt.py.
//
// 1. Encoding 10,000 caption texts with a Unigram vocabulary of 60,000 pieces (the longest 16
//    characters), per caption, beside one bare run of the stand-in decoder. Goal: a caption's encoding
//    takes at most 5 % of one decoder step.
// 2. The greedy loop (CaptionTranslator::translate on the never-ending decoder, 200 ids, 511 decoder
//    runs) per step, beside the bare runs of the same decoder over the same growing sequences. Goal:
//    the loop's own work is at most 10 % of a step.
//
// Usage: bench_translate [--runs N (default 5)]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>

#include "bench/support/bench_timing.h"
#include "ml/onnx_sessions.h"
#include "ml/voice/caption_translator.h"
#include "ml/voice/translation_models.h"
#include "ml/voice/unigram_tokenizer.h"

namespace {

// A deque keeps its elements in place when it grows at the end, so pointers handed out by keep()
// stay valid while more texts are added.
std::deque<QByteArray>& kept() {
  static std::deque<QByteArray> store;
  return store;
}
// Stores a copy of the text for the rest of the run and returns a pointer into it. The digests
// come from temporaries, so a row holding a bare pointer to one would dangle once the statement
// ended.
const char* keep(const QByteArray& text) {
  kept().push_back(text);
  return kept().back().constData();
}

// The stand-ins with en-de's decoder replaced by the never-ending one, and their table.
bool installStandIns(const QString& root) {
  // The script writes to a subfolder of its own. The model folder beside it is then put together
  // file by file, which leaves room to swap the decoder.
  const QString made = QDir(root).filePath(QStringLiteral("made"));
  // QProcess::execute gives a negative value when the program can't start or crashes, so the test
  // against 0 covers those cases as well as a failing script.
  if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KD_MAKE_OPUS_MT), made}) != 0) return false;
  std::vector<kd::TranslationModelInfo> rows;
  const QString name = QStringLiteral("translate-en-de");
  const QDir target(QDir(root).filePath(name));
  // QFile::copy doesn't create folders, so the target must exist first.
  QDir().mkpath(target.path());
  for (const char* file : {"encoder_model_quantized.onnx", "decoder_model_quantized.onnx", "tokenizer.json"}) {
    QString from = QDir(made).filePath(name + QLatin1Char('/') + QLatin1String(file));
    if (QLatin1String(file) == QLatin1String("decoder_model_quantized.onnx"))
      from = QDir(made).filePath(QStringLiteral("variants/never-ends/decoder_model_quantized.onnx"));
    // The copy also fails if the target file already exists, so root has to be a fresh folder.
    if (!QFile::copy(from, target.filePath(QLatin1String(file)))) return false;
  }
  // Digest and size are read from the copied files, not from the script's output. The decoder's
  // figures therefore describe the never-ending variant that was put in its place.
  auto digest = [&](const char* file) { return keep(kd::fileSha256Hex(target.filePath(QLatin1String(file)))); };
  auto size = [&](const char* file) { return QFileInfo(target.filePath(QLatin1String(file))).size(); };
  rows.push_back({"en", "de", digest("encoder_model_quantized.onnx"), size("encoder_model_quantized.onnx"),
                  digest("decoder_model_quantized.onnx"), size("decoder_model_quantized.onnx"), digest("tokenizer.json"),
                  size("tokenizer.json")});
  // The folder and the table must be in place before main asks for translationModelFolder or loads
  // the translator.
  qputenv("KADRELINO_MODELS", QFile::encodeName(root));
  kd::setTranslationModelsForTesting(rows, QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("127.0.0.1"));
  return true;
}

// A tokenizer.json of 60,000 pieces: "▁" plus a word of 1..15 letters (longest 16), scores by length.
QString writeLargeVocabulary(const QString& folder, QStringList* words) {
  // The fixed seed gives the same vocabulary in each run, so figures from different runs can be
  // compared.
  QRandomGenerator random(7);
  // A piece's id is its position in this array: "</s>" is 0 and "<unk>" is 1, which unk_id below
  // must match.
  QJsonArray vocab{QJsonArray{QStringLiteral("</s>"), 0}, QJsonArray{QStringLiteral("<unk>"), 0}};
  QSet<QString> seen;
  // Stops one short of 60,000 because "<pad>" is appended after the loop and takes the last id,
  // 59,999.
  while (vocab.size() < 59999) {
    // bounded(15) gives 0 to 14, so a word has 1 to 15 letters. The word-start mark adds one
    // character, which makes 16 the longest piece.
    const int length = 1 + int(random.bounded(15));
    QString word;
    for (int i = 0; i < length; ++i) word.append(QChar(u'a' + random.bounded(26)));
    const bool start = random.bounded(2) == 0;
    const QString piece = start ? QStringLiteral("\u2581") + word : word;
    // Short words repeat often (there are just 26 of one letter). A repeat is drawn again without
    // counting, so the pieces stay unique and the total exact.
    if (seen.contains(piece)) continue;
    seen.insert(piece);
    // Captions draw on words that exist as a whole piece with the word-start mark, so long pieces
    // really are matched during encoding.
    if (start && length >= 3 && words->size() < 5000) words->append(word);
    // Longer pieces score higher, so a whole word beats its parts. "▁abc" has 4 characters and
    // scores between -6 and -7, while "▁a" plus "bc" comes to -14 or less.
    vocab.append(QJsonArray{piece, -double(16 - piece.size()) * 0.5 - random.bounded(1.0)});
  }
  vocab.append(QJsonArray{QStringLiteral("<pad>"), -20});
  const QString path = QDir(folder).filePath(QStringLiteral("large-tokenizer.json"));
  QFile file(path);
  // An empty path tells main that the vocabulary could not be written.
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("model"),
                                        QJsonObject{{QStringLiteral("type"), QStringLiteral("Unigram")},
                                                    {QStringLiteral("unk_id"), 1},
                                                    {QStringLiteral("vocab"), vocab}}}})
                 .toJson(QJsonDocument::Compact));
  return path;
}

// The decoder run as bare as the runtime allows over sequences of 1..steps ids: ms per run.
double bareDecoderMs(const QString& folder, int steps, int64_t sourceIds) {
  // Both sessions are created here, before the clock starts, so loading the models isn't part of
  // the figure.
  Ort::Session encoder = kd::onnx::createSession(folder + QStringLiteral("/encoder_model_quantized.onnx"));
  Ort::Session decoder = kd::onnx::createSession(folder + QStringLiteral("/decoder_model_quantized.onnx"));
  const Ort::MemoryInfo cpu = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::vector<int64_t> ids(size_t(sourceIds), 4);
  // The last id differs from the rest. Writing it needs sourceIds to be at least 1.
  ids.back() = 0;
  std::vector<int64_t> mask(ids.size(), 1);
  const int64_t textShape[] = {1, sourceIds};
  // These tensors wrap the vectors' memory without copying it, so ids and mask must outlive the
  // runs and must not be resized.
  Ort::Value encoderInputs[] = {Ort::Value::CreateTensor<int64_t>(cpu, ids.data(), ids.size(), textShape, 2),
                                Ort::Value::CreateTensor<int64_t>(cpu, mask.data(), mask.size(), textShape, 2)};
  const char* encoderNames[] = {"input_ids", "attention_mask"};
  const char* hiddenName = "last_hidden_state";
  // The encoder runs once, untimed. Its output is shared by all the decoder runs below.
  std::vector<Ort::Value> hidden = encoder.Run(Ort::RunOptions{nullptr}, encoderNames, encoderInputs, 2, &hiddenName, 1);
  const std::vector<int64_t> hiddenShape = hidden[0].GetTensorTypeAndShapeInfo().GetShape();
  Ort::AllocatorWithDefaultOptions allocator;
  std::vector<std::string> names;
  for (size_t i = 0; i < decoder.GetInputCount(); ++i) names.emplace_back(decoder.GetInputNameAllocated(i, allocator).get());
  // The pointers are taken after names is complete. If names grew later, short strings would move
  // and their c_str() pointers would dangle.
  std::vector<const char*> inputNames;
  for (const std::string& name : names) inputNames.push_back(name.c_str());
  // One buffer serves all lengths: step 3 passes its first 3 ids, so growing the sequence costs no
  // copy.
  std::vector<int64_t> sequence(size_t(steps), 5);
  const char* logitsName = "logits";
  QElapsedTimer clock;
  // The first runs of a fresh session grow its memory; they are run before the clock starts.
  for (int pass = 0; pass < 2; ++pass) {
  // Starting the clock again drops the first pass. With 64 steps the decoder runs 128 times and
  // the last 64 are timed.
  clock.start();
  for (int step = 1; step <= steps; ++step) {
    const int64_t sequenceShape[] = {1, step};
    std::vector<Ort::Value> inputs;
    // Inputs are matched by name in the order the model declares them. An input that is neither
    // the ids nor the mask gets the encoder's output.
    for (const std::string& name : names) {
      if (name == "input_ids")
        inputs.push_back(Ort::Value::CreateTensor<int64_t>(cpu, sequence.data(), size_t(step), sequenceShape, 2));
      else if (name == "encoder_attention_mask")
        inputs.push_back(Ort::Value::CreateTensor<int64_t>(cpu, mask.data(), mask.size(), textShape, 2));
      else
        inputs.push_back(Ort::Value::CreateTensor<float>(cpu, hidden[0].GetTensorMutableData<float>(),
                                                         hidden[0].GetTensorTypeAndShapeInfo().GetElementCount(),
                                                         hiddenShape.data(), hiddenShape.size()));
    }
    (void)decoder.Run(Ort::RunOptions{nullptr}, inputNames.data(), inputs.data(), inputs.size(), &logitsName, 1);
  }
  }
  // This is the mean over the lengths 1 to steps, not the cost of the longest run. For 64 steps
  // the mean length is 32.5.
  return double(clock.nsecsElapsed()) / 1e6 / steps;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 5;
  // An option given last without a value is ignored. Text that isn't a number reads as 0 and is
  // raised to 1.
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
  QTemporaryDir root;
  if (!installStandIns(root.path())) {
    std::fprintf(stderr, "cannot make the stand-ins\n");
    return 1;
  }
  const QString folder = kd::translationModelFolder({QStringLiteral("en"), QStringLiteral("de")});

  // 1. The tokenizer on 10,000 captions of 6 to 12 words of the vocabulary (some unknown).
  QStringList words;
  kd::UnigramTokenizer tokenizer;
  // This also fills words, from which the captions below are built.
  const QString large = writeLargeVocabulary(root.path(), &words);
  if (large.isEmpty() || !tokenizer.load(large)) {
    std::fprintf(stderr, "cannot load the large vocabulary\n");
    return 1;
  }
  QRandomGenerator random(11);
  QStringList captions;
  for (int c = 0; c < 10000; ++c) {
    QStringList caption;
    const int count = 6 + int(random.bounded(7));
    // About one word in ten is "Qzx". Its capital Q is in no piece, as the words are made of
    // lower-case letters, so the path for unknown text is measured too.
    for (int w = 0; w < count; ++w)
      caption.append(random.bounded(10) == 0 ? QStringLiteral("Qzx") : words[int(random.bounded(words.size()))]);
    captions.append(caption.join(QLatin1Char(' ')) + QLatin1Char('.'));
  }
  // Summed over the repeated passes and printed at the end, so the encoding has a visible result
  // and can't be dropped as unused work.
  size_t total = 0;
  // One timed pass encodes all 10,000 captions, and the division gives the cost of one: a pass of
  // 50 ms means 0.005 ms a caption.
  const double encodeMs = kd::bench::medianMs(runs, [&] {
    for (const QString& caption : captions) total += tokenizer.encode(caption).size();
  }) / double(captions.size());
  const double stepMs = kd::bench::median([&] {
    std::vector<double> values;
    for (int run = 0; run < runs; ++run) values.push_back(bareDecoderMs(folder, 64, 16));
    return values;
  }());
  kd::bench::printFigure({QStringLiteral("encoding a caption (60,000 pieces)"), encodeMs, QStringLiteral("ms"),
                          QStringLiteral("one bare decoder step"), stepMs, QStringLiteral("at most 0.05 x"),
                          encodeMs <= 0.05 * stepMs});

  // 2. The greedy loop against the bare runs over the same 511 sequences.
  kd::CaptionTranslator translator;
  QString error;
  // Needs the table and the models folder set by installStandIns.
  if (!translator.load({QStringLiteral("en"), QStringLiteral("de")}, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  QStringList many;
  // 199 words are used to reach the 200 source ids of the goal. The 200 passed to bareDecoderMs
  // below must change along with this count, or the two sides would attend to sources of different
  // length.
  for (int i = 0; i < 199; ++i) many.append(QStringLiteral("Hello"));
  const QString text = many.join(QLatin1Char(' '));
  std::vector<double> loopMs;
  std::vector<double> bareMs;
  // Loop and bare runs alternate, so a slow spell of the machine tends to touch both sides.
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer clock;
    // The clock spans the whole translate call, so work done outside the decoder runs is spread
    // over the steps and counts against the loop.
    clock.start();
    (void)translator.translate(text, &error);
    // max keeps the division valid when no decoder run was made.
    loopMs.push_back(double(clock.nsecsElapsed()) / 1e6 / std::max(1, translator.lastDecoderRuns()));
    // Taking the translator's own run count makes the bare side cover the same sequence lengths.
    bareMs.push_back(bareDecoderMs(folder, translator.lastDecoderRuns(), 200));
  }
  const double loop = kd::bench::median(loopMs);
  const double bare = kd::bench::median(bareMs);
  // With bare runs of 2.0 ms a step, the loop may take up to 2.2 ms.
  kd::bench::printFigure({QStringLiteral("greedy decoding step"), loop, QStringLiteral("ms"),
                          QStringLiteral("bare decoder runs"), bare, QStringLiteral("at most 1.1 x"),
                          loop <= 1.1 * bare});
  std::fprintf(stderr, "(%zu ids encoded, %d decoder runs)\n", total, translator.lastDecoderRuns());
  kd::setTranslationModelsForTesting({}, {}, {});
  return 0;
}
