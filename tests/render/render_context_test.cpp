// The render context: which clips are warmed up and which decoder keys a frame needs, the media copy
// for decoding, frame-image reuse, and the warm-up job itself.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "compositor_fixtures.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "support/test_support.h"

namespace kd {
namespace {

// The path is built from the id, so "a" gives "/media/a.mp4", the text that the expected decoder
// keys in the tests below start with.
MediaItem videoItem(const QString& id) {
  MediaItem item;
  item.id = id;
  item.path = QStringLiteral("/media/%1.mp4").arg(id);
  item.info.type = MediaType::Video;
  item.info.frameRate = FrameRate{30, 1};
  return item;
}

// Start and duration count frames, and the end is exclusive: a start of 70 with a duration of 30
// ends at a cut on frame 100. The source in-point and the speed keep the defaults of Clip.
Clip clipAt(const QString& id, const QString& mediaId, qint64 start, qint64 duration = 10) {
  Clip clip;
  clip.id = id;
  clip.mediaId = mediaId;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

// Keeps the order of the items, so a comparison also fails when the right clips are collected in
// another order.
QStringList itemClips(const std::vector<WarmUpItem>& items) {
  QStringList keys;
  for (const WarmUpItem& item : items) keys.push_back(item.key());
  return keys;
}

// The expected keys are the media path, a bar and a slot number. For the first two clips of a
// track, the slot fits twice the track index plus the clip index: "edge" is clip 1 of track 0,
// hence 1, and "in" is clip 1 of track 1, hence 3.
TEST(RenderContext, WarmUpTakesClipsStartingWithinTheWindow) {
  Project project = test::makeProject(3);
  project.media = {videoItem("a"), videoItem("b"), videoItem("c")};
  Track& first = project.sequence.videoTracks[0];
  // F = 80, W = 90: 80 is playing already, 170 is the last frame in the window, 171 is out and ends
  // the track's walk.
  first.clips = {clipAt("now", "a", 80), clipAt("edge", "a", 170), clipAt("late", "b", 171),
                 clipAt("later", "c", 200)};
  Track& second = project.sequence.videoTracks[1];
  // The cut is at frame 100. The centred transition below reaches 15 frames to either side of it,
  // so "in" is first shown at 85, which is inside the window although its own start is later.
  second.clips = {clipAt("out", "b", 70, 30), clipAt("in", "b", 100, 30)};
  Transition cross;
  cross.from = "out";
  cross.to = "in";
  cross.duration = 30;  // centred: "in" shows from 85
  second.transitions = {cross};
  Track& hidden = project.sequence.videoTracks[2];
  // "hid" starts at 100, well inside the window, yet no key for media "c" is expected: warm-up
  // passes over hidden tracks, while decoderKeysAt, tested further down, counts them.
  hidden.hidden = true;
  hidden.clips = {clipAt("hid", "c", 100)};

  std::vector<WarmUpItem> items = collectWarmUpItems(project, 80, 90, RenderOptions{});
  EXPECT_EQ(itemClips(items), QStringList({"/media/a.mp4|1", "/media/b.mp4|3"}));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].timeUs, project.sequence.videoTracks[1].clips[1].sourceTimeAt(85, FrameRate{30, 1}));
  EXPECT_LT(items[1].timeUs, 0) << "shown before its own start";

  // Aligned to end at the cut it shows 30 frames early; aligned to start there, not before its start.
  second.transitions[0].params["align"] = 1.0;
  // The whole transition now lies before the cut, so "in" shows from 100 - 30 = 70. That is before
  // the current frame 80, which leaves nothing to prepare ahead.
  items = collectWarmUpItems(project, 80, 90, RenderOptions{});
  EXPECT_EQ(itemClips(items), QStringList({"/media/a.mp4|1"})) << "from 70 on it is needed at 80 already";
  second.transitions[0].params["align"] = 2.0;
  // The transition now begins at the cut itself, so "in" is first shown at 100, its own start, and
  // the time to decode is its in-point, 0.
  items = collectWarmUpItems(project, 80, 90, RenderOptions{});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].timeUs, 0);

  // Not warmed up: disabled, frozen and non-media clips, and offline or sound-only media.
  second.transitions.clear();
  // With the transition gone, "in" is back to starting at 100, still in the window. It is ruled
  // out by its disabled flag and by its missing media, and "edge" by its zero speed. "now" is
  // already playing and "late" lies past the window, so the result is empty.
  second.clips[1].enabled = false;
  first.clips[1].speed = 0;
  project.media[1].missing = true;
  EXPECT_TRUE(collectWarmUpItems(project, 80, 90, RenderOptions{}).empty());
}

TEST(RenderContext, KeysNeededAtAFrameIncludeHiddenTracksAndTransitions) {
  Project project = test::makeProject(2);
  project.media = {videoItem("a"), videoItem("b")};
  Track& first = project.sequence.videoTracks[0];
  first.clips = {clipAt("x", "a", 0, 30), clipAt("y", "b", 30, 30)};
  Transition cross;
  cross.from = "x";
  cross.to = "y";
  cross.duration = 10;
  first.transitions = {cross};
  project.sequence.videoTracks[1].hidden = true;
  project.sequence.videoTracks[1].clips = {clipAt("z", "a", 0, 60)};
  // The transition is centred on the cut at 30 and covers 25 to 35, so frame 28 needs both "x" and
  // "y". By frame 45 only "y" is left on that track. The hidden track's "z" runs from 0 to 60 and
  // is in both sets.
  EXPECT_EQ(decoderKeysAt(project, 28, RenderOptions{}),
            QSet<QString>({"/media/a.mp4|0", "/media/b.mp4|1", "/media/a.mp4|2"}));
  EXPECT_EQ(decoderKeysAt(project, 45, RenderOptions{}), QSet<QString>({"/media/b.mp4|1", "/media/a.mp4|2"}));
  // A slot given a parent slot is written behind it with a slash. The track index passed here is
  // 1, so the second clip gets 2 x 1 + 1 = 3 under parent 4, even though the track object is the
  // first one.
  EXPECT_EQ(decoderSlot(DecoderSlot(4), 1, first, first.clips[1]).text(), "4/3");
}

TEST(RenderContext, MediaCopyForDecodingUsesAProxyOnlyWhenAsked) {
  MediaItem media = videoItem("m");
  media.proxyPath = QDir(test::scratchDir()).filePath("m-proxy.mp4");
  RenderOptions proxies;
  proxies.useProxies = true;
  // This check relies on the proxy file not existing yet; it has to run before the file is created
  // below.
  EXPECT_EQ(mediaForDecoding(media, proxies).path, media.path) << "no proxy file yet";
  // An empty file is enough, because the choice depends on the file's existence and not on its
  // content.
  QFile file(media.proxyPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(mediaForDecoding(media, proxies).path, media.proxyPath);
  EXPECT_EQ(mediaForDecoding(media, RenderOptions{}).path, media.path);
}

TEST(RenderContext, FrameImagesAreReusedOnceTheirConsumerLetsGo) {
  DecoderPool pool;
  RenderContext context(&pool);
  QImage first = context.takeImage(QSize(32, 16));
  // Taken with constBits(), since bits() would detach a shared QImage and change the very address
  // that the test compares.
  const uchar* bits = first.constBits();
  context.recycleImage(first);
  QImage second = context.takeImage(QSize(32, 16));
  EXPECT_NE(second.constBits(), bits) << "the spare is still shared with its consumer";
  // Drops the last reference outside the context. Until then, handing the spare out again would
  // let a new frame draw over pixels that its consumer still reads.
  first = QImage();
  const QImage third = context.takeImage(QSize(32, 16));
  EXPECT_EQ(third.constBits(), bits);
  EXPECT_NE(context.takeImage(QSize(16, 16)).size(), QSize(32, 16));

  // Seven images go in and six are kept, so the context caps its spares and drops what goes
  // beyond.
  for (int i = 0; i < 7; ++i) context.recycleImage(QImage(QSize(4, 4), QImage::Format_ARGB32_Premultiplied));
  EXPECT_EQ(context.spareImageCount(), 6);

  // The compositor hands its top-level frames to the context.
  const Project project = test::makeProject(1);
  // The frame has the size of the six spares. Drawn into one of them and not handed back, it would
  // leave five.
  const QImage frame = renderFrame(context, project, 0, QSize(4, 4), 1, nullptr, RenderOptions{});
  EXPECT_EQ(context.spareImageCount(), 6);
}

TEST(RenderContext, WarmUpOpensComingDecodersOnceAtATime) {
  const QString path = QDir(test::scratchDir()).filePath("warm.mp4");
  ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-c:v",
                               "libx264", "-pix_fmt", "yuv420p", path}));
  auto project = std::make_shared<Project>(test::makeProject(1));
  MediaItem media = videoItem("w");
  media.path = path;
  project->media = {media};
  project->sequence.videoTracks[0].clips = {clipAt("soon", "w", 20, 30)};

  DecoderPool pool;
  RenderContext context(&pool);
  // The clip starts at frame 20 and the window ends at 10, so no job is started.
  context.warmUp(project, 0, 10, RenderOptions{});
  EXPECT_TRUE(context.warmUpKeys().isEmpty()) << "nothing starts within ten frames";
  EXPECT_FALSE(context.warmUpRunning());

  context.warmUp(project, 0, 90, RenderOptions{});
  EXPECT_EQ(context.warmUpKeys(), QSet<QString>({path + "|0"}));
  const bool stillRunning = context.warmUpRunning();
  context.warmUp(project, 40, 90, RenderOptions{});  // would find nothing
  if (stillRunning) {
    EXPECT_EQ(context.warmUpKeys(), QSet<QString>({path + "|0"})) << "ignored while running";
  }
  // The decoder is opened by the job, so the count is only settled once the job has ended.
  context.waitForWarmUp();
  EXPECT_EQ(pool.videoDecoderCount(), 1);

  // A frame that needs the key being warmed up waits for the job before decoding.
  context.warmUp(project, 0, 90, RenderOptions{});
  QStringList problems;
  // Frame 20 is the clip's first frame and needs the key that the job is opening. That the job is
  // no longer running on return shows that rendering waited for it.
  const QImage image = renderFrame(context, *project, 20, QSize(160, 90), 0, &problems, RenderOptions{});
  EXPECT_FALSE(context.warmUpRunning());
  EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
  EXPECT_NE(test::pixel(image, 80, 45), 0xff000000u);
}

}  // namespace
}  // namespace kd
