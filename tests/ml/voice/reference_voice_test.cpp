#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "ml/voice/reference_voice.h"
#include "ui/library/sounds/sound_files.h"

namespace kd {
namespace {

class ReferenceVoiceTest : public ::testing::Test {
 protected:
  // A file made by sox from nothing: "-n -r 24000 -c <channels> <file> <effects...>".
  QString sox(const QString& name, int channels, const QStringList& effects) {
    const QString path = dir_.filePath(name);
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("24000"), QStringLiteral("-c"),
                          QString::number(channels), path};
    arguments += effects;
    EXPECT_EQ(QProcess::execute(QStringLiteral("sox"), arguments), 0) << qPrintable(name);
    return path;
  }
  static float peak(const std::vector<float>& samples) {
    float best = 0.0f;
    for (const float v : samples) best = std::max(best, std::fabs(v));
    return best;
  }
  QTemporaryDir dir_;
};

TEST_F(ReferenceVoiceTest, NeedsThreeSecondsOfSound) {
  const QString shortTone = sox(QStringLiteral("short.wav"), 1,
                                QStringLiteral("synth 2.5 sine 440 vol 0.5 pad 1 1").split(' '));
  QString error;
  EXPECT_TRUE(referenceVoiceFromClip(shortTone, &error).empty());
  EXPECT_EQ(error, QStringLiteral("The clip has only 2.5 seconds of sound. Pick one with at least 3 seconds of one "
                                  "person speaking."));
  EXPECT_TRUE(referenceVoiceFromClip(shortTone).empty());  // no place for the message: still empty

  const QString silence = sox(QStringLiteral("silence.wav"), 1, QStringLiteral("trim 0 5").split(' '));
  EXPECT_TRUE(referenceVoiceFromFile(silence, false, &error).empty());
  EXPECT_TRUE(error.contains(QStringLiteral("only 0.0 seconds"))) << qPrintable(error);

  // Two clicks 3.5 s apart pass: only the span between the first and the last loud sample counts.
  std::vector<float> clicks(size_t(24000) * 5 * 2, 0.0f);
  for (const size_t at : {size_t(12000), size_t(96000)}) clicks[2 * at] = clicks[2 * at + 1] = 0.5f;
  ASSERT_TRUE(writeWavFile(dir_.filePath(QStringLiteral("clicks.wav")), clicks, 24000));
  error.clear();
  const std::vector<float> clicked = referenceVoiceFromClip(dir_.filePath(QStringLiteral("clicks.wav")), &error);
  EXPECT_EQ(clicked.size(), 84001u) << qPrintable(error);

  // Only the first 30 seconds are read: speech after them is not found.
  const QString late = sox(QStringLiteral("late.wav"), 1, QStringLiteral("synth 80 sine 300 vol 0.5 pad 40 0").split(' '));
  EXPECT_TRUE(referenceVoiceFromClip(late, &error).empty());
  EXPECT_TRUE(error.contains(QStringLiteral("only 0.0 seconds"))) << qPrintable(error);

  EXPECT_TRUE(referenceVoiceFromClip(dir_.filePath(QStringLiteral("missing.wav")), &error).empty());
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ReferenceVoiceTest, KeepsTenSecondsFromTheFirstSound) {
  const QString speech = sox(QStringLiteral("speech.wav"), 1, QStringLiteral("synth 25 sine 300 vol 0.5 pad 1.2 5").split(' '));
  QString error;
  const std::vector<float> samples = referenceVoiceFromClip(speech, &error);
  ASSERT_EQ(samples.size(), 240000u) << qPrintable(error);
  EXPECT_GE(std::fabs(samples.front()), 0.01f);
}

TEST_F(ReferenceVoiceTest, MixesByTheSourceChannelsAndKeepsTheBuiltInVoicesLead) {
  const QString mono = sox(QStringLiteral("mono.wav"), 1, QStringLiteral("synth 4 sine 100 vol 0.5").split(' '));
  const QString stereo = sox(QStringLiteral("stereo.wav"), 2, QStringLiteral("synth 4 sine 100 vol 0.5").split(' '));
  // The decoder spreads a mono source over both channels at -3 dB; the mono gain brings it back to the
  // source's level, as 0.5 does for a stereo one.
  EXPECT_NEAR(peak(referenceVoiceFromClip(mono)), 0.5f, 2e-3);
  EXPECT_NEAR(peak(referenceVoiceFromClip(stereo)), 0.5f, 2e-3);

  // The built-in voice keeps its leading second of silence and drops the zeros after its end.
  const QString voice = sox(QStringLiteral("voice.wav"), 1, QStringLiteral("synth 4 sine 300 vol 0.5 pad 1 0").split(' '));
  const std::vector<float> builtIn = referenceVoiceFromFile(voice, false);
  ASSERT_GT(builtIn.size(), 119000u);
  EXPECT_LE(builtIn.size(), 120000u);
  EXPECT_EQ(peak(std::vector<float>(builtIn.begin(), builtIn.begin() + 23000)), 0.0f);
  EXPECT_NE(builtIn.back(), 0.0f);
}

}  // namespace
}  // namespace kd
