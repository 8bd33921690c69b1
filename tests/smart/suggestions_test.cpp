/*
 * Checks the suggestions that local analysis makes for one clip, and the choice that turns the
 * assistant on or off. Small media files are generated and probed, put into a one-clip project and
 * analysed, and the results must be frames of the timeline, whatever the clip's speed, ramp or
 * source position. Further tests cover the order in which clips are refused and how the remaining
 * suggestions move once a silence has been removed. The last one drives the mode choice through a
 * stub host and the stored setting.
 */
#include "smart/suggestions.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>

#include "model/time_base.h"
#include "smart/assist_mode.h"
#include "smart/smart_media.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// A 25 fps project with the media on V1 or A1 as one clip over its whole length.
Project projectWith(const MediaItem& media, double speed = 1.0, bool onVideo = false) {
  Project project;
  project.sequence.frameRate = {25, 1};
  project.sequence.addTrack(0);
  project.sequence.addTrack(1);
  project.media.push_back(media);
  Clip clip;
  clip.id = QStringLiteral("c");
  clip.mediaId = media.id;
  clip.name = media.name;
  clip.speed = speed;
  // The clip shows the whole media, so its length shrinks with the speed: 8 s at 25 fps are 200
  // frames, or 100 at double speed. A speed of 0 must be set afterwards, not passed in, because of
  // the division.
  clip.duration = qint64(double(media.defaultClipLength({25, 1})) / speed);
  (onVideo ? project.sequence.videoTracks : project.sequence.audioTracks)[0].clips.push_back(clip);
  return project;
}

// Kind 0 looks for silences, kind 1 for scene changes. Silences must last at least 0.3 s, and the
// padding is sound left in place at both ends of a silence.
LocalAnalysisOptions silenceOptions(bool fixed, qint64 padding) {
  LocalAnalysisOptions options;
  options.kind = 0;
  options.fixedThreshold = fixed;
  options.thresholdDb = fixed ? -50.0 : 0.0;
  options.minSilenceUs = 300'000;
  options.paddingUs = padding;
  return options;
}

MediaItem innerSilence() {
  // A tone with one 2 s silence in the middle.
  const QString path = test::makeMedia(
      QStringLiteral("inner.wav"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("aevalsrc='if(gte(t,3)*lt(t,5),0,0.5*sin(2*PI*440*t))':s=16000:d=8")});
  return test::probedMedia(path, QStringLiteral("m"));
}

TEST(LocalAnalysis, SilencesBecomeFramesOfTheClipWithTheirTexts) {
  const MediaItem media = innerSilence();
  ASSERT_EQ(media.info.type, MediaType::Audio);
  QString error;
  const Project fast = projectWith(media, 2.0);
  // The silence runs from 3 to 5 s of the source. At double speed that is 1.5 to 2.5 s of the
  // timeline, so it starts at frame 37.5 and lasts 25 frames.
  const std::vector<Suggestion> atDouble = analyzeClipLocally(fast, QStringLiteral("c"), silenceOptions(false, 0), {}, &error);
  ASSERT_EQ(atDouble.size(), 1u) << qPrintable(error);
  const Suggestion& s = atDouble[0];
  EXPECT_EQ(s.kind, int(SuggestionKind::RemoveSilence));
  EXPECT_NEAR(double(s.end - s.start), 25.0, 1.0);  // 2 s of source at double speed
  EXPECT_NEAR(double(s.start), 37.5, 1.0);
  // The texts give the length in the source, 2.0 s, although the silence takes 1 s on the
  // timeline.
  EXPECT_EQ(s.title, QStringLiteral("Silence (2.0 s)"));
  EXPECT_EQ(s.detail, QStringLiteral("Quiet for 2.0 s. Removing it closes the gap."));
  EXPECT_EQ(s.clipId, QStringLiteral("c"));
  EXPECT_EQ(s.trackId, fast.sequence.audioTracks[0].id);
  EXPECT_EQ(s.mediaId, QStringLiteral("m"));
  EXPECT_EQ(s.origin, QStringLiteral("Local analysis"));
  EXPECT_DOUBLE_EQ(s.confidence, 1.0);
  EXPECT_FALSE(s.id.isEmpty());
  // The source position belongs to the rounded start frame, not to the exact moment the silence
  // was found, so it agrees with what the clip shows there.
  EXPECT_EQ(s.sourceUs, fast.sequence.audioTracks[0].clips[0].sourceTimeAt(s.start, {25, 1}));

  const Project plain = projectWith(media);
  const std::vector<Suggestion> fixed = analyzeClipLocally(plain, QStringLiteral("c"), silenceOptions(true, 0), {}, nullptr);
  ASSERT_EQ(fixed.size(), 1u);
  // The wording depends on the threshold: a fixed one is named in dB, the other mode just says
  // "Quiet".
  EXPECT_EQ(fixed[0].detail, QStringLiteral("Below -50 dB for 2.0 s. Removing it closes the gap."));
  // At normal speed 3 s and 5 s fall exactly on frames 75 and 125, so no tolerance is needed.
  EXPECT_EQ(fixed[0].start, 75);
  EXPECT_EQ(fixed[0].end, 125);
  const std::vector<Suggestion> padded =
      analyzeClipLocally(plain, QStringLiteral("c"), silenceOptions(true, 120'000), {}, nullptr);
  ASSERT_EQ(padded.size(), 1u);
  // 120 ms are kept at both ends: 2.0 - 0.24 = 1.76 s, shown as 1.8.
  EXPECT_EQ(padded[0].title, QStringLiteral("Silence (1.8 s)"));
}

TEST(LocalAnalysis, ARampedClipFindsTheSilenceThroughItsRamp) {
  const MediaItem media = innerSilence();
  Project project = projectWith(media);
  Clip& clip = project.sequence.audioTracks[0].clips[0];
  // Speed 1 for 50 frames, then 2: the silence at 3 s of source lies at about frame 50 + 25 / 2.
  clip.speedRamp = {{50.0, 1.0}, {50.001, 2.0}};
  // The first 50 frames use 2 s of the source. The other 6 s play at double speed in 3 s, which
  // are 75 frames.
  clip.duration = 50 + 75;
  const std::vector<Suggestion> found =
      analyzeClipLocally(project, QStringLiteral("c"), silenceOptions(true, 0), {}, nullptr);
  ASSERT_EQ(found.size(), 1u);
  // One timeline frame at double speed shows 80 ms of source.
  const qint64 frameUs = 2 * framesToMicroseconds({25, 1}, 1);
  EXPECT_NEAR(double(found[0].sourceUs), 3'000'000.0, double(frameUs));
  // The silence begins 1 s of source after the jump, which takes 0.5 s or 12.5 frames: 50 + 12.5 =
  // 62.5.
  EXPECT_NEAR(double(found[0].start), 62.5, 1.0);
}

TEST(LocalAnalysis, SceneChangesGiveSplitsInsideTheClip) {
  // Two different pictures of 2 s each are joined, so the one hard cut lies at 2 s, frame 50.
  const QString path = test::makeMedia(
      QStringLiteral("twocuts.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=320x180:r=25:d=2"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("smptebars=s=320x180:r=25:d=2"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0][1]concat=n=2:v=1:a=0"), QStringLiteral("-c:v"),
       QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
  Project project = projectWith(test::probedMedia(path, QStringLiteral("m")), 1.0, true);
  LocalAnalysisOptions options;
  options.kind = 1;
  options.sceneSensitivity = 0.5;
  const std::vector<Suggestion> found = analyzeClipLocally(project, QStringLiteral("c"), options, {}, nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, int(SuggestionKind::SplitAtSceneChange));
  EXPECT_EQ(found[0].start, 50);
  // A split has no length of its own and is stored as the single frame after the cut.
  EXPECT_EQ(found[0].end, 51);
  EXPECT_EQ(found[0].title, QStringLiteral("Scene change"));
  // The percentage is cut off, not rounded, and the test has to do the same to get an equal text.
  EXPECT_EQ(found[0].detail, QStringLiteral("Split here (confidence %1%).").arg(int(found[0].confidence * 100)));

  // The clip starting on the cut: the change on its first frame is no suggestion.
  Clip& clip = project.sequence.videoTracks[0].clips[0];
  // The clip now starts at 2 s of the source, where the second picture begins. A split there would
  // leave nothing on its left side.
  clip.sourceInUs = 2'000'000;
  clip.duration = 50;
  EXPECT_TRUE(analyzeClipLocally(project, QStringLiteral("c"), options, {}, nullptr).empty());
}

// Where a clip fails several checks, the first message wins: wrong clip, then offline media, then
// frozen or reversed, then media without the needed stream. The clip is a still image on V1, so it
// would fail the last check in any case, and the earlier messages show that their checks come
// first.
TEST(LocalAnalysis, RefusesWhatCannotBeAnalysedInItsOrder) {
  MediaItem still = test::probedMedia(
      test::makeMedia(QStringLiteral("still.png"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                    QStringLiteral("testsrc2=s=64x36:d=1"), QStringLiteral("-frames:v"),
                                                    QStringLiteral("1")}),
      QStringLiteral("m"));
  // The messages quote the name of the media, so it is set to a known text.
  still.name = QStringLiteral("still.png");
  ASSERT_EQ(still.info.type, MediaType::Image);
  LocalAnalysisOptions scenes;
  scenes.kind = 1;
  struct Case {
    const char* what;
    std::function<void(Project&)> change;
    LocalAnalysisOptions options;
    QString message;
  };
  const Case cases[] = {
      {"unknown clip", [](Project& p) { p.sequence.videoTracks[0].clips[0].id = QStringLiteral("x"); }, scenes,
       QStringLiteral("Select a video or audio clip to analyze.")},
      {"title", [](Project& p) { p.sequence.videoTracks[0].clips[0].kind = ClipKind::Text; }, scenes,
       QStringLiteral("Select a video or audio clip to analyze.")},
      {"offline before frozen",
       [](Project& p) {
         p.media[0].missing = true;
         // The clip is both offline and frozen here. Getting the offline message shows which check
         // runs first.
         p.sequence.videoTracks[0].clips[0].speed = 0.0;
       },
       scenes, QStringLiteral("still.png is offline. Relink it first.")},
      {"reversed", [](Project& p) { p.sequence.videoTracks[0].clips[0].reverse = true; }, scenes,
       QStringLiteral("Freeze frames and reversed clips cannot be analyzed.")},
      {"still for scenes", [](Project&) {}, scenes, QStringLiteral("still.png has no video to analyze.")},
      {"still for silences", [](Project&) {}, silenceOptions(true, 0), QStringLiteral("still.png has no audio to analyze.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project project = projectWith(still, 1.0, true);
    c.change(project);
    QString error;
    EXPECT_TRUE(analyzeClipLocally(project, QStringLiteral("c"), c.options, {}, &error).empty());
    EXPECT_EQ(error, c.message);
  }
}

// Removing a silence closes the gap, so what follows on the timeline has to move back by the
// removed length or its frames would point at the wrong place.
TEST(LocalAnalysis, LaterSuggestionsMoveBackAfterARemoval) {
  const auto at = [](const char* id, qint64 start, qint64 end, const char* track) {
    Suggestion s;
    s.id = QString::fromLatin1(id);
    s.start = start;
    s.end = end;
    s.trackId = QString::fromLatin1(track);
    s.mediaId = QStringLiteral("m");
    s.kind = 1;
    return s;
  };
  Suggestion applied = at("silence", 100, 150, "A1");
  applied.kind = 0;
  std::vector<Suggestion> list{at("later", 200, 201, "A1"), at("inside", 120, 121, "A1"), at("other", 300, 301, "V9")};
  // Given another media as well as another track, so nothing ties it to the removed silence.
  list[2].mediaId = QStringLiteral("n");
  // 150 - 100 = 50 frames are gone: "later" moves from 200 to 150. "inside" starts within the
  // removed stretch and keeps its frame, as does "other".
  shiftSuggestionsAfterRemoval(list, applied);
  EXPECT_EQ(list[0].start, 150);
  EXPECT_EQ(list[0].end, 151);
  EXPECT_EQ(list[1].start, 120);
  EXPECT_EQ(list[2].start, 300);
  applied.kind = 1;
  // A split removes no time. Were it treated as a removal, "later" at 150 would move again to 100.
  shiftSuggestionsAfterRemoval(list, applied);
  EXPECT_EQ(list[0].start, 150);
}

// Stands in for the panel: it counts the calls it gets and lends out a cancel flag while a run is
// going on. `choice` is not owned and must be set before isOn() is called.
struct StubHost : AssistModeHost {
  QComboBox* choice = nullptr;
  std::atomic_bool flag{false};
  bool running = true;
  int cleared = 0;
  int updated = 0;
  bool isOn() const override { return choice->currentData().toString() != QStringLiteral("off"); }
  void clearSuggestions() override { ++cleared; }
  void updateControls() override { ++updated; }
  // Null means that no run is active, so the handler has to check it before setting the flag.
  std::atomic_bool* runningCancelFlag() override { return running ? &flag : nullptr; }
};

TEST(AssistMode, StartsFromTheSettingAndStopsARunWhenTurnedOff) {
  QComboBox choice;
  fillAssistModeChoice(choice, assistProviders());
  ASSERT_EQ(choice.count(), 2);
  EXPECT_EQ(choice.itemText(0), QStringLiteral("Off"));
  EXPECT_EQ(choice.itemText(1), QStringLiteral("Local analysis (on this computer)"));
  EXPECT_EQ(choice.itemData(1).toString(), QStringLiteral("local"));

  // Settings outlast a test run, so an old value is removed first. With nothing stored the choice
  // starts on local analysis, while a stored value that matches no entry, such as "bogus", falls
  // back to Off.
  QSettings().remove(QLatin1String(kAssistModeKey));
  EXPECT_EQ(initialAssistModeIndex(choice), 1);
  for (const char* stored : {"off", "bogus", ""}) {
    QSettings().setValue(QLatin1String(kAssistModeKey), QString::fromLatin1(stored));
    EXPECT_EQ(initialAssistModeIndex(choice), 0) << stored;
  }

  StubHost host;
  host.choice = &choice;
  choice.setCurrentIndex(1);
  handleAssistModeChoice(choice, host);
  EXPECT_EQ(QSettings().value(QLatin1String(kAssistModeKey)).toString(), QStringLiteral("local"));
  // Turning the assistant on must neither stop a run nor empty the list.
  EXPECT_FALSE(host.flag.load());
  EXPECT_EQ(host.cleared, 0);
  choice.setCurrentIndex(0);
  handleAssistModeChoice(choice, host);
  EXPECT_EQ(QSettings().value(QLatin1String(kAssistModeKey)).toString(), QStringLiteral("off"));
  // Turning it off stores "off", asks the active run to stop and clears the suggestions.
  EXPECT_TRUE(host.flag.load());
  EXPECT_EQ(host.cleared, 1);
  // The controls are refreshed once per choice, whether it turned the assistant on or off.
  EXPECT_EQ(host.updated, 2);
  host.running = false;
  handleAssistModeChoice(choice, host);  // nothing running: only the list is emptied
  EXPECT_EQ(host.cleared, 2);

  const auto provider = assistProviders().front();
  // These are the two kinds of analysis the tests above ask for, silences and scene changes.
  EXPECT_EQ(provider->kinds(), (QList<int>{0, 1}));
  EXPECT_FALSE(provider->sendsMedia() || provider->needsAccount());
}

}  // namespace
}  // namespace kd
