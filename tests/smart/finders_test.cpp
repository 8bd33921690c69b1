/*
 * Runs the silence, loud sound and scene change finders over short media generated by ffmpeg,
 * where the time of each event follows from the filter expression. For silences and hard cuts the
 * results are also set against ffmpeg's own detectors, whose log peerTimes reads. The finders take
 * and return times in microseconds and report progress through a callback that stops the run by
 * returning false. An empty result can mean that nothing was found, that the run was cancelled or
 * that it failed, so the tests look at the error text to tell these apart.
 */
#include "smart/finders.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "smart/smart_media.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::makeMedia;
using Ranges = std::vector<SilenceRange>;

// The source is a lavfi expression, so the sound is computed and its event times can be read off
// the expression. Callers check the returned path for being empty before they use it.
QString lavfiAudio(const QString& name, const QString& source) {
  return makeMedia(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source});
}

// What the ffmpeg tool's own filter reports for a file: the numbers after `key` in its log.
std::vector<double> peerTimes(const QStringList& arguments, const QString& key) {
  QProcess process;
  // The null output makes ffmpeg decode and filter the input without writing a file. The filters
  // report through the log, which ffmpeg writes to standard error.
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostats")} +
                                              arguments + QStringList{QStringLiteral("-f"), QStringLiteral("null"),
                                                                      QStringLiteral("-")});
  // Waits for up to two minutes. If the tool cannot be started the log stays empty, no times come
  // back, and the caller's check of the count fails.
  process.waitForFinished(120000);
  const QString log = QString::fromUtf8(process.readAllStandardError());
  std::vector<double> times;
  // The key is escaped because one like "lavfi.scd.time:" holds dots, which a regular expression
  // would match against any character.
  const QRegularExpression number(QRegularExpression::escape(key) + QStringLiteral("\\s*([0-9.]+)"));
  for (auto it = number.globalMatch(log); it.hasNext();) times.push_back(it.next().captured(1).toDouble());
  return times;
}

TEST(SilenceFinder, FindsTheQuietStretchesOfAToneAndBridgesABlip) {
  const QString sil = test::silenceWav();
  ASSERT_FALSE(sil.isEmpty());
  QString error;
  // A fixed threshold of -50 dB, a minimum length of 300 ms and no padding, so the ranges are the
  // exact silences.
  EXPECT_EQ(findSilences(sil, 0, 8'000'000, true, 300'000, -50.0, 0, {}, &error),
            (Ranges{{2'000'000, 3'500'000}, {5'000'000, 6'000'000}}));
  EXPECT_TRUE(error.isEmpty());

  // The tool's own filter splits the second silence at the blip; ours keeps it whole.
  const std::vector<double> peerStarts =
      peerTimes({QStringLiteral("-i"), sil, QStringLiteral("-af"),
                 QStringLiteral("aresample=16000,silencedetect=noise=-50dB:d=0.3")},
                QStringLiteral("silence_start:"));
  // Three starts for two silences: 5.32 is where the quiet begins again after the blip. The
  // minimum of 0.3 s and the -50 dB match the call above.
  ASSERT_EQ(peerStarts.size(), 3u);
  EXPECT_NEAR(peerStarts[0], 2.0, 0.01);
  EXPECT_NEAR(peerStarts[1], 5.0, 0.01);
  EXPECT_NEAR(peerStarts[2], 5.32, 0.01);

  // Padding only at the inner ends; a stretch starting or ending inside a silence keeps that end.
  EXPECT_EQ(findSilences(sil, 0, 8'000'000, true, 300'000, -50.0, 100'000, {}, nullptr),
            (Ranges{{2'100'000, 3'400'000}, {5'100'000, 5'900'000}}));
  // The stretch begins inside the first silence, so 2.5 s is kept, while the inner end moves from
  // 3.5 to 3.4 s. The second silence starts 0.1 s late at 5.1 s and keeps the stretch's end at 5.5
  // s.
  EXPECT_EQ(findSilences(sil, 2'500'000, 5'500'000, true, 300'000, -50.0, 100'000, {}, nullptr),
            (Ranges{{2'500'000, 3'400'000}, {5'100'000, 5'500'000}}));
  // All quiet: one range over the whole stretch, at least the minimum long.
  EXPECT_EQ(findSilences(sil, 2'100'000, 3'400'000, true, 300'000, -50.0, 100'000, {}, nullptr),
            (Ranges{{2'100'000, 3'400'000}}));
  // The quiet stretch is 3.4 - 2.1 = 1.3 s long, below the minimum of 1.4 s, so it is not
  // reported.
  EXPECT_TRUE(findSilences(sil, 2'100'000, 3'400'000, true, 1'400'000, -50.0, 0, {}, nullptr).empty());
  // The automatic threshold finds the same two.
  const Ranges automatic = findSilences(sil, 0, 8'000'000, false, 300'000, 0.0, 0, {}, nullptr);
  ASSERT_EQ(automatic.size(), 2u);
  EXPECT_NEAR(double(automatic[0].startUs), 2'000'000.0, 20'000.0);
  EXPECT_NEAR(double(automatic[1].endUs), 6'000'000.0, 20'000.0);
}

TEST(SilenceFinder, BlipsOfOneOrTwoWindowsDoNotSplitASilence) {
  struct Case {
    int blipMs;
    size_t ranges;
  };
  // Windows are 10 ms long, so these blips fill one, two and three of them. Up to two are bridged;
  // three cut the silence into two ranges.
  for (const Case c : {Case{10, 1}, Case{20, 1}, Case{30, 2}}) {
    SCOPED_TRACE(c.blipMs);
    // A 440 Hz tone is silent from 1 to 3 s except for the blip starting at 2 s. The length is
    // part of the file name, so each case gets a file of its own.
    const QString path = lavfiAudio(
        QStringLiteral("blip%1.wav").arg(c.blipMs),
        QStringLiteral("aevalsrc='if(gte(t,1)*lt(t,3),0,0.5*sin(2*PI*440*t))+gte(t,2)*lt(t,2+%1/1000)*0.5*sin(2*PI*440*t)'"
                       ":s=16000:d=4")
            .arg(c.blipMs));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(findSilences(path, 0, 4'000'000, true, 300'000, -50.0, 0, {}, nullptr).size(), c.ranges);
  }
}

TEST(SilenceFinder, NoiseWithoutLevelSpreadGivesNothingAndCancelStops) {
  // The fixed seed makes the noise the same on each run.
  const QString pink = lavfiAudio(QStringLiteral("pink.wav"), QStringLiteral("anoisesrc=c=pink:a=0.3:r=16000:d=4:seed=11"));
  ASSERT_FALSE(pink.isEmpty());
  QString error;
  // Steady noise offers no quiet level for the automatic threshold to separate. That is a valid
  // result, so the error stays empty.
  EXPECT_TRUE(findSilences(pink, 0, 4'000'000, false, 300'000, 0.0, 0, {}, &error).empty());
  EXPECT_TRUE(error.isEmpty());

  std::vector<qint64> calls;
  EXPECT_TRUE(findSilences(test::silenceWav(), 0, 8'000'000, true, 300'000, -50.0, 0,
                           [&](qint64 done, qint64 total) {
                             // 8 s in windows of 10 ms make 800 steps.
                             EXPECT_EQ(total, 800);
                             calls.push_back(done);
                             // The third call returns false. Calls come 50 windows apart, at 1, 51
                             // and 101, and none may follow the refusal.
                             return calls.size() < 3;
                           },
                           &error)
                  .empty());
  EXPECT_EQ(calls, (std::vector<qint64>{1, 51, 101}));
  EXPECT_EQ(error, QStringLiteral("Analysis cancelled."));

  // error still holds the cancel text from the run above, so the check below also shows that a
  // file that cannot be opened replaces it.
  EXPECT_TRUE(findSilences(test::scratchDir() + QStringLiteral("/absent.wav"), 0, 1'000'000, true, 1, -50, 0, {},
                           &error)
                  .empty());
  EXPECT_NE(error, QStringLiteral("Analysis cancelled."));
}

TEST(LoudSoundFinder, ReportsEachSuddenHitOnceAndNeverInTheFirst80Ms) {
  // A faint 300 Hz tone with a 5 ms burst at 0.5 s of each second, which makes five hits in 5 s.
  const QString hits = lavfiAudio(
      QStringLiteral("hits.wav"),
      QStringLiteral("aevalsrc='0.003*sin(2*PI*300*t)+if(between(mod(t,1),0.5,0.505),0.9,0)':s=16000:d=5"));
  ASSERT_FALSE(hits.isEmpty());
  const auto times = [&](qint64 from, qint64 gap) {
    std::vector<qint64> result;
    for (const LoudSound& s : findLoudSounds(hits, from, 5'000'000, gap, {}, 12.0, -20.0, nullptr)) {
      result.push_back(s.timeUs);
      EXPECT_GT(s.levelDb, -6.0);  // 0.9 of full scale, a mono file spread over two channels
      // The burst is 300 times the tone's amplitude, about 49.5 dB, so 30 dB leaves room for how
      // the levels are measured.
      EXPECT_GT(s.riseDb, 30.0);
    }
    return result;
  };
  const std::vector<qint64> every = times(0, 300'000);
  ASSERT_EQ(every.size(), 5u);
  for (size_t i = 0; i < every.size(); ++i) EXPECT_NEAR(double(every[i]), 500'000.0 + 1e6 * double(i), 5000.0);
  // The first hit lies 50 ms into this stretch: too early to have a baseline.
  const std::vector<qint64> late = times(450'000, 300'000);
  ASSERT_EQ(late.size(), 4u);
  EXPECT_NEAR(double(late[0]), 1'500'000.0, 5000.0);
  // One second of gap plus the 80 ms baseline swallows the next hit.
  EXPECT_EQ(times(0, 1'000'000).size(), 3u);
}

QString cutsMp4() {
  // Three different pictures of 4 s each are joined without a transition, so the hard cuts lie at
  // 4 and 8 s of 12 s.
  return makeMedia(QStringLiteral("cuts.mp4"),
                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=s=320x180:r=25:d=4"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"), QStringLiteral("smptebars=s=320x180:r=25:d=4"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("rgbtestsrc=s=320x180:r=25:d=4"),
                    QStringLiteral("-filter_complex"), QStringLiteral("[0][1][2]concat=n=3:v=1:a=0"),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                    QStringLiteral("yuv420p")});
}

TEST(SceneChangeFinder, FindsTheHardCutsTheToolFinds) {
  const QString cuts = cutsMp4();
  ASSERT_FALSE(cuts.isEmpty());
  QString error;
  const std::vector<SceneChange> found = findSceneChanges(cuts, 0, 12'000'000, {25, 1}, {}, 0.5, &error);
  ASSERT_EQ(found.size(), 2u) << qPrintable(error);
  // Exact equality holds because the cut falls on a frame: frame 100 at 25 fps is 4 s.
  EXPECT_EQ(found[0].timeUs, 4'000'000);
  EXPECT_EQ(found[1].timeUs, 8'000'000);
  for (const SceneChange& change : found) {
    EXPECT_GE(change.confidence, 0.5);
    EXPECT_LE(change.confidence, 1.0);
  }
  const std::vector<double> peer = peerTimes({QStringLiteral("-i"), cuts, QStringLiteral("-vf"),
                                              QStringLiteral("scdet=threshold=10")},
                                             QStringLiteral("lavfi.scd.time:"));
  ASSERT_EQ(peer.size(), 2u);
  EXPECT_NEAR(peer[0], 4.0, 0.001);
  EXPECT_NEAR(peer[1], 8.0, 0.001);

  // Out-of-range sensitivities act as the nearest end.
  const auto times = [&](double sensitivity) {
    std::vector<qint64> t;
    for (const SceneChange& c : findSceneChanges(cuts, 2'000'000, 10'000'000, {25, 1}, {}, sensitivity, nullptr))
      t.push_back(c.timeUs);
    return t;
  };
  EXPECT_EQ(times(1.5), times(1.0));
  EXPECT_EQ(times(-0.5), times(0.0));
  // An empty stretch gives nothing, even when it is placed right on a cut.
  EXPECT_TRUE(findSceneChanges(cuts, 4'000'000, 4'000'000, {25, 1}, {}, 0.5, nullptr).empty());

  std::vector<qint64> calls;
  EXPECT_TRUE(findSceneChanges(cuts, 0, 12'000'000, {25, 1},
                               [&](qint64 done, qint64 total) {
                                 // 12 s at 25 fps are 300 frames, and the total is one more.
                                 // Progress comes every 30 steps starting at 0, so returning false
                                 // at 60 ends the run on the third call.
                                 EXPECT_EQ(total, 301);
                                 calls.push_back(done);
                                 return done < 60;
                               },
                               0.5, &error)
                  .empty());
  EXPECT_EQ(calls, (std::vector<qint64>{0, 30, 60}));
  EXPECT_EQ(error, QStringLiteral("Analysis cancelled."));
}

TEST(SceneChangeFinder, IgnoresAFlashAndFindsACrossFade) {
  // Frames 50 and 51 are painted white, 80 ms from 2 s on, and then the same picture goes on. The
  // two sudden jumps must not count as a new scene.
  const QString flash = makeMedia(
      QStringLiteral("flash.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=320x180:r=25:d=4"),
       QStringLiteral("-vf"), QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(n,50,51)'"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
  ASSERT_FALSE(flash.isEmpty());
  EXPECT_TRUE(findSceneChanges(flash, 0, 4'000'000, {25, 1}, {}, 0.5, nullptr).empty());

  // The fade starts at 2 s and lasts 2 s, and the second picture plays its full 5 s from there, so
  // the file is 7 s long.
  const QString fade = makeMedia(
      QStringLiteral("fade.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("smptebars=s=320x180:r=25:d=5"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("rgbtestsrc=s=320x180:r=25:d=5"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0][1]xfade=transition=fade:duration=2:offset=2"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
  ASSERT_FALSE(fade.isEmpty());
  const std::vector<SceneChange> found = findSceneChanges(fade, 0, 7'000'000, {25, 1}, {}, 0.5, nullptr);
  // A gradual change is reported once, somewhere within the fade, not once for each frame that
  // differs.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_GT(found[0].timeUs, 2'000'000);
  EXPECT_LT(found[0].timeUs, 4'000'000);
}

}  // namespace
}  // namespace kd
