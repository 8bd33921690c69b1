// A multicam clip of two camera files made by the ffmpeg tool, drawn by the real compositor and
// heard through the real mixer.

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "media/media_probe.h"
#include "model/document/project_document.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "smart/multicam_clip.h"
#include "smart/multicam_switching.h"
#include "support/test_support.h"

namespace kd {
namespace {

// The tone is not part of the file name, so a colour has to keep one tone: a second call for "red"
// with another frequency would return the earlier file. An empty string means ffmpeg failed, which
// the test checks before using the path.
QString cameraFile(const QString& colour, int tone) {
  const QString path = test::scratchDir() + QStringLiteral("/camera-%1.mov").arg(colour);
  if (QFile::exists(path)) return path;
  // Two generated inputs, a plain colour and a sine, become one file. Its 6 s are longer than the
  // 5 s the clips use, so no clip reaches the end of its media.
  const bool made = test::runFfmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=c=%1:size=160x90:rate=25:duration=6").arg(colour), QStringLiteral("-f"),
       QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=6").arg(tone), QStringLiteral("-c:v"),
       QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("3"), QStringLiteral("-c:a"),
       QStringLiteral("pcm_s16le"), QStringLiteral("-shortest"), path});
  return made ? path : QString();
}

// Goertzel power of one frequency in a mono signal.
double powerAt(const std::vector<float>& mono, double frequency, int rate) {
  // Phase step per sample in radians. The leading 2.0 keeps the whole expression in double, so the
  // integer rate does not truncate it.
  const double w = 2.0 * M_PI * frequency / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : mono) {
    // s1 and s2 hold the last two values of the recurrence, so s2 must take the old s1 before s1
    // is overwritten.
    const double s = x + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Dividing by the squared length makes the result independent of it: a sine of amplitude A gives
  // about A * A / 4. An empty signal would give 0 / 0.
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(mono.size() * mono.size());
}

// Mixes `frames` samples per channel through a new pool and mixer, so nothing decoded or cached
// for an earlier state of the project carries over. The pool is declared first because the mixer
// holds a pointer to it and has to be destroyed before it.
std::vector<float> mixFrom(const Project& project, qint64 firstSample, int frames) {
  DecoderPool pool(4, 16);
  TimelineAudio mixer(&pool);
  std::vector<float> stereo(std::size_t(frames) * 2);
  mixer.mix(project, firstSample, frames, stereo.data(), nullptr, nullptr);
  std::vector<float> mono(static_cast<std::size_t>(frames));
  // The mixed buffer is interleaved, left then right, and the mean of both gives one mono sample.
  for (int i = 0; i < frames; ++i) mono[std::size_t(i)] = 0.5f * (stereo[std::size_t(2 * i)] + stereo[std::size_t(2 * i + 1)]);
  return mono;
}

QRgb centre(const Project& project, qint64 frame) {
  DecoderPool pool;
  RenderContext context{&pool};
  const QImage image = renderFrame(context, project, frame, QSize(160, 90), 1, nullptr, RenderOptions{});
  return image.pixel(80, 45);
}

TEST(MulticamEndToEnd, SwitchedPictureAndSoundFollowTheCamera) {
  Project project;
  project.sequence.frameRate = {25, 1};
  project.sequence.width = 160;
  project.sequence.height = 90;
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.addTrack(TrackKind::Video);
  project.sequence.addTrack(TrackKind::Audio);
  project.sequence.addTrack(TrackKind::Audio);
  int index = 0;
  // The order decides the angles: red on the first tracks becomes angle 0, blue on the second
  // becomes angle 1.
  for (const auto& [colour, tone] : {std::pair{QStringLiteral("red"), 440}, std::pair{QStringLiteral("blue"), 880}}) {
    const QString path = cameraFile(colour, tone);
    ASSERT_FALSE(path.isEmpty());
    MediaItem item;
    item.id = colour;
    item.name = colour;
    item.path = path;
    const ProbeResult probe = probeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    item.info = probe.info;
    project.media.push_back(item);
    Clip picture;
    picture.id = colour + QStringLiteral("-v");
    picture.mediaId = colour;
    picture.name = colour;
    picture.linkId = colour + QStringLiteral("-link");
    // 125 frames at 25 fps are 5 s.
    picture.duration = 125;
    // The copy keeps the media, the link id and the length, so picture and sound form a linked
    // pair. Only the id has to differ.
    Clip sound = picture;
    sound.id = colour + QStringLiteral("-a");
    project.sequence.videoTracks[std::size_t(index)].clips.push_back(picture);
    project.sequence.audioTracks[std::size_t(index)].clips.push_back(sound);
    ++index;
  }
  ProjectDocument document;
  document.replaceProject(project, QString());

  MulticamCreated created;
  // The ids of the new clip and its sequence are copied out of the lambda, since the later steps
  // address them by id.
  ASSERT_TRUE(document.edit(QStringLiteral("Create Multicam Clip"), [&](Sequence& s) {
    const auto made = ops::createMulticamClip(s, {{QStringLiteral("red-v"), 0}, {QStringLiteral("blue-v"), 0}},
                                              QStringLiteral("Multicam 1"), nullptr);
    if (made) created = *made;
    return bool(made);
  }));
  const Track* pictureTrack = nullptr;
  ASSERT_NE(document.sequence().findClipAndTrack(created.pictureClipId, &pictureTrack), nullptr);
  // The id is copied because the track pointer leads into the sequence that the next edit changes.
  const QString trackId = pictureTrack->id;
  ASSERT_TRUE(document.edit(QStringLiteral("Switch to Angle 2"), [&](Sequence& s) {
    // Angles count from 0, so 1 is the blue camera, "Angle 2" to the user.
    return !ops::switchAngleAt(s, trackId, 50, 1).isEmpty();
  }));

  // Frames 49 and 50 lie on either side of the cut, so a cut one frame early or late fails here.
  // The colour limits leave room for the loss of the MJPEG encoding.
  const QRgb before = centre(document.project(), 49);
  const QRgb after = centre(document.project(), 50);
  EXPECT_GT(qRed(before), 200);
  EXPECT_LT(qBlue(before), 60);
  EXPECT_GT(qBlue(after), 200);
  EXPECT_LT(qRed(after), 60);

  // A second of sound from 0.5 s on, inside the first piece.
  const int rate = document.sequence().sampleRate;
  // The project is read again on each call, so the same lambda hears every later edit. The range
  // ends at 1.5 s, before the picture cut at frame 50, which is 2 s. One whole second holds whole
  // cycles of 440 and 880 Hz, so neither tone leaks into the other's measurement.
  const auto heard = [&]() { return mixFrom(document.project(), rate / 2, rate); };
  std::vector<float> mono = heard();
  // The red camera's tone has to be 100 times, or 20 dB, stronger than the blue one's.
  EXPECT_GT(powerAt(mono, 440, rate), 100 * powerAt(mono, 880, rate));
  ASSERT_TRUE(document.edit(QStringLiteral("Sound"), [&](Sequence& s) {
    return ops::setMulticamSound(s, created.sequenceId, 1) > 0;
  }));
  mono = heard();
  EXPECT_GT(powerAt(mono, 880, rate), 100 * powerAt(mono, 440, rate));
  ASSERT_TRUE(document.edit(QStringLiteral("Sound"), [&](Sequence& s) {
    // An angle of -1 stands for every camera at once.
    return ops::setMulticamSound(s, created.sequenceId, -1) > 0;
  }));
  mono = heard();
  const double low = powerAt(mono, 440, rate);
  const double high = powerAt(mono, 880, rate);
  // With A * A / 4 as the power, 1e-4 asks for an amplitude of about 0.02, so both tones are
  // really present.
  EXPECT_GT(low, 1e-4);
  EXPECT_GT(high, 1e-4);
  // The two powers may differ by a factor of about 3.2 either way, as 10 to the power 0.5 is 3.16.
  EXPECT_LT(std::abs(std::log10(low / high)), 0.5);

  // One undo for each of the four edits: create, switch and the two sound changes.
  for (int i = 0; i < 4; ++i) document.undo();
  const Sequence& back = document.sequence();
  ASSERT_EQ(back.videoTracks[0].clips.size(), 1u);
  ASSERT_EQ(back.videoTracks[1].clips.size(), 1u);
  EXPECT_EQ(back.videoTracks[0].clips[0].id, QStringLiteral("red-v"));
  EXPECT_EQ(back.videoTracks[1].clips[0].id, QStringLiteral("blue-v"));
  EXPECT_TRUE(back.compounds.empty());
}

}  // namespace
}  // namespace kd
