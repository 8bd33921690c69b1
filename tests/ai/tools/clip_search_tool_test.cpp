// find_in_clip on sound and pictures made by the ffmpeg tool: a clap placed through a slowed clip and
// through a speed ramp, a gap of silence, a cut between two shots, the refusals in their order and a
// stop during a long file.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_dispatch.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "tool_fixture.h"

namespace kd {
namespace {

// Makes the QString keys for the JSON arguments and answers of the searches.
QString searchKey(const char* text) { return QLatin1String(text); }

// The media files are generated once and shared. Each test wraps one in a project with a single
// clip and compares the reported times, which are timeline seconds, with where the event was put
// into the file.
class ClipSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    // The expression is filled in before the length, so it must not itself contain a percent sign
    // followed by a digit, which the second arg() would replace.
    const auto sound = [](const char* expression, int seconds, const char* name) {
      return test::runFfmpeg({"-f", "lavfi", "-i",
                              QStringLiteral("aevalsrc='%1':s=16000:d=%2").arg(QLatin1String(expression)).arg(seconds),
                              root_->filePath(QLatin1String(name))});
    };
    // A 20 ms burst at 5 s over a hum of very small amplitude, so exactly one moment stands out.
    ASSERT_TRUE(sound("if(between(t,5,5.02),0.9*sin(2*PI*1000*t),0.002*sin(2*PI*200*t))", 10, "clap.wav"));
    // Full silence from 3 to 5 s between two stretches of steady tone.
    ASSERT_TRUE(sound("if(between(t,3,5),0,0.5*sin(2*PI*440*t))", 8, "gap.wav"));
    // An even tone with no silence in it, long enough for a stop to arrive while the search is
    // running.
    ASSERT_TRUE(sound("0.3*sin(2*PI*440*t)", 60, "long.wav"));
    // Two seconds of red joined to two seconds of blue, which puts the one cut at 2 s.
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=red:s=160x90:r=25:d=2", "-f", "lavfi", "-i",
                                 "color=blue:s=160x90:r=25:d=2", "-filter_complex", "[0][1]concat=n=2:v=1",
                                 root_->filePath(QStringLiteral("scenes.mp4"))}));
  }
  static void TearDownTestSuite() { delete root_; }

  // The media facts are written by hand and not read from the file, so the flags and the length
  // must match what the setup generated.
  static MediaItem item(const char* name, MediaType type, bool video, bool sound, double seconds) {
    MediaItem media = test::interviewItem(QLatin1String(name));
    media.path = root_->filePath(QLatin1String(name));
    media.info.type = type;
    media.info.hasVideo = video;
    media.info.hasAudio = sound;
    media.info.durationUs = qint64(seconds * 1e6);
    media.info.frameRate = {25, 1};
    return media;
  }
  // One clip of the media on V1 (A1 for sound only) from `start`, `duration` frames at 30 fps.
  static Project project(const MediaItem& media, qint64 start, qint64 duration, double speed = 1.0, qint64 inUs = 0) {
    Project made = makeNewProject();
    made.media.push_back(media);
    Clip clip;
    // search() names the clip by this fixed id, so a project made here holds one searchable clip.
    clip.id = QStringLiteral("searched-clip");
    clip.mediaId = media.id;
    clip.start = start;
    clip.duration = duration;
    clip.speed = speed;
    clip.sourceInUs = inUs;
    (media.info.hasVideo ? made.sequence.videoTracks : made.sequence.audioTracks)[0].clips.push_back(clip);
    return made;
  }
  // Without an error pointer a refusal fails the test. With one, the caller judges it: the pointer
  // receives the refusal text, or an empty string on success.
  static QJsonObject search(const Project& made, const QJsonObject& extra, QString* error = nullptr) {
    QJsonObject arguments = extra;
    arguments.insert(searchKey("clip"), QStringLiteral("searched-clip"));
    const ai::ToolResult result = ai::runTool(QStringLiteral("find_in_clip"), arguments, test::readContext(made));
    if (error) *error = result.isError ? result.text : QString();
    EXPECT_TRUE(error || !result.isError) << result.text.toStdString();
    return QJsonDocument::fromJson(result.text.toUtf8()).object();
  }
  static QTemporaryDir* root_;
};
QTemporaryDir* ClipSearch::root_ = nullptr;

TEST_F(ClipSearch, AClapThroughASlowedClipAGapAndACut) {
  // From 4 s of the file at half speed from 10 s: the clap at 5 s is heard at 12 s.
  const QJsonObject clap = search(project(item("clap.wav", MediaType::Audio, false, true, 10), 300, 240, 0.5, 4'000'000),
                                  {{searchKey("what"), QStringLiteral("loud_sounds")}});
  const QJsonArray loud = clap[searchKey("found")].toArray();
  // The whole answer is printed on failure, since a wrong number of hits says little by itself.
  ASSERT_EQ(loud.size(), 1) << QJsonDocument(clap).toJson().toStdString();
  EXPECT_NEAR(loud[0][searchKey("at")].toDouble(), 12.0, 0.05);
  EXPECT_GT(loud[0][searchKey("loudness_db")].toDouble(), -24.0);
  // The searched range is given in timeline seconds as well: the clip starts at frame 300.
  EXPECT_EQ(clap[searchKey("searched_from")].toDouble(), 10.0);

  // The clip starts at 0 and plays at normal speed, so times in the file and on the timeline are
  // the same.
  const QJsonArray quiet = search(project(item("gap.wav", MediaType::Audio, false, true, 8), 0, 240),
                                  {{searchKey("what"), QStringLiteral("silences")}})[searchKey("found")].toArray();
  ASSERT_EQ(quiet.size(), 1);
  EXPECT_NEAR(quiet[0][searchKey("from")].toDouble(), 3.0, 0.05);
  EXPECT_NEAR(quiet[0][searchKey("to")].toDouble(), 5.0, 0.05);

  // 120 frames at 30 per second cover the 4 s file, although the file itself runs at 25 frames per
  // second.
  const QJsonArray cuts = search(project(item("scenes.mp4", MediaType::Video, true, false, 4), 0, 120),
                                 {{searchKey("what"), QStringLiteral("scene_changes")}})[searchKey("found")].toArray();
  ASSERT_EQ(cuts.size(), 1);
  EXPECT_NEAR(cuts[0][searchKey("at")].toDouble(), 2.0, 0.05);
}

TEST_F(ClipSearch, ARampedClipPlacesTheHitWhereItIsShown) {
  Project ramped = project(item("clap.wav", MediaType::Audio, false, true, 10), 0, 240);
  Clip& clip = ramped.sequence.audioTracks[0].clips[0];
  // The speed rises from half to double over the clip's 240 frames, so no single factor converts
  // file time to timeline time.
  clip.speedRamp = {{0.0, 0.5}, {240.0, 2.0}};
  // Where the clip shows 5 s of the file, found frame by frame.
  qint64 shownAt = -1;
  // Stops at the first frame that has reached 5 s of the file. It asks the clip's own time
  // mapping, so the expected place follows the ramp as the clip plays it.
  for (qint64 f = 0; f < 240 && shownAt < 0; ++f)
    if (clip.sourceTimeAt(f, ramped.sequence.frameRate) >= 5'000'000) shownAt = f;
  // Guards against -1, which would mean that the clip never reaches the clap.
  ASSERT_GT(shownAt, 0);
  const QJsonArray loud = search(ramped, {{searchKey("what"), QStringLiteral("loud_sounds")}})[searchKey("found")].toArray();
  ASSERT_EQ(loud.size(), 1);
  // One and a half frames of tolerance, enough for rounding to a neighbouring frame.
  EXPECT_NEAR(loud[0][searchKey("at")].toDouble(), shownAt / 30.0, 1.5 / 30);
  // Linear in the clip's speed it would have been 5 s, six frames and more away.
  EXPECT_GT(std::abs(loud[0][searchKey("at")].toDouble() - 5.0), 0.2);
}

TEST_F(ClipSearch, RefusalsInTheirOrder) {
  const Project sound = project(item("gap.wav", MediaType::Audio, false, true, 8), 0, 240);
  // A still image has a picture, so hasVideo is true, but nothing in it moves; it must be refused
  // by its type.
  const Project still = project(item("still.png", MediaType::Image, true, false, 0), 0, 90);
  // Each case points to one of the two projects above, and the refusal names that project's file.
  const struct {
    const Project* made;
    QJsonObject arguments;
    const char* text;
  } cases[] = {
      {&sound, {{searchKey("what"), QStringLiteral("silences")}, {searchKey("sensitivity"), 1.5}}, "sensitivity is a number from 0 to 1."},
      {&sound, {{searchKey("what"), QStringLiteral("silences")}, {searchKey("sensitivity"), -0.1}}, "sensitivity is a number from 0 to 1."},
      {&sound, {{searchKey("what"), QStringLiteral("silences")}, {searchKey("sensitivity"), QStringLiteral("high")}}, "sensitivity is a number from 0 to 1."},
      {&sound, {{searchKey("what"), QStringLiteral("Silences")}}, "what is one of: loud_sounds, silences, scene_changes."},
      {&sound, {{searchKey("what"), QStringLiteral("scene_changes")}}, "gap.wav has no moving picture."},
      {&still, {{searchKey("what"), QStringLiteral("scene_changes")}}, "still.png has no moving picture."},
      {&still, {{searchKey("what"), QStringLiteral("silences")}}, "still.png has no sound."},
  };
  // Passing the error pointer tells search() that a refusal is expected here.
  for (const auto& c : cases) {
    QString error;
    search(*c.made, c.arguments, &error);
    EXPECT_EQ(error, QString::fromUtf8(c.text)) << c.text;
  }
  // null counts as 0.5.
  QString error;
  // An explicit null is treated like a missing argument, and the search goes through with an empty
  // error.
  search(sound, {{searchKey("what"), QStringLiteral("silences")}, {searchKey("sensitivity"), QJsonValue::Null}}, &error);
  EXPECT_EQ(error, QString());
  Project frozen = sound;
  // Speed 0 is a freeze frame: it shows one moment of the file throughout, so hits could not be
  // placed on the timeline.
  frozen.sequence.audioTracks[0].clips[0].speed = 0;
  search(frozen, {{searchKey("what"), QStringLiteral("silences")}}, &error);
  EXPECT_EQ(error, QStringLiteral("Freeze frames and reversed clips cannot be searched."));
}

TEST_F(ClipSearch, AStopEndsTheSearchOfALongFileAtOnce) {
  const Project made = project(item("long.wav", MediaType::Audio, false, true, 60), 0, 1800);
  ai::ToolContext context = test::readContext(made);
  // The flag starts lowered so that the first, measured run goes through the whole file.
  context.stopFlag = std::make_shared<std::atomic<bool>>(false);
  QElapsedTimer whole;
  whole.start();
  ai::findInClip({{searchKey("clip"), QStringLiteral("searched-clip")}, {searchKey("what"), QStringLiteral("silences")}},
                 context);
  // The time of a full search on this machine is the yardstick for the stopped one, which avoids a
  // fixed limit that a slow computer would miss.
  const qint64 unstopped = whole.elapsed();
  // The thread gets its own shared pointer to the flag. It waits 5 ms, so the search has begun
  // when the flag goes up; a full search has to take longer than that for the stop to be seen.
  std::thread stopper([flag = context.stopFlag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    flag->store(true);
  });
  QElapsedTimer timer;
  timer.start();
  const ai::ToolResult result = ai::findInClip(
      {{searchKey("clip"), QStringLiteral("searched-clip")}, {searchKey("what"), QStringLiteral("silences")}}, context);
  // Joined before the checks, because destroying a thread that is still joinable ends the program.
  stopper.join();
  EXPECT_EQ(result.text, QStringLiteral("Stopped."));
  // Less than half of the full time, plus 50 ms for thread scheduling: if the full search took 400
  // ms, the stopped one must end within 250 ms.
  EXPECT_LT(timer.elapsed(), unstopped / 2 + 50) << "unstopped " << unstopped << " ms";
}

}  // namespace
}  // namespace kd
