/*
 * Checks the settings functions from both sides: values are put raw into QSettings and read
 * through the getters, or set through the setters and looked up raw. That separates limits applied
 * on reading from limits applied on writing. The store is shared by the whole process, so the
 * fixture empties it around each test and absent keys show the defaults.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"

namespace kd {
namespace {

// Each helper opens a short-lived QSettings; objects for the same application share their values
// within a process, so a stored value is seen at once by the next one.
class SharedSettings : public ::testing::Test {
 protected:
  void SetUp() override { QSettings().clear(); }
  void TearDown() override {
    QSettings().clear();
    // The environment outlives the test as well, and a variable left set would let the AI
    // connection read as on in a later one.
    qunsetenv("KADRELINO_AI");
  }
  static void store(const QString& key, const QVariant& value) { QSettings().setValue(key, value); }
  static QVariant stored(const QString& key) { return QSettings().value(key); }
  static bool has(const QString& key) { return QSettings().contains(key); }
};

TEST_F(SharedSettings, EditingLengthsReadClampedWithDefaults) {
  struct Case {
    EditingDefault kind;
    QVariant value;  // null: not stored
    double seconds;
  };
  // Zero, negative numbers and text fall back to the default of the kind, while positive numbers
  // are clamped to 0.1 to 60: 0.05 becomes 0.1 and 100 becomes 60. The text "nan" converts to a
  // real NaN, which passes through simple range comparisons and so needs its own case.
  const Case cases[] = {
      {EditingDefault::Still, {}, 5.0},
      {EditingDefault::Title, {}, 5.0},
      {EditingDefault::Transition, {}, 1.0},
      {EditingDefault::EffectClip, {}, 3.0},
      {EditingDefault::Freeze, {}, 3.0},
      {EditingDefault::Transition, 0, 1.0},
      {EditingDefault::Transition, 100, 60.0},
      {EditingDefault::Transition, 0.05, 0.1},
      {EditingDefault::Transition, -2, 1.0},
      {EditingDefault::Transition, QStringLiteral("soon"), 1.0},
      {EditingDefault::Transition, QStringLiteral("nan"), 1.0},
      {EditingDefault::Still, 2.5, 2.5},
  };
  for (const Case& c : cases) {
    QSettings().clear();
    if (!c.value.isNull()) store(editingDefaultKey(c.kind), c.value);
    EXPECT_DOUBLE_EQ(editingDefaultSeconds(c.kind), c.seconds)
        << editingDefaultKey(c.kind).toStdString() << " = " << c.value.toString().toStdString();
  }
  // Numbers outside the enum must give an empty key and one second, not an access past the end of
  // a table.
  EXPECT_EQ(editingDefaultKey(static_cast<EditingDefault>(7)), QString());
  EXPECT_DOUBLE_EQ(editingDefaultValue(static_cast<EditingDefault>(7)), 1.0);
  EXPECT_DOUBLE_EQ(editingDefaultSeconds(static_cast<EditingDefault>(-1)), 1.0);
}

TEST_F(SharedSettings, EditingLengthsStoreClampedAndDropTheDefault) {
  const QString key = QStringLiteral("editing/titleSeconds");
  setEditingDefaultSeconds(EditingDefault::Title, 200);
  EXPECT_EQ(stored(key).toDouble(), 60.0);
  setEditingDefaultSeconds(EditingDefault::Title, 0.01);
  EXPECT_EQ(stored(key).toDouble(), 0.1);
  // Setting the default value removes the key, so "never changed" and "set back to the default"
  // are stored alike.
  setEditingDefaultSeconds(EditingDefault::Title, 5.0);
  EXPECT_FALSE(has(key));
  // A valid length goes in first, so that the missing key afterwards shows that NaN removed it.
  setEditingDefaultSeconds(EditingDefault::Title, 7.0);
  setEditingDefaultSeconds(EditingDefault::Title, std::nan(""));
  EXPECT_FALSE(has(key));
  EXPECT_DOUBLE_EQ(editingDefaultSeconds(EditingDefault::Title), 5.0);
}

TEST_F(SharedSettings, FoldersDefaultsCustomAndRemoval) {
  const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  ASSERT_FALSE(movies.isEmpty());
  EXPECT_EQ(folderSetting(FolderKind::Exports), movies);
  EXPECT_FALSE(hasCustomFolder(FolderKind::Exports));

  // The path is cleaned before it is stored: the ".." step and the trailing slash both disappear.
  setFolderSetting(FolderKind::Exports, QStringLiteral("/tmp/somewhere/../exports/"));
  EXPECT_EQ(stored(QStringLiteral("folders/exports")).toString(), QStringLiteral("/tmp/exports"));
  EXPECT_TRUE(hasCustomFolder(FolderKind::Exports));

  // The default with a slash added still counts as the default, so the comparison has to come
  // after the cleaning. The custom entry from above must vanish.
  setFolderSetting(FolderKind::Exports, movies + QStringLiteral("/"));
  EXPECT_FALSE(has(QStringLiteral("folders/exports")));
  EXPECT_FALSE(hasCustomFolder(FolderKind::Exports));

  setFolderSetting(FolderKind::Snapshots, QStringLiteral("/tmp/shots"));
  // An empty path means back to the default and drops the key.
  setFolderSetting(FolderKind::Snapshots, QString());
  EXPECT_FALSE(has(QStringLiteral("folders/snapshots")));

  // An empty value already in the store is read as if nothing were there.
  store(QStringLiteral("folders/recordings"), QString());
  EXPECT_EQ(folderSetting(FolderKind::Recordings),
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                .filePath(tr("Kadrelino Recordings")));
  EXPECT_EQ(defaultFolderPath(static_cast<FolderKind>(9)), QDir::homePath());
}

TEST_F(SharedSettings, NumbersClampOnReadAndWrite) {
  EXPECT_EQ(renderCacheGbSetting(), 10);
  store(QStringLiteral("cache/renderGb"), -3);
  EXPECT_EQ(renderCacheGbSetting(), 1);
  store(QStringLiteral("cache/renderGb"), QStringLiteral("lots"));
  // Unlike the editing lengths, unreadable text does not bring back the default of 10: it converts
  // to 0 and is then raised to the lower limit of 1.
  EXPECT_EQ(renderCacheGbSetting(), 1);
  setRenderCacheGbSetting(500);
  // Reads the raw value, because the getter's own clamping would hide a setter that stored 500.
  EXPECT_EQ(stored(QStringLiteral("cache/renderGb")).toInt(), 200);

  EXPECT_EQ(soundDelayMsSetting(), 0);
  store(QStringLiteral("play/soundDelayMs"), 900);
  EXPECT_EQ(soundDelayMsSetting(), 500);
  setSoundDelayMsSetting(-20);
  EXPECT_EQ(stored(QStringLiteral("play/soundDelayMs")).toInt(), 0);
}

TEST_F(SharedSettings, FlagsAndTheAiConnectionNeedsItsVariable) {
  EXPECT_TRUE(checkUpdatesAtStartSetting());
  EXPECT_TRUE(closeGapsSetting());
  EXPECT_TRUE(gpuConversionSetting());
  setCheckUpdatesAtStartSetting(false);
  setCloseGapsSetting(false);
  setGpuConversionSetting(false);
  EXPECT_FALSE(checkUpdatesAtStartSetting());
  EXPECT_FALSE(closeGapsSetting());
  EXPECT_FALSE(gpuConversionSetting());

  // The stored flag alone is not enough; the variable must exist too.
  setAiConnectionSetting(true);
  EXPECT_FALSE(aiEnvSet());
  EXPECT_FALSE(aiConnectionSetting());
  // Presence is what counts, so an empty value is enough to switch the connection on.
  qputenv("KADRELINO_AI", "");
  EXPECT_TRUE(aiEnvSet());
  EXPECT_TRUE(aiConnectionSetting());
}

TEST_F(SharedSettings, SpeechWordsKeepTheLastSixtyWithoutRepeats) {
  // Saving the whole text trims only its ends; the empty entry in the middle stays.
  setSpeechWordsSetting(QStringLiteral("  Kadrelino, ,keyframe  "));
  EXPECT_EQ(speechWordsSetting(), QStringLiteral("Kadrelino, ,keyframe"));
  // Repeats are found after trimming and without regard to case, and neither a repeat nor a blank
  // word rewrites the list, so the odd spacing survives.
  addSpeechWord(QStringLiteral(" KEYFRAME "));
  addSpeechWord(QStringLiteral("   "));
  EXPECT_EQ(speechWordsSetting(), QStringLiteral("Kadrelino, ,keyframe"));
  // A word that is really added rebuilds the list: entries are trimmed, empty ones dropped, and
  // the rest joined with a comma and a space.
  addSpeechWord(QStringLiteral(" LUT "));
  EXPECT_EQ(speechWordsSetting(), QStringLiteral("Kadrelino, keyframe, LUT"));

  QStringList sixty;
  for (int i = 0; i < 60; ++i) sixty << QStringLiteral("w%1").arg(i);
  setSpeechWordsSetting(sixty.join(QLatin1Char(',')));
  // The sixty-first word pushes out the oldest, so w0 goes and w1 becomes the first.
  addSpeechWord(QStringLiteral("new"));
  const QStringList words = speechWordsSetting().split(QStringLiteral(", "));
  ASSERT_EQ(words.size(), 60);
  EXPECT_EQ(words.first(), QStringLiteral("w1"));
  EXPECT_EQ(words.last(), QStringLiteral("new"));
}

}  // namespace
}  // namespace kd
