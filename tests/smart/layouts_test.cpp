// The layouts on sequence copies: the pane building blocks, split screens, picture in picture and
// camera over screen.

#include <gtest/gtest.h>

#include <QSettings>

#include "model/document/project_document.h"
#include "model/invariants.h"
#include "render/effects/built_in_effects.h"
#include "smart/layouts/layout_blocks.h"
#include "smart/layouts/picture_in_picture.h"
#include "smart/layouts/split_screen.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// The effect parts are installed once, before the first test of the suite runs. The tests then
// build LayoutEffectDefaults and rely on its defaults being filled, which BuildingBlocks asserts
// first.
class Layouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installBuiltInEffectParts(); }
};

// Start and duration are in frames. Clips with the same non-empty linkId belong together, which is
// how the tests tie a sound to its picture; the same helper makes both.
Clip media(const QString& id, qint64 start, qint64 duration, const QString& mediaId = "m169",
           const QString& linkId = {}) {
  Clip clip;
  clip.id = id;
  clip.mediaId = mediaId;
  clip.start = start;
  clip.duration = duration;
  clip.linkId = linkId;
  return clip;
}

// Knows one 16:9 and one 9:16 item. Other ids, such as "none" or "unknown", give the size (-1,
// -1).
MediaSizeLookup sizes() {
  MediaItem wide;
  wide.id = "m169";
  wide.info.width = 1920;
  wide.info.height = 1080;
  MediaItem tall;
  tall.id = "m916";
  tall.info.width = 1080;
  tall.info.height = 1920;
  return mediaSizeLookup({wide, tall});
}

// Tops up the tracks a new Sequence has and removes none, so the numbers are minimums.
Sequence withTracks(int video, int audio) {
  Sequence s;
  while (int(s.videoTracks.size()) < video) s.addTrack(TrackKind::Video);
  while (int(s.audioTracks.size()) < audio) s.addTrack(TrackKind::Audio);
  return s;
}

const EffectInstance* effectOf(const Clip& clip, const char* type) { return clip.findEffectOfType(type); }

TEST_F(Layouts, BuildingBlocks) {
  const LayoutEffectDefaults defaults;
  ASSERT_FALSE(defaults.cropDefaults.empty());
  Clip clip = media("c", 0, 10);
  PaneStyle style;
  style.borderWidth = 4;
  struct BorderCase {
    double radius;
    double scale;
    double width;
    double expectedRadius;
  };
  // The border is scaled along with its clip, so its width is divided by the scale to look the
  // same on screen: 4 / 2 = 2. At scale 0.01 that would be 400, and the width is held at 80. The
  // radius is kept within 0 to 0.5.
  for (const BorderCase c : {BorderCase{0.1, 2, 2, 0.1}, BorderCase{0.1, 0.01, 80, 0.1}, BorderCase{0.7, 1, 4, 0.5},
                             BorderCase{-1, 1, 4, 0}}) {
    style.cornerRadius = c.radius;
    applyPaneBorder(clip, style, defaults.borderDefaults, c.scale);
    const EffectInstance* border = effectOf(clip, "border");
    ASSERT_TRUE(border);
    EXPECT_DOUBLE_EQ(border->params.at("width"), c.width);
    EXPECT_DOUBLE_EQ(border->params.at("radius"), c.expectedRadius);
  }
  EXPECT_EQ(clip.effects.size(), 1u);  // one border, changed in place

  // A zero crop on a clip without one changes nothing.
  const Clip before = clip;
  applyPaneCrop(clip, defaults.cropDefaults, 0, 0, 0, 0);
  EXPECT_EQ(clip, before);
  // A new crop goes first; an animated "left" becomes static.
  (void)clip.addEffect("blur", {});
  applyPaneCrop(clip, defaults.cropDefaults, 0.1, 0.1, 0, 0);
  ASSERT_EQ(clip.effects.size(), 3u);
  EXPECT_EQ(clip.effects[0].type, "crop");
  EXPECT_EQ(clip.effects[1].type, "border");
  EXPECT_EQ(clip.effects[2].type, "blur");
  const QString cropId = clip.effects[0].id;
  // Keyframes live on the clip under "fx.", the effect id and the parameter name, not inside the
  // effect. Setting a parameter or removing the effect therefore has to erase them separately, or
  // stale keys would stay behind on the clip.
  clip.keyframes["fx." + cropId + ".left"].keys.push_back({});
  applyPaneCrop(clip, defaults.cropDefaults, 0.2, 0.2, 0, 0);
  EXPECT_EQ(clip.keyframes.count("fx." + cropId + ".left"), 0u);
  EXPECT_DOUBLE_EQ(clip.effects[0].params.at("left"), 0.2);
  clip.keyframes["fx." + cropId + ".left"].keys.push_back({});
  // A zero crop on a clip that has one removes the whole effect together with its keys.
  applyPaneCrop(clip, defaults.cropDefaults, 0, 0, 0, 0);
  EXPECT_FALSE(effectOf(clip, "crop"));
  EXPECT_EQ(clip.keyframes.count("fx." + cropId + ".left"), 0u);

  clip.keyframes["transform.positionX"].keys.push_back({});
  clip.keyframes["transform.scaleY"].keys.push_back({});
  clip.keyframes["transform.rotation"].keys.push_back({});
  clip.keyframes["transform.opacity"].keys.push_back({});
  clip.transform.rotation = 30;
  clip.resetPlacement();
  // Position, scale and rotation are placement and lose their keys; opacity is not, so its
  // animation survives the reset.
  EXPECT_EQ(clip.keyframes.size(), 1u);
  EXPECT_EQ(clip.keyframes.count("transform.opacity"), 1u);
  EXPECT_EQ(clip.transform.rotation, 0);

  EXPECT_EQ(sizes()("unknown"), QSizeF(-1, -1));
  EXPECT_EQ(sizes()("m916"), QSizeF(1080, 1920));
}

TEST_F(Layouts, PaneRectangles) {
  // The picture is first inset by half the gap, then the pane takes its share and is inset by half
  // the gap again. For the left half: 6 + 6 = 12 from the edge, and (1920 - 12) / 2 - 12 = 942
  // wide. The right pane starts at 966, so the space between the two is 12, the same as at the
  // outer edges.
  EXPECT_EQ(paneRect({0, 0, 0.5, 1}, 1920, 1080, 12), QRectF(12, 12, 942, 1056));
  EXPECT_EQ(paneRect({0.5, 0, 0.5, 1}, 1920, 1080, 12), QRectF(966, 12, 942, 1056));
  EXPECT_EQ(paneRect({0, 0, 0.5, 1}, 1920, 1080, 0), QRectF(0, 0, 960, 1080));
  // A gap larger than the pane: the base rectangle rather than a negative size.
  EXPECT_EQ(paneRect({0, 0, 0.5, 1}, 20, 20, 16), QRectF(8, 8, 2, 4));
}

TEST_F(Layouts, SplitScreenStacksCoversAndCrops) {
  const LayoutEffectDefaults defaults;
  Sequence s = withTracks(2, 1);
  s.videoTracks[0].clips.push_back(media("a", 0, 100));
  s.videoTracks[0].clips.push_back(media("b", 300, 120, "m169", "link-b"));
  s.audioTracks[0].clips.push_back(media("b-sound", 290, 50, "m169", "link-b"));  // 10 frames before its picture
  // The first clip is the anchor: "b" moves from frame 300 to its start at 0. V1 is taken there by
  // "a", so "b" goes to V2.
  ASSERT_TRUE(arrangeSplitScreen(s, {"a", "b"}, SplitLayout::SideBySide, {}, sizes(), defaults, nullptr));
  const Clip* a = s.findClip("a");
  const Clip* b = s.findClip("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->start, 0);
  EXPECT_EQ(b->start, 0);
  EXPECT_EQ(b->duration, 120);
  EXPECT_EQ(s.videoTracks[1].clips.size(), 1u);
  // The pane is 960 x 1080. At scale 1 the 1920 x 1080 picture just covers its height and is 960
  // too wide, so 480, a quarter of the width, is cropped from each side. Positions are measured
  // from the middle of the picture: the pane's centre at 480 less 960 gives -480.
  EXPECT_DOUBLE_EQ(a->transform.scaleX, 1.0);
  EXPECT_DOUBLE_EQ(a->transform.positionX, -480);
  EXPECT_DOUBLE_EQ(a->transform.positionY, 0);
  const EffectInstance* crop = effectOf(*a, "crop");
  ASSERT_TRUE(crop);
  EXPECT_DOUBLE_EQ(crop->params.at("left"), 0.25);
  EXPECT_DOUBLE_EQ(crop->params.at("right"), 0.25);
  EXPECT_DOUBLE_EQ(crop->params.at("top"), 0);
  EXPECT_FALSE(effectOf(*a, "border"));
  // The linked sound moved by the same 300 frames: it would start at -10, so it loses those frames.
  const Clip* sound = s.findClip("b-sound");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->start, 0);
  EXPECT_EQ(sound->duration, 40);
  EXPECT_TRUE(checkSequenceInvariants(s).isEmpty()) << checkSequenceInvariants(s).toStdString();

  // Rounded panes, then plain ones: the borders go, the shadows stay.
  PaneStyle rounded;
  rounded.gap = 12;
  rounded.cornerRadius = 0.05;
  rounded.borderWidth = 4;
  rounded.shadow = true;
  ASSERT_TRUE(arrangeSplitScreen(s, {"a", "b"}, SplitLayout::SideBySide, rounded, sizes(), defaults, nullptr));
  // Clips are looked up again after each arrangement, since it may move them between tracks and
  // pointers taken earlier need not stay valid.
  EXPECT_TRUE(effectOf(*s.findClip("a"), "border"));
  EXPECT_TRUE(effectOf(*s.findClip("a"), "drop_shadow"));
  ASSERT_TRUE(arrangeSplitScreen(s, {"a", "b"}, SplitLayout::SideBySide, {}, sizes(), defaults, nullptr));
  EXPECT_FALSE(effectOf(*s.findClip("b"), "border"));
  EXPECT_TRUE(effectOf(*s.findClip("b"), "drop_shadow"));
}

TEST_F(Layouts, SplitScreenMovesAClipDownAndDropsSoundLeftOfZero) {
  const LayoutEffectDefaults defaults;
  Sequence s = withTracks(3, 1);
  s.videoTracks[0].clips.push_back(media("low", 50, 100));
  s.videoTracks[2].clips.push_back(media("high", 50, 100, "m169", "l"));
  s.audioTracks[0].clips.push_back(media("short-sound", 40, 10, "m169", "l"));
  s.videoTracks[2].clips.push_back(media("later", 400, 100, "m169", "k"));
  s.audioTracks[0].clips.push_back(media("k-sound", 340, 10, "m169", "k"));
  // The columns need one track each at frame 50. "low" keeps V1, "high" comes down from V3 to V2,
  // and that leaves V3 free for "later", which moves there from frame 400.
  ASSERT_TRUE(arrangeSplitScreen(s, {"low", "high", "later"}, SplitLayout::ThreeColumns, {}, sizes(), defaults,
                                 nullptr));
  const Track* track = nullptr;
  s.findClip("high", &track);
  EXPECT_EQ(track->name, "V2");  // free there, so the clip moved down
  EXPECT_EQ(s.findClip("later")->start, 50);
  EXPECT_EQ(s.findClip("short-sound")->start, 40);  // its picture kept its start: the sound stays
  // 340 - 350 = -10, and with 10 frames of length nothing is left at or after frame 0. A sound
  // that reaches past 0 is shortened instead, as in the test above.
  EXPECT_FALSE(s.findClip("k-sound"));  // moved by -350 frames it would end before frame 0
}

TEST_F(Layouts, SplitScreenRefusals) {
  const LayoutEffectDefaults defaults;
  Sequence s = withTracks(1, 1);
  QStringList five;
  for (int i = 0; i < 5; ++i) {
    s.videoTracks[0].clips.push_back(media(QStringLiteral("c%1").arg(i), i * 100, 50, "m169", QStringLiteral("l%1").arg(i)));
    five.append(QStringLiteral("c%1").arg(i));
  }
  // A refusal must leave the sequence exactly as it was, so it is compared with this copy after
  // each case.
  const Sequence before = s;
  struct Case {
    QStringList ids;
    SplitLayout layout;
    QString message;
  };
  const Case cases[] = {
      {five, SplitLayout::Grid, "\"Grid (2 x 2)\" has room for 4 clips; 5 are selected."},
      {five.mid(0, 3), SplitLayout::SideBySide, "\"Side by Side\" has room for 2 clips; 3 are selected."},
      {five.mid(0, 1), SplitLayout::SideBySide, "Select 2 to 4 video clips for a split screen."},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(arrangeSplitScreen(s, c.ids, c.layout, {}, sizes(), defaults, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(s, before);
  }
  // The anchor's sound on a locked A1 refuses too, though it would not move.
  s.audioTracks[0].locked = true;
  // Linked to "c0" by "l0". The clip is added directly to the track, which the lock does not
  // prevent; the lock matters to the layout functions.
  s.audioTracks[0].clips.push_back(media("s0", 0, 50, "m169", "l0"));
  QString error;
  EXPECT_FALSE(arrangeSplitScreen(s, {"c0", "c1"}, SplitLayout::SideBySide, {}, sizes(), defaults, &error));
  EXPECT_EQ(error, "Track A1 is locked.");
}

TEST_F(Layouts, PictureInPicture) {
  const LayoutEffectDefaults defaults;
  PaneStyle style;
  style.cornerRadius = 0.06;
  style.borderWidth = 5;
  style.shadow = true;
  Sequence s = withTracks(2, 1);
  s.videoTracks[1].clips.push_back(media("wide", 0, 100));
  s.videoTracks[0].clips.push_back(media("tall", 0, 100, "m916"));
  ASSERT_TRUE(arrangePictureInPicture(s, "wide", PipCorner::BottomRight, style, sizes(), defaults, 0.32, 48, nullptr));
  const Clip* wide = s.findClip("wide");
  // The inset is 0.32 * 1920 = 614.4 wide and 345.6 high, with a margin of 48. Its centre is
  // therefore 960 - 48 - 307.2 = 604.8 to the right of the middle and 540 - 48 - 172.8 = 319.2
  // below it.
  EXPECT_DOUBLE_EQ(wide->transform.scaleX, 0.32);
  EXPECT_NEAR(wide->transform.positionX, 604.8, 1e-9);
  EXPECT_NEAR(wide->transform.positionY, 319.2, 1e-9);
  EXPECT_DOUBLE_EQ(effectOf(*wide, "border")->params.at("width"), 5 / 0.32);
  ASSERT_TRUE(arrangePictureInPicture(s, "wide", PipCorner::Centre, style, sizes(), defaults, 0.32, 48, nullptr));
  EXPECT_EQ(wide->transform.positionX, 0);
  EXPECT_DOUBLE_EQ(wide->transform.scaleX, 0.32);
  EXPECT_EQ(wide->effects.size(), 2u);  // one border and one shadow, no crop
  ASSERT_TRUE(arrangePictureInPicture(s, "tall", PipCorner::TopLeft, style, sizes(), defaults, 0.32, 48, nullptr));
  // Scale 1 fits the clip into the picture, so the 9:16 clip is 607.5 x 1080. At the usual inset
  // width of 614.4 it would be about 1092 high, more than the 1080 - 2 * 48 = 984 between the
  // margins. The height decides instead, giving 984 / 1080.
  EXPECT_NEAR(s.findClip("tall")->transform.scaleX, 984.0 / 1080.0, 1e-9);

  Clip title;
  title.id = "title";
  title.kind = ClipKind::Text;
  title.duration = 10;
  s.videoTracks[0].clips.push_back(title);
  s.audioTracks[0].clips.push_back(media("sound", 200, 10));
  // Three different reasons share one message: a text clip, a clip on an audio track and an id
  // that does not exist.
  for (const char* id : {"title", "sound", "none"}) {
    QString error;
    EXPECT_FALSE(arrangePictureInPicture(s, id, PipCorner::TopLeft, style, sizes(), defaults, 0.32, 48, &error));
    EXPECT_EQ(error, "Picture-in-picture needs a video or image clip.");
  }
  s.videoTracks[1].locked = true;
  QString error;
  EXPECT_FALSE(arrangePictureInPicture(s, "wide", PipCorner::TopLeft, style, sizes(), defaults, 0.32, 48, &error));
  EXPECT_EQ(error, "Track V2 is locked.");
}

TEST_F(Layouts, PictureInPictureThroughTheDocumentAtTheSmallestScale) {
  ProjectDocument document;
  ASSERT_TRUE(document.edit("Setup", [](Sequence& s) {
    s.width = 200;
    s.height = 200;
    // The media id has no known size. The clip is then treated as filling the 200 x 200 sequence,
    // which is where the 0.32 * 200 in the expected position comes from.
    s.videoTracks[0].clips.push_back(media("c", 0, 50, "none"));
    return true;
  }));
  QString error;
  ASSERT_TRUE(applyPictureInPicture(&document, "c", PipCorner::TopLeft, &error)) << error.toStdString();
  const Clip* clip = document.sequence().findClip("c");
  // Scale 0.25: a 12-pixel margin and a 1.25-pixel frame.
  EXPECT_DOUBLE_EQ(clip->transform.scaleX, 0.32);
  // The centre lies 100 - 12 - 32 = 56 from the middle, negative towards the left.
  EXPECT_DOUBLE_EQ(clip->transform.positionX, -(100 - 12 - 0.32 * 200 / 2));
  EXPECT_DOUBLE_EQ(effectOf(*clip, "border")->params.at("width"), 1.25 / 0.32);
  EXPECT_EQ(document.history().undoText(), "Picture in Picture: Top Left");
  EXPECT_FALSE(applyPictureInPicture(&document, "c", PipCorner::TopLeft, &error));  // nothing changes
}

TEST_F(Layouts, CameraOverScreen) {
  MediaItem camera;
  camera.id = "cam";
  camera.name = "camera-001.mp4";
  camera.info.hasVideo = true;
  camera.info.width = 1280;
  camera.info.height = 720;
  camera.info.durationUs = 20'000'000;
  camera.info.frameRate = FrameRate{30, 1};
  Sequence s = withTracks(2, 1);
  s.videoTracks[0].clips.push_back(media("screen", 60, 300));
  s.videoTracks[1].locked = true;
  QString error;
  // The offset of 1.5 s says where in the camera file to begin. It becomes the source in-point,
  // and at 30 frames a second it takes 45 frames off the usable length.
  const QString id = placeCameraOverScreen(s, {camera}, camera, "screen", 1'500'000, &error);
  ASSERT_FALSE(id.isEmpty()) << error.toStdString();
  ASSERT_EQ(s.videoTracks.size(), 3u);  // the locked V2 is passed over
  const Track* track = nullptr;
  const Clip* clip = s.findClip(id, &track);
  EXPECT_EQ(track->name, "V3");
  EXPECT_EQ(clip->start, 60);
  EXPECT_EQ(clip->sourceInUs, 1'500'000);
  EXPECT_EQ(clip->duration, 300);  // 600 frames less 45, cut to the screen clip
  EXPECT_FALSE(s.findClip("screen")->linkId.isEmpty());
  // The screen clip had no link before. Placing the camera gives both clips the same one, so that
  // they stay together in later edits.
  EXPECT_EQ(clip->linkId, s.findClip("screen")->linkId);
  EXPECT_DOUBLE_EQ(clip->transform.scaleX, 0.25);
  EXPECT_GT(clip->transform.positionX, 0);
  EXPECT_GT(clip->transform.positionY, 0);

  // Now the camera is the shorter of the two: 150 - 45 = 105 frames, fewer than the 300 of the
  // screen clip, so its own end sets the duration.
  camera.info.durationUs = 5'000'000;  // 150 frames, less 45
  s.videoTracks[1].locked = false;
  const QString shorter = placeCameraOverScreen(s, {camera}, camera, "screen", 1'500'000, &error);
  ASSERT_FALSE(shorter.isEmpty()) << error.toStdString();
  EXPECT_EQ(s.findClip(shorter)->duration, 105);

  EXPECT_TRUE(placeCameraOverScreen(s, {camera}, camera, "gone", 0, &error).isEmpty());
  EXPECT_EQ(error, "The screen recording is not on the timeline.");
  camera.info.hasAudio = true;
  EXPECT_TRUE(placeCameraOverScreen(s, {camera}, camera, "screen", 0, &error).isEmpty());
  EXPECT_TRUE(error.startsWith("The sequence has no audio track to place")) << error.toStdString();
}

TEST_F(Layouts, SettingsAndIcons) {
  // Removes stored settings so that the next two checks read the defaults: gap on, rounded corners
  // off.
  QSettings().clear();
  EXPECT_TRUE(splitGapSetting());
  EXPECT_FALSE(splitRoundedSetting());
  setSplitGapSetting(false);
  EXPECT_FALSE(QSettings().value("layout/splitGap").toBool());
  setSplitGapSetting(true);
  const QIcon icon = splitLayoutIcon(SplitLayout::Grid, QSize(28, 18));
  const QPixmap normal = icon.pixmap(QSize(28, 18), 2.0);
  // 28 x 18 at a device pixel ratio of 2 gives 56 x 36 real pixels. The pixel positions below
  // count in these, so (14, 10) lies in the upper left pane of the grid.
  EXPECT_EQ(normal.size(), QSize(56, 36));
  EXPECT_EQ(normal.devicePixelRatio(), 2.0);
  const QImage on = normal.toImage();
  const QImage off = icon.pixmap(QSize(28, 18), 2.0, QIcon::Disabled).toImage();
  // The disabled copy is the same drawing at about a third of its opacity.
  EXPECT_NEAR(qAlpha(off.pixel(14, 10)), qAlpha(on.pixel(14, 10)) * 0.35, 3);
  // Makes sure the sampled pixel lies on the drawing. On a transparent one the opacity comparison
  // above would hold as 0 against 0 and prove nothing.
  EXPECT_GT(qAlpha(on.pixel(14, 10)), 100);
}

}  // namespace
}  // namespace kd

#include "smart/layouts/short_layouts.h"

namespace kd {
namespace {

Sequence tall() {
  Sequence s = withTracks(1, 1);
  s.width = 1080;
  s.height = 1920;
  return s;
}

TEST_F(Layouts, FacecamAboveTheGame) {
  const LayoutEffectDefaults defaults;
  Sequence s = tall();
  s.videoTracks[0].clips.push_back(media("game", 0, 100));
  arrangeFacecamAbove(s, QRectF(0.7, 0.7, 0.3, 0.3), sizes(), defaults);
  ASSERT_EQ(s.videoTracks.size(), 2u);
  ASSERT_EQ(s.videoTracks[1].clips.size(), 1u);
  const Clip& copy = s.videoTracks[1].clips[0];
  EXPECT_NE(copy.id, "game");
  // At scale 1 the game is 1080 x 607.5, and the camera box, 0.3 of each side, is 324 x 182.25.
  // Stretched to the full width of 1080 it becomes 607.5 high, which is a scale of 10 / 3.
  EXPECT_NEAR(copy.transform.scaleX, 607.5 / 182.25, 1e-9);
  // The box centre is 0.35 of the width right of the clip's centre, so 0.35 * 1080 * 10 / 3 = 1260
  // has to be taken back. Vertically the same shift is 708.75, and the band's centre is 656.25
  // above the middle, together -1365.
  EXPECT_NEAR(copy.transform.positionX, -1260, 1e-6);
  EXPECT_NEAR(copy.transform.positionY, -1365, 1e-6);
  const EffectInstance* crop = copy.findEffectOfType("crop");
  ASSERT_TRUE(crop);
  EXPECT_NEAR(crop->params.at("left"), 0.7, 1e-9);
  EXPECT_NEAR(crop->params.at("right"), 0, 1e-9);
  EXPECT_NEAR(crop->params.at("top"), 0.7, 1e-9);
  EXPECT_NEAR(crop->params.at("bottom"), 0, 1e-9);
  const Clip* game = s.findClip("game");
  // The game fills the 1920 - 607.5 = 1312.5 below the band, scaled by height. The centre of that
  // area is half the band height, 303.75, below the middle.
  EXPECT_NEAR(game->transform.scaleX, 1312.5 / 607.5, 1e-9);
  EXPECT_DOUBLE_EQ(game->transform.positionY, 303.75);

  // The band: at most half the picture for a tall box, at least a fifth for a wide flat one. (A small
  // square box of a 16:9 source stretched to the full width is 607.5 high, inside both limits.)
  struct BandCase {
    QRectF box;
    double band;
  };
  // Before the limits the bands would be 1822.5, 607.5 and 30.375 high. The first is held at 1920
  // / 2 = 960 and the last at 1920 / 5 = 384. The game clip's vertical position is half the band,
  // so it reveals the height that was used.
  for (const BandCase c : {BandCase{QRectF(0.1, 0.1, 0.1, 0.3), 960}, BandCase{QRectF(0.1, 0.1, 0.1, 0.1), 607.5}, BandCase{QRectF(0, 0.4, 1, 0.05), 384}}) {
    Sequence one = tall();
    one.videoTracks[0].clips.push_back(media("g", 0, 100));
    arrangeFacecamAbove(one, c.box, sizes(), defaults);
    EXPECT_DOUBLE_EQ(one.findClip("g")->transform.positionY, c.band / 2) << c.band;
  }
}

TEST_F(Layouts, FacecamTracksAreNamedOnceEach) {
  const LayoutEffectDefaults defaults;
  Sequence two = tall();
  two.addTrack(TrackKind::Video);
  two.videoTracks[0].clips.push_back(media("low", 0, 100));
  two.videoTracks[1].clips.push_back(media("high", 0, 100));
  arrangeFacecamAbove(two, QRectF(0.7, 0.7, 0.3, 0.3), sizes(), defaults);
  QStringList names;
  for (const Track& track : two.videoTracks) names.append(track.name);
  // The list runs from the bottom track to the top. Each new track sits directly above the one it
  // was made from, V5 over V1 and V4 over V2, and the old tracks keep their names.
  EXPECT_EQ(names, QStringList({"V1", "V5", "V2", "V4"}));

  // Only titles on a track: no band track for it.
  Sequence titles = tall();
  Clip title;
  title.id = "t";
  title.kind = ClipKind::Text;
  title.duration = 10;
  titles.videoTracks[0].clips.push_back(title);
  arrangeFacecamAbove(titles, QRectF(0.7, 0.7, 0.3, 0.3), sizes(), defaults);
  EXPECT_EQ(titles.videoTracks.size(), 1u);

  // V1-V3 with clips only on V3: the new track and a later added one never repeat a name.
  Sequence three = tall();
  three.addTrack(TrackKind::Video);
  three.addTrack(TrackKind::Video);
  three.videoTracks[2].clips.push_back(media("top", 0, 100));
  arrangeFacecamAbove(three, QRectF(0.7, 0.7, 0.3, 0.3), sizes(), defaults);
  // Naming has to hold for tracks added afterwards too, since addTrack must not pick the name the
  // facecam track already took.
  three.addTrack(TrackKind::Video);
  QSet<QString> seen;
  // The name is tested before it is inserted, and && skips the insertion for a repeated one, so
  // the check fails on the second occurrence.
  for (const Track& track : three.videoTracks) EXPECT_TRUE(!seen.contains(track.name) && (seen.insert(track.name), true)) << track.name.toStdString();
  EXPECT_EQ(three.videoTracks.size(), 5u);
}

TEST_F(Layouts, BlurFillKeepsAnExistingInstance) {
  Sequence s = tall();
  Clip clip = media("c", 0, 100);
  clip.transform.positionX = 300;
  clip.transform.scaleX = clip.transform.scaleY = 2;
  (void)clip.addEffect("blur_fill", {{"blur", 77}});
  s.videoTracks[0].clips.push_back(clip);
  s.videoTracks[0].clips.push_back(media("d", 200, 100));
  // Placement is reset on "c" so that it sits centred over its background. Its existing effect
  // keeps the blur of 77 and no second one is added; the values passed here reach only clips
  // without the effect, such as "d".
  applyBlurFillBackground(s, {{"blur", 10}});
  const Clip* c = s.findClip("c");
  EXPECT_EQ(c->transform.positionX, 0);
  EXPECT_EQ(c->transform.scaleX, 1);
  ASSERT_EQ(c->effects.size(), 1u);
  EXPECT_EQ(c->effects[0].params.at("blur"), 77);
  ASSERT_TRUE(s.findClip("d")->findEffectOfType("blur_fill"));
  EXPECT_EQ(s.findClip("d")->findEffectOfType("blur_fill")->params.at("blur"), 10);
}

}  // namespace
}  // namespace kd
