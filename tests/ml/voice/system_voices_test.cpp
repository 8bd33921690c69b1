/*
 * Checks the speech wrapper against the library on the machine: its voice list, real wave files
 * measured with soxi, and refused requests. Voice ids are looked up in the live list by language.
 * The library in use is state shared by the whole process, so the test that swaps it has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "ml/voice/system_voices.h"
#include "natural_voice_fixtures.h"

namespace kd {
namespace {

using test::soxi;

// Exact match on the language code, first hit wins, so "en" does not find a voice listed as
// "en-gb". Empty when none matches.
QString voiceFor(const QString& language) {
  for (const SystemVoice& voice : systemVoices())
    if (voice.language == language) return voice.id;
  return {};
}

TEST(SystemVoicesTest, ListsTheVoicesOfTheLibrary) {
  ASSERT_TRUE(systemVoicesAvailable());
  EXPECT_FALSE(voiceFor(QStringLiteral("de")).isEmpty());
  // Fails only when both English codes are missing; either one is enough.
  EXPECT_FALSE(voiceFor(QStringLiteral("en")).isEmpty() && voiceFor(QStringLiteral("en-gb")).isEmpty());
  for (const SystemVoice& voice : systemVoices()) {
    EXPECT_FALSE(voice.id.isEmpty());
    EXPECT_FALSE(voice.name.isEmpty());
  }
  EXPECT_EQ(systemVoiceRate(0), 175);
  EXPECT_EQ(systemVoiceRate(-6), 91);
  EXPECT_EQ(systemVoiceRate(6), 338);
  // Speeds above the range are held at the top: 20 gives the same 338 as 6.
  EXPECT_EQ(systemVoiceRate(20), 338);
}

TEST(SystemVoicesTest, SpeaksPlainTextIntoAStereoFile) {
  QTemporaryDir dir;
  const QString german = voiceFor(QStringLiteral("de"));
  ASSERT_FALSE(german.isEmpty());
  auto speak = [&](const QString& text, int speed, const QString& name) {
    const QString path = dir.filePath(name);
    QString error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a lambda that returns a value.
    EXPECT_TRUE(speakWithSystemVoice({text, german, speed}, path, &error)) << qPrintable(error);
    return soxi("-D", path).toDouble();
  };
  const double hello = speak(QStringLiteral("Hallo Welt"), 0, QStringLiteral("hallo.wav"));
  const QString hallo = dir.filePath(QStringLiteral("hallo.wav"));
  EXPECT_EQ(soxi("-c", hallo), QStringLiteral("2"));
  EXPECT_EQ(soxi("-r", hallo), QStringLiteral("22050"));
  EXPECT_EQ(soxi("-b", hallo), QStringLiteral("16"));
  EXPECT_GT(hello, 0.3);

  const QString sentence = QStringLiteral("Heute sprechen wir über das Wetter in den Bergen und am Meer.");
  const double fast = speak(sentence, 6, QStringLiteral("fast.wav"));
  const double slow = speak(sentence, -6, QStringLiteral("slow.wav"));
  EXPECT_LE(fast, slow / 2) << fast << " " << slow;

  // Markup is read out as words, not obeyed: no five-second pause, but a longer text.
  const double alone = speak(QStringLiteral("Hallo"), 0, QStringLiteral("alone.wav"));
  const double marked = speak(QStringLiteral("<break time=\"5s\"/> Hallo"), 0, QStringLiteral("marked.wav"));
  EXPECT_GT(marked, 2 * alone);
  // An obeyed break would add five seconds to the plain "Hallo", so staying under 4.5 extra
  // seconds rules it out.
  EXPECT_LT(marked, alone + 4.5);
}

TEST(SystemVoicesTest, RefusesUnlistedVoicesAndAMissingLibrary) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.wav"));
  QString error;
  EXPECT_FALSE(speakWithSystemVoice({QStringLiteral("Hallo"), QStringLiteral("../../../tmp/voice"), 0}, path, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path));

  setSystemVoiceLibraryForTesting(QStringLiteral("kadrelino-no-such-speech-library"));
  EXPECT_FALSE(systemVoicesAvailable());
  EXPECT_TRUE(systemVoices().empty());
  EXPECT_FALSE(speakWithSystemVoice({QStringLiteral("Hallo"), QStringLiteral("gmw/de"), 0}, path, &error));
  EXPECT_EQ(error, QStringLiteral("Voice from text needs Windows."));
  EXPECT_FALSE(speakWithSystemVoice({QStringLiteral("Hallo"), QStringLiteral("gmw/de"), 0}, path));
  EXPECT_FALSE(QFileInfo::exists(path));
  // Only EXPECT checks stand between the swap and this line, so a failed one still reaches the
  // restore.
  setSystemVoiceLibraryForTesting({});
  EXPECT_TRUE(systemVoicesAvailable());
}

}  // namespace
}  // namespace kd
