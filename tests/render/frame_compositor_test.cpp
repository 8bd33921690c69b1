// The frame compositor on small still pictures: backgrounds, track order and hidden tracks, effect
// clips, blend modes, transitions, nested sequences, subtitles and what is reported as problems.

#include <gtest/gtest.h>

#include "compositor_fixtures.h"
#include "model/subtitle_track.h"
#include "render/clip_picture.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/layer_drawing.h"
#include "render/render_context.h"

namespace kd {
namespace {

using test::pixel;

// Opaque colours read the same premultiplied or straight, so these can be compared directly with
// pixels of the premultiplied output. Cyan is what red becomes when inverted.
constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kRed = 0xffff0000u;
constexpr QRgb kBlue = 0xff0000ffu;
constexpr QRgb kCyan = 0xff00ffffu;

// Each test gets a fresh pool and context, with the test effects registered before its body runs.
// Most tests build a small project, render one frame and read a few pixels.
class Compositor : public ::testing::Test {
 protected:
  void SetUp() override { test::registerTestEffects(); }

  // Draws one frame at 64x36 unless told otherwise, so (32, 18) is the centre. Leaving out the
  // problem list passes null, which also exercises rendering without collecting messages.
  QImage render(const Project& project, qint64 frame = 0, QStringList* problems = nullptr,
                RenderOptions options = {}, int quality = 1, QSize size = QSize(64, 36)) {
    return renderFrame(context, project, frame, size, quality, problems, options);
  }

  // Declared before the context, which holds its address, so it is built first and destroyed last.
  DecoderPool pool;
  RenderContext context{&pool};
};

// With no clips only the background is left: opaque black by default, or all-zero pixels when
// transparency is asked for. The opposite corners show that the fill reaches the whole picture.
TEST_F(Compositor, EmptySequenceIsOpaqueBlackOrTransparent) {
  const Project project = test::makeProject(2);
  const QImage black = render(project);
  ASSERT_EQ(black.size(), QSize(64, 36));
  EXPECT_EQ(black.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(pixel(black, 0, 0), kBlack);
  EXPECT_EQ(pixel(black, 63, 35), kBlack);

  RenderOptions transparent;
  transparent.transparentBackground = true;
  const QImage clear = render(project, 0, nullptr, transparent);
  EXPECT_EQ(pixel(clear, 10, 10), 0u);

  // A size of nothing has to come back as an empty image, not as a one-pixel picture or a crash.
  const QImage none = render(project, 0, nullptr, {}, 1, QSize(0, 0));
  EXPECT_TRUE(none.size().isEmpty());
}

// Later entries in videoTracks lie on top. Blue at half size leaves red showing near the corner,
// so one frame tells both the order and the coverage.
TEST_F(Compositor, TracksStackUpwardAndHiddenTracksContributeNothing) {
  Project project = test::makeProject(2);
  const MediaItem red = test::solidStill("red", Qt::red);
  const MediaItem blue = test::solidStill("blue", Qt::blue);
  project.media = {red, blue};
  project.sequence.videoTracks[0].clips.push_back(test::mediaClip("a", red));
  Clip top = test::mediaClip("b", blue);
  top.transform.scaleX = top.transform.scaleY = 0.5;  // covers the middle only
  project.sequence.videoTracks[1].clips.push_back(top);

  QImage image = render(project);
  EXPECT_TRUE(test::near(pixel(image, 32, 18), kBlue)) << test::describe(pixel(image, 32, 18));
  EXPECT_TRUE(test::near(pixel(image, 2, 2), kRed)) << test::describe(pixel(image, 2, 2));

  // Mute, lock and solo do not touch the picture; hiding does.
  Track& upper = project.sequence.videoTracks[1];
  upper.muted = upper.locked = upper.solo = true;
  image = render(project);
  EXPECT_TRUE(test::near(pixel(image, 32, 18), kBlue));
  upper.hidden = true;
  image = render(project);
  EXPECT_TRUE(test::near(pixel(image, 32, 18), kRed)) << test::describe(pixel(image, 32, 18));

  // With both tracks hidden nothing is left to draw, and the opaque black background shows.
  project.sequence.videoTracks[0].hidden = true;
  EXPECT_EQ(pixel(render(project), 32, 18), kBlack);
}

TEST_F(Compositor, EffectClipChangesOnlyWhatLiesBelowIt) {
  Project project = test::makeProject(3);
  const MediaItem red = test::solidStill("red", Qt::red);
  const MediaItem blue = test::solidStill("blue", Qt::blue);
  project.media = {red, blue};
  project.sequence.videoTracks[0].clips.push_back(test::mediaClip("below", red));
  // The effect clip sits between red and blue. It works on what has been composited so far,
  // turning red to cyan, while blue on the track above keeps its colour instead of turning yellow.
  project.sequence.videoTracks[1].clips.push_back(test::effectClip("fx", "invert"));
  Clip above = test::mediaClip("above", blue);
  above.transform.scaleX = above.transform.scaleY = 0.25;
  project.sequence.videoTracks[2].clips.push_back(above);
  // Subtitles are drawn after the effect clip and are not inverted.
  SubtitleTrack subtitles = SubtitleTrack::makeNew();
  SubtitleItem item;
  item.start = 0;
  item.end = 30;
  item.text = QStringLiteral("MM");
  subtitles.style.fontSize = 12;
  subtitles.style.outlineWidth = 0;
  subtitles.style.position = CaptionPosition::Middle;
  subtitles.style.background = true;  // an opaque white box around the middle
  subtitles.style.backgroundColor = QStringLiteral("#ffffff");
  subtitles.style.backgroundOpacity = 1.0;
  subtitles.setItems({item});
  project.sequence.subtitleTracks.push_back(subtitles);

  // Rendered without asking for subtitles, so the centre is still the blue clip although the
  // subtitle track is already in place.
  QImage image = render(project);
  EXPECT_TRUE(test::near(pixel(image, 2, 2), kCyan)) << test::describe(pixel(image, 2, 2));
  EXPECT_TRUE(test::near(pixel(image, 32, 18), kBlue));

  RenderOptions withSubtitles;
  withSubtitles.showSubtitles = true;
  image = render(project, 0, nullptr, withSubtitles);
  // The white box now covers the blue centre. An inverted box would be black, so white proves that
  // subtitles come after the effect clip.
  EXPECT_TRUE(test::near(pixel(image, 32, 18), 0xffffffffu, 8)) << test::describe(pixel(image, 32, 18));

  // At opacity 0.25 three quarters of the unchanged picture remain.
  project.sequence.videoTracks[1].clips[0].transform.opacity = 0.25;
  image = render(project);
  const QRgb mixed = pixel(image, 2, 2);
  // Red keeps 0.75 * 255 = 191 of its own value, and the cyan result adds 0.25 * 255 = 64 to green
  // and blue.
  EXPECT_NEAR(qRed(mixed), 191, 3);
  EXPECT_NEAR(qGreen(mixed), 64, 3);
  EXPECT_NEAR(qBlue(mixed), 64, 3);

  // A disabled effect clip, or one at opacity 0, changes nothing.
  project.sequence.videoTracks[1].clips[0].transform.opacity = 0;
  EXPECT_TRUE(test::near(pixel(render(project), 2, 2), kRed));
  project.sequence.videoTracks[1].clips[0].transform.opacity = 1;
  project.sequence.videoTracks[1].clips[0].enabled = false;
  EXPECT_TRUE(test::near(pixel(render(project), 2, 2), kRed));
}

// An unknown effect is skipped on its own and the effects after it still run, so invert turns red
// to cyan.
TEST_F(Compositor, MissingEffectsAreReportedAndSkipped) {
  Project project = test::makeProject(2);
  const MediaItem red = test::solidStill("red", Qt::red);
  project.media = {red};
  Clip clip = test::mediaClip("c", red);
  clip.name = QStringLiteral("Shot");
  clip.effects = {test::effect("gone_effect"), test::effect("invert"), test::effect("drop_shadow")};
  // The drop shadow in this stack does exist, so it must not show up in the problem list.
  project.sequence.videoTracks[0].clips.push_back(clip);
  Clip adjustment = test::effectClip("fx", "lost_effect");
  adjustment.name = QStringLiteral("Grade");
  adjustment.effects.push_back(test::effect("corner_pin"));  // drawn by the compositor: ignored here
  project.sequence.videoTracks[1].clips.push_back(adjustment);

  QStringList problems;
  const QImage image = render(project, 0, &problems);
  EXPECT_TRUE(test::near(pixel(image, 5, 5), kCyan)) << "the rest of the stack still runs";
  // Compares whole strings and their order, the lower track's clip before the effect clip above
  // it. The two wordings differ: only the message for an ordinary clip asks about a plugin. A
  // change of text has to be made here too.
  EXPECT_EQ(problems,
            QStringList({
                "Effect \"gone_effect\" on clip \"Shot\" is not available (missing plugin?). It is skipped.",
                "Effect \"lost_effect\" on effect clip \"Grade\" is not available. It is skipped.",
            }));
}

TEST_F(Compositor, OfflineCardForMissingMediaAndSilenceForUnknownItems) {
  Project project = test::makeProject(2, QSize(320, 180));
  MediaItem gone = test::solidStill("gone", Qt::green, QSize(320, 180));
  gone.name = QStringLiteral("Interview");
  gone.missing = true;
  project.media = {gone};
  Clip clip = test::mediaClip("c", gone);
  clip.transform.scaleX = clip.transform.scaleY = 3.0;  // the card stays at the output scale
  project.sequence.videoTracks[0].clips.push_back(clip);
  // The orphan names a media id the project does not have and lies above the offline card. Had it
  // drawn anything, the card's colour could not be read through it.
  Clip orphan = test::mediaClip("o", gone);
  orphan.mediaId = QStringLiteral("no-such-item");
  project.sequence.videoTracks[1].clips.push_back(orphan);

  // Called directly to see the card before it is placed. At output scale 0.5 the 320x180 frame
  // gives 160x90; if the clip's own scale of 3 counted, the card would be 480x270.
  ClipPicture card = renderClipPicture(context, project, project.sequence, clip, 0, 0.5, DecoderSlot(0), 1,
                                       nullptr, RenderOptions{}, 0);
  EXPECT_TRUE(card.visible);
  EXPECT_EQ(card.image.size(), QSize(160, 90));
  EXPECT_EQ(pixel(card.image, 1, 1), qRgb(90, 31, 31));

  QStringList problems;
  const QImage image = render(project, 0, &problems, {}, 1, QSize(320, 180));
  EXPECT_EQ(pixel(image, 3, 3), qRgb(90, 31, 31));
  // The message names the missing file by its path, not by the item's name, and appears just once
  // for the whole render.
  EXPECT_EQ(problems, QStringList{"Project media is missing: " + gone.path})
      << "the unknown item reports nothing";
}

TEST_F(Compositor, OpacityZeroDrawsNothingNotEvenAShadowOrCover) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("red", Qt::red);
  project.media = {red};
  Clip clip = test::mediaClip("c", red);
  clip.transform.scaleX = clip.transform.scaleY = 0.5;
  clip.transform.opacity = 0;
  // Both effects paint outside the clip's own rectangle, a blurred cover round it and a shadow
  // beside it, so skipping only the clip's own picture would not be enough.
  clip.effects = {test::effect("blur_fill", {{"radius", 4}}),
                  test::effect("drop_shadow", {{"distance", 6}, {"opacity", 1}})};
  project.sequence.videoTracks[0].clips.push_back(clip);
  const QImage image = render(project);
  // The centre stands for the clip itself, and the two other points lie outside the half-size
  // picture, where a cover or a shadow could still show.
  for (QPoint p : {QPoint(32, 18), QPoint(2, 2), QPoint(50, 30)})
    EXPECT_EQ(pixel(image, p.x(), p.y()), kBlack);
}

TEST_F(Compositor, BlendModesByName) {
  struct Case {
    const char* mode;
    QRgb expected;
  };
  // Grey (128) under a layer of colour (64, 128, 255).
  const Case cases[] = {
      {"", qRgb(64, 128, 255)},         {"unknown", qRgb(64, 128, 255)}, {"Multiply", qRgb(64, 128, 255)},
      {"multiply", qRgb(32, 64, 128)},  {"screen", qRgb(160, 192, 255)}, {"add", qRgb(192, 255, 255)},
      {"difference", qRgb(64, 0, 127)}, {"darken", qRgb(64, 128, 128)},  {"lighten", qRgb(128, 128, 255)},
  };
  const MediaItem grey = test::solidStill("grey", QColor(128, 128, 128));
  const MediaItem colour = test::solidStill("colour", QColor(64, 128, 255));
  for (const Case& c : cases) {
    Project project = test::makeProject(2);
    project.media = {grey, colour};
    project.sequence.videoTracks[0].clips.push_back(test::mediaClip("under", grey));
    Clip over = test::mediaClip("over", colour);
    over.blendMode = QString::fromLatin1(c.mode);
    project.sequence.videoTracks[1].clips.push_back(over);
    const QRgb got = pixel(render(project), 20, 20);
    // Three steps of slack leave room for the rounding of 8-bit blending, while the expected
    // colours of different modes lie much further apart.
    EXPECT_TRUE(test::near(got, c.expected, 3)) << c.mode << ": " << test::describe(got);
  }
  // These modes are checked by the name lookup alone, with no picture drawn.
  EXPECT_EQ(blendModeFromName("color_dodge"), QPainter::CompositionMode_ColorDodge);
  EXPECT_EQ(blendModeFromName("soft_light"), QPainter::CompositionMode_SoftLight);
  EXPECT_EQ(blendModeFromName("normal"), QPainter::CompositionMode_SourceOver);
}

TEST_F(Compositor, TransitionCrossfadesBetweenItsTwoClips) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("red", Qt::red);
  const MediaItem blue = test::solidStill("blue", Qt::blue);
  project.media = {red, blue};
  Track& track = project.sequence.videoTracks[0];
  // The clips meet at frame 30 without overlapping, so for half the transition each has to be
  // shown beyond its own range.
  track.clips = {test::mediaClip("a", red, 0, 30), test::mediaClip("b", blue, 30, 30)};
  Transition fade;
  fade.id = "t";
  fade.from = "a";
  fade.to = "b";
  fade.duration = 10;  // centred: frames 25..34
  track.transitions.push_back(fade);

  // The last frame before the transition shows red alone, and frame 35 further down is the first
  // one after it. Together they pin both ends of the range.
  EXPECT_TRUE(test::near(pixel(render(project, 24), 5, 5), kRed));
  // Frame 29 is the fifth of ten frames: progress (4 + 0.5) / 10.
  const QRgb mid = pixel(render(project, 29), 5, 5);
  // At progress 0.45 red keeps 0.55 * 255 = 140 and blue reaches 0.45 * 255 = 115.
  EXPECT_NEAR(qRed(mid), 140, 3);
  EXPECT_NEAR(qBlue(mid), 115, 3);
  EXPECT_TRUE(test::near(pixel(render(project, 35), 5, 5), kBlue));

  // A disabled incoming clip leaves an empty layer, so the crossfade shows the outgoing one alone.
  track.clips[1].enabled = false;
  // Full red is expected here, not the 140 that fading towards the black background would leave.
  EXPECT_TRUE(test::near(pixel(render(project, 29), 5, 5), kRed));

  // The incoming clip's problems arrive after the outgoing one's, from the pool thread.
  track.clips[1].enabled = true;
  track.clips[0].effects = {test::effect("missing_a")};
  track.clips[1].effects = {test::effect("missing_b")};
  QStringList problems;
  render(project, 29, &problems);
  // Stops the test unless there are two messages, since both are read by index next. The order
  // must stay the same however the two sides are timed.
  ASSERT_EQ(problems.size(), 2);
  EXPECT_TRUE(problems[0].contains("missing_a"));
  EXPECT_TRUE(problems[1].contains("missing_b"));
  render(project, 29, nullptr);  // no list: nothing is collected, nothing breaks

  // A transition whose clip is gone is ignored: the track shows its clip as usual.
  track.transitions[0].to = "no-such-clip";
  // Frame 29 lies in the first clip's range of 0 to 29, so red shows at full strength instead of
  // the mix seen before.
  EXPECT_TRUE(test::near(pixel(render(project, 29), 5, 5), kRed));
}

// A subtitle track whose items draw as opaque boxes of the colour, at the position.
SubtitleTrack boxTrack(const QString& colour, CaptionPosition position, qint64 start, qint64 end) {
  SubtitleTrack track = SubtitleTrack::makeNew();
  track.style.fontSize = 8;
  track.style.outlineWidth = 0;
  track.style.position = position;
  track.style.marginV = 0.05;
  track.style.background = true;
  track.style.backgroundColor = colour;
  track.style.backgroundOpacity = 1.5;  // counts as 1
  track.style.color = colour;
  SubtitleItem item;
  item.start = start;
  item.end = end;
  item.text = QStringLiteral("WWWW");
  track.setItems({item});
  return track;
}

TEST_F(Compositor, SubtitlesAtTheirPositionsOnlyWhileShownAndOnlyWhenAsked) {
  // No video tracks at all: subtitles are drawn straight over the background, and each pixel
  // outside the boxes must be plain black.
  Project project = test::makeProject(0);
  project.sequence.subtitleTracks = {boxTrack("#ff0000", CaptionPosition::Bottom, 0, 10),
                                     boxTrack("#0000ff", CaptionPosition::Top, 5, 10)};
  RenderOptions shown;
  shown.showSubtitles = true;
  // Frame 7 lies in both items, 0 to 10 and 5 to 10, so both boxes show with the middle left free
  // between them.
  QImage image = render(project, 7, nullptr, shown);
  EXPECT_TRUE(test::near(pixel(image, 32, 30), kRed)) << test::describe(pixel(image, 32, 30));
  EXPECT_TRUE(test::near(pixel(image, 32, 5), kBlue)) << test::describe(pixel(image, 32, 5));
  EXPECT_EQ(pixel(image, 32, 18), kBlack);

  EXPECT_EQ(pixel(render(project, 7), 32, 30), kBlack) << "not asked for";
  // The end frame is exclusive: an item from 0 to 10 shows last on frame 9. Frame 4 below is one
  // short of the second item's start.
  EXPECT_EQ(pixel(render(project, 10, nullptr, shown), 32, 30), kBlack) << "an item's end is not shown";
  EXPECT_EQ(pixel(render(project, 4, nullptr, shown), 32, 5), kBlack);
  project.sequence.subtitleTracks[0].hidden = true;
  project.sequence.subtitleTracks[1].locked = true;
  image = render(project, 7, nullptr, shown);
  EXPECT_EQ(pixel(image, 32, 30), kBlack);
  EXPECT_TRUE(test::near(pixel(image, 32, 5), kBlue)) << "locked tracks are drawn";

  // In the gain-map pass subtitles add their coverage with no gain.
  RenderOptions gain = shown;
  gain.gainMap = true;
  gain.transparentBackground = true;
  image = render(project, 7, nullptr, gain);
  // Opaque black stands for coverage without gain, and the untouched middle stays fully
  // transparent. Only the alpha tells the two apart, so the comparison has to be exact. The lower
  // track is still hidden here.
  EXPECT_EQ(pixel(image, 32, 5), kBlack);
  EXPECT_EQ(pixel(image, 32, 18), 0u);
}

// A chain of `levels` compound clips, each showing the next nested sequence, with a red still at the
// bottom.
Project nestedProject(int levels, const MediaItem& red) {
  Project project = test::makeProject(1);
  project.media = {red};
  Sequence inner = test::makeProject(1).sequence;
  inner.id = QStringLiteral("level-%1").arg(levels);
  inner.videoTracks[0].clips.push_back(test::mediaClip("leaf", red));
  for (int level = levels - 1; level >= 0; --level) {
    // The outermost pass starts from the project's own sequence and gives it an empty id, as no
    // clip refers to it.
    Sequence outer = level == 0 ? project.sequence : test::makeProject(1).sequence;
    outer.id = level == 0 ? QString() : QStringLiteral("level-%1").arg(level);
    Clip compound;
    compound.id = QStringLiteral("compound-%1").arg(level);
    compound.kind = ClipKind::Compound;
    compound.compound = inner.id;
    compound.duration = 30;
    // The nested sequence has to be stored beside the clip that names it, or the id would find
    // nothing.
    outer.compounds = {inner};
    outer.videoTracks[0].clips = {compound};
    // The finished sequence becomes the nested one for the next pass outwards.
    inner = outer;
  }
  project.sequence = inner;
  return project;
}

TEST_F(Compositor, NestedSequencesRenderSixteenLevelsDeep) {
  const MediaItem red = test::solidStill("red", Qt::red);
  EXPECT_TRUE(test::near(pixel(render(nestedProject(1, red)), 10, 10), kRed));
  EXPECT_TRUE(test::near(pixel(render(nestedProject(16, red)), 10, 10), kRed));
  // One level past the limit leaves just the background: the too-deep sequence draws nothing, and
  // the render still finishes.
  EXPECT_EQ(pixel(render(nestedProject(17, red)), 10, 10), kBlack);
}

TEST_F(Compositor, NestedSequenceRendersAtMostFourThousandWide) {
  const MediaItem red = test::solidStill("red", Qt::red, QSize(16, 9));
  struct Case {
    QSize sequence;
    double clipScale;
    QSize expected;
  };
  // The wanted width is the sequence width times the clip scale. The first case asks for 8000, is
  // cut to 4096, and its height follows the shape: 4096 * 1080 / 1920 = 2304. The last would be a
  // fraction of a pixel and is raised to 2x2.
  const Case cases[] = {
      {QSize(1920, 1080), 8000.0 / 1920.0, QSize(4096, 2304)},
      {QSize(1920, 1080), 0.5, QSize(960, 540)},
      {QSize(600, 1000), 5.0, QSize(3000, 5000)},  // only the width is limited
      {QSize(1920, 1080), 0.0001, QSize(2, 2)},
  };
  for (const Case& c : cases) {
    Project project = nestedProject(1, red);
    project.sequence.width = c.sequence.width();
    project.sequence.height = c.sequence.height();
    // Inner and outer sequences get the same size, so the clip scale alone decides how large the
    // nested picture is wanted.
    project.sequence.compounds[0].width = c.sequence.width();
    project.sequence.compounds[0].height = c.sequence.height();
    Clip& compound = project.sequence.videoTracks[0].clips[0];
    compound.transform.scaleX = compound.transform.scaleY = c.clipScale;
    const ClipPicture picture = renderClipPicture(context, project, project.sequence, compound, 0, 1.0,
                                                  DecoderSlot(0), 0, nullptr, RenderOptions{}, 0);
    EXPECT_EQ(picture.image.size(), c.expected) << c.clipScale;
    // The rectangle stays in sequence units centred on the origin, (-960, -540) with size
    // 1920x1080 in the first case, whatever the pixel size. Limiting the pixels therefore changes
    // sharpness, not placement.
    EXPECT_EQ(picture.rect, QRectF(-c.sequence.width() / 2.0, -c.sequence.height() / 2.0, c.sequence.width(),
                                   c.sequence.height()));
  }
}

TEST_F(Compositor, MulticamClipShowsItsAngle) {
  const MediaItem red = test::solidStill("red", Qt::red);
  const MediaItem blue = test::solidStill("blue", Qt::blue);
  Project project = test::makeProject(1);
  project.media = {red, blue};
  // Each track of the multicam sequence is one camera, and the clip's angle counts tracks from 0
  // at the bottom.
  Sequence cameras = test::makeProject(2).sequence;
  cameras.id = QStringLiteral("cams");
  cameras.multicam = true;
  cameras.videoTracks[0].clips.push_back(test::mediaClip("cam1", red));
  cameras.videoTracks[1].clips.push_back(test::mediaClip("cam2", blue));
  project.sequence.compounds = {cameras};
  Clip piece;
  piece.id = "piece";
  piece.kind = ClipKind::Compound;
  piece.compound = cameras.id;
  piece.duration = 30;
  piece.angle = 0;  // without the angle the upper camera would cover the lower one
  project.sequence.videoTracks[0].clips.push_back(piece);
  EXPECT_TRUE(test::near(pixel(render(project), 10, 10), kRed));
  // Two cameras have the angles 0 and 1, so 7 is brought down to 1 and shows blue instead of an
  // empty picture.
  project.sequence.videoTracks[0].clips[0].angle = 7;  // beyond the last: the last camera
  EXPECT_TRUE(test::near(pixel(render(project), 10, 10), kBlue));
}

}  // namespace
}  // namespace kd
