#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "ml/voice/caption_translation_job.h"
#include "ml/voice/caption_translator.h"
#include "ml/voice/subtitle_translation.h"
#include "ml/voice/translation_models.h"
#include "ml/voice/unigram_tokenizer.h"
#include "support/qstring_printer.h"
#include "translation_fixtures.h"

namespace kd {
namespace {

using Route = std::vector<TranslationDirection>;
const TranslationDirection kDeEn{QStringLiteral("de"), QStringLiteral("en")};
const TranslationDirection kEnDe{QStringLiteral("en"), QStringLiteral("de")};
const TranslationDirection kJaEn{QStringLiteral("ja"), QStringLiteral("en")};
const TranslationDirection kJaDe{QStringLiteral("ja"), QStringLiteral("de")};

class TranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    qputenv("KADRELINO_MODELS", QFile::encodeName(root_.path()));
  }
  // Runs after a failed ASSERT as well, so a broken test does not leave its table or environment
  // to the next one.
  void TearDown() override { test::uninstallTranslationStandIns(); }
  // Sparse files of the rows' sizes for the direction, their verdicts recorded as a download does.
  void fakeInstall(const TranslationDirection& direction) {
    // The file list comes from the table in force, so the table has to be set before this is
    // called.
    for (const ModelFile& file : translationModelFiles(direction)) {
      QFile made(QDir(translationModelFolder(direction)).filePath(file.name));
      ASSERT_TRUE(made.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_TRUE(made.resize(file.size));
      made.close();
      // Zeros do not hash to the row's made-up digest, so the verdict is recorded instead of
      // earned. It comes last, once the file has its final size.
      rememberVerifiedFile(made.fileName(), file.sha256);
    }
  }
  QTemporaryDir root_;
};

TEST_F(TranslationTest, LanguagesRoutesAndSizes) {
  EXPECT_EQ(translationRoute(kDeEn), Route{kDeEn});
  // Two steps, with the target of the first as the source of the second.
  EXPECT_EQ(translationRoute(kJaDe), (Route{kJaEn, kEnDe}));
  EXPECT_EQ(translationRoute({"es", "fr"}), (Route{{"es", "fr"}}));
  // No route in four ways: Japanese is not a target, Polish is not a target either, both ends are
  // the same, and "pt" is not a known language.
  for (const TranslationDirection& none : {TranslationDirection{"en", "ja"}, TranslationDirection{"tr", "pl"},
                                           TranslationDirection{"de", "de"}, TranslationDirection{"pt", "en"}})
    EXPECT_TRUE(translationRoute(none).empty()) << qPrintable(none.from + none.to);
  EXPECT_EQ(translationSourceLanguages(), QStringLiteral("de en fr es it nl ru uk ar zh ja pl tr").split(' '));
  EXPECT_EQ(translationTargetLanguages(), QStringLiteral("en de fr es it nl ru uk ar zh").split(' '));
  // An unknown code comes back unchanged instead of as an empty name.
  EXPECT_EQ(translationLanguageName("pt"), "pt");
  EXPECT_EQ(translationLanguageName("uk"), "Ukrainian");
  EXPECT_EQ(translationDirectionLabel(kDeEn), "German to English");
  EXPECT_EQ(translationModelFolder(kDeEn), QDir(root_.path()).filePath("translate-de-en"));
  EXPECT_TRUE(translationModelFiles({"en", "ja"}).empty());
  EXPECT_FALSE(translationModelInstalled({"en", "ja"}));
  EXPECT_FALSE(translationAvailable());  // this copy carries no pinned addresses and digests
  EXPECT_FALSE(CaptionTranslator::isAvailable());

  qint64 deEn = 0;
  for (const ModelFile& file : translationModelFiles(kDeEn)) deEn += file.size;
  // The sizes are known even though the models are not available. 111147094 bytes are 105.998
  // times 1024 * 1024, shown as 106.
  EXPECT_EQ(deEn, 111147094);
  EXPECT_EQ(translationDownloadMegabytes(kDeEn), 106);
  // The sum over the route: 110 for ja-en and 106 for en-de.
  EXPECT_EQ(translationDownloadMegabytes(kJaDe), 216);

  setTranslationModelsForTesting(test::realSizedTranslationRows(), "https://models.example/", "models.example");
  fakeInstall(kEnDe);
  EXPECT_TRUE(translationModelInstalled(kEnDe));
  // Only the missing ja-en still counts, since en-de was installed above.
  EXPECT_EQ(translationDownloadMegabytes(kJaDe), 110);
  fakeInstall(kJaEn);
  EXPECT_TRUE(translationRouteInstalled(kJaDe));
  EXPECT_EQ(translationDownloadMegabytes(kJaDe), 0);
  // One byte off counts the model's whole size.
  QFile::resize(QDir(translationModelFolder(kJaEn)).filePath("tokenizer.json"), 5991485 - 1);
  EXPECT_EQ(translationDownloadMegabytes(kJaDe), 110);
  EXPECT_EQ(translationModelFiles(kDeEn).front().url, "https://models.example/opus-mt-de-en/onnx/encoder_model_quantized.onnx");
}

TEST_F(TranslationTest, UnigramTokenizer) {
  auto write = [&](const QJsonObject& model) {
    // A new name for each call, so that one test can keep several vocabularies side by side.
    const QString path = root_.filePath(QStringLiteral("tok-%1.json").arg(QDateTime::currentMSecsSinceEpoch() + rand()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"model", model}}).toJson());
    // The local QFile closes as the lambda returns, which flushes the text before the caller loads
    // it.
    return path;
  };
  auto vocab = [](std::initializer_list<std::pair<const char*, double>> entries) {
    QJsonArray array;
    for (const auto& [piece, score] : entries) array.append(QJsonArray{QString::fromUtf8(piece), score});
    return array;
  };
  // A piece's id is its place in this list: 0 is "</s>", 1 "<unk>", 2 and 3 the two whole words, 6
  // the lone "▁" and 8 "<pad>". The expected ids below depend on this order.
  const QJsonArray pieces = vocab({{"</s>", 0}, {"<unk>", 0}, {"\u2581Hallo", -2}, {"\u2581Welt", -2},
                                   {"\u2581Ha", -1}, {"llo", -1}, {"\u2581", -3}, {"a", -4}, {"<pad>", -15.2}});
  UnigramTokenizer tokenizer;
  ASSERT_TRUE(tokenizer.load(write({{"type", "Unigram"}, {"unk_id", 1}, {"vocab", pieces}})));
  // The lowest score less 10: -15.2 - 10 = -25.2.
  EXPECT_DOUBLE_EQ(tokenizer.unknownScore(), -25.2);
  // Blank text still gets the closing "</s>".
  EXPECT_EQ(tokenizer.encode("   "), (std::vector<int64_t>{0}));
  // The whole word wins over its split of the same score (-2 against -1 + -1).
  const std::vector<int64_t> words{2, 3, 0};
  EXPECT_EQ(tokenizer.encode("Hallo Welt"), words);
  // Extra spaces at the ends and between words make no difference to the ids.
  EXPECT_EQ(tokenizer.encode("  Hallo   Welt  "), words);
  // Two uncovered characters in a row give one unknown id; "▁" is a piece of its own here.
  EXPECT_EQ(tokenizer.encode("Hallo xy z"), (std::vector<int64_t>{2, 6, 1, 6, 1, 0}));
  EXPECT_EQ(tokenizer.decode({8, 2, 3, 0}), "Hallo Welt");
  // The unknown id 1, the id 99 past the end of the list and the negative -4 are all dropped
  // without an error.
  EXPECT_EQ(tokenizer.decode({2, 1, 99, -4, 3}), "Hallo Welt");

  // Without a "▁" piece, a run of unknown ids also spans words.
  UnigramTokenizer bare;
  ASSERT_TRUE(bare.load(write({{"type", "Unigram"}, {"unk_id", 1},
                               {"vocab", vocab({{"</s>", 0}, {"<unk>", 0}, {"\u2581Hallo", -2}, {"\u2581Welt", -2},
                                                {"<pad>", -5}})}})));
  EXPECT_EQ(bare.encode("Hallo xy zy Welt"), (std::vector<int64_t>{2, 1, 3, 0}));

  UnigramTokenizer positive;
  ASSERT_TRUE(positive.load(write({{"type", "Unigram"}, {"vocab", vocab({{"</s>", 1}, {"a", 2}})}})));
  // With scores of 1 and 2 the base is 0, not the lowest score, so the result is -10 and not -9.
  // This file also loads without an unk_id.
  EXPECT_DOUBLE_EQ(positive.unknownScore(), -10.0);
  // Another model type and an empty vocabulary are both refused, with the same message.
  for (const QJsonObject& bad : {QJsonObject{{"type", "BPE"}, {"vocab", pieces}},
                                 QJsonObject{{"type", "Unigram"}, {"vocab", QJsonArray{}}}}) {
    UnigramTokenizer refused;
    QString error;
    EXPECT_FALSE(refused.load(write(bad), &error));
    EXPECT_EQ(error, "The translation model's files are incomplete. Download them again.");
  }
}

TEST_F(TranslationTest, TranslatorOnTheStandIns) {
  ASSERT_TRUE(test::installTranslationStandIns(root_.path()));
  CaptionTranslator translator;
  QString error;
  // Translating before a load is an ordinary failure: empty text and a message.
  EXPECT_EQ(translator.translate("Hello", &error), "");
  EXPECT_EQ(error, "The translation model is not loaded.");
  error.clear();
  ASSERT_TRUE(translator.load(kEnDe, &error)) << qPrintable(error);
  EXPECT_EQ(translator.translate("Hello world", &error), "Hallo Welt");
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(translator.translate("   ", &error), "");
  // Blank text never reaches the decoder, and the counter covers the latest call only, so the runs
  // of the call before are gone.
  EXPECT_EQ(translator.lastDecoderRuns(), 0);
  ASSERT_TRUE(translator.load(kJaDe, &error)) << qPrintable(error);
  // A load replaces what was there: two models for the new route, not three with the en-de loaded
  // before.
  EXPECT_EQ(translator.modelCount(), 2);
  EXPECT_EQ(translator.translate(QString::fromUtf8("こんにちは世界"), &error), "Hallo Welt");

  EXPECT_FALSE(translator.load({"en", "ja"}, &error));
  EXPECT_EQ(error, "There is no translation from English to Japanese.");
  // A failed load also drops the models that were working until then.
  EXPECT_EQ(translator.modelCount(), 0);
  QFile::remove(QDir(translationModelFolder(kDeEn)).filePath("tokenizer.json"));
  EXPECT_FALSE(translator.load(kDeEn, &error));
  EXPECT_EQ(error, "The translation model is not downloaded yet.");

  struct Case {
    const char* variant;
    const char* error;
  };
  for (const Case& c : {Case{"extra-input", "The translation model did not run: unexpected decoder input"},
                        Case{"rank-2", "The translation model did not run: unexpected output shape"}}) {
    // Installing again over the same root puts every file back, including the tokenizer removed
    // above.
    ASSERT_TRUE(test::installTranslationStandIns(root_.path(), c.variant));
    CaptionTranslator failing;
    // These variants load without complaint, and the mismatch shows only when the model runs.
    ASSERT_TRUE(failing.load(kEnDe, &error)) << qPrintable(error);
    error.clear();
    EXPECT_EQ(failing.translate("Hello world", &error), "");
    EXPECT_EQ(error, c.error);
  }
  ASSERT_TRUE(test::installTranslationStandIns(root_.path(), "never-ends"));
  CaptionTranslator endless;
  ASSERT_TRUE(endless.load(kEnDe, &error));
  EXPECT_EQ(endless.translate("Hello world you", &error).split(' ').size(), 27);  // 4 ids: 28 with the start
  QStringList many;
  for (int i = 0; i < 199; ++i) many.append("Hello");
  (void)endless.translate(many.join(' '), &error);
  // Counted as above, 511 runs and the start id make 512 ids, so the output stops there however
  // long the source is.
  EXPECT_EQ(endless.lastDecoderRuns(), 511);

  // A failure on the second model of a route (ja-en, then en-de) leaves none loaded.
  ASSERT_TRUE(test::installTranslationStandIns(root_.path(), "not-a-model"));
  CaptionTranslator second;
  ASSERT_TRUE(second.load(kJaEn, &error)) << qPrintable(error);
  EXPECT_EQ(second.modelCount(), 1);
  EXPECT_FALSE(second.load(kJaDe, &error));
  EXPECT_TRUE(error.startsWith("The translation model cannot be loaded")) << qPrintable(error);
  EXPECT_EQ(second.modelCount(), 0);
  error.clear();
  EXPECT_EQ(second.translate("Hallo", &error), "");
  EXPECT_EQ(error, "The translation model is not loaded.");
}

// Fills the id, key and words with recognisable values, so the checks can tell whether a new item
// inherited anything from its source.
SubtitleItem item(qint64 start, qint64 end, const QString& text) {
  SubtitleItem made;
  made.id = QStringLiteral("i%1").arg(start);
  made.start = start;
  made.end = end;
  made.text = text;
  made.key = {QStringLiteral("kept")};
  made.words = {0};
  return made;
}

TEST(SubtitleTranslationTest, SpreadsTheTranslatedWordsOverTheGroup) {
  struct Case {
    const char* name;
    std::vector<SubtitleItem> items;
    TranslationDirection direction;
    FrameRate rate;
    QString translation;
    QStringList texts;                              // the new items' texts
    std::vector<std::pair<qint64, qint64>> times;   // and their times
    // How many times the translate callback is expected to run, once per group.
    int groups;
  };
  const QString twelve = "a b c d e f g h i j k l";
  // Words are shared out by running totals of the source words. In "shares" the items hold 2, 3
  // and 5 of 10 words, so 12 translated words are cut at 2.4, 6 and 12, rounded to 2, 6 and 12:
  // two, four and six words. With two words the cuts are 0.4, 1 and 2, so the first item gets none
  // and is dropped. An empty share in the middle lengthens the item before it instead, here to
  // 0-20. Japanese sources are weighed by characters: 9 and 2 of 11.
  const std::vector<Case> cases = {
      {"shares", {item(0, 10, "one two"), item(10, 20, "three four five"), item(20, 30, "six seven eight nine ten")},
       kEnDe, {25, 1}, twelve, {"a b", "c d e f", "g h i j k l"}, {{0, 10}, {10, 20}, {20, 30}}, 1},
      {"two words", {item(0, 10, "one two"), item(10, 20, "three four five"), item(20, 30, "six seven eight nine ten")},
       kEnDe, {25, 1}, "a b", {"a", "b"}, {{10, 20}, {20, 30}}, 1},
      {"empty middle share", {item(0, 10, "one two three four"), item(10, 20, "x"), item(20, 30, "five six seven eight")},
       kEnDe, {25, 1}, "a b", {"a", "b"}, {{0, 20}, {20, 30}}, 1},
      {"gap 19 joins", {item(0, 10, "one"), item(29, 40, "two")}, kEnDe, {25, 1}, "a b", {"a", "b"}, {{0, 10}, {29, 40}}, 1},
      {"gap 20 splits", {item(0, 10, "one"), item(30, 40, "two")}, kEnDe, {25, 1}, "a b", {"a b", "a b"},
       {{0, 10}, {30, 40}}, 2},
      {"30000/1001 limit 22", {item(0, 10, "one"), item(32, 40, "two")}, kEnDe, {30000, 1001}, "a b", {"a", "b"},
       {{0, 10}, {32, 40}}, 1},
      {"quote ends", {item(0, 10, "He said \"go.\""), item(10, 20, "two")}, kEnDe, {25, 1}, "a b", {"a b", "a b"},
       {{0, 10}, {10, 20}}, 2},
      {"curly quote does not", {item(0, 10, QString::fromUtf8("He said \u201Cgo.\u201D")), item(10, 20, "two")}, kEnDe,
       {25, 1}, "a b c d", {"a b c", "d"}, {{0, 10}, {10, 20}}, 1},
      {"japanese source", {item(0, 10, QString::fromUtf8("こんにちは世界です")), item(10, 20, QString::fromUtf8("はい"))},
       kJaEn, {25, 1}, "a b c d e f g h i j k", {"a b c d e f g h i", "j k"}, {{0, 10}, {10, 20}}, 1},
      {"chinese target", {item(0, 10, "one two"), item(10, 20, "three four")}, {"en", "zh"}, {25, 1},
       QString::fromUtf8("你好 世界"), {QString::fromUtf8("你好"), QString::fromUtf8("世界")}, {{0, 10}, {10, 20}}, 1},
  };
  for (const Case& c : cases) {
    SubtitleTrack track;
    track.items = c.items;
    std::vector<SubtitleItem> output;
    QStringList sources;
    // Each group gets the same full translation, which is why the cases that split expect "a b"
    // twice.
    const bool ok = translateSubtitleItems(
        track, c.rate,
        [&](const QString& source, QString* translation) {
          sources.append(source);
          *translation = c.translation;
          return true;
        },
        &output, c.direction);
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(int(sources.size()), c.groups) << c.name;
    QStringList texts;
    std::vector<std::pair<qint64, qint64>> times;
    for (const SubtitleItem& made : output) {
      texts.append(made.text);
      times.emplace_back(made.start, made.end);
      EXPECT_TRUE(made.key.isEmpty() && made.words.empty() && made.unsure.empty()) << c.name;
      // Source ids begin with "i", so this shows that new items get ids of their own.
      EXPECT_FALSE(made.id.startsWith('i')) << c.name;
    }
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(times, c.times) << c.name;
  }
  // Japanese sources are joined without spaces.
  SubtitleTrack japanese;
  japanese.items = {item(0, 10, QString::fromUtf8("こんにちは")), item(10, 20, QString::fromUtf8("世界"))};
  QString joined;
  std::vector<SubtitleItem> output;
  translateSubtitleItems(japanese, {25, 1}, [&](const QString& s, QString* t) { joined = s; *t = "x"; return true; },
                         &output, kJaEn);
  EXPECT_EQ(joined, QString::fromUtf8("こんにちは世界"));
  // More than 29 words close a group.
  SubtitleTrack wordy;
  QStringList fifteen;
  for (int i = 0; i < 15; ++i) fifteen.append("w");
  // 15 and 16 words make 31, which closes the first group; "tail" then needs a second call.
  wordy.items = {item(0, 10, fifteen.join(' ')), item(10, 20, fifteen.join(' ') + " w"), item(20, 30, "tail")};
  int calls = 0;
  translateSubtitleItems(wordy, {25, 1}, [&](const QString&, QString* t) { ++calls; *t = "x"; return true; }, &output,
                         kEnDe);
  EXPECT_EQ(calls, 2);
}

TEST(CaptionTranslationJobTest, ProgressCancelAndTheNewTrack) {
  // Six words weigh 1 and a seventh starts the next unit. Text without a single word still weighs
  // something: 14 spaces give 4.
  EXPECT_EQ(translationTextWeight("a b c d e f"), 1);
  EXPECT_EQ(translationTextWeight("a b c d e f g"), 2);
  EXPECT_EQ(translationTextWeight(QString(14, ' ')), 4);

  CaptionTranslationRun cancelled;
  cancelled.direction = kEnDe;
  cancelled.track.items = {item(0, 10, "Hello.")};
  cancelled.cancel = true;
  // Without models the load fails first; with a cancel before the first group nothing is translated.
  EXPECT_FALSE(runCaptionTranslation(cancelled));
  EXPECT_TRUE(cancelled.items.empty());

  Sequence sequence;
  for (const char* name : {"A", "B", "C"}) {
    SubtitleTrack track = SubtitleTrack::makeNew();
    track.name = QLatin1String(name);
    track.items = {item(0, 10, "Hello")};
    sequence.subtitleTracks.push_back(track);
  }
  // A name containing "%1" must come through untouched; filling in the language after the name
  // would put "German" in its place.
  sequence.subtitleTracks[1].name = "Part %1";
  sequence.subtitleTracks[1].locked = true;
  // Kept as a copy, because the track is later looked up by this id in a sequence that no longer
  // holds it.
  const QString chosen = sequence.subtitleTracks[1].id;
  std::vector<SubtitleItem> translated{item(0, 10, "Hallo")};
  ASSERT_TRUE(addTranslatedTrack(chosen, "German", kEnDe, translated)(sequence));
  // The new track goes directly after its source, which pushes C from place 2 to place 3.
  ASSERT_EQ(sequence.subtitleTracks.size(), 4u);
  EXPECT_EQ(sequence.subtitleTracks[0].name, "A");
  EXPECT_TRUE(sequence.subtitleTracks[1].hidden);
  // The source track is hidden but keeps its items as they were.
  EXPECT_EQ(sequence.subtitleTracks[1].items.front().key, QStringList{"kept"});
  const SubtitleTrack& made = sequence.subtitleTracks[2];
  EXPECT_EQ(made.name, "Part %1 (German)");
  EXPECT_EQ(made.language, "de");
  EXPECT_FALSE(made.hidden);
  // The lock is taken over from the source track, while hidden is not.
  EXPECT_TRUE(made.locked);
  EXPECT_NE(made.id, chosen);
  EXPECT_EQ(made.items.front().madeBy, "translation");
  EXPECT_EQ(sequence.subtitleTracks[3].name, "C");
  // The chosen track found by its id, not its place; gone, nothing changes.
  Sequence other = sequence;
  other.subtitleTracks.erase(other.subtitleTracks.begin() + 1);
  const Sequence before = other;
  EXPECT_FALSE(addTranslatedTrack(chosen, "German", kEnDe, translated)(other));
  EXPECT_EQ(other.subtitleTracks.size(), before.subtitleTracks.size());
}

TEST_F(TranslationTest, TheJobTranslatesATrackWithProgress) {
  ASSERT_TRUE(test::installTranslationStandIns(root_.path()));
  CaptionTranslationRun run;
  run.direction = kEnDe;
  run.rate = {25, 1};
  // The gaps of 10 frames are short enough to join at 25 frames per second, so the full stops are
  // what keep these as three groups.
  run.track.items = {item(0, 10, "Hello world."), item(20, 30, "good morning friends."), item(40, 50, "see you.")};
  ASSERT_TRUE(runCaptionTranslation(run)) << qPrintable(run.error);
  ASSERT_EQ(run.items.size(), 3u);
  // The lower case start and the full stop of the source are kept.
  EXPECT_EQ(run.items[1].text, "guten Morgen Freunde.");
  EXPECT_DOUBLE_EQ(run.progress.load(), 1.0);
  EXPECT_EQ(run.report.emptyGroups, 0);

  // A group that comes back empty is counted.
  ASSERT_TRUE(test::installTranslationStandIns(root_.path(), "ends-at-once"));
  CaptionTranslationRun empty;
  empty.direction = kEnDe;
  empty.rate = {25, 1};
  empty.track.items = run.track.items;
  // Empty translations are no failure: the run succeeds with no items, and the report holds the
  // count, one for each of the three groups.
  ASSERT_TRUE(runCaptionTranslation(empty)) << qPrintable(empty.error);
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.report.emptyGroups, 3);

  CaptionTranslationRun cancelled;
  cancelled.direction = kEnDe;
  cancelled.track.items = run.track.items;
  cancelled.cancel = true;
  EXPECT_FALSE(runCaptionTranslation(cancelled));
  // The models are installed here, so cancelling is the only reason for the false. It leaves no
  // error text, which is how a caller tells it from a failure.
  EXPECT_TRUE(cancelled.error.isEmpty());
  EXPECT_TRUE(cancelled.items.empty());
}

}  // namespace
}  // namespace kd
