/*
 * Produces test media with ffmpeg, builds small projects from it and measures mixed sound.
 * soundMedia and videoMedia reuse a file already in the scratch folder or generate it, then probe
 * it into a MediaItem. The item has to be put into the media list of a project from emptyProject,
 * because clips made by soundClip refer to it by id. mixRange renders such a project to
 * interleaved stereo floats, which zeroCrossings and peakOf take as input.
 */
#include "playback/playback_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "media/media_probe.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"
#include "support/test_support.h"

namespace kd::test {

namespace {

QString mediaFolder() {
  const QString path = scratchDir() + QStringLiteral("/playback-media");
  QDir().mkpath(path);
  return path;
}

MediaItem probed(const QString& name, const QString& path) {
  MediaItem item;
  item.id = name;
  item.name = name;
  item.path = path;
  const ProbeResult probe = probeMedia(path);
  // A failed probe gives an empty item, so callers can detect it by the empty path, as after a
  // failed ffmpeg run.
  if (!probe.ok) return {};
  item.info = probe.info;
  item.fileSize = QFileInfo(path).size();
  return item;
}

}  // namespace

MediaItem soundMedia(const QString& name, const QString& source, double seconds) {
  const QString path = mediaFolder() + QLatin1Char('/') + name + QStringLiteral(".wav");
  // The file is found by name alone, so one name has to stand for one source and length throughout
  // a run.
  if (!QFileInfo::exists(path)) {
    // Added as one more filter option, so the source must already have an option:
    // sine=frequency=1000 becomes sine=frequency=1000:sample_rate=48000.
    const QString input = source + QStringLiteral(":sample_rate=48000");
    const QStringList arguments{QStringLiteral("-f"),  QStringLiteral("lavfi"), QStringLiteral("-i"),
                                input,                 QStringLiteral("-t"),    QString::number(seconds),
                                QStringLiteral("-ac"), QStringLiteral("2"),     QStringLiteral("-c:a"),
                                QStringLiteral("pcm_f32le"), path};
    if (!runFfmpeg(arguments)) return {};
  }
  return probed(name, path);
}

MediaItem videoMedia(const QString& name, int width, int height, double seconds, int toneHz) {
  const QString path = mediaFolder() + QLatin1Char('/') + name + QStringLiteral(".mp4");
  if (!QFileInfo::exists(path)) {
    // Both generators are endless; the length given after the inputs cuts picture and sound
    // together. A keyframe comes at least every 30 frames, one second here, which bounds how far a
    // seek must decode. The 4:2:0 pixel format needs an even width and height.
    const QStringList arguments{
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(width).arg(height), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(toneHz), QStringLiteral("-t"),
        QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
        QStringLiteral("30"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
        QStringLiteral("aac"), QStringLiteral("-ac"), QStringLiteral("2"), path};
    if (!runFfmpeg(arguments)) return {};
  }
  return probed(name, path);
}

// Tracks are numbered from 0 separately for each kind. The fixed rates make one frame exactly 1600
// samples.
Project emptyProject(int videoTracks, int audioTracks) {
  Project project;
  project.sequence.width = 320;
  project.sequence.height = 180;
  project.sequence.frameRate = FrameRate{30, 1};
  project.sequence.sampleRate = 48000;
  for (int i = 0; i < videoTracks; ++i) project.sequence.videoTracks.emplace_back(TrackKind::Video, i);
  for (int i = 0; i < audioTracks; ++i) project.sequence.audioTracks.emplace_back(TrackKind::Audio, i);
  return project;
}

// Serves video tracks as well as audio tracks. start and duration count timeline frames: 60 is two
// seconds at 30 fps.
Clip soundClip(const QString& id, const MediaItem& media, qint64 start, qint64 duration, qint64 sourceInUs) {
  Clip clip;
  clip.id = id;
  clip.mediaId = media.id;
  clip.name = id;
  clip.start = start;
  clip.duration = duration;
  clip.sourceInUs = sourceInUs;
  return clip;
}

std::vector<float> mixRange(const Project& project, qint64 start, int frames, QStringList* problems) {
  // A new pool and mixer for each call, so no decoder position or mixer state carries over from an
  // earlier range.
  DecoderPool pool(4, 16);
  TimelineAudio mixer(&pool);
  std::vector<float> out(size_t(frames) * 2);
  // Blocks of 1024 as playback mixes, so that block joints are part of every test.
  for (int done = 0; done < frames; done += 1024) {
    // The last block is the remainder: 2500 frames are mixed as 1024, 1024 and 452. The write
    // offset is doubled because each frame holds two floats.
    const int count = std::min(1024, frames - done);
    mixer.mix(project, start + done, count, out.data() + size_t(done) * 2, nullptr, problems);
  }
  return out;
}

int zeroCrossings(const std::vector<float>& samples, int channel, size_t firstFrame, size_t frameCount) {
  const size_t frames = samples.size() / 2;
  // The default count is tested first because adding firstFrame to it would wrap around.
  const size_t end = frameCount == size_t(-1) ? frames : std::min(frames, firstFrame + frameCount);
  int crossings = 0;
  for (size_t i = firstFrame + 1; i < end; ++i) {
    const float a = samples[2 * (i - 1) + size_t(channel)];
    const float b = samples[2 * i + size_t(channel)];
    // Zero counts as positive, so -0.1, 0, 0.1 is one crossing, not two. A 440 Hz tone gives about
    // 880 a second.
    if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) ++crossings;
  }
  return crossings;
}

float peakOf(const std::vector<float>& samples, int channel, size_t firstFrame, size_t frameCount) {
  const size_t frames = samples.size() / 2;
  const size_t end = frameCount == size_t(-1) ? frames : std::min(frames, firstFrame + frameCount);
  // Stays 0 when the range is empty.
  float peak = 0;
  for (size_t i = firstFrame; i < end; ++i) peak = std::max(peak, std::abs(samples[2 * i + size_t(channel)]));
  return peak;
}

}  // namespace kd::test
