// The tools on the editor's engines: get_transcript, shorten_pauses and remove_filler_words on
// transcripts stored on the media items, and remove_background with and without the object model.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "ai/tools/engine_tools.h"
#include "captions/caption_looks.h"
#include "live_tools.h"
#include "ml/cutout/object_model_files.h"
#include "ml/model_files.h"
#include "model/ops/place_media.h"
#include "support/qstring_printer.h"
#include "tool_fixture.h"

namespace kd {
namespace {

// Exercises the tools that work from spoken words and the one that removes backgrounds. words()
// makes transcripts with exact times, transcribed() puts them on a media item placed at the start
// of a timeline, and captioned() adds a picture size, so expected answers can be worked out by
// hand. Reading tests go through answerOf() with a context that cannot edit; the cutting, caption
// and background tests run on LiveTools, which also checks the undo text. The background tests
// further need a models folder and a model table of their own, set up and cleared by their
// fixture.
QString engineKey(const char* text) { return QLatin1String(text); }

// Words "w1".. of `seconds` each, back to back from `from`, with an extra pause before the word of
// index pauseAt.
std::vector<TranscriptWord> words(int count, double seconds, double from = 0, int pauseAt = -1, double pause = 0) {
  std::vector<TranscriptWord> list;
  double at = from;
  for (int i = 0; i < count; ++i) {
    // The index counts from 0 and the words from 1, so pauseAt 1 puts the pause before "w2". The
    // default -1 matches no word.
    if (i == pauseAt) at += pause;
    // Times are kept in whole microseconds. Two words of 0.2 s with a 0.699 s pause give w1 0 to
    // 200000 and w2 899000 to 1099000; rounding hides the small errors of adding up doubles.
    list.push_back({QStringLiteral("w%1").arg(i + 1), qint64(std::llround(at * 1e6)), qint64(std::llround((at + seconds) * 1e6))});
    at += seconds;
  }
  return list;
}

// The clip starts at 0 on the timeline, so word times in the file and in the tools' answers agree.
// The rate is set before the clip is placed because the timeline counts in frames of that rate.
Project transcribed(std::vector<TranscriptWord> list, FrameRate rate = {30, 1}) {
  Project project = makeNewProject();
  project.sequence.frameRate = rate;
  MediaItem item = test::interviewItem(QStringLiteral("clip.mp4"));
  item.words = std::move(list);
  item.language = QStringLiteral("en");
  project.media.push_back(item);
  QString error;
  ops::placeMedia(project.sequence, project.media.front(), 0, 0, 0, &error);
  return project;
}

// Marks refusals with "error: ", so one string comparison covers both outcomes and a refusal
// cannot pass for an answer.
QString answerOf(const Project& project, const QJsonObject& arguments) {
  const ai::ToolResult result = ai::runTool(QStringLiteral("get_transcript"), arguments, test::readContext(project));
  return result.isError ? QStringLiteral("error: ") + result.text : result.text;
}

TEST(TranscriptTool, SentencesEndAfter28WordsOrAtAPauseOf0Point7Seconds) {
  // 30 words of 0.2 s without a pause break only by count: the first 28 end at 28 x 0.2 = 5.6 s
  // and the last two run on to 6 s.
  QStringList first;
  for (int i = 1; i <= 28; ++i) first.append(QStringLiteral("w%1").arg(i));
  EXPECT_EQ(answerOf(transcribed(words(30, 0.2)), {}),
            QStringLiteral("{\"sentences\":[{\"from\":0,\"says\":\"%1\",\"to\":5.6},{\"from\":5.6,\"says\":\"w29 w30\","
                           "\"to\":6}]}")
                .arg(first.join(QLatin1Char(' '))));
  // At 1000 frames a second the pause is kept to the millisecond.
  EXPECT_EQ(answerOf(transcribed(words(2, 0.2, 0, 1, 0.699), {1000, 1}), {}),
            QStringLiteral("{\"sentences\":[{\"from\":0,\"says\":\"w1 w2\",\"to\":1.099}]}"));
  // 0.701 s is just over the limit, so w2 starts a sentence of its own at 0.2 + 0.701 = 0.901 s.
  // With 0.699 s above, both words stayed together.
  EXPECT_EQ(answerOf(transcribed(words(2, 0.2, 0, 1, 0.701), {1000, 1}), {}),
            QStringLiteral("{\"sentences\":[{\"from\":0,\"says\":\"w1\",\"to\":0.2},{\"from\":0.901,\"says\":\"w2\","
                           "\"to\":1.101}]}"));
}

TEST(TranscriptTool, RangesWordsTracksAndRefusals) {
  const Project project = transcribed(words(4, 0.5));
  // A range that ends before it starts gives an empty list, not an error.
  EXPECT_EQ(answerOf(project, {{engineKey("from_seconds"), 10}, {engineKey("to_seconds"), 5}}), QStringLiteral("{\"sentences\":[]}"));
  // Only a real boolean turns on the word list; the text "true" still gives sentences.
  EXPECT_TRUE(answerOf(project, {{engineKey("words"), QStringLiteral("true")}}).startsWith(QStringLiteral("{\"sentences\"")));
  // A word ending exactly at from, and one starting exactly at to, are left out.
  EXPECT_EQ(answerOf(project, {{engineKey("words"), true}, {engineKey("from_seconds"), 0.5}, {engineKey("to_seconds"), 1.5}}),
            QStringLiteral("{\"words\":[{\"from\":0.5,\"to\":1,\"word\":\"w2\"},{\"from\":1,\"to\":1.5,\"word\":\"w3\"}]}"));
  // Times are stricter than the words flag: a number given as text is refused rather than ignored.
  EXPECT_EQ(answerOf(project, {{engineKey("from_seconds"), QStringLiteral("1")}}),
            QStringLiteral("error: from_seconds and to_seconds must be numbers (seconds on the timeline)."));
  EXPECT_EQ(answerOf(test::projectWithClip(), {}),
            QStringLiteral("error: Nothing on the timeline has a transcript yet. The user makes one in Kadrelino: the "
                           "Transcript tab beside the library, then \"Transcribe\"."));

  // A file on V2 and A1 is heard through its V2 clip only (placed at 0 there, at 10 s on A1).
  Project twoPlaces = makeNewProject();
  MediaItem item = test::interviewItem(QStringLiteral("clip.mp4"));
  item.words = words(2, 0.5, 0.2);
  twoPlaces.media.push_back(item);
  // Adds the second video track, which videoTracks[1] below relies on.
  twoPlaces.sequence.addTrack(0);
  Clip picture;
  picture.id = QStringLiteral("v2");
  picture.mediaId = item.id;
  picture.duration = 60;
  twoPlaces.sequence.videoTracks[1].clips.push_back(picture);
  // The copy keeps the media id, so both clips play the same file. Were A1 heard too, its words
  // would show up a second time from 10.2 s.
  Clip sound = picture;
  sound.id = QStringLiteral("a1");
  sound.start = 300;
  twoPlaces.sequence.audioTracks[0].clips.push_back(sound);
  EXPECT_EQ(answerOf(twoPlaces, {}), QStringLiteral("{\"sentences\":[{\"from\":0.2,\"says\":\"w1 w2\",\"to\":1.2}]}"));
}

TEST(TranscriptCutTools, ShortenPausesCutsEveryLongPauseInOneStep) {
  // The words lie at 0 to 0.5 s and 2.5 to 3 s, leaving one pause of 2 s.
  test::LiveTools tools(transcribed(words(2, 0.5, 0, 1, 2.0)));
  const double before = tools.sequence().duration() / 30.0;
  const QJsonObject answer = tools.edit("shorten_pauses", {}, QStringLiteral("AI: Shorten Pauses"));
  EXPECT_EQ(answer[engineKey("done")].toString(), QStringLiteral("Shortened 1 pause(s) to 0.25 s."));
  EXPECT_NEAR(answer[engineKey("timeline_length_before")].toDouble(), before, 1e-3);
  // Keeping 0.25 s of the 2 s pause would remove 1.75 s, but cuts fall on whole frames: 52.5
  // frames at 30 a second become 52, which is 1.733 s.
  EXPECT_NEAR(answer[engineKey("timeline_length_now")].toDouble(), before - 1.733, 1e-3);

  const QString numbers =
      QStringLiteral("longer_than_seconds must be above 0 and keep_seconds below it (and not below 0).");
  // The first row gives only keep_seconds: 0.6 is not below the default for longer_than_seconds.
  // The last one is a number given as text.
  const QJsonObject refusals[] = {{{engineKey("keep_seconds"), 0.6}},
                                  {{engineKey("longer_than_seconds"), 0}},
                                  {{engineKey("keep_seconds"), -0.1}},
                                  {{engineKey("keep_seconds"), QStringLiteral("0.1")}}};
  for (const QJsonObject& arguments : refusals) tools.refused("shorten_pauses", arguments, numbers);
  // Filler word removal checks the same pair of numbers, and its default for keep_seconds is not
  // below 0.1 either.
  tools.refused("remove_filler_words", {{engineKey("longer_than_seconds"), 0.1}}, numbers);
  tools.refused("shorten_pauses", {{engineKey("longer_than_seconds"), 3}},
                QStringLiteral("There is no pause longer than 3 s in what is said: nothing was changed."));
  tools.refused("remove_filler_words", {},
                QStringLiteral("No filler words (um, uh, äh ...) were found in the transcript: nothing was changed."));
  // The missing transcript is reported ahead of the bad number, so that check comes first.
  test::LiveTools none(test::projectWithClip());
  none.refused("shorten_pauses", {{engineKey("keep_seconds"), -1}},
               QStringLiteral("Nothing on the timeline has a transcript yet. The user makes one in Kadrelino: the "
                              "Transcript tab beside the library, then \"Transcribe\"."));
}

TEST(TranscriptCutTools, FillerWordsOfTwoFilesAndLanguagesGoInOneStep) {
  Project project = makeNewProject();
  const struct {
    const char* name;
    const char* language;
    const char* filler;
  } files[] = {{"english.mp4", "en", "um"}, {"german.mp4", "de", "äh"}};
  qint64 at = 0;
  for (const auto& file : files) {
    MediaItem item = test::interviewItem(QString::fromLatin1(file.name));
    item.language = QLatin1String(file.language);
    // Three words from 1 s to 2.5 s. The middle one, 1.5 to 2 s, then becomes the filler with its
    // times unchanged, so each cut falls between two kept words.
    item.words = words(3, 0.5, 1.0);
    item.words[1].text = QString::fromUtf8(file.filler);
    project.media.push_back(item);
    QString error;
    // The third argument is the start in frames, so the second file begins at frame 300 and the
    // timeline holds both, each with its own language.
    ops::placeMedia(project.sequence, project.media.back(), at, 0, 0, &error);
    at += 300;
  }
  test::LiveTools tools(project);
  const QJsonObject answer = tools.edit("remove_filler_words", {}, QStringLiteral("AI: Remove Filler Words"));
  // Two places, yet edit() expects a single undo step for both files.
  EXPECT_EQ(answer[engineKey("done")].toString(), QStringLiteral("Cut out filler words in 2 place(s)."));
  EXPECT_LT(answer[engineKey("timeline_length_now")].toDouble(), answer[engineKey("timeline_length_before")].toDouble());
}

// Words that say at most one word per caption item of format 1 (three words at most) and more of
// format 0: 10 words "w1".."w10" of 0.3 s from 1 s.
Project captioned(int width = 1920, int height = 1080) {
  Project project = transcribed(words(10, 0.3, 1.0));
  project.sequence.width = width;
  project.sequence.height = height;
  return project;
}

// Tells the two layouts apart: short captions hold at most three words, so a result above 3 means
// standard. A track without items gives 0.
size_t longestItemWords(const SubtitleTrack& track) {
  size_t most = 0;
  for (const SubtitleItem& item : track.items) most = std::max(most, item.words.size());
  return most;
}

TEST(CaptionsTool, AddsTheWordsOnANewTrackNamedAfterTheLanguage) {
  test::LiveTools tools(captioned());
  const QJsonObject answer = tools.edit("add_captions", {}, QStringLiteral("AI: Auto Captions"));
  ASSERT_EQ(tools.sequence().subtitleTracks.size(), 1u);
  // A reference into the live sequence, read only before the second call: adding another track
  // there could move this one.
  const SubtitleTrack& track = tools.sequence().subtitleTracks[0];
  EXPECT_EQ(track.name, QStringLiteral("Captions (en)"));
  EXPECT_EQ(track.language, QStringLiteral("en"));
  EXPECT_EQ(answer[QStringLiteral("done")].toString(),
            QStringLiteral("Added %1 captions on the subtitle track \"Captions (en)\".").arg(track.items.size()));
  EXPECT_EQ(answer[QStringLiteral("first_at")].toDouble(), 1.0);
  // Items end at a frame number, so dividing by 30 gives seconds. The tolerance allows for an
  // answer rounded to milliseconds.
  EXPECT_NEAR(answer[QStringLiteral("last_until")].toDouble(), track.items.back().end / 30.0, 1e-3);
  EXPECT_GT(longestItemWords(track), 3u) << "standard captions on a wide picture";
  // A second call never writes over the first track.
  tools.edit("add_captions", {}, QStringLiteral("AI: Auto Captions"));
  EXPECT_EQ(tools.sequence().subtitleTracks.size(), 2u);
}

TEST(CaptionsTool, LooksLayoutsRangesAndAnEmptyTrack) {
  // Look names are trimmed and matched in any case. Each one gets a new project, so track 0 is the
  // one just made.
  for (const char* look : {"Karaoke", " neon "}) {
    test::LiveTools tools(captioned());
    tools.edit("add_captions", {{engineKey("look"), QLatin1String(look)}}, QStringLiteral("AI: Auto Captions"));
    EXPECT_EQ(tools.sequence().subtitleTracks[0].style,
              captionLookStyle(QString::fromLatin1(look).trimmed().toLower(), 1080, false)) << look;
  }
  QStringList ids;
  for (const CaptionLook& look : captionLooks()) ids.append(look.id);
  // Pins the number of looks: adding or dropping one has to be matched here.
  ASSERT_EQ(ids.size(), 12);
  test::LiveTools tools(captioned());
  tools.refused("add_captions", {{engineKey("look"), QStringLiteral("disco")}},
                QStringLiteral("look is one of: %1.").arg(ids.join(QStringLiteral(", "))));
  tools.refused("add_captions", {{engineKey("layout"), QStringLiteral("tall")}},
                QStringLiteral("layout is short (one to three words at a time, for vertical videos) or standard (up to "
                               "two lines)."));
  // Equal times are refused as well, since the range would be empty.
  tools.refused("add_captions", {{engineKey("from_seconds"), 2}, {engineKey("to_seconds"), 2}},
                QStringLiteral("from_seconds and to_seconds are times on the timeline, to_seconds after from_seconds."));
  // The range itself is valid, but the words end at 1 + 10 x 0.3 = 4 s, so the answer is about the
  // speech and not about the arguments.
  tools.refused("add_captions", {{engineKey("from_seconds"), 5.5}, {engineKey("to_seconds"), 7.25}},
                QStringLiteral("Nothing is said between 5.5 s and 7.25 s."));
  test::LiveTools none(test::projectWithClip());
  none.refused("add_captions", {}, QStringLiteral("Nothing on the timeline is written down yet: call transcribe first."));

  // A vertical picture gets short captions, a square one standard captions.
  test::LiveTools vertical(captioned(1080, 1920));
  vertical.edit("add_captions", {}, QStringLiteral("AI: Auto Captions"));
  EXPECT_LE(longestItemWords(vertical.sequence().subtitleTracks[0]), 3u);
  test::LiveTools square(captioned(1080, 1080));
  square.edit("add_captions", {}, QStringLiteral("AI: Auto Captions"));
  EXPECT_GT(longestItemWords(square.sequence().subtitleTracks[0]), 3u);

  // An empty unlocked track is filled and keeps its look.
  Project withTrack = captioned();
  SubtitleTrack empty = SubtitleTrack::makeNew();
  empty.name = QStringLiteral("Mine");
  // A look chosen on purpose, so the check at the end can tell whether the existing style was
  // kept.
  empty.style = captionLookStyle(QStringLiteral("comic"), 1080, false);
  withTrack.sequence.subtitleTracks.push_back(empty);
  test::LiveTools filling(withTrack);
  const QJsonObject answer = filling.edit("add_captions", {}, QStringLiteral("AI: Auto Captions"));
  EXPECT_TRUE(answer[engineKey("done")].toString().endsWith(QStringLiteral("on the subtitle track \"Mine\".")));
  ASSERT_EQ(filling.sequence().subtitleTracks.size(), 1u);
  EXPECT_EQ(filling.sequence().subtitleTracks[0].style, empty.style);
}

// A models folder of its own for the background removal tool.
class BackgroundTool : public ::testing::Test {
 protected:
  // Points the model lookup at a temporary folder, so a model already on the machine cannot change
  // the outcome.
  void SetUp() override { qputenv("KADRELINO_MODELS", QFile::encodeName(models.path())); }
  // The model table and the environment variable belong to the whole process and would carry over
  // into later tests. This also runs when a test stops at a failed ASSERT.
  void TearDown() override {
    setObjectModelFilesForTesting({});
    qunsetenv("KADRELINO_MODELS");
  }
  // The model table replaced by two small files, present and verified.
  void installSmallModel() {
    std::vector<ModelFile> rows;
    for (const char* name : {"one.onnx", "two.onnx"}) {
      const QByteArray body = QByteArray(name).repeated(100);
      QFile file(QDir(objectModelFolder()).filePath(QLatin1String(name)));
      // ASSERT_TRUE returns from the function on failure, which is why this helper has to return
      // void. Opening does not create folders, so the model folder must exist by now.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(body);
      // Closing writes out the buffered bytes, which must be on disk before the installed check
      // reads the files.
      file.close();
      // Hash and size come from the same bytes as the file, so the row matches it. The address
      // uses a reserved domain that never resolves, so nothing can be downloaded from it.
      rows.push_back({QLatin1String(name), QStringLiteral("https://example.invalid/") + QLatin1String(name),
                      QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()),
                      body.size()});
    }
    setObjectModelFilesForTesting(rows);
    ASSERT_TRUE(objectModelInstalled());
  }
  QTemporaryDir models;
};

TEST_F(BackgroundTool, SwitchesTheClipOnceTheModelIsThere) {
  test::LiveTools tools(test::projectWithClip());
  const QString clip = tools.firstId("V1");
  tools.refused("remove_background", {{engineKey("clip"), clip}},
                QStringLiteral("Removing a background needs a model of 242 MB, downloaded once with the user's yes. The "
                               "user starts it once: select the clip, then Clip > Remove Background. After that you can "
                               "do it."));
  // Switching off needs no model, so this call gets past the model check and is refused only
  // because nothing would change.
  tools.refused("remove_background", {{engineKey("clip"), clip}, {engineKey("on"), false}},
                QStringLiteral("That clip keeps its background already."));
  installSmallModel();
  tools.edit("remove_background", {{engineKey("clip"), clip}}, QStringLiteral("AI: Remove Background"),
             QStringLiteral("{\"done\":\"The background goes: Kadrelino works it out in the background, the preview "
                            "fills in as it goes. Put another clip or a colour on the track below to show behind the "
                            "people.\"}"));
  EXPECT_TRUE(tools.sequence().findClip(clip)->cutout.enabled);
  // "yes" is not a boolean and counts as the default, on, so the call asks for what the clip
  // already has.
  tools.refused("remove_background", {{engineKey("clip"), clip}, {engineKey("on"), QStringLiteral("yes")}},
                QStringLiteral("The background of that clip is removed already."));
  tools.edit("remove_background", {{engineKey("clip"), clip}, {engineKey("on"), false}}, QStringLiteral("AI: Keep Background"),
             QStringLiteral("{\"done\":\"The clip shows its background again.\"}"));
}

TEST_F(BackgroundTool, OnlyVideoClipsAndPicturesOnUnlockedTracks) {
  Project project = test::projectWithClip();
  Clip title;
  title.id = QStringLiteral("title-clip");
  title.kind = ClipKind::Text;
  title.start = 400;
  title.duration = 30;
  project.sequence.videoTracks[0].clips.push_back(title);
  // Starts from the interview item and changes only its type, giving a clip whose media has no
  // picture.
  MediaItem music = test::interviewItem(QStringLiteral("music.wav"));
  music.info.type = MediaType::Audio;
  project.media.push_back(music);
  Clip song;
  song.id = QStringLiteral("song-clip");
  song.mediaId = music.id;
  song.start = 600;
  song.duration = 30;
  project.sequence.audioTracks[0].clips.push_back(song);
  // No model is installed in this test, so the refusals below also show that the kind of clip and
  // the track lock are checked before the model.
  test::LiveTools tools(project);
  const QString onlyVideo = QStringLiteral("Only a video clip or a picture has a background to remove.");
  // A1's first clip is the sound of the video clip: it is refused too, because what counts is the
  // clip and not whether its file has a picture.
  for (const QString& clip : {QStringLiteral("title-clip"), QStringLiteral("song-clip"), tools.firstId("A1")})
    tools.refused("remove_background", {{engineKey("clip"), clip}}, onlyVideo);
  // Locks V1 by loading a changed copy of the current project. The lambda makes the copy, so the
  // document's own project is not altered in place.
  tools.document.replaceProject(
      [&] {
        Project locked = tools.document.project();
        locked.sequence.videoTracks[0].locked = true;
        return locked;
      }(),
      QString());
  tools.refused("remove_background", {{engineKey("clip"), tools.firstId("V1")}}, QStringLiteral("Track V1 is locked."));
}

}  // namespace
}  // namespace kd
