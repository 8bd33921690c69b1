// Measuring a clip's colours: the render size, which frames are sampled, the refusals, and that
// nothing but the clip's own source picture reaches the statistics.

#include <gtest/gtest.h>

#include <functional>

#include "model/new_id.h"
#include "model/project.h"
#include "smart/color/color_media.h"
#include "smart/color/color_stats.h"
#include "smart/smart_media.h"
#include "support/test_support.h"

namespace kd {
namespace {

// The in-point is left at its default; a test that needs a later part of the source sets
// sourceInUs itself.
Clip clipOf(const QString& mediaId, qint64 start, qint64 duration) {
  Clip clip;
  clip.id = newId();
  clip.kind = ClipKind::Media;
  clip.mediaId = mediaId;
  clip.name = mediaId;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

// The clip on V1 of a 640 x 360 project at 25 fps, with the given media.
Project projectWith(const std::vector<MediaItem>& media, const Clip& clip) {
  Project project;
  project.media = media;
  project.sequence.width = 640;
  project.sequence.height = 360;
  project.sequence.frameRate = {25, 1};
  project.sequence.addTrack(TrackKind::Video);
  // The second video track stays empty here, so that a later case can lay another clip over the
  // measured one.
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.addTrack(TrackKind::Audio);
  project.sequence.videoTracks[0].clips.push_back(clip);
  return project;
}

// Averages the histogram by level, from 0 for black to 1 for white; all pixels at level 100 give
// 0.392. No frames give 0 as well, so the result means something only when the frame count is
// above 0.
double meanLuma(const ClipColorStats& stats) {
  double sum = 0.0;
  for (int i = 0; i < 256; ++i) sum += stats.luma[size_t(i)] * i / 255.0;
  return sum;
}

TEST(ClipColors, MeasureSize) {
  struct Case {
    int width, height;
    QSize expected;
  };
  // The longer side becomes 320 and the other keeps the shape: 1440 x 1080 gives 320 x 240, and a
  // picture of 100 x 100 is scaled up. An unknown size falls back to 320 x 180, as having no media
  // does.
  for (const Case& c : {Case{1920, 1080, {320, 180}}, Case{1080, 1920, {180, 320}}, Case{0, 0, {320, 180}},
                        Case{100, 100, {320, 320}}, Case{1440, 1080, {320, 240}}}) {
    MediaItem item;
    item.info.width = c.width;
    item.info.height = c.height;
    EXPECT_EQ(colorMeasureSize(&item), c.expected) << c.width << "x" << c.height;
  }
  EXPECT_EQ(colorMeasureSize(nullptr), QSize(320, 180));
}

TEST(ClipColors, StatisticsOfPictures) {
  // At 32 x 18 each of the 16 x 9 grid cells covers 2 x 2 pixels. The black half ends at x = 16,
  // on a cell border, so no cell mixes the two colours.
  QImage half(32, 18, QImage::Format_RGB32);
  half.fill(qRgb(200, 100, 50));
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 16; ++x) half.setPixel(x, y, qRgb(0, 0, 0));
  // The null picture has to be skipped altogether: if it counted as a frame, the fractions below
  // would be halved.
  const ClipColorStats stats = colorStatsOfImages({half, QImage()});
  EXPECT_EQ(stats.frames, 1);
  EXPECT_DOUBLE_EQ(stats.red[0], 0.5);
  EXPECT_DOUBLE_EQ(stats.red[200], 0.5);
  EXPECT_DOUBLE_EQ(stats.blue[50], 0.5);
  // Left cells black, right cells the colour's luma; saturation of the colour only (black has none).
  const double luma = 0.2126 * 200 / 255 + 0.7152 * 100 / 255 + 0.0722 * 50 / 255;
  EXPECT_DOUBLE_EQ(stats.lumaGrid[0], 0.0);
  EXPECT_NEAR(stats.lumaGrid[15], luma, 1e-12);
  EXPECT_NEAR(stats.lumaGrid[143], luma, 1e-12);
  // (200 - 50) / 200 = 0.75. Averaging the black half in would give 0.375.
  EXPECT_NEAR(stats.midtoneSaturation, 0.75, 1e-12);
  // Samples every 4th pixel of every 4th row, only of the colour (black is below 0.15).
  EXPECT_EQ(stats.whiteSamples.size(), size_t(5 * 4));
  EXPECT_EQ(colorStatsOfImages({}).frames, 0);
  EXPECT_EQ(colorStatsOfImages({QImage()}).frames, 0);
}

TEST(ClipColors, SampledFrames) {
  const QString path = test::risingMp4();
  ASSERT_FALSE(path.isEmpty());
  const MediaItem item = test::probedMedia(path, QStringLiteral("rising"));
  struct Case {
    qint64 duration;
    int samples;
    int frames;
  };
  // The frames measured are the smallest of the clip's length, the number asked for and 8. A clip
  // of 5 frames is not sampled twice at any frame, and a request for 100 still ends at 8.
  for (const Case& c : {Case{5, 8, 5}, Case{40, 8, 8}, Case{40, 3, 3}, Case{1, 8, 1}, Case{40, 100, 8}}) {
    SCOPED_TRACE(c.duration);
    const Clip clip = clipOf(item.id, 10, c.duration);
    QString error;
    const ClipColorStats stats = measureClipColors(projectWith({item}, clip), clip.id, c.samples, &error);
    EXPECT_EQ(stats.frames, c.frames);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  }
  // A clip of one frame is measured at its start: source frame 0, black.
  Clip single = clipOf(item.id, 10, 1);
  // The clip starts at timeline frame 10 but has to read source frame 0. Reading the source at the
  // timeline position would find level 100, a mean of about 0.39.
  EXPECT_LT(meanLuma(measureClipColors(projectWith({item}, single), single.id, 8)), 0.02);
  Clip later = single;
  later.sourceInUs = 400000;  // source frame 10: level 100
  // One frame is 10 levels, or 0.039, so a tolerance of 0.03 allows for conversion error but not
  // for the neighbouring frame.
  EXPECT_NEAR(meanLuma(measureClipColors(projectWith({item}, later), later.id, 8)), 100 / 255.0, 0.03);
}

TEST(ClipColors, Refusals) {
  const QString path = test::greyRampMp4();
  ASSERT_FALSE(path.isEmpty());
  const MediaItem item = test::probedMedia(path, QStringLiteral("ramp"));
  const QString notVisual = QStringLiteral("Automatic colour needs a video or image clip.");
  // Each clip still names readable media, so its kind alone is the reason for the refusal.
  for (const ClipKind kind : {ClipKind::Text, ClipKind::Element, ClipKind::Adjustment, ClipKind::Compound}) {
    Clip clip = clipOf(item.id, 0, 25);
    clip.kind = kind;
    QString error;
    const ClipColorStats stats = measureClipColors(projectWith({item}, clip), clip.id, 8, &error);
    EXPECT_EQ(stats.frames, 0);
    EXPECT_EQ(error, notVisual) << int(kind);
  }
  QString error;
  Clip clip = clipOf(item.id, 0, 25);
  // An id that is on no track is refused with the same message as a clip of the wrong kind, and
  // not with the one about reading.
  EXPECT_EQ(measureClipColors(projectWith({item}, clip), QStringLiteral("nowhere"), 8, &error).frames, 0);
  EXPECT_EQ(error, notVisual);

  MediaItem offline = item;
  // The media is marked missing and its path names no file either, so there is no picture to read.
  offline.path = test::scratchDir() + QStringLiteral("/gone.mp4");
  offline.missing = true;
  error.clear();
  const ClipColorStats stats = measureClipColors(projectWith({offline}, clip), clip.id, 8, &error);
  EXPECT_EQ(stats.frames, 0);
  EXPECT_EQ(error, QStringLiteral("Kadrelino could not read the clip's picture."));
  // A failed measurement has to leave the statistics empty, with no partial samples or levels that
  // a solver could take for a picture.
  EXPECT_TRUE(stats.whiteSamples.empty());
  EXPECT_EQ(stats.luma[0], 0.0);
}

TEST(ClipColors, OnlyTheClipsOwnPictureCounts) {
  const QString rampPath = test::greyRampMp4();
  const QString otherPath = test::otherShotMp4();
  ASSERT_FALSE(rampPath.isEmpty());
  ASSERT_FALSE(otherPath.isEmpty());
  const MediaItem ramp = test::probedMedia(rampPath, QStringLiteral("ramp"));
  const MediaItem other = test::probedMedia(otherPath, QStringLiteral("other"));
  const Clip clip = clipOf(ramp.id, 0, 40);
  const Project plain = projectWith({ramp, other}, clip);
  const ClipColorStats expected = measureClipColors(plain, clip.id, 8);
  // Without this, a baseline of no frames would match equally empty results and every case below
  // would pass.
  ASSERT_EQ(expected.frames, 8);

  struct Case {
    const char* label;
    std::function<void(Project&)> change;
  };
  const std::vector<Case> cases = {
      {"a clip above", [&](Project& p) { p.sequence.videoTracks[1].clips.push_back(clipOf(other.id, 0, 40)); }},
      {"its mask", [](Project& p) { p.sequence.videoTracks[0].clips[0].masks.push_back(Mask{}); }},
      {"its effects",
       [](Project& p) {
         EffectInstance effect;
         effect.id = newId();
         effect.type = QStringLiteral("auto_color");
         // Doubling red would shift the red histogram if the effect were rendered. It is left out,
         // so measuring a clip that already has automatic colour gives the same statistics and a
         // second run does not build on the first.
         effect.params[QStringLiteral("gainR")] = 2.0;
         p.sequence.videoTracks[0].clips[0].effects.push_back(effect);
       }},
      {"its opacity and keys",
       [](Project& p) {
         Clip& c = p.sequence.videoTracks[0].clips[0];
         c.transform.opacity = 0.3;
         c.transform.scaleX = 0.5;
         c.keyframes[QStringLiteral("transform.opacity")].set(Keyframe{0, 0.1});
         c.keyframes[QStringLiteral("transform.opacity")].set(Keyframe{30, 0.9});
         c.blendMode = QStringLiteral("multiply");
         // A disabled clip is still measured, because the picture comes from its source and not
         // from what the timeline shows.
         c.enabled = false;
       }},
      {"a hidden track and a transition",
       [&](Project& p) {
         Track& v1 = p.sequence.videoTracks[0];
         v1.hidden = true;
         Clip next = clipOf(other.id, 40, 40);
         Transition crossfade;
         crossfade.id = newId();
         // The ids are taken before the second clip is added. That clip begins at frame 40, right
         // where the measured one ends, so a rendered crossfade would blend another shot into the
         // frames near the cut.
         crossfade.from = v1.clips[0].id;
         crossfade.to = next.id;
         crossfade.duration = 20;
         v1.clips.push_back(next);
         v1.transitions.push_back(crossfade);
       }},
      {"captions",
       [](Project& p) {
         p.sequence.subtitleTracks.emplace_back();
         SubtitleItem line;
         line.id = newId();
         // The caption spans all 40 frames of the clip, so it would reach every sample if captions
         // were drawn.
         line.start = 0;
         line.end = 40;
         line.text = QStringLiteral("HELLO THERE");
         p.sequence.subtitleTracks.front().items.push_back(line);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case changes a fresh copy, so the changes do not add up. The copy keeps the clip's id,
    // which is how the measurement finds it.
    Project changed = plain;
    c.change(changed);
    const ClipColorStats stats = measureClipColors(changed, clip.id, 8);
    EXPECT_EQ(stats.frames, expected.frames);
    // The comparison is exact, with no tolerance: the change must not reach a single sampled
    // pixel.
    EXPECT_EQ(stats.luma, expected.luma);
    EXPECT_EQ(stats.red, expected.red);
    EXPECT_EQ(stats.lumaGrid, expected.lumaGrid);
    EXPECT_EQ(stats.whiteSamples.size(), expected.whiteSamples.size());
  }
}

}  // namespace
}  // namespace kd
