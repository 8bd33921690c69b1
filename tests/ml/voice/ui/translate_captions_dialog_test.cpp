// The Translate Captions dialog offscreen: the preselection by the track's language, the note rule
// over routes, sizes and installed models, and track names shown as typed.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include "../translation_fixtures.h"
#include "ml/voice/ui/translate_captions_dialog.h"

namespace kd {
namespace {

QString code(const QComboBox* box) { return box->currentData().toString(); }

void choose(QComboBox* box, const QString& value) { box->setCurrentIndex(box->findData(value)); }

class TranslateCaptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(models.isValid());
    rows = test::realSizedTranslationRows();
    qputenv("KADRELINO_MODELS", QFile::encodeName(models.path()));
    setTranslationModelsForTesting(rows, "http://127.0.0.1:9/", "models.example");
  }
  void TearDown() override { test::uninstallTranslationStandIns(); }
  QTemporaryDir models;
  QTemporaryDir spare;
  std::vector<TranslationModelInfo> rows;
};

TEST_F(TranslateCaptionsDialogTest, PreselectsByTheTrackAndFollowsTheLanguages) {
  TranslateCaptionsDialog dialog({{"a", "English", "en"}, {"b", "Deutsch", "de"}, {"c", "<b>x</b>", "und"}});
  EXPECT_EQ(dialog.objectName(), "translateCaptionsDialog");
  EXPECT_EQ(dialog.windowTitle(), "Translate Captions");
  auto* track = dialog.findChild<QComboBox*>("translateTrack");
  auto* from = dialog.findChild<QComboBox*>("translateFrom");
  auto* to = dialog.findChild<QComboBox*>("translateTo");
  auto* note = dialog.findChild<QLabel*>("translateNote");
  ASSERT_TRUE(track && from && to && note);
  EXPECT_EQ(from->count(), 13);
  EXPECT_EQ(to->count(), 10);
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  EXPECT_EQ(track->itemText(2), "<b>x</b>");

  EXPECT_EQ(code(from), "en");
  EXPECT_EQ(code(to), "de");
  EXPECT_EQ(dialog.trackId(), "a");
  EXPECT_TRUE(dialog.translateEnabled());
  EXPECT_EQ(note->text(),
            "Runs on this computer. The first time, the model for this direction is downloaded once (106 MB from "
            "models.example).");
  track->setCurrentIndex(1);
  EXPECT_EQ(code(from), "de");
  EXPECT_EQ(code(to), "en");
  EXPECT_EQ(dialog.trackId(), "b");
  track->setCurrentIndex(2);
  EXPECT_EQ(code(from), "de");  // "und" is not in the list: the first entry, German
  EXPECT_EQ(code(to), "en");

  // Changing From leaves Into; the note follows both.
  choose(from, "en");
  EXPECT_EQ(code(to), "en");
  EXPECT_EQ(note->text(), "Choose another language to translate into.");
  EXPECT_FALSE(dialog.translateEnabled());
  // Japanese is only translated from, so the boxes cannot ask for English to Japanese, and every pair
  // they offer with the shipped table has a route. A table without English to X (X still a target of
  // another row) gives the note for that pair.
  std::vector<TranslationModelInfo> fewer = rows;
  QString target;
  for (size_t i = 0; i < fewer.size() && target.isEmpty(); ++i) {
    if (QLatin1String(fewer[i].from) != QLatin1String("en")) continue;
    for (const TranslationModelInfo& other : fewer)
      if (QLatin1String(other.to) == QLatin1String(fewer[i].to) && QLatin1String(other.from) != QLatin1String("en")) {
        target = QLatin1String(fewer[i].to);
        fewer.erase(fewer.begin() + std::ptrdiff_t(i));
        break;
      }
  }
  ASSERT_FALSE(target.isEmpty());
  setTranslationModelsForTesting(fewer, "http://127.0.0.1:9/", "models.example");
  {
    TranslateCaptionsDialog without({{"a", "English", "en"}});
    choose(without.findChild<QComboBox*>("translateTo"), target);
    EXPECT_EQ(without.note(), "There is no model for English to " + translationLanguageName(target) + " yet.");
    EXPECT_FALSE(without.translateEnabled());
  }
  setTranslationModelsForTesting(rows, "http://127.0.0.1:9/", "models.example");
  // Another track redoes the preselection over the hand-made choice.
  track->setCurrentIndex(0);
  EXPECT_EQ(code(to), "de");
  EXPECT_TRUE(dialog.translateEnabled());
  EXPECT_EQ(dialog.direction(), (TranslationDirection{"en", "de"}));
}

TEST_F(TranslateCaptionsDialogTest, TheNoteCountsWhatIsStillToDownload) {
  // Real-sized zero files for ja-en and en-de whose digests the table takes.
  for (TranslationModelInfo& row : rows) {
    const QString key = QLatin1String(row.from) + "-" + QLatin1String(row.to);
    if (key == "ja-en" || key == "en-de") {
      ASSERT_TRUE(test::writeZeroModel(QDir(spare.path()).filePath(key), row));
    }
  }
  setTranslationModelsForTesting(rows, "http://127.0.0.1:9/", "models.example");
  auto place = [&](const QString& key) {
    const TranslationDirection direction{key.left(2), key.mid(3)};
    for (const char* name : {"encoder_model_quantized.onnx", "decoder_model_quantized.onnx", "tokenizer.json"})
      ASSERT_TRUE(QFile::rename(QDir(spare.path()).filePath(key + "/" + name),
                                QDir(translationModelFolder(direction)).filePath(name)));
  };
  auto noteFor = [](const QString& from, const QString& to) {
    TranslateCaptionsDialog dialog({{"a", "Subtitles", from}});
    choose(dialog.findChild<QComboBox*>("translateTo"), to);
    return dialog.note();
  };
  EXPECT_EQ(noteFor("ja", "de"),
            "Runs on this computer, through English. The first time, the two models are downloaded once (216 MB from "
            "models.example).");
  place("en-de");
  EXPECT_EQ(noteFor("ja", "de"),
            "Runs on this computer, through English. The first time, the two models are downloaded once (110 MB from "
            "models.example).");
  EXPECT_EQ(noteFor("en", "de"), "Runs on this computer.");
  place("ja-en");
  EXPECT_EQ(noteFor("ja", "de"), "Runs on this computer, through English.");

  // A same-size tokenizer with one changed byte is not installed: the download is offered again.
  QFile tokenizer(QDir(translationModelFolder({"en", "de"})).filePath("tokenizer.json"));
  ASSERT_TRUE(tokenizer.open(QIODevice::ReadWrite));
  tokenizer.seek(100);
  tokenizer.write("x");
  tokenizer.close();
  EXPECT_EQ(noteFor("en", "de"),
            "Runs on this computer. The first time, the model for this direction is downloaded once (106 MB from "
            "models.example).");
}

}  // namespace
}  // namespace kd
