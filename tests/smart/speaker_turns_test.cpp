// Who is listened to, the one-voice sequences, and the cuts made from voice levels.

#include <gtest/gtest.h>

#include "smart/speaker_turns.h"
#include "smart/voice_analysis.h"
#include "multicam_fixture.h"

namespace kd {
namespace {

// At this rate a 50 ms window lasts 1.25 frames, so window w begins at frame 1.25 * w in the
// expected cuts below.
constexpr FrameRate k25{25, 1};

// -10 dB in the windows [from, to) of each stretch, -60 elsewhere, over 400 windows.
std::vector<float> voice(std::initializer_list<std::pair<int, int>> loud, float quiet = -60.0f, float level = -10.0f) {
  // 400 windows are 20 s, or the 500 frames most tests here pass as the range. The stretches are
  // not checked, so `to` must not go beyond 400.
  std::vector<float> out(400, quiet);
  for (const auto& [from, to] : loud)
    for (int k = from; k < to; ++k) out[std::size_t(k)] = level;
  return out;
}

// Writes cuts as "{frame,angle}" in their order, so a whole result compares as one string and no
// cuts give an empty one.
std::string text(const std::vector<AngleCut>& cuts) {
  std::string out;
  for (const AngleCut& c : cuts) out += "{" + std::to_string(c.frame) + "," + std::to_string(c.angle) + "}";
  return out;
}

TEST(SpeakerTurns, WindowCount) {
  // 63 frames are 2.52 s, or 50.4 windows, and the part window counts as a whole one. Empty and
  // reversed ranges give 0.
  EXPECT_EQ(speakerWindowCount(0, 63, k25), 51);
  EXPECT_EQ(speakerWindowCount(0, 50, k25), 40);
  EXPECT_EQ(speakerWindowCount(10, 10, k25), 0);
  EXPECT_EQ(speakerWindowCount(10, 5, k25), 0);
  EXPECT_EQ(speakerWindowCount(0, 500, k25), 400);
}

TEST(SpeakerTurns, CutsLeadTheNewSpeakerButNotBeforeThePreviousShotEnds) {
  // The options are the camera for each voice, the wide camera (-1 for none) and the shortest shot
  // in seconds.
  SpeakerCutOptions options{{0, 1}, -1, 2.0};
  // B starts at window 200, frame 250, and the cut comes 5 frames early at 245. A had already
  // stopped at frame 237.5.
  EXPECT_EQ(text(speakerTurnCuts({voice({{0, 190}}), voice({{200, 400}})}, options, 0, 500, k25)), "{0,0}{245,1}");
  // A talks right up to frame 250, so there is no room for the lead and the cut falls on 250
  // itself.
  EXPECT_EQ(text(speakerTurnCuts({voice({{0, 200}}), voice({{200, 400}})}, options, 0, 500, k25)), "{0,0}{250,1}");
}

TEST(SpeakerTurns, TurnsOverlapsAndShortestShots) {
  struct Case {
    const char* what;
    std::vector<std::vector<float>> levels;
    SpeakerCutOptions options;
    std::string cuts;
  };
  const SpeakerCutOptions two{{0, 1}, -1, 2.0};
  // Both talk from window 170 to 200, frames 212.5 to 250, and the wide shot starts at 213. B
  // could have the picture from 250, but a shot lasts at least 2 s, or 50 frames, so the next cut
  // waits until 213 + 50 = 263.
  const SpeakerCutOptions wide{{0, 1}, 2, 2.0};
  // A turn of 18 windows is too short to count, while one of 20 does. After the 10-window pause B
  // starts at window 62, frame 77.5, and the 5-frame lead gives 72.5, rounded to 73. A voice at
  // -52 over -60 has a spread of 8 dB and is ignored, so B holds the picture from frame 0. A last
  // shot from window 380 would have 25 frames of the 50 it needs. A turn from window 20, frame 25,
  // waits until 50; if it ends at window 50, frame 62.5, too little is left and it is dropped.
  const std::vector<Case> cases = {
      {"an 18-window turn", {voice({{20, 38}})}, {{0}, -1, 2.0}, ""},
      {"an empty range", {voice({{0, 200}})}, {{0}, -1, 2.0}, ""},
      // A talks 40 windows, pauses, talks 12 more; B starts right after. An 8-window pause keeps A's
      // turn going to 60; a 10-window pause ends it at 40 and drops the 12-window rest.
      {"8-window pause bridged", {voice({{0, 40}, {48, 60}}), voice({{60, 400}})}, two, "{0,0}{75,1}"},
      {"10-window pause splits", {voice({{0, 40}, {50, 62}}), voice({{62, 400}})}, two, "{0,0}{73,1}"},
      {"1.5 s together goes wide", {voice({{0, 200}}), voice({{170, 400}})}, wide, "{0,0}{213,2}{263,1}"},
      {"without a wide shot the later turn", {voice({{0, 200}}), voice({{170, 400}})}, two, "{0,0}{213,1}"},
      {"under 12 dB spread", {voice({{0, 200}}, -60.0f, -52.0f), voice({{200, 400}})}, two, "{0,1}"},
      {"a negative camera", {voice({{0, 200}}), voice({{200, 400}})}, {{-1, 1}, -1, 2.0}, "{0,1}"},
      {"voices beyond the cameras", {voice({{0, 200}}), voice({{200, 400}})}, {{0}, -1, 2.0}, "{0,0}"},
      {"a short last shot", {voice({{0, 180}}), voice({{380, 400}})}, two, "{0,0}"},
      {"a cut waits for the shortest shot", {voice({{0, 20}}), voice({{20, 200}})}, two, "{0,0}{50,1}"},
      {"or is dropped", {voice({{0, 20}, {50, 200}}), voice({{20, 50}})}, two, "{0,0}"},
  };
  for (const Case& c : cases) {
    // The range is picked by the name of the case, so renaming "an empty range" would quietly test
    // it over 500 frames.
    const qint64 end = std::string(c.what) == "an empty range" ? 0 : 500;
    EXPECT_EQ(text(speakerTurnCuts(c.levels, c.options, 0, end, k25)), c.cuts) << c.what;
  }
}

TEST(SpeakerTurns, Quantile) {
  std::vector<float> values{5, 1, 4, 2, 3};
  // The values are unsorted on purpose. The index is floor((n - 1) * q) in sorted order: 4 * 0.1
  // gives 0 and so the smallest value.
  EXPECT_EQ(quantile(values, 0.1), 1.0f);
  EXPECT_EQ(quantile(values, 0.5), 3.0f);
  EXPECT_EQ(quantile(values, 0.98), 4.0f);  // floor(4 * 0.98) = 3
}

Project voicesProject() {
  Project project;
  project.sequence = test::withMulticamPieces(3, 400);
  MediaItem media;
  media.info.hasAudio = true;
  for (const char* id : {"media-snd0", "media-snd1", "media-mic"}) {
    media.id = QString::fromLatin1(id);
    project.media.push_back(media);
  }
  // Camera 3's sound has no media with sound; A2 holds a microphone far outside the range.
  project.sequence.compounds[0].audioTracks[2].clips[0].mediaId = QStringLiteral("silent");
  // The microphone covers frames 100 to 400, so it lies inside the range 0 to 400 and outside 500
  // to 600.
  project.sequence.audioTracks[1].clips.push_back(test::cameraClip(QStringLiteral("mic"), 100, 300));
  return project;
}

TEST(SpeakerTurns, VoicesToListenTo) {
  Project project = voicesProject();
  std::vector<SpeakerVoice> voices = speakerVoices(project, QStringLiteral("M"), 0, 400);
  const QString a2 = project.sequence.audioTracks[1].id;
  ASSERT_EQ(voices.size(), 3u);
  // A voice is either the index of a camera sound with no track, or -1 with the id of an audio
  // track.
  EXPECT_EQ(voices[0], (SpeakerVoice{0, {}}));
  EXPECT_EQ(voices[1], (SpeakerVoice{1, {}}));
  EXPECT_EQ(voices[2], (SpeakerVoice{-1, a2}));  // A1 holds only the sound piece: not listed
  // Outside the range the camera sounds stay listed, the microphone does not.
  voices = speakerVoices(project, QStringLiteral("M"), 500, 600);
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[1].cameraSound, 1);
}

TEST(SpeakerTurns, OneVoiceSequences) {
  Project project = voicesProject();
  Sequence& main = project.sequence;
  Track& a2 = main.audioTracks[1];
  // These settings would distort or silence the voice when it is measured, so the one-voice
  // sequence must come back with neutral values for them.
  a2.muted = true;
  a2.solo = true;
  a2.volume = 0.3;
  a2.pan = 0.5;
  Clip& mic = a2.clips[0];
  mic.addEffect(QStringLiteral("audio.denoise"), {}, true);
  mic.audio.duckDb = -12.0;
  Clip piece = main.videoTracks[0].clips[0];
  piece.id = QStringLiteral("P2");
  piece.start = 0;
  piece.duration = 50;
  // A multicam piece on the microphone's own track, which must not end up in its voice. The
  // insertion moves the clips, so the reference `mic` must not be used after this line.
  a2.clips.insert(a2.clips.begin(), piece);
  const QString v1 = main.videoTracks[0].id;

  const Sequence mine = speakerVoiceSequence(main, v1, QStringLiteral("M"), 0, 400, {-1, a2.id});
  EXPECT_TRUE(mine.videoTracks.empty());
  // The multicam sequence is kept along, as a camera voice is played through a piece that refers
  // to it.
  EXPECT_EQ(mine.compounds.size(), 1u);
  EXPECT_EQ(mine.frameRate, main.frameRate);
  ASSERT_EQ(mine.audioTracks.size(), 1u);
  const Track& track = mine.audioTracks[0];
  EXPECT_FALSE(track.muted);
  EXPECT_FALSE(track.solo);
  EXPECT_EQ(track.volume, 1.0);
  EXPECT_EQ(track.pan, 0.0);
  ASSERT_EQ(track.clips.size(), 1u);
  EXPECT_EQ(track.clips[0].id, QStringLiteral("mic"));
  EXPECT_TRUE(track.clips[0].audioEffects.empty());
  EXPECT_EQ(track.clips[0].audio.duckDb, 0.0);

  // For a camera sound the clip is built from the piece on V1, with its angle set to the wanted
  // camera and its link removed.
  const Sequence camera = speakerVoiceSequence(main, v1, QStringLiteral("M"), 0, 400, {2, {}});
  ASSERT_EQ(camera.audioTracks[0].clips.size(), 1u);
  const Clip& sound = camera.audioTracks[0].clips[0];
  EXPECT_EQ(sound.angle, 2);
  EXPECT_TRUE(sound.linkId.isEmpty());
  EXPECT_EQ(sound.start, 0);
  EXPECT_EQ(sound.duration, 400);
  // Outside the piece the track is still there but holds no clips, so callers can read the first
  // track without a check.
  EXPECT_TRUE(speakerVoiceSequence(main, v1, QStringLiteral("M"), 500, 600, {2, {}}).audioTracks[0].clips.empty());
}

}  // namespace
}  // namespace kd
