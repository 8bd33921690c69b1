/*
 * Checks how renderSegments cuts a sequence into keyed ranges, which of them count as heavy, and
 * which edits give a range a new key. The tests start from keyProject, change something in the
 * project or its surroundings, and look at the segments or at the list of keys that keysOf
 * collects. Keys also depend on process-wide state, the application version and the plugins text,
 * so the tests that set these clear them again before other keys are computed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "playback/playback_fixtures.h"
#include "playback/render_keys.h"
#include "render/effect_catalogue.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// A 320 x 180 sequence at 30 fps with `tracks` video tracks; track 0 holds a 10-second clip "a" of
// a (never decoded) video item.
Project keyProject(int tracks = 1) {
  Project project = emptyProject(tracks, 0);
  MediaItem media;
  media.id = QStringLiteral("m");
  media.path = QStringLiteral("/media/a.mp4");
  // Fixed values make two calls of keyProject give equal projects, so keys from separate calls can
  // be compared.
  media.fingerprint = QStringLiteral("fp1:abc");
  media.fileSize = 1000;
  media.info.hasVideo = true;
  media.info.width = 320;
  media.info.height = 180;
  project.media = {media};
  // Track 0 is indexed without a check, so `tracks` must be at least 1.
  project.sequence.videoTracks[0].clips.push_back(soundClip(QStringLiteral("a"), media, 0, 300));
  return project;
}

// Keeps the order of renderSegments, so comparing two results also notices a changed number of
// segments.
std::vector<QByteArray> keysOf(const Project& project) {
  std::vector<QByteArray> keys;
  for (const RenderSegment& segment : renderSegments(project, project.sequence)) keys.push_back(segment.key);
  return keys;
}

TEST(RenderKeys, APlainClipIsCutIntoFiveSecondLightSegments) {
  const Project project = keyProject();
  const std::vector<RenderSegment> segments = renderSegments(project, project.sequence);
  // 300 frames at 30 fps, cut every 5 s = 150 frames, give 0..150 and 150..300.
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].start, 0);
  EXPECT_EQ(segments[0].end, 150);
  EXPECT_EQ(segments[1].start, 150);
  EXPECT_EQ(segments[1].end, 300);
  EXPECT_FALSE(segments[0].heavy);
  EXPECT_FALSE(segments[1].heavy);
  // The same clip without effects fills both ranges, so only their position in time can tell the
  // keys apart.
  EXPECT_NE(segments[0].key, segments[1].key);
  for (const RenderSegment& segment : segments) {
    EXPECT_EQ(segment.key.size(), 40);
    EXPECT_EQ(segment.key, segment.key.toLower());
  }
  // Ends are exclusive: 149 is the last frame of the first segment, 150 belongs to the second and
  // 300 to none. The result points into the vector passed in.
  EXPECT_EQ(findRenderSegment(segments, 149), &segments[0]);
  EXPECT_EQ(findRenderSegment(segments, 150), &segments[1]);
  EXPECT_EQ(findRenderSegment(segments, 300), nullptr);
}

TEST(RenderKeys, OnlyWhatChangesThePictureChangesTheKeys) {
  const std::vector<QByteArray> before = keysOf(keyProject());
  // The two flags are independent: a moved picture needs new keys and still stays light.
  struct Case {
    const char* what;
    std::function<void(Project&)> change;
    bool keysChange;
    bool heavy;
  };
  const Case cases[] = {
      {"rename", [](Project& p) { p.sequence.videoTracks[0].clips[0].name = QStringLiteral("new"); }, false, false},
      {"volume", [](Project& p) { p.sequence.videoTracks[0].clips[0].volume = 0.3; }, false, false},
      {"audio effect",
       [](Project& p) { p.sequence.videoTracks[0].clips[0].addEffect(QStringLiteral("audio.eq"), {}, true); },
       false, false},
      {"subtitle",
       [](Project& p) {
         // The subtitle ends at frame 100, inside the first segment, so a cut made for it would
         // also show up as a different list of keys.
         SubtitleTrack track;
         SubtitleItem item;
         item.start = 0;
         item.end = 100;
         item.text = QStringLiteral("Hello");
         track.items.push_back(item);
         p.sequence.subtitleTracks.push_back(track);
       },
       false, false},
      {"an effect", [](Project& p) { p.sequence.videoTracks[0].clips[0].addEffect(QStringLiteral("blur"), {}); },
       true, true},
      {"a move of its picture", [](Project& p) { p.sequence.videoTracks[0].clips[0].transform.positionX = 4; },
       true, false},
      {"media offline", [](Project& p) { p.media[0].missing = true; }, true, false},
      {"another program version", [](Project&) { QCoreApplication::setApplicationVersion(QStringLiteral("9.9")); },
       true, false},
  };
  for (const Case& c : cases) {
    Project project = keyProject();
    c.change(project);
    const std::vector<RenderSegment> segments = renderSegments(project, project.sequence);
    std::vector<QByteArray> keys;
    for (const RenderSegment& segment : segments) keys.push_back(segment.key);
    EXPECT_EQ(keys != before, c.keysChange) << c.what;
    ASSERT_FALSE(segments.empty()) << c.what;
    EXPECT_EQ(segments[0].heavy, c.heavy) << c.what;
    // The version belongs to the whole process and goes into each key; left at "9.9" it would
    // change the keys of whatever runs next.
    QCoreApplication::setApplicationVersion(QString());
  }
}

TEST(RenderKeys, ThreeStackedLayersAreHeavyTwoAreNot) {
  for (int layers : {2, 3}) {
    Project project = keyProject(layers);
    // Track 0 already has its clip, so 3 layers add c1 and c2. They cover the same 300 frames,
    // which puts the full stack under the first segment.
    for (int t = 1; t < layers; ++t) {
      project.sequence.videoTracks[size_t(t)].clips.push_back(
          soundClip(QStringLiteral("c%1").arg(t), project.media[0], 0, 300));
    }
    EXPECT_EQ(renderSegments(project, project.sequence)[0].heavy, layers == 3) << layers;
  }
}

TEST(RenderKeys, ATransitionAddsItsRangeAsCutPoints) {
  Project project = keyProject();
  Track& track = project.sequence.videoTracks[0];
  track.clips[0].duration = 100;
  track.clips.push_back(soundClip(QStringLiteral("b"), project.media[0], 100, 100, 4000000));
  Transition transition;
  transition.id = QStringLiteral("t");
  transition.from = QStringLiteral("a");
  transition.to = QStringLiteral("b");
  // An odd length shows how the halves are rounded: 31 / 2 = 15 frames before the cut and 16 after
  // it.
  transition.duration = 31;
  track.transitions.push_back(transition);
  const std::vector<RenderSegment> segments = renderSegments(project, project.sequence);
  std::vector<std::pair<qint64, qint64>> ranges;
  for (const RenderSegment& s : segments) ranges.emplace_back(s.start, s.end);
  // 85 and 116 from the transition's range (100 - 15 .. 100 - 15 + 31), 100 from the clip edge.
  const std::vector<std::pair<qint64, qint64>> expected{{0, 85}, {85, 100}, {100, 116}, {116, 200}};
  EXPECT_EQ(ranges, expected);
  const bool heavy[] = {false, true, true, false};
  // EXPECT_EQ above does not stop the test, so the bound of 4 keeps `heavy` from being read past
  // its end when there are more segments.
  for (size_t i = 0; i < segments.size() && i < 4; ++i) EXPECT_EQ(segments[i].heavy, heavy[i]) << i;
}

TEST(RenderKeys, HiddenTracksAndDisabledClipsShowNothing) {
  Project hidden = keyProject();
  hidden.sequence.videoTracks[0].hidden = true;
  EXPECT_TRUE(renderSegments(hidden, hidden.sequence).empty());
  Project disabled = keyProject();
  disabled.sequence.videoTracks[0].clips[0].enabled = false;
  EXPECT_TRUE(renderSegments(disabled, disabled.sequence).empty());
}

TEST(RenderKeys, EditingAFileAnEffectReadsChangesTheKey) {
  EffectDefinition lut;
  lut.id = QStringLiteral("test_lut");
  lut.name = QStringLiteral("Test LUT");
  lut.parameters.push_back(fileParameter(QStringLiteral("file"), QStringLiteral("File"), QStringLiteral("*.cube")));
  // Only keys are computed here, so the definition needs no apply function.
  registerEffect(mutableEffectCatalogue(), std::move(lut));
  const QString path = scratchDir() + QStringLiteral("/look.cube");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("LUT_3D_SIZE 2\n");
  // Closing flushes the text to disk, where the key computation has to find it.
  file.close();

  Project project = keyProject();
  Clip& clip = project.sequence.videoTracks[0].clips[0];
  const QString id = clip.addEffect(QStringLiteral("test_lut"), {});
  clip.findEffect(id)->strings[QStringLiteral("file")] = path;
  const std::vector<QByteArray> before = keysOf(project);
  // Without an edit the keys must repeat; otherwise the difference expected below would prove
  // nothing.
  EXPECT_EQ(keysOf(project), before);
  // The project is not touched and the path stays the same, so a new key can only come from the
  // file itself.
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("0 0 0\n");
  file.close();
  EXPECT_NE(keysOf(project), before);

  setRenderKeyPluginsText(QStringLiteral("plugin.a 1.0"));
  const std::vector<QByteArray> withPlugin = keysOf(project);
  setRenderKeyPluginsText(QString());
  EXPECT_NE(withPlugin, keysOf(project));
}

}  // namespace
}  // namespace kd::test
