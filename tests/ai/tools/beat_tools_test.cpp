// detect_beats on music made by the ffmpeg tool (a click every 0.5 s), and cut_to_beats and
// pulse_on_beats on beats stored on the media items.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_dispatch.h"
#include "live_tools.h"
#include "model/ops/place_media.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "tool_fixture.h"

namespace kd {
namespace {

// Turns a literal into the QString that JSON objects take as a key, which keeps the argument lists
// below short.
QString beatKey(const char* text) { return QLatin1String(text); }

// A song with beats every 0.5 s for 20 s (unless given others), as detect_beats stores them.
MediaItem song(const QString& name, std::vector<qint64> beats = {}) {
  // An empty list stands for "use the default beats", so a song without beats cannot be asked for
  // here; clicks() clears them afterwards instead.
  MediaItem item = test::interviewItem(name);
  item.info.type = MediaType::Audio;
  item.info.hasVideo = false;
  item.info.durationUs = 20'000'000;
  // Fills in 0, 0.5, 1.0 and so on up to 19.5 s, which makes 40 beats; the end of the song at 20 s
  // is left out.
  if (beats.empty())
    for (qint64 at = 0; at < 20'000'000; at += 500'000) beats.push_back(at);
  // The tempo is 120 even when the caller passes its own beats, so a list of one beat still comes
  // with a known tempo.
  item.beats.bpm = 120;
  item.beats.beats = std::move(beats);
  return item;
}

// clip.mp4 as two clips of 2 s on V1 (0-4 s) and the song on A1 from 0.
Project beatProject(const MediaItem& music) {
  // Times are frames at 30 per second, so 60 frames are 2 s. The video goes into the library
  // before the music, and tests rely on that order when they take the music with media.back().
  Project project = makeNewProject();
  MediaItem video = test::interviewItem(QStringLiteral("clip.mp4"));
  // Without this the video would count as a file with sound, and the refusal for clip.mp4 in the
  // detect_beats test would not come.
  video.info.hasAudio = false;
  project.media.push_back(video);
  project.media.push_back(music);
  for (int i = 0; i < 2; ++i) {
    Clip clip;
    clip.id = QStringLiteral("picture-%1").arg(i);
    clip.mediaId = video.id;
    clip.start = 60 * i;
    clip.duration = 60;
    // The second clip starts at 3 s of the file although the first one stops at 2 s, so the cut
    // between them skips a second of source.
    clip.sourceInUs = 3'000'000 * i;
    project.sequence.videoTracks[0].clips.push_back(clip);
  }
  Clip sound;
  sound.id = QStringLiteral("music");
  sound.mediaId = music.id;
  // 600 frames are 20 s, the whole song, so its beats reach past the end of the pictures at 4 s.
  sound.duration = 600;
  project.sequence.audioTracks[0].clips.push_back(sound);
  return project;
}

// The clip covers 0 to 4 s. The beats at 0 s and 4 s lie on its edges and get no keys, which
// leaves those from 0.5 to 3.5 s: seven beats with three keys each, 21 in all.
TEST(BeatTools, PulseOnBeatsKeysEveryBeatInsideTheClip) {
  Project project = beatProject(song(QStringLiteral("song.wav")));
  // One clip of 0-4 s.
  project.sequence.videoTracks[0].clips.pop_back();
  // With the second clip gone, the first is stretched to 120 frames so that it fills the same 4 s
  // alone.
  project.sequence.videoTracks[0].clips[0].duration = 120;
  test::LiveTools tools(project);
  tools.edit("pulse_on_beats", {{beatKey("clip"), QStringLiteral("picture-0")}}, QStringLiteral("AI: Zoom Pulse on Beats"),
             QStringLiteral("{\"done\":\"The picture now pulses on the beat.\"}"));
  const KeyframeTrack& scale = tools.sequence().findClip(QStringLiteral("picture-0"))->keyframes.at(beatKey("transform.scaleX"));
  // An ASSERT, because the loop below indexes the keys directly and must not run on a shorter
  // track.
  ASSERT_EQ(scale.size(), 21u);
  for (int beat = 0; beat < 7; ++beat) {
    // Half a second is 15 frames, so beat 0 of the loop is the one at frame 15 and gets keys at
    // 14, 15 and 23.
    const qint64 k = 15 * (beat + 1);
    EXPECT_EQ(scale.keys[size_t(3 * beat)].frame, k - 1);
    EXPECT_EQ(scale.keys[size_t(3 * beat + 1)].frame, k);
    // The key just before the beat holds the resting scale. The comparison is relative to it, and
    // a call without amount_percent makes the picture 8 percent bigger.
    EXPECT_NEAR(scale.keys[size_t(3 * beat + 1)].value, 1.08 * scale.keys[size_t(3 * beat)].value, 1e-9);
    EXPECT_EQ(scale.keys[size_t(3 * beat + 2)].frame, k + 8);
  }
  // Repeating the call on a clip that already pulses is refused.
  tools.refused("pulse_on_beats", {{beatKey("clip"), QStringLiteral("picture-0")}},
                QStringLiteral("No beat falls inside the clip."));
}

TEST(BeatTools, RefusalsInTheirOrder) {
  test::LiveTools tools(beatProject(song(QStringLiteral("song.wav"))));
  const QString everyBeats = QStringLiteral("every_beats is 1, 2 or 4.");
  // 3 and 2.5 are numbers outside the list. The string "2" shows that an allowed value of the
  // wrong JSON type is refused too.
  for (const QJsonValue& every : {QJsonValue(3), QJsonValue(2.5), QJsonValue(QStringLiteral("2"))})
    tools.refused("cut_to_beats", {{beatKey("every_beats"), every}}, everyBeats);
  // A1 exists but holds sound, and V9 does not exist; both get the same answer, which lists the
  // tracks there are.
  tools.refused("cut_to_beats", {{beatKey("track"), QStringLiteral("A1")}}, QStringLiteral("track is a video track: V1, A1."));
  tools.refused("cut_to_beats", {{beatKey("track"), QStringLiteral("V9")}}, QStringLiteral("track is a video track: V1, A1."));
  tools.refused("pulse_on_beats", {{beatKey("clip"), QStringLiteral("music")}}, QStringLiteral("Only a clip with a picture can pulse."));
  // The lower bound is excluded and the upper one included: 0 is refused here, 50 passes below and
  // 50.5 is just too much.
  for (const double amount : {0.0, 50.5})
    tools.refused("pulse_on_beats", {{beatKey("clip"), QStringLiteral("picture-0")}, {beatKey("amount_percent"), amount}},
                  QStringLiteral("amount_percent is how much bigger the picture gets on each beat, above 0 and up to 50."));
  // 50 is accepted, and "v1" finds V1 and is answered as stored.
  tools.edit("pulse_on_beats", {{beatKey("clip"), QStringLiteral("picture-0")}, {beatKey("amount_percent"), 50}},
             QStringLiteral("AI: Zoom Pulse on Beats"));
  const QJsonObject cut = tools.edit("cut_to_beats", {{beatKey("track"), QStringLiteral("v1")}}, QStringLiteral("AI: Cut to the Beat"));
  EXPECT_EQ(cut[beatKey("done")].toString(),
            QStringLiteral("The 2 clips on V1 now change on the beat. list_clips shows their new times."));

  // One beat only: no cuts, but a pulse.
  test::LiveTools oneBeat(beatProject(song(QStringLiteral("one.wav"), {1'000'000})));
  // Shared by both tools, whether too few beats are stored or the music cannot be heard.
  const QString unknown =
      QStringLiteral("The beats of the music are not known: call detect_beats first, with music on the timeline.");
  oneBeat.refused("cut_to_beats", {}, unknown);
  // The beat at 1 s is frame 30, inside the first clip of 0 to 60, so one beat is enough for a
  // pulse though not for cutting.
  oneBeat.edit("pulse_on_beats", {{beatKey("clip"), QStringLiteral("picture-0")}}, QStringLiteral("AI: Zoom Pulse on Beats"));
  // Music only on a muted track has no beats.
  Project muted = beatProject(song(QStringLiteral("muted.wav")));
  // The beats stay stored on the media item; muting the track of its one clip is enough to make
  // them unknown to the tools.
  muted.sequence.audioTracks[0].muted = true;
  test::LiveTools silent(muted);
  silent.refused("pulse_on_beats", {{beatKey("clip"), QStringLiteral("picture-0")}}, unknown);
  // A lone clip gives no cut to move, so the answer speaks of the clips and not of missing beats.
  test::LiveTools single(test::projectWithClip());
  single.refused("cut_to_beats", {}, QStringLiteral("Track V1 has fewer than two clips: there is nothing to cut on the beat."));
}

// Makes the click track once for all the tests of the suite, since running ffmpeg for each of them
// would be slow.
class DetectBeats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    // The expression sounds a 1000 Hz tone for the first 30 ms of every half second and is silent
    // otherwise: two clicks a second, so 120 per minute and 40 in 20 s.
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "aevalsrc='if(lt(mod(t,0.5),0.03),0.8*sin(2*PI*1000*t),0)':s=44100:d=20",
                                 root_->filePath(QStringLiteral("beat120.wav"))}));
  }
  // Deleting the QTemporaryDir also removes the folder with the generated file.
  static void TearDownTestSuite() { delete root_; }
  static MediaItem clicks() {
    MediaItem item = song(QStringLiteral("beat120.wav"));
    item.path = root_->filePath(QStringLiteral("beat120.wav"));
    // song() has filled in beats; they must go, or detect_beats would find nothing left to do.
    item.beats = {};
    return item;
  }
  // Static because the suite's setup and teardown are static; owned by them.
  static QTemporaryDir* root_;
};
QTemporaryDir* DetectBeats::root_ = nullptr;

TEST_F(DetectBeats, FindsTheBeatsOfTheTimelinesMusicAndStoresThemInOneStep) {
  test::LiveTools tools(beatProject(clicks()));
  const QJsonObject answer = tools.edit("detect_beats", {}, QStringLiteral("AI: Detect Beats"));
  EXPECT_EQ(answer[beatKey("done")].toString(), QStringLiteral("Beats detected: cut_to_beats and pulse_on_beats can follow them now."));
  const QJsonArray files = answer[beatKey("files")].toArray();
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0][beatKey("file")].toString(), QStringLiteral("beat120.wav"));
  // The beats come from real audio analysis, so tempo and count get a tolerance around 120 and 40.
  EXPECT_NEAR(files[0][beatKey("bpm")].toDouble(), 120, 1);
  EXPECT_NEAR(files[0][beatKey("beats")].toDouble(), 40, 2);
  // not_found appears in the answer when some file failed, so a complete success has no such key.
  EXPECT_FALSE(answer.contains(beatKey("not_found")));
  // The first call stored the beats, so without a file name no music is left to analyse.
  tools.refused("detect_beats", {},
                QStringLiteral("There is no music on the timeline whose beats are not known yet. Name a file to detect "
                               "its beats anyway."));
  // clip.mp4 is in the library but has no sound, and is therefore answered like an unknown name.
  tools.refused("detect_beats", {{beatKey("file"), QStringLiteral("clip.mp4")}},
                QStringLiteral("There is no file with sound called \"clip.mp4\" in the library. list_media names them."));
}

TEST_F(DetectBeats, ACompoundClipOpenedBeforeTheFollowUpGetsTheCompoundAnswerAndNothingChanges) {
  test::LiveTools tools(beatProject(clicks()));
  const ai::ToolResult result = test::withACompoundOpenedBeforeTheFollowUp(tools, "detect_beats", {});
  EXPECT_TRUE(result.isError);
  EXPECT_EQ(result.text, ai::compoundRefusal());
  // Index 0 shows that no undo step was pushed.
  EXPECT_EQ(tools.document.history().index(), 0);
  EXPECT_TRUE(tools.document.project().media[0].beats.beats.empty());
}

TEST_F(DetectBeats, TheFollowUpRoundsTheTempoAndFindsDeletedFiles) {
  test::LiveTools tools(beatProject(clicks()));
  ai::ToolContext context = ai::makeToolContext(tools.host);
  const QString id = tools.document.project().media.back().id;
  // Calls the second half of the tool with a made-up analysis, so no audio is read. At 127.5 beats
  // per minute one beat lasts 60 / 127.5 s, hence the second beat at 470588 microseconds.
  const std::vector<ai::PendingBeats> pending{{id, QStringLiteral("beat120.wav"), 127.5, {0, 470588}, 0}};
  const ai::ToolResult result = ai::finishDetectBeats(pending, {QStringLiteral("x.wav: missing on the disk")}, context);
  ASSERT_FALSE(result.isError) << result.text.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(result.text.toUtf8()).object();
  EXPECT_EQ(answer[beatKey("files")].toArray()[0][beatKey("bpm")].toDouble(), 128);
  EXPECT_EQ(answer[beatKey("not_found")].toString(), QStringLiteral("x.wav: missing on the disk"));
  // Rounding is for the answer alone: it says 128 while the media item keeps 127.5.
  EXPECT_EQ(tools.document.project().findMedia(id)->beats.bpm, 127.5);
  // The id belongs to no media item, as when the user removes the file while the analysis runs.
  const ai::ToolResult gone =
      ai::finishDetectBeats({{QStringLiteral("gone"), QStringLiteral("gone.wav"), 120, {0}, 0}}, {}, context);
  EXPECT_EQ(gone.text, QStringLiteral("The files were taken out of the library meanwhile."));

  // A raised stop flag ends the analysis before the next file.
  ai::ToolContext stopping = ai::makeToolContext(tools.host);
  // The flag is up before the call starts, so the result does not depend on timing.
  stopping.stopFlag = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(ai::detectBeats({{beatKey("file"), QStringLiteral("beat120.wav")}}, stopping).text, QStringLiteral("Stopped."));
}

}  // namespace
}  // namespace kd
