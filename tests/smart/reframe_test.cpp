/*
 * Checks the automatic reframing chain from single pictures up to a rendered project. Pictures are
 * measured for the place of their subject, a clip is sampled at offsets into a list of
 * measurements, the list is smoothed into a path, and the path becomes a scale with either a fixed
 * position or position keys. The early tests feed one stage with hand-made numbers, so a failure
 * there points at that stage; the end-to-end test runs the stages together through a document, a
 * worker thread, the renderer and undo. Several tests use video made by ffmpeg through makeMedia.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <QtConcurrent>

#include <atomic>
#include <cmath>

#include "model/document/project_document.h"
#include "model/time_base.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "smart/reframe_analysis.h"
#include "smart/reframe_clips.h"
#include "smart/reframe_path.h"
#include "smart/smart_media.h"
#include "smart/subject_measure.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// A QImage built from a size alone holds undefined pixels, so the fill is what makes the picture's
// content predictable.
QImage filled(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(SubjectMeasure, TableOfSyntheticPictures) {
  // Without a picture the answer is the centre with confidence 0, which gives callers a usable
  // position instead of an error.
  const SubjectMeasure none = measureSubject(QImage(), QImage(), 0.5, 1.0);
  EXPECT_EQ(none.x, 0.5);
  EXPECT_EQ(none.y, 0.5);
  EXPECT_EQ(none.confidence, 0.0);

  const QImage black = filled(192, 108, Qt::black);
  const QImage white = filled(192, 108, Qt::white);
  // Two pictures of different size count as a cut even when both are plain black, whereas a
  // missing earlier picture does not, so the first sample of a clip starts no new scene.
  EXPECT_FALSE(isSceneCut(black, black));
  EXPECT_TRUE(isSceneCut(black, white));
  EXPECT_TRUE(isSceneCut(black, filled(192, 100, Qt::black)));
  EXPECT_FALSE(isSceneCut(QImage(), white));

  // The visible share 0.3164 of 192 columns is 60.75, rounded to a window of 61. On plain black no
  // window beats another, so the leftmost stays and its centre is 61 / 2 = 30.5 columns. The full
  // height is visible, so y keeps the middle.
  const SubjectMeasure dark = measureSubject(black, QImage(), 0.3164, 1.0);
  EXPECT_EQ(dark.confidence, 0.0);
  EXPECT_NEAR(dark.x, 30.5 / 192.0, 1e-9);
  EXPECT_EQ(dark.y, 0.5);

  // Visible shares of 1 or more leave nothing to choose on either axis, so the position is the
  // centre and the confidence 0.
  const SubjectMeasure uncropped = measureSubject(white, QImage(), 1.0, 1.5);
  EXPECT_EQ(uncropped.x, 0.5);
  EXPECT_EQ(uncropped.y, 0.5);
  EXPECT_EQ(uncropped.confidence, 0.0);

  // A skin-coloured square on the right: the window goes there.
  QImage face = black;
  // The painter is a temporary that ends with this statement, so the drawing is finished before
  // the picture is read below.
  QPainter(&face).fillRect(140, 40, 30, 30, QColor(0xE0AC69));
  const FramePlanes planes = framePlanes(face);
  // The planes are stored row by row: index 50 * 192 + 150 is the pixel at x 150, y 50, inside the
  // square that covers x 140 to 169 and y 40 to 69.
  EXPECT_FLOAT_EQ(planes.skin[size_t(50 * 192 + 150)], 1.f);
  const SubjectMeasure right = measureSubject(face, QImage(), 0.3164, 1.0);
  // A 61-column window holding the whole square starts between column 109 and 131, so its centre
  // lies between 139.5 / 192 = 0.727 and 161.5 / 192 = 0.841. The limit of 0.65 leaves some room
  // below that.
  EXPECT_GT(right.x, 0.65);
  EXPECT_GT(right.confidence, 0.0);
  // A window that rounds to the whole width holds everything: share 1, full confidence before the
  // halving for a picture without motion.
  EXPECT_DOUBLE_EQ(measureSubject(face, QImage(), 0.999, 1.0).confidence, 0.5);

  // Two cells starting at index 1 hold 6 of the total 8, a share of 0.75, and their centre is cell
  // edge 2 of 4, hence 0.5.
  EXPECT_EQ(bestWindow({1, 3, 3, 1}, 2), std::make_pair(0.5, 0.75));
  EXPECT_EQ(bestWindow({2, 2, 0, 0}, 1).first, 0.125);  // a tie keeps the earlier window
  // With a total of zero the share must come out as 0 and not as a division by zero. The first
  // window stays, centred at 1 / 5 = 0.2.
  const auto [centre, share] = bestWindow({0, 0, 0, 0, 0}, 2);
  EXPECT_DOUBLE_EQ(centre, 0.2);
  EXPECT_EQ(share, 0.0);
}

// Both pictures are cut from one still, two pixels apart, which imitates a camera turning over a
// scene in which nothing moves. Counting that shift as motion would pull the crop towards whatever
// has strong edges.
TEST(SubjectMeasure, ACameraPanShowsNoMotion) {
  const QString still = test::makeMedia(QStringLiteral("panbase.png"),
                                        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("testsrc2=s=400x108:d=1"), QStringLiteral("-frames:v"),
                                         QStringLiteral("1")});
  const QImage base(still);
  ASSERT_FALSE(base.isNull());
  const QImage first = base.copy(0, 0, 192, 108);
  const QImage second = base.copy(2, 0, 192, 108);
  // No motion anywhere: the confidence is halved exactly like a measurement without a previous picture.
  const SubjectMeasure panned = measureSubject(second, first, 0.3164, 1.0);
  // The same picture measured without a predecessor is the reference. Position and confidence must
  // both agree, so the shift may affect neither the chosen window nor its weight.
  const SubjectMeasure alone = measureSubject(second, QImage(), 0.3164, 1.0);
  EXPECT_DOUBLE_EQ(panned.confidence, alone.confidence);
  EXPECT_DOUBLE_EQ(panned.x, alone.x);
}

TEST(ReframeAnalysis, SizesGeometryAndSampleSteps) {
  struct Case {
    QSize from;
    int aw, ah;
    QSize to;
  };
  // The longer side of the old picture stays the longer side of the new one: 1920x1080 at 4:5
  // gives 1920 high and 1920 * 4 / 5 = 1536 wide. The 1x1 case shows the lower bound, where both
  // sides end at 2 instead of shrinking to 0.
  for (const Case& c : {Case{{1920, 1080}, 9, 16, {1080, 1920}}, Case{{1920, 1080}, 4, 5, {1536, 1920}},
                        Case{{1920, 1080}, 1, 1, {1920, 1920}}, Case{{1920, 1080}, 16, 9, {1920, 1080}},
                        Case{{1920, 1080}, 4, 3, {1920, 1440}}, Case{{1080, 1920}, 16, 9, {1920, 1080}},
                        Case{{1, 1}, 9, 16, {2, 2}}}) {
    EXPECT_EQ(pictureSizeForAspect(c.from, c.aw, c.ah), c.to) << c.aw << ":" << c.ah;
  }
  // A 1920x1080 picture fitted into 1080x1920 is 1080 wide and 1080 * 1080 / 1920 = 607.5 high.
  // Filling the height needs a scale of 1920 / 607.5 = 3.1605, after which 1 / 3.1605 = 0.3164 of
  // the width remains visible.
  const ReframeGeometry g = reframeGeometry({1080, 1920}, 1920, 1080);
  EXPECT_DOUBLE_EQ(g.fitWidth, 1080);
  EXPECT_DOUBLE_EQ(g.fitHeight, 607.5);
  EXPECT_NEAR(g.fillScale, 3.1605, 1e-4);
  EXPECT_NEAR(g.visibleWidth, 0.3164, 1e-4);
  EXPECT_DOUBLE_EQ(g.visibleHeight, 1.0);
  // A media width of 0 would mean dividing by zero. The result is marked by a fitted width of -1,
  // with scale and visible width at 1, which means no crop.
  const ReframeGeometry unusable = reframeGeometry({1080, 1920}, 0, 1080);
  EXPECT_EQ(unusable.fitWidth, -1);
  EXPECT_EQ(unusable.fillScale, 1);
  EXPECT_EQ(unusable.visibleWidth, 1);

  // Ten samples a second at 25 fps are 2.5 frames apart, rounded down: 0, 2, 5, 7 and so on to 29
  // * 2.5 = 72. The next step, 75, is outside the clip, so the last frame, 74, is added as the
  // 31st sample.
  const std::vector<qint64> offsets = reframeSampleOffsets(75, {25, 1});
  ASSERT_EQ(offsets.size(), 31u);
  EXPECT_EQ((std::vector<qint64>(offsets.begin(), offsets.begin() + 4)), (std::vector<qint64>{0, 2, 5, 7}));
  EXPECT_EQ(offsets[29], 72);
  EXPECT_EQ(offsets.back(), 74);
  // In a clip of one frame the first and last sample coincide, and the offset must not appear
  // twice.
  EXPECT_EQ(reframeSampleOffsets(1, {25, 1}), std::vector<qint64>{0});
}

TEST(ReframeAnalysis, MeasuresAMovingSubjectAndCancels) {
  const QString path = test::makeMedia(
      QStringLiteral("subject.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=0x203040:s=640x360:r=25:d=3"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=0xE0AC69:s=100x100:r=25:d=3"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0][1]overlay=x='100+120*t':y=120"), QStringLiteral("-t"),
       QStringLiteral("3"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
  Project project;
  project.sequence.frameRate = {25, 1};
  project.media.push_back(test::probedMedia(path, QStringLiteral("m")));
  Clip clip;
  clip.id = QStringLiteral("c");
  clip.mediaId = QStringLiteral("m");
  clip.name = QStringLiteral("subject");
  clip.duration = 75;
  int calls = 0;
  // The progress callback also decides whether to go on. This one counts its calls and returns
  // true throughout, so the analysis runs to the end; 31 samples bring 32 calls, one more than
  // there are samples. A null error pointer is accepted.
  const std::vector<ReframeSample> samples = analyzeReframe(project, clip, [&](qint64, qint64) { return ++calls > 0; },
                                                            nullptr, 0.3164, 1.0);
  ASSERT_EQ(samples.size(), 31u);
  EXPECT_EQ(calls, 32);
  // The box's centre moves from 150 to about 438 of 640 pixels.
  EXPECT_NEAR(samples.front().x, 150.0 / 640.0, 0.06);
  // The last sampled frame is 74, shown at 74 / 25 = 2.96 s, and that is the time put into the
  // overlay's motion formula.
  EXPECT_NEAR(samples.back().x, (150.0 + 120.0 * 2.96) / 640.0, 0.06);
  EXPECT_GT(samples.back().confidence, 0.3);

  QString error;
  // Returning false stops the run. The samples gathered so far are dropped, so an empty result
  // together with the message tells the caller that nothing may be applied.
  EXPECT_TRUE(analyzeReframe(project, clip, [](qint64 done, qint64) { return done < 3; }, &error, 0.3, 1.0).empty());
  EXPECT_EQ(error, QStringLiteral("Cancelled."));
  // The flag on the media item decides, even though the file still exists on disk. The empty
  // callback shows that progress is optional.
  project.media[0].missing = true;
  EXPECT_TRUE(analyzeReframe(project, clip, {}, &error, 0.3, 1.0).empty());
  EXPECT_EQ(error, QStringLiteral("The media of \"subject\" is missing."));
}

// Builds samples three frames apart with y at the middle and confidence 0.9. The sample at index
// cutAt is flagged as the first of a new scene; the default -1 matches no index, so there is no
// cut.
std::vector<ReframeSample> samplesAt(const std::vector<double>& xs, int cutAt = -1) {
  std::vector<ReframeSample> samples;
  for (size_t i = 0; i < xs.size(); ++i) samples.push_back({qint64(i) * 3, xs[i], 0.5, 0.9, int(i) == cutAt});
  return samples;
}

TEST(ReframePath, SegmentsKeyframesAndStillSubjects) {
  const ReframeGeometry g = reframeGeometry({1080, 1920}, 1920, 1080);
  // A jump at a scene cut: each side follows its own subject and the key before the cut holds.
  std::vector<double> xs(20, 0.25);
  std::fill(xs.begin() + 10, xs.end(), 0.75);
  const std::vector<ReframeSample> cut = samplesAt(xs, 10);
  // The cut splits the smoothing into two runs. Without the split, the values near index 9 and 10
  // would blend 0.25 and 0.75, and the crop would drift before the picture changes.
  const auto path = smoothReframePath(cut, g, 1, 10);
  ASSERT_EQ(path.size(), 20u);
  EXPECT_NEAR(path[9].first, 0.25, 1e-9);
  EXPECT_NEAR(path[10].first, 0.75, 1e-9);
  Clip clip;
  clip.duration = 60;
  applyReframePath(clip, g, cut, path);
  EXPECT_DOUBLE_EQ(clip.transform.scaleX, g.fillScale);
  const KeyframeTrack& keys = clip.keyframes.at(QStringLiteral("transform.positionX"));
  ASSERT_EQ(keys.size(), 4u);  // first, last, and both sides of the cut
  // Sample 9 lies at frame 27 and sample 10, the first after the cut, at frame 30. Holding the key
  // at 27 keeps the old position until 30; a linear key would slide the picture across the cut.
  EXPECT_EQ(keys.keys[1].frame, 27);
  EXPECT_EQ(keys.keys[1].easing, Easing::Hold);
  EXPECT_EQ(keys.keys[0].easing, Easing::Linear);
  // The position is the distance of the subject from the middle, in pixels of the enlarged
  // picture: (0.5 - 0.25) * 1080 * 3.1605 is about 853. It is positive because a subject on the
  // left needs the picture moved right.
  EXPECT_NEAR(keys.keys[0].value, 0.25 * g.fitWidth * g.fillScale, 1e-6);
  // Applying the same path again must replace the earlier keys, so that repeating the command
  // changes nothing.
  Clip twice = clip;
  applyReframePath(twice, g, cut, path);
  EXPECT_EQ(twice.keyframes, clip.keyframes);

  // A still subject: a static position and no keys; a vertical picture: no crop at all.
  Clip still;
  applyReframePath(still, g, samplesAt(std::vector<double>(12, 0.4)), smoothReframePath(samplesAt(std::vector<double>(12, 0.4)), g, 1, 10));
  EXPECT_TRUE(still.keyframes.empty());
  EXPECT_NEAR(still.transform.positionX, 0.1 * g.fitWidth * g.fillScale, 1e-6);
  // Here the picture has the shape of the sequence, so the crop has no room to move. The path
  // stays at 0.5 however far the measured positions jump.
  const ReframeGeometry same = reframeGeometry({1080, 1920}, 1080, 1920);
  const auto centred = smoothReframePath(samplesAt({0.1, 0.9, 0.3}), same, 1, 10);
  for (const auto& [x, y] : centred) EXPECT_EQ(x, 0.5);
  Clip vertical;
  applyReframePath(vertical, same, samplesAt({0.1, 0.9, 0.3}), centred);
  EXPECT_EQ(vertical.transform.positionX, 0.0);
  EXPECT_TRUE(vertical.keyframes.empty());
  Clip mismatched;
  applyReframePath(mismatched, g, samplesAt({0.1, 0.9}), centred);
  EXPECT_EQ(mismatched.transform.positionX, 0.0);

  // Unsure samples are pulled towards their median as far as they are unsure.
  // With no sure sample at all, the unsure ones at 0.2 (confidence 0) go to the median 0.8.
  std::vector<double> positions(5, 0.2);
  positions.insert(positions.end(), 6, 0.8);
  std::vector<double> confidences(5, 0.0);
  confidences.insert(confidences.end(), 6, 0.1);
  for (const double v : smoothReframeAxis(positions, confidences, followConstants(1), 0.2, 10)) EXPECT_NEAR(v, 0.8, 1e-9);
}

TEST(ReframePath, CopyTransformKeysIntoAPart) {
  Clip source;
  source.duration = 100;
  source.keyframes[QStringLiteral("transform.positionX")].setKey(0, 0.0);
  source.keyframes[QStringLiteral("transform.positionX")].setKey(50, 100.0);
  source.keyframes[QStringLiteral("transform.positionX")].setKey(99, 100.0);
  Clip part;
  part.duration = 40;
  const FrameRate rate{25, 1};
  // The part begins one second, or 25 frames, into the source and covers its frames 25 to 64.
  // Halfway between the keys at 0 and 50 the value is 50, which becomes the part's key at 0; the
  // source key at 50 moves to 25, and the part's last frame, 39, gets a closing key.
  copyTransformKeys(part, source, framesToMicroseconds(rate, 25), rate);
  const KeyframeTrack& keys = part.keyframes.at(QStringLiteral("transform.positionX"));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.keys[0].frame, 0);
  EXPECT_DOUBLE_EQ(keys.keys[0].value, 50.0);
  EXPECT_EQ(keys.keys[1].frame, 25);
  EXPECT_EQ(keys.keys[2].frame, 39);
  EXPECT_DOUBLE_EQ(keys.keys[2].value, 100.0);
  // The static position follows the first key, so it agrees with the keys at the start of the
  // part.
  EXPECT_DOUBLE_EQ(part.transform.positionX, 50.0);

  Clip reversed = source;
  reversed.reverse = true;
  Clip fromReversed;
  fromReversed.duration = 40;
  // For a reversed source nothing is copied: the part keeps its empty keys and its default
  // position.
  copyTransformKeys(fromReversed, reversed, framesToMicroseconds(rate, 25), rate);
  EXPECT_TRUE(fromReversed.keyframes.empty());
  EXPECT_DOUBLE_EQ(fromReversed.transform.positionX, 0.0);

  Sequence seq;
  Sequence nested;
  nested.id = QStringLiteral("n");
  nested.addTrack(0);
  Clip inner;
  inner.id = QStringLiteral("inner");
  inner.duration = 5;
  nested.videoTracks[0].clips.push_back(inner);
  // The inner clip exists only in the compound's own sequence. The outer sequence has no tracks,
  // so finding the clip proves that the search enters the compounds.
  seq.compounds.push_back(nested);
  EXPECT_NE(findClipDeep(seq, QStringLiteral("inner")), nullptr);
  EXPECT_EQ(findClipDeep(seq, QStringLiteral("none")), nullptr);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// A skin-coloured 160 x 200 box moving 200 px/s over black, 1280 x 720, 4 s.
QString movingSubject() {
  // In 4 s the box travels 800 pixels, less than the 1100 at which mod would send it back to the
  // left edge, so the motion has no jump.
  return test::makeMedia(
      QStringLiteral("subj.mp4"),
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=black:s=1280x720:r=25:d=4"),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=0xE0AC69:s=160x200:r=25:d=4"),
       QStringLiteral("-filter_complex"), QStringLiteral("[0][1]overlay=x='mod(t*200,1100)':y=260"), QStringLiteral("-t"),
       QStringLiteral("4"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
       QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// The mean x of the skin-coloured pixels as a share of the width; -1 when there are none.
double skinCentre(const QImage& image) {
  double sum = 0;
  qint64 count = 0;
  // Every second row is enough, because the mean is taken over x; the columns are read without
  // gaps.
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Encoding to yuv420p and scaling shift the colour a little, so each channel may differ by
      // up to 29 from the drawn one.
      if (std::abs(qRed(p) - 0xE0) < 30 && std::abs(qGreen(p) - 0xAC) < 30 && std::abs(qBlue(p) - 0x69) < 30) {
        sum += x;
        ++count;
      }
    }
  }
  return count ? sum / double(count) / image.width() : -1.0;
}

TEST(ReframeEndToEnd, TheRenderedCropFollowsTheSubject) {
  const QString path = movingSubject();
  ASSERT_FALSE(path.isEmpty());
  Project project;
  project.sequence.width = 1280;
  project.sequence.height = 720;
  project.sequence.frameRate = {25, 1};
  project.sequence.addTrack(TrackKind::Video);
  project.media.push_back(test::probedMedia(path, QStringLiteral("subj")));
  Clip clip;
  clip.id = QStringLiteral("subject");
  clip.mediaId = QStringLiteral("subj");
  clip.name = QStringLiteral("subj");
  clip.duration = 100;
  project.sequence.videoTracks[0].clips.push_back(clip);
  ProjectDocument document;
  document.replaceProject(project, QString());
  // A copy, not a pointer into the sequence: the edit below changes the clip, and the undo at the
  // end is compared with this value.
  const Transform before = document.sequence().findClip(clip.id)->transform;

  const QSize newSize = pictureSizeForAspect(QSize(1280, 720), 9, 16);
  ASSERT_EQ(newSize, QSize(720, 1280));
  const std::shared_ptr<const Project> snapshot = document.snapshot();
  std::atomic<qint64> progress{0};
  std::atomic_bool cancel{false};
  QStringList skipped;
  // The analysis runs on a worker thread, hence the atomic progress and cancel flags and the
  // shared snapshot. Waiting for the result at once keeps the locals captured by reference alive
  // until the worker has finished.
  const std::vector<ReframeClipResult> results =
      QtConcurrent::run([&] { return analyzeReframeClips(snapshot, {clip.id}, newSize, &progress, &cancel, &skipped); })
          .result();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(skipped.isEmpty());
  // The new size and the clip's changes go into one edit, so the single undo below takes back
  // both.
  ASSERT_TRUE(document.edit(QStringLiteral("Auto Reframe 9:16"), [&](Sequence& sequence) {
    return applyReframeResults(sequence, newSize, results, 1);
  }));
  EXPECT_EQ(document.sequence().width, 720);

  DecoderPool pool;
  RenderContext context{&pool};
  for (const double seconds : {1.5, 2.5, 3.5}) {
    // The times give frames 37, 62 and 87. At frame 37 the box covers columns 296 to 456 of 1280,
    // while a crop fixed in the middle would start near column 438 and show a sliver at about 0.02
    // of its width, so the lower limit of 0.2 fails unless the crop follows.
    const QImage picture =
        renderFrame(context, document.project(), qint64(seconds * 25), QSize(360, 640), 1, nullptr, RenderOptions{});
    ASSERT_FALSE(picture.isNull());
    const double centre = skinCentre(picture);
    EXPECT_GE(centre, 0.2) << seconds;  // -1 when the box is out of the picture
    EXPECT_LE(centre, 0.8) << seconds;
  }

  document.undo();
  EXPECT_EQ(document.sequence().width, 1280);
  EXPECT_EQ(document.sequence().height, 720);
  // The clip is looked up again after the undo instead of through a pointer taken before the edit.
  const Clip* restored = document.sequence().findClip(clip.id);
  EXPECT_EQ(restored->transform, before);
  EXPECT_TRUE(restored->keyframes.empty());
}

}  // namespace
}  // namespace kd
