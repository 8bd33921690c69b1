// Clip pictures and their placement: the clip matrix and outline, the crop-and-upscale step of full
// quality, titles and elements, the compositor-drawn effects, slow motion and the gain-map steps.

#include <gtest/gtest.h>

#include "compositor_fixtures.h"
#include "render/clip_geometry.h"
#include "render/clip_picture.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/layer_drawing.h"
#include "render/render_context.h"

namespace kd {
namespace {

using test::pixel;

// QRgb is laid out as alpha, red, green, blue, so both values are opaque. Canvas that no clip
// covers renders as this opaque black unless a transparent background is asked for.
constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kRed = 0xffff0000u;

class ClipPictures : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. That is harmless, because the registration itself
  // happens once per process.
  void SetUp() override { test::registerTestEffects(); }

  // Gives the intermediate result for one clip, before it is placed on the canvas: its pixels, the
  // rectangle they fill around the clip's centre in canvas units, and the pixels per unit. The
  // clip is passed separately from the project, so it need not sit on a track.
  ClipPicture picture(const Project& project, const Clip& clip, double scale, int quality = 1) {
    return renderClipPicture(context, project, project.sequence, clip, clip.start, scale, DecoderSlot(0),
                             quality, nullptr, RenderOptions{}, 0);
  }
  // Goes through the whole compositor, so it draws what the tracks hold. A clip must be put into
  // project.sequence first, and later changes to the test's own copy do not show.
  QImage render(const Project& project, qint64 frame = 0, QSize size = QSize(64, 36), int quality = 1) {
    return renderFrame(context, project, frame, size, quality, nullptr, RenderOptions{});
  }

  // The pool must stay declared before the context. Members are built in order and destroyed in
  // reverse, so the pointer handed to the context stays valid for the context's whole life.
  DecoderPool pool;
  RenderContext context{&pool};
};

TEST(ClipGeometry, MatrixMapsThePictureAboutItsAnchor) {
  Sequence sequence;  // 1920 x 1080
  Transform t;
  // Picture coordinates have their origin at the picture's centre, which by default lands on the
  // canvas centre, 1920 / 2 and 1080 / 2. The scale argument shrinks the canvas along with the
  // picture: at 0.5 the centre is (480, 270) and the point (960, 540) adds another (480, 270).
  EXPECT_EQ(clipTransformMatrix(sequence, t, 1.0).map(QPointF(0, 0)), QPointF(960, 540));
  EXPECT_EQ(clipTransformMatrix(sequence, t, 0.5).map(QPointF(960, 540)), QPointF(960, 540));

  // Rotating 90 degrees about a point 100 units right of the centre: that point stays put.
  t.anchorX = 100;
  t.rotation = 90;
  t.positionX = 10;
  const QTransform turned = clipTransformMatrix(sequence, t, 1.0);
  const QPointF pivot = turned.map(QPointF(100, 0));
  EXPECT_NEAR(pivot.x(), 960 + 10 + 100, 1e-9);
  EXPECT_NEAR(pivot.y(), 540, 1e-9);
  // With y growing downwards, a positive rotation turns clockwise on screen. The offset (-100, 0)
  // from the pivot becomes (0, -100), so the centre lands at x 1070 and y 540 - 100 = 440.
  const QPointF centre = turned.map(QPointF(0, 0));  // 100 left of the pivot turns to 100 above it
  EXPECT_NEAR(centre.x(), 1070, 1e-9);
  EXPECT_NEAR(centre.y(), 440, 1e-9);

  // flipH mirrors about the anchor.
  Transform flipped;
  flipped.flipH = true;
  EXPECT_EQ(clipTransformMatrix(sequence, flipped, 1.0).map(QPointF(50, 0)), QPointF(910, 540));
}

TEST(ClipGeometry, OutlinesByKind) {
  Project project;  // 1920 x 1080
  MediaItem video;
  video.id = "v";
  video.info.width = 640;
  video.info.height = 480;
  MediaItem unsized = video;
  unsized.id = "u";
  unsized.info.width = 0;
  MediaItem audio = video;
  audio.id = "a";
  audio.info.type = MediaType::Audio;
  project.media = {video, unsized, audio};
  Clip clip;
  clip.mediaId = "v";
  clip.duration = 10;
  // The picture is fitted inside the canvas with its proportions kept: the smaller of 1920 / 640 =
  // 3 and 1080 / 480 = 2.25 wins, giving 1440 x 1080 with (1920 - 1440) / 2 = 240 free on the
  // left.
  EXPECT_EQ(clipOutline(project, clip, 0).boundingRect(), QRectF(240, 0, 1440, 1080));
  // An enabled view360 makes the clip fill the canvas whatever the source's proportions are. Once
  // disabled it must have no influence, so the fitted width of 1440 returns.
  clip.effects = {test::effect("view360")};
  EXPECT_EQ(clipOutline(project, clip, 0).boundingRect(), QRectF(0, 0, 1920, 1080));
  clip.effects[0].enabled = false;
  EXPECT_EQ(clipOutline(project, clip, 0).boundingRect().width(), 1440);
  // A source without a known width cannot be fitted, so the outline falls back to the full canvas.
  // Its five points are the four corners and the first one again, which closes the shape.
  clip.mediaId = "u";
  EXPECT_EQ(clipOutline(project, clip, 0).boundingRect(), QRectF(0, 0, 1920, 1080));
  EXPECT_EQ(clipOutline(project, clip, 0).size(), 5);
  clip.mediaId = "a";
  EXPECT_TRUE(clipOutline(project, clip, 0).isEmpty());
  clip.mediaId = "none";
  EXPECT_TRUE(clipOutline(project, clip, 0).isEmpty());
  clip.kind = ClipKind::Adjustment;
  EXPECT_TRUE(clipOutline(project, clip, 0).isEmpty());
  // The media id is still "none" here, so the outline of a compound clip has to come from the
  // canvas size and not from a media lookup.
  clip.kind = ClipKind::Compound;
  EXPECT_EQ(clipOutline(project, clip, 0).boundingRect(), QRectF(0, 0, 1920, 1080));
  clip.kind = ClipKind::Element;
  clip.element.id = "not-in-the-catalogue";
  EXPECT_TRUE(clipOutline(project, clip, 0).isEmpty());
}

TEST(ClipGeometry, EffectsThatMovePixelsAndTheRedDifference) {
  struct Case {
    const char* id;
    const char* category;
    bool moves;
  };
  // The category decides for Transform, Distort and Shake & Motion, with exact case, so "distort"
  // does not count. In the Blur category the id decides: "blur" moves pixels and "blurry" does
  // not. An id such as "tilt_shift" counts even with an empty category, and the definition's own
  // flag overrides a negative answer.
  const Case cases[] = {{"anything", "Transform", true},   {"wave", "Distort", true},
                        {"shake", "Shake & Motion", true}, {"blur", "Blur", true},
                        {"tilt_shift", "", true},          {"blurry", "Blur", false},
                        {"warp", "distort", false},        {"tint", "Color", false}};
  for (const Case& c : cases) {
    EffectDefinition d;
    d.id = c.id;
    d.category = c.category;
    EXPECT_EQ(movesPixels(d), c.moves) << c.id;
    d.movesPixels = true;
    EXPECT_TRUE(movesPixels(d)) << c.id;
  }
  // The result is the first image's red minus the second's, written to all three colour channels
  // with the first image's alpha kept. 120 - 150 stops at 0 instead of wrapping, and 120 - 20
  // gives 100.
  QImage image = test::uniformColour(QSize(2, 1), qRgba(120, 0, 0, 200));
  const QImage other = test::makeColours({qRgba(150, 0, 0, 255), qRgba(20, 0, 0, 255)});
  redDifferenceToGrey(image, other);
  EXPECT_EQ(pixel(image, 0, 0), qRgba(0, 0, 0, 200));
  EXPECT_EQ(pixel(image, 1, 0), qRgba(100, 100, 100, 200));

  // A pixel-moving effect moves the gain with it; colour the effect paints by itself cancels out.
  QImage gain = test::uniformColour(QSize(32, 4), qRgba(0, 0, 0, 0));
  for (int y = 0; y < 4; ++y) reinterpret_cast<QRgb*>(gain.scanLine(y))[2] = qRgba(90, 90, 90, 255);
  rebuildGainAfterEffect(gain, [](QImage& picture) {
    QImage moved(picture.size(), QImage::Format_ARGB32_Premultiplied);
    moved.fill(qRgba(30, 30, 30, 255));  // a glow the effect adds everywhere
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x + 8 < picture.width(); ++x) {
        const QRgb p = pixel(picture, x, y);
        if (qAlpha(p)) reinterpret_cast<QRgb*>(moved.scanLine(y))[x + 8] = qRgba(qRed(p) + 30, 0, 0, 255);
      }
    }
    picture = moved;
  });
  EXPECT_EQ(pixel(gain, 10, 1), qRgba(90, 90, 90, 255));
  EXPECT_EQ(qRed(pixel(gain, 2, 1)), 0);
}

TEST_F(ClipPictures, FullQualityCropsSmallSourcesButKeepsThemWholeForWholePictureEffects) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("small", Qt::red, QSize(16, 9));
  project.media = {red};
  Clip clip = test::mediaClip("c", red);
  // The 16 pixel wide source is fitted to 64 canvas units, and the zoom of 4 makes it 256 wide.
  // The canvas shows 64 of those, which is 16 of the picture's own units, so a crop with some
  // margin stays well below 40.
  clip.transform.scaleX = clip.transform.scaleY = 4.0;  // only the middle quarter reaches the canvas

  const ClipPicture cropped = picture(project, clip, 1.0);
  EXPECT_LT(cropped.rect.width(), 40.0);
  EXPECT_GT(cropped.scale, 3.0) << "upscaled once towards the wanted size";

  // Quality 0 keeps the source's own pixels: 16 pixels across 64 units is a scale of 0.25, and the
  // enlargement is left to the final drawing.
  const ClipPicture fast = picture(project, clip, 1.0, 0);
  EXPECT_EQ(fast.rect, QRectF(-32, -18, 64, 36)) << "no crop at quality 0";
  EXPECT_DOUBLE_EQ(fast.scale, 0.25);

  // These effects depend on parts of the picture beyond the canvas: its true corners, the cover
  // made from all of it, its place at other moments, or a shadow cast from outside. Cropping first
  // would change their result, so the rectangle must stay whole.
  for (const char* type : {"corner_pin", "blur_fill", "movement_blur", "drop_shadow"}) {
    Clip withEffect = clip;
    withEffect.effects = {test::effect(type)};
    const ClipPicture whole = picture(project, withEffect, 1.0);
    EXPECT_EQ(whole.rect, QRectF(-32, -18, 64, 36)) << type;
    EXPECT_GT(whole.scale, 1.0) << type << " is still upscaled";
  }

  // A corner pin on a zoomed clip works on the whole picture's corners at both qualities: pulling the
  // far top-left corner in changes nothing near the canvas's corner.
  Clip pinned = clip;
  // At zoom 4 the top-left corner lies at (-96, -54) on the canvas. The pin moves it by 4 x 20 and
  // 4 x 12 to (-16, -6), which is still outside. Applied to the corner of a crop instead, the same
  // pin would leave black at (1, 1).
  pinned.effects = {test::effect("corner_pin", {{"tlX", 20}, {"tlY", 12}})};
  project.sequence.videoTracks[0].clips = {pinned};
  const QImage full = render(project, 0, QSize(64, 36), 1);
  const QImage quick = render(project, 0, QSize(64, 36), 0);
  for (QPoint p : {QPoint(1, 1), QPoint(8, 3), QPoint(32, 18), QPoint(60, 33)}) {
    EXPECT_TRUE(test::near(pixel(full, p.x(), p.y()), kRed, 12))
        << p.x() << "," << p.y() << " " << test::describe(pixel(full, p.x(), p.y()));
    EXPECT_TRUE(test::near(pixel(quick, p.x(), p.y()), kRed, 12)) << p.x() << "," << p.y();
  }
}

TEST_F(ClipPictures, MaskedPicturesKeepOnlyTheirCoveredArea) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("small", Qt::red, QSize(16, 9));
  project.media = {red};
  Clip clip = test::mediaClip("c", red);
  Mask middle;
  // Mask positions are fractions of the picture. Here x runs from 0.375 to 0.625 of 64 units,
  // which is -8 to 8 around the centre, or 4 source pixels of 4 units each.
  middle.id = "m";
  middle.x = 0.375;
  middle.w = 0.25;
  middle.y = 0;
  middle.h = 1;
  clip.masks = {middle};

  // The transparent rest is dropped; the place on the canvas stays.
  const ClipPicture fast = picture(project, clip, 1.0, 0);
  EXPECT_LE(fast.rect.width(), 24.0);  // 4 pixels of 16 and one either side for the edges
  EXPECT_LE(fast.rect.left(), -8.0);
  EXPECT_GE(fast.rect.right(), 8.0);
  EXPECT_DOUBLE_EQ(fast.scale, 0.25);

  // At full quality the crop is upscaled to its share of the wanted size, no more.
  clip.transform.scaleX = clip.transform.scaleY = 4.0;  // wanted: 4 pixels per canvas unit
  const ClipPicture full = picture(project, clip, 1.0, 1);
  EXPECT_GT(full.scale, 3.0);
  EXPECT_LE(full.scale, 4.01);

  // Whole-picture effects keep the whole picture.
  clip.effects = {test::effect("corner_pin")};
  EXPECT_EQ(picture(project, clip, 1.0, 0).rect, QRectF(-32, -18, 64, 36));

  // Drawn, the masked picture lands where the mask says.
  clip.effects.clear();
  clip.transform = Transform();
  project.sequence.videoTracks[0].clips = {clip};
  // At normal size the mask covers x 24 to 40 of the canvas, so the two black samples at 20 and 44
  // lie 4 pixels outside it on either side.
  const QImage image = render(project);
  EXPECT_TRUE(test::near(pixel(image, 32, 18), kRed));
  EXPECT_EQ(pixel(image, 20, 18), kBlack);
  EXPECT_EQ(pixel(image, 44, 18), kBlack);
}

TEST_F(ClipPictures, DropShadowFallsRightUnderTheClip) {
  Project project = test::makeProject(2);
  const MediaItem red = test::solidStill("red", Qt::red);
  const MediaItem white = test::solidStill("white", Qt::white);
  project.media = {red, white};
  project.sequence.videoTracks[0].clips = {test::mediaClip("bg", white)};
  Clip clip = test::mediaClip("c", red);
  clip.transform.scaleX = clip.transform.scaleY = 0.25;  // x 24..40, y 13.5..22.5
  // Angle and blur are left at their default of 0, so the shadow is sharp and falls straight
  // right, to x 34..50. The distance counts in canvas units: reduced by the clip's scale of 0.25
  // it would be 2.5 and miss the sample at 45.
  clip.effects = {test::effect("drop_shadow", {{"distance", 10}, {"opacity", 1.5}})};
  project.sequence.videoTracks[1].clips = {clip};
  QImage image = render(project);
  EXPECT_TRUE(test::near(pixel(image, 32, 17), kRed)) << "the clip lies over its shadow";
  EXPECT_TRUE(test::near(pixel(image, 45, 17), kBlack, 4)) << "opacity above 1 counts as 1";
  EXPECT_TRUE(test::near(pixel(image, 20, 17), 0xffffffffu)) << "nothing to the left";

  project.sequence.videoTracks[1].clips[0].effects[0].params["opacity"] = 0;
  EXPECT_TRUE(test::near(pixel(render(project), 45, 17), 0xffffffffu));
  // Replaces the whole parameter map. The shadow now lies at y 23.5..32.5 below the clip, so (30,
  // 28) is black and (45, 17) shows the white background again.
  project.sequence.videoTracks[1].clips[0].effects[0].params = {
      {"distance", 10}, {"angle", 90}, {"opacity", 1}};
  image = render(project);
  EXPECT_TRUE(test::near(pixel(image, 45, 17), 0xffffffffu));
  EXPECT_TRUE(test::near(pixel(image, 30, 28), kBlack, 4)) << "an angle of 90 degrees drops it downwards";
}

TEST_F(ClipPictures, CornerPinAndMovementBlur) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("red", Qt::red);
  project.media = {red};
  Clip clip = test::mediaClip("c", red);
  clip.transform.scaleX = clip.transform.scaleY = 0.25;
  project.sequence.videoTracks[0].clips = {clip};
  const QImage plain = render(project);

  // Every offset 0 draws exactly what no pin draws; so does a movement blur of a still clip.
  project.sequence.videoTracks[0].clips[0].effects = {test::effect("corner_pin")};
  // The images are compared pixel by pixel without tolerance, so an effect that changes nothing
  // must not resample or average the picture either.
  EXPECT_EQ(render(project), plain);
  project.sequence.videoTracks[0].clips[0].effects = {test::effect("movement_blur", {{"amount", 1}})};
  EXPECT_EQ(render(project), plain);

  // Pinning the top-right corner 64 picture units (16 pixels at the clip's scale) right stretches the
  // picture's top edge.
  project.sequence.videoTracks[0].clips[0].effects = {test::effect("corner_pin", {{"trX", 64}})};
  QImage image = render(project);
  EXPECT_EQ(pixel(plain, 46, 14), kBlack);
  // The tolerance is wide because row 14 lies right beside the pinned top edge at y 13.5, where
  // smoothing may mix in some black.
  EXPECT_TRUE(test::near(pixel(image, 46, 14), kRed, 60)) << test::describe(pixel(image, 46, 14));

  // A clip moving from x -20 to 0 over the half frame after frame 0 is smeared along that path: the
  // plain draw at frame 0 would leave x 30 black, the later samples reach it.
  Clip& moving = project.sequence.videoTracks[0].clips[0];
  moving.effects = {test::effect("movement_blur", {{"amount", 1}})};
  moving.keyframes[param::PositionX].setKey(0, -20.0);
  moving.keyframes[param::PositionX].setKey(1, 20.0);
  image = render(project);
  EXPECT_GT(qRed(pixel(image, 30, 17)), 40);
  EXPECT_LT(qRed(pixel(image, 30, 17)), 110);
  EXPECT_GT(qRed(pixel(image, 10, 17)), qRed(pixel(image, 30, 17)));
  EXPECT_EQ(qGreen(pixel(image, 30, 17)), 0);
  EXPECT_EQ(pixel(image, 50, 17), kBlack);
}

TEST_F(ClipPictures, BlurredFillCoversTheCanvasBehindTheClip) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("red", Qt::red);
  project.media = {red};
  Clip clip = test::mediaClip("c", red);
  clip.transform.scaleX = clip.transform.scaleY = 0.5;
  clip.effects = {test::effect("blur_fill", {{"radius", 2}, {"dim", 0.5}})};
  project.sequence.videoTracks[0].clips = {clip};
  QImage image = render(project);
  // The clip itself covers x 16..48 and y 9..27, so the sample at (4, 4) sees nothing but the
  // cover.
  EXPECT_NEAR(qRed(pixel(image, 4, 4)), 128, 4) << "the cover, dimmed by half";
  EXPECT_EQ(qGreen(pixel(image, 4, 4)), 0);
  EXPECT_TRUE(test::near(pixel(image, 32, 18), kRed));

  // Each cover takes the clip's opacity, so two of them at half opacity show both, in stack order.
  project.sequence.videoTracks[0].clips[0].transform.opacity = 0.5;
  project.sequence.videoTracks[0].clips[0].effects.push_back(test::effect("blur_fill", {{"radius", 2}}));
  image = render(project);
  // The dimmed cover leaves 128 / 2 = 64 on black; the second, undimmed one halves that to 32 and
  // adds 127, about 159. In the opposite order the result would be near 127, outside the
  // tolerance.
  EXPECT_NEAR(qRed(pixel(image, 4, 4)), 128 / 2 / 2 + 255 / 2, 6);
}

TEST_F(ClipPictures, TitlesAndElementsClampTheirScale) {
  Project project = test::makeProject(1, QSize(640, 360));
  Clip title;
  title.id = "t";
  title.kind = ClipKind::Text;
  title.duration = 30;
  title.text.text = QStringLiteral("Hi");
  title.text.fontSize = 40;
  // Scales are held to 0.05..4. The rectangle has to match the image's whole pixel width divided
  // by the clamped scale, or the ratio would be off by the rounding and the text would be drawn
  // slightly stretched.
  for (const auto& [scale, expected] :
       std::vector<std::pair<double, double>>{{0.01, 0.05}, {1.0, 1.0}, {9.0, 4.0}}) {
    const ClipPicture p = picture(project, title, scale);
    EXPECT_TRUE(p.visible);
    EXPECT_DOUBLE_EQ(p.scale, expected);
    EXPECT_NEAR(p.image.width() / p.rect.width(), expected, 1e-9);
  }
  project.sequence.videoTracks[0].clips = {title};
  const QImage image = render(project, 0, QSize(640, 360));
  // Bright pixels are counted along the middle row instead of testing fixed positions, because the
  // exact letter shapes depend on the font in use.
  int bright = 0;
  for (int x = 280; x < 360; ++x) bright += qRed(pixel(image, x, 180)) > 200 ? 1 : 0;
  EXPECT_GT(bright, 4) << "white letters in the middle";

  Clip element;
  element.id = "e";
  element.kind = ClipKind::Element;
  element.duration = 30;
  element.element.id = "no-such-element";
  EXPECT_FALSE(picture(project, element, 1.0).visible);
  Clip adjustment = test::effectClip("fx", "invert");
  EXPECT_FALSE(picture(project, adjustment, 1.0).visible);
}

TEST_F(ClipPictures, GainMapPassGivesCoverageWithoutGainForSdrSources) {
  Project project = test::makeProject(1);
  const MediaItem red = test::solidStill("red", Qt::red);
  project.media = {red};
  Clip clip = test::mediaClip("c", red);
  clip.transform.scaleX = clip.transform.scaleY = 0.5;
  project.sequence.videoTracks[0].clips = {clip};
  RenderOptions gain;
  gain.gainMap = true;
  // Needed to tell covered from uncovered places: alpha carries the coverage and colour the gain,
  // so on an opaque black background a clip without gain could not be seen.
  gain.transparentBackground = true;
  const QImage map = renderFrame(context, project, 0, QSize(64, 36), 1, nullptr, gain);
  EXPECT_EQ(pixel(map, 32, 18), qRgba(0, 0, 0, 255)) << "covered, no highlight gain";
  EXPECT_EQ(pixel(map, 2, 2), 0u);
}

}  // namespace
}  // namespace kd
