// Seeking in the preview: random positions in a 1920x1080 H.264 timeline (one-second groups of
// pictures) with a 1920x1080 viewport. Prints the median and 90th percentile from seek() to that
// frame's frameReady, next to a bare libavformat/libavcodec seek and decode of the same frames in
// this program (the limit). Goal: median at most 1.2x the limit, and under 100 ms.
//
// Run by hand: bench_seek [seeks [media folder]].

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench_media.h"
#include "model/document/project_document.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace {

struct Percentiles {
  double median = 0;
  double p90 = 0;
};

Percentiles percentiles(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {};
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 9 / 10)]};
}

// Milliseconds to seek to each frame and decode it with the bare libraries (file opened once).
std::vector<double> bareSeeks(const QString& path, const std::vector<qint64>& frames) {
  std::vector<double> times;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0) return times;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  decoder->thread_count = 0;
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (qint64 wanted : frames) {
    QElapsedTimer timer;
    timer.start();
    const int64_t target = av_rescale_q(wanted * 1000000 / 30, AVRational{1, 1000000}, stream->time_base) +
                           (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time);
    av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder);
    bool found = false;
    while (!found && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) {
        avcodec_send_packet(decoder, packet);
        while (avcodec_receive_frame(decoder, frame) == 0) {
          if (frame->best_effort_timestamp >= target) found = true;
        }
      }
      av_packet_unref(packet);
    }
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return times;
}

// One clip over the whole file, 1790 frames.
kd::Project seekProject(const QString& path) {
  kd::Project project;
  project.sequence.width = 1920;
  project.sequence.height = 1080;
  project.sequence.frameRate = kd::FrameRate{30, 1};
  project.media = {kd::bench::probedMedia(QStringLiteral("m"), path)};
  project.sequence.videoTracks.emplace_back(kd::TrackKind::Video, 0);
  kd::Clip clip;
  clip.id = QStringLiteral("c");
  clip.mediaId = QStringLiteral("m");
  clip.duration = 1790;
  project.sequence.videoTracks[0].clips = {clip};
  return project;
}

// `seeks` different frames in a fixed random order, the same every run.
std::vector<qint64> randomFrames(int seeks) {
  std::vector<qint64> frames;
  QRandomGenerator random(7);
  while (int(frames.size()) < seeks) {
    const qint64 frame = random.bounded(1780);
    if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
  }
  return frames;
}

// The compositor alone on the same frames, with a render context of its own.
std::vector<double> compositorMs(const kd::Project& project, const std::vector<qint64>& frames) {
  std::vector<double> compositor;
  kd::DecoderPool pool;
  kd::RenderContext context(&pool);
  kd::renderFrame(context, project, 1785, QSize(1920, 1080), 0, nullptr, kd::RenderOptions{});
  for (qint64 frame : frames) {
    QElapsedTimer timer;
    timer.start();
    kd::renderFrame(context, project, frame, QSize(1920, 1080), 0, nullptr, kd::RenderOptions{});
    compositor.push_back(timer.nsecsElapsed() / 1e6);
  }
  return compositor;
}

// Milliseconds from seek() to that frame's frameReady for every frame, after a first seek near the end
// that opens the file once, as the bare loop does.
std::vector<double> previewSeeksMs(kd::PlaybackController& controller, const std::vector<qint64>& frames) {
  const auto waitFor = [&](qint64 wanted) {
    QEventLoop loop;
    QObject::connect(&controller, &kd::PlaybackController::frameReady, &loop, [&](const QImage&, qlonglong f) {
      if (f == wanted) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
  };
  controller.seek(1785);
  waitFor(1785);
  std::vector<double> ours;
  for (qint64 frame : frames) {
    QElapsedTimer timer;
    timer.start();
    controller.seek(frame);
    waitFor(frame);
    ours.push_back(timer.nsecsElapsed() / 1e6);
  }
  return ours;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int seeks = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 40;
  QTemporaryDir temporary;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("seek1080.mp4"));
  if (!kd::bench::makeOnce(path, {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "60", "-c:v",
                                  "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p"})) {
    std::fprintf(stderr, "the ffmpeg tool could not make %s\n", qPrintable(path));
    return 1;
  }
  const kd::Project project = seekProject(path);
  const std::vector<qint64> frames = randomFrames(seeks);
  const Percentiles c = percentiles(compositorMs(project, frames));

  kd::setAudioBackend(kd::makeStandInAudioBackend({}));
  kd::ProjectDocument document;
  document.replaceProject(project, QString());
  kd::PlaybackController controller(&document);
  controller.setViewportSize(QSize(1920, 1080));
  const std::vector<double> ours = previewSeeksMs(controller, frames);
  const std::vector<double> bare = bareSeeks(path, frames);
  const Percentiles a = percentiles(ours);
  const Percentiles b = percentiles(bare);
  std::printf("Kadrelino preview seek, 1920x1080 H.264 with one-second groups of pictures, viewport 1920x1080, "
              "%d random seeks\n", seeks);
  std::printf("%-36s %10s %10s\n", "", "median ms", "p90 ms");
  std::printf("%-36s %10.1f %10.1f\n", "seek() to frameReady", a.median, a.p90);
  std::printf("%-36s %10.1f %10.1f\n", "renderFrame alone (same frames)", c.median, c.p90);
  std::printf("%-36s %10.1f %10.1f\n", "bare libavformat seek + decode", b.median, b.p90);
  std::printf("ratio of medians %.2f (goal: at most 1.2, and a median under 100 ms)\n",
              b.median > 0 ? a.median / b.median : 0.0);
  kd::setAudioBackend(nullptr);
  return 0;
}
