#include "smart/highlight_clips.h"

#include <gtest/gtest.h>

#include "model/ops/compound_clips.h"
#include "model/ops/place_media.h"
#include "model/time_base.h"
#include "smart/smart_media.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Three burst clips one after another on V1/A1 at 25 fps; the second sped up to 2x and reversed.
class HighlightClips : public ::testing::Test {
 protected:
  void SetUp() override {
    project.sequence.frameRate = {25, 1};
    project.sequence.addTrack(TrackKind::Video);
    project.sequence.addTrack(TrackKind::Audio);
    for (int n = 0; n < 3; ++n) {
      const QString path = test::burstClipMp4(n);
      ASSERT_FALSE(path.isEmpty());
      project.media.push_back(test::probedMedia(path, QStringLiteral("m%1").arg(n)));
      const QStringList ids =
          ops::placeMedia(project.sequence, project.media.back(), project.sequence.duration(), 0, 0, nullptr);
      ASSERT_EQ(ids.size(), 2);
      videoIds.append(ids.first());
    }
    Clip* second = project.sequence.findClip(videoIds[1]);
    second->reverse = true;
    second->sourceInUs = 20'000'000;
    second->duration = 500;  // the full 20 s in reverse at speed 1
  }

  HighlightsAnalysis analyze(const QStringList& ids, const MediaItem* music = nullptr) {
    auto snapshot = std::make_shared<const Project>(project);
    std::atomic<qint64> progress{0};
    std::atomic_bool cancel{false};
    HighlightsAnalysis analysis = analyzeHighlightClips(snapshot, ids, music, &progress, &cancel);
    EXPECT_GT(progress.load(), 0);
    EXPECT_LE(progress.load(), highlightProgressMaximum(project, ids));
    return analysis;
  }

  Project project;
  QStringList videoIds;
};

TEST_F(HighlightClips, CandidatesSkipStoppedDisabledAndNestedClips) {
  Sequence& sequence = project.sequence;
  EXPECT_EQ(highlightCandidateClips(sequence, {}, false), videoIds);
  EXPECT_EQ(highlightCandidateClips(sequence, {videoIds[2]}, true), QStringList{videoIds[2]});
  EXPECT_TRUE(highlightCandidateClips(sequence, {}, true).isEmpty());
  sequence.findClip(videoIds[0])->speed = 0.0;
  sequence.findClip(videoIds[1])->enabled = false;
  EXPECT_EQ(highlightCandidateClips(sequence, {}, false), QStringList{videoIds[2]});
  // Inside a compound nothing is looked at, and the compound clip itself is not taken.
  Clip* third = sequence.findClip(videoIds[2]);
  ASSERT_TRUE(ops::makeCompound(sequence, {third->id}, QStringLiteral("box")).has_value());
  EXPECT_TRUE(highlightCandidateClips(sequence, {}, false).isEmpty());
  // One 250 ms step per quarter second of the clips still found: 2 x 20 s, at least 1.
  EXPECT_EQ(highlightProgressMaximum(project, videoIds), 160);
  EXPECT_EQ(highlightProgressMaximum(project, {}), 1);
}

TEST_F(HighlightClips, MontageAtTheEndAsOneCompound) {
  const qint64 oldEnd = project.sequence.duration();
  const HighlightsAnalysis analysis = analyze(videoIds);
  ASSERT_EQ(analysis.clipIds.size(), 3u);
  HighlightsOptions options;
  const std::vector<Moment> moments = chooseHighlights(project, analysis, options, nullptr);
  ASSERT_FALSE(moments.empty());
  // Every burst is found: one moment per clip covering its loud stretch (source times).
  std::vector<bool> hit(3, false);
  for (const Moment& m : moments) {
    const qint64 burst = m.clipIndex == 1 ? 9'000'000 : 4'000'000 + 5'000'000 * m.clipIndex;
    if (m.startUs <= burst + 1'500'000 && burst < m.endUs) hit[size_t(m.clipIndex)] = true;
  }
  EXPECT_EQ(hit, std::vector<bool>({true, true, true}));

  Sequence sequence = project.sequence;
  QString resultId;
  ASSERT_TRUE(assembleHighlights(sequence, project, analysis, moments, options, nullptr, &resultId));
  const Clip* compound = sequence.findClip(resultId);
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(compound->kind, ClipKind::Compound);
  EXPECT_EQ(compound->start, oldEnd);
  const Sequence* inside = sequence.findCompound(compound->compound);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->name, QStringLiteral("Highlights"));
  ASSERT_EQ(inside->videoTracks[0].clips.size(), moments.size());
  for (size_t i = 0; i < moments.size(); ++i) {
    const Clip& piece = inside->videoTracks[0].clips[i];
    EXPECT_EQ(piece.speed, 1.0);
    EXPECT_FALSE(piece.reverse);
    EXPECT_EQ(piece.sourceInUs, moments[i].startUs);
    EXPECT_EQ(piece.volume, 1.0);
    const qint64 us = framesToMicroseconds(sequence.frameRate, piece.duration);
    EXPECT_GE(us, 2'000'000 - 40'000);
    EXPECT_LE(us, 7'000'000 + 40'000);
  }
  // The source clips stay as they were.
  for (const QString& id : videoIds) EXPECT_NE(sequence.findClip(id), nullptr);
  EXPECT_TRUE(sequence.findClip(videoIds[1])->reverse);
}

TEST_F(HighlightClips, MusicVolumesTrackAndLooseParts) {
  const QString clicks = test::clicksWav();
  ASSERT_FALSE(clicks.isEmpty());
  project.media.push_back(test::probedMedia(clicks, QStringLiteral("music")));
  const MediaItem* music = &project.media.back();
  ASSERT_TRUE(music->beats.beats.empty());
  const HighlightsAnalysis analysis = analyze(videoIds, music);
  // The beats were detected during the run: about 120 per minute.
  ASSERT_GT(analysis.musicBeatsUs.size(), 40u);
  EXPECT_NEAR(analysis.musicBpm, 120.0, 3.0);

  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    HighlightsOptions options;
    options.keepOwnSound = keep;
    const std::vector<Moment> moments = chooseHighlights(project, analysis, options, music);
    ASSERT_FALSE(moments.empty());
    Sequence sequence = project.sequence;
    // The compound's sound takes A1 over the montage: the music goes on a free second track when
    // there is one, else on a new track.
    if (keep) sequence.addTrack(1);
    const size_t tracksBefore = sequence.audioTracks.size();
    QString resultId;
    ASSERT_TRUE(assembleHighlights(sequence, project, analysis, moments, options, music, &resultId));
    const Clip* compound = sequence.findClip(resultId);
    ASSERT_NE(compound, nullptr);
    const Sequence* inside = sequence.findCompound(compound->compound);
    ASSERT_NE(inside, nullptr);
    for (const auto* list : {&inside->videoTracks, &inside->audioTracks})
      for (const Track& track : *list)
        for (const Clip& piece : track.clips) EXPECT_EQ(piece.volume, keep ? 0.35 : 0.0);
    // It starts with the montage and ends with it at the latest.
    EXPECT_EQ(sequence.audioTracks.size(), keep ? tracksBefore : tracksBefore + 1);
    ASSERT_GE(sequence.audioTracks.size(), 2u);
    const Track& musicTrack = sequence.audioTracks[1];
    ASSERT_EQ(musicTrack.clips.size(), 1u);
    EXPECT_EQ(musicTrack.clips[0].mediaId, QStringLiteral("music"));
    EXPECT_EQ(musicTrack.clips[0].start, compound->start);
    EXPECT_LE(musicTrack.clips[0].end(), compound->end());
  }

  // Make a Short's way: loose pieces, no compound and no music, the first video piece's id.
  QStringList placed;
  HighlightsOptions loose;
  loose.placedClipIds = &placed;
  loose.momentCount = 2;
  loose.lengthSeconds = 5;
  const std::vector<Moment> two = chooseHighlights(project, analysis, loose, music);
  ASSERT_EQ(two.size(), 2u);
  Sequence sequence = project.sequence;
  QString resultId;
  ASSERT_TRUE(assembleHighlights(sequence, project, analysis, two, loose, music, &resultId));
  ASSERT_EQ(placed.size(), 2);
  EXPECT_EQ(resultId, placed.first());
  EXPECT_EQ(sequence.findClip(resultId)->kind, ClipKind::Media);
  EXPECT_TRUE(sequence.compounds.empty());
  for (const Track& track : sequence.audioTracks)
    for (const Clip& clip : track.clips) EXPECT_NE(clip.mediaId, QStringLiteral("music"));
}

TEST_F(HighlightClips, LockedTracksCancelAndUnreadableMedia) {
  const HighlightsAnalysis analysis = analyze(videoIds);
  const std::vector<Moment> moments = chooseHighlights(project, analysis, {}, nullptr);
  ASSERT_FALSE(moments.empty());
  Sequence sequence = project.sequence;
  sequence.videoTracks[0].locked = true;
  sequence.audioTracks[0].locked = true;
  QString resultId;
  EXPECT_FALSE(assembleHighlights(sequence, project, analysis, moments, {}, nullptr, &resultId));
  EXPECT_TRUE(resultId.isEmpty());

  // A cancel gives an empty analysis; missing media is left out silently.
  auto snapshot = std::make_shared<const Project>(project);
  std::atomic<qint64> progress{0};
  std::atomic_bool cancel{true};
  EXPECT_TRUE(analyzeHighlightClips(snapshot, videoIds, nullptr, &progress, &cancel).clipIds.empty());
  project.media[0].missing = true;
  EXPECT_EQ(analyze(videoIds).clipIds, (std::vector<QString>{videoIds[1], videoIds[2]}));
}

}  // namespace
}  // namespace kd
