/*
 * Turns device pictures and pushed sound into one MP4. start opens the source first, because the
 * encoder needs the size the source reports, then launches captureLoop; stop joins that thread
 * before it touches the input or the encoder, so the two threads take turns owning them. The loop
 * decodes a picture, repeats or skips it until framesWritten matches the unpaused clock, then lets
 * drainAudio pass on the sound those frames allow. framesWritten is therefore the timeline of both
 * streams, and stop brings the sound to the same length before it finishes the file.
 */
#include "record/capture_engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "app/core/translation.h"
#include "export/encoder.h"
#include "media/media_input.h"

namespace kd {

namespace {

void sleepTwoMs() {
  timespec wanted{0, 2000000};
  timespec left{};
  while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

bool refuse(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

struct CaptureEngine::State {
  CaptureSettings settings;
  std::thread thread;
  std::atomic<bool> stopRequested{false};
  // Stays true after the capture thread has ended on an error; only stop clears it, so the thread
  // is still joined and the file finished.
  std::atomic<bool> running{false};
  std::atomic<qint64> framesWritten{0};
  QElapsedTimer clock;
  std::unique_ptr<Encoder> encoder;
  bool encoderOpen = false;
  QString encoderName;

  // The input, used by start and stop on the GUI thread and by the capture thread in between.
  AVFormatContext* input = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int videoStream = -1;
  QSize videoSize;
  QString sourceName;
  QImage picture;                 // the current picture (capture thread)
  qint64 soundFramesWritten = 0;  // capture thread while running, GUI thread at stop

  mutable std::mutex mutex;
  // guarded by mutex:
  qint64 pausedTotalMs = 0;
  qint64 pauseStartMs = -1;
  std::deque<qint64> frameTimes;
  QImage previewPicture;
  qint64 lastPreviewMs = -1;
  QString error;
  std::deque<float> soundQueue;

  // FFmpeg calls this while it waits, and a non-zero answer aborts the wait. start clears
  // stopRequested before opening the source, or a leftover stop from the previous recording would
  // abort the open.
  static int interrupted(void* opaque) { return static_cast<State*>(opaque)->stopRequested.load() ? 1 : 0; }

  // Keeps the first error and ignores later ones until start clears it. Takes the mutex itself, so
  // a caller already holding it would deadlock.
  void recordError(const QString& message) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (error.isEmpty()) error = message;
  }

  // Works after an open that failed at any step and when called twice: the FFmpeg free functions
  // accept null and reset the pointer they are given. sws_freeContext takes the pointer by value,
  // hence the explicit null. The capture thread must have been joined.
  void closeInput() {
    sws_freeContext(scaler);
    scaler = nullptr;
    avcodec_free_context(&decoder);
    if (input) avformat_close_input(&input);
    av_packet_free(&packet);
    av_frame_free(&frame);
    videoStream = -1;
  }

  bool openInput(const AVInputFormat* format, const QByteArray& address, AVDictionary** options, QString* message);
  bool openSource(QString* message);
  // Reads until a picture is ready (true), stop is asked (false, no error) or reading fails (false,
  // error recorded).
  bool readPicture();
  bool drainAudio(bool final, QString* message);
  bool standLastPictureUntil(qint64 activeMs, QString* message);
  void previewStep(qint64 now);
  void captureLoop();
};

// On failure the objects allocated so far stay in the members; start releases them through
// closeInput. The options dictionary stays the caller's to free.
bool CaptureEngine::State::openInput(const AVInputFormat* format, const QByteArray& address, AVDictionary** options,
                                     QString* message) {
  const bool camera = settings.source == CaptureSource::Camera;
  input = avformat_alloc_context();
  if (!input) return refuse(message, kd::tr("Out of memory."));
  // A device without a picture must not hold Stop: reads return at once (EAGAIN) and every wait
  // inside FFmpeg asks this callback whether to give up.
  input->flags |= AVFMT_FLAG_NONBLOCK;
  input->interrupt_callback.callback = &State::interrupted;
  input->interrupt_callback.opaque = this;
  int code = avformat_open_input(&input, address.constData(), format, options);
  if (code < 0) {
    input = nullptr;  // freed by the failed open
    return refuse(message, (camera ? kd::tr("The camera could not start: %1") : kd::tr("Screen capture could not start: %1"))
                               .arg(ffmpegErrorText(code)));
  }
  if (avformat_find_stream_info(input, nullptr) < 0 ||
      (videoStream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0)
    return refuse(message, kd::tr("Screen capture produced no video stream."));
  const AVCodecParameters* parameters = input->streams[videoStream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!decoder || avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
    return refuse(message, kd::tr("The captured screen format cannot be decoded."));
  // Clearing the lowest bit rounds down to even, as H.264 with 4:2:0 chroma needs: 1367x769
  // becomes 1366x768. The check below then makes 16x16 the smallest size accepted.
  videoSize = QSize(parameters->width & ~1, parameters->height & ~1);
  if (videoSize.width() <= 15 || videoSize.height() <= 15) return refuse(message, kd::tr("The capture area is too small."));
  packet = av_packet_alloc();
  frame = av_frame_alloc();
  if (!packet || !frame) return refuse(message, kd::tr("Out of memory."));
  return true;
}

// Picks the device and its options, then hands both to openInput. The early returns come before
// any option is set, so there is nothing to free on them.
bool CaptureEngine::State::openSource(QString* message) {
  avdevice_register_all();
  AVDictionary* options = nullptr;
  if (settings.source == CaptureSource::Camera) {
    sourceName = kd::tr("Camera");
    const QString formatName = settings.cameraFormat.isEmpty() ? QStringLiteral("v4l2") : settings.cameraFormat;
    // Only the camera device of this system, and what tests admitted, reach FFmpeg as an input.
    const AVInputFormat* format =
        captureInputFormatAdmitted(formatName) ? av_find_input_format(formatName.toUtf8().constData()) : nullptr;
    if (!format) return refuse(message, kd::tr("This copy of Kadrelino cannot read cameras."));
    const bool ok = openInput(format, settings.cameraDevice.toUtf8(), &options, message);
    av_dict_free(&options);
    return ok;
  }
  sourceName = QStringLiteral("X11");
  DeviceOptions grab;
  if (!screenGrabOptions(settings, &grab, message)) return false;
  const QByteArray display = settings.display.isEmpty() ? qgetenv("DISPLAY") : settings.display.toUtf8();
  if (display.isEmpty()) return refuse(message, kd::tr("No X display is available to record (DISPLAY is not set)."));
  const AVInputFormat* x11grab = av_find_input_format("x11grab");
  if (!x11grab) return refuse(message, kd::tr("This FFmpeg build has no screen grabber for this system."));
  for (const auto& [key, value] : grab) av_dict_set(&options, key.constData(), value.constData(), 0);
  const bool ok = openInput(x11grab, display, &options, message);
  av_dict_free(&options);
  return ok;
}

// Polls the non-blocking input. If a packet yields several pictures, the last one stays in
// picture.
bool CaptureEngine::State::readPicture() {
  const bool camera = settings.source == CaptureSource::Camera;
  while (!stopRequested.load()) {
    const int code = av_read_frame(input, packet);
    // EAGAIN means no data yet; the short sleep keeps the poll from spinning and still lets a stop
    // be noticed within milliseconds.
    if (code == AVERROR(EAGAIN)) {
      sleepTwoMs();
      continue;
    }
    if (code < 0) {
      if (stopRequested.load()) return false;  // the interrupt callback ended the read
      recordError((camera ? kd::tr("The camera stopped: %1") : kd::tr("Screen capture stopped: %1")).arg(ffmpegErrorText(code)));
      return false;
    }
    if (packet->stream_index != videoStream) {
      av_packet_unref(packet);
      continue;
    }
    // The decoder keeps its own reference to the data it needs, so the packet can be released at
    // once. A packet it rejects is skipped, so one damaged packet does not end the recording.
    const int sent = avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    if (sent < 0) continue;
    bool got = false;
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      // Reuses the scaler while the source format and size stay the same and rebuilds it when they
      // change. The output remains videoSize, which the encoder was opened with.
      scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                    videoSize.width(), videoSize.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
      if (!scaler) {
        picture = QImage();
      } else {
        // On a little-endian machine Format_RGB32 lies in memory as B, G, R, then a filler byte,
        // which matches BGRA, so sws_scale writes straight into the image.
        QImage image(videoSize, QImage::Format_RGB32);
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        picture = image;
        got = true;
      }
      av_frame_unref(frame);
    }
    if (got) return true;
  }
  return false;
}

// The caller holds the mutex and so guards both preview fields. After a preview at 1000 ms, a call
// at 1099 returns and one at 1100 makes a new one; the -1 set by start lets the first call
// through.
void CaptureEngine::State::previewStep(qint64 now) {
  if (lastPreviewMs >= 0 && now - lastPreviewMs <= 99) return;
  lastPreviewMs = now;
  previewPicture = picture.scaled(QSize(320, 180), Qt::KeepAspectRatio, Qt::FastTransformation);
}

// Ties the sound to the pictures written. At 30 fps and 48000 Hz, 60 frames allow 96000 sound
// frames; while recording, half a second more may go ahead, up to 120000, and the rest waits in
// the queue. The final call uses the exact 96000 and fills a shortfall with silence.
bool CaptureEngine::State::drainAudio(bool final, QString* message) {
  if (!settings.withAudio) return true;
  std::vector<float> chunk;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const qint64 rate = settings.sampleRate;
    const qint64 expected = qint64(double(framesWritten.load()) / double(settings.fps) * double(rate));
    const qint64 limit = final ? expected : expected + rate / 2;
    const qint64 queued = qint64(soundQueue.size() / 2);
    const qint64 take = std::clamp<qint64>(limit - soundFramesWritten, 0, queued);
    chunk.assign(soundQueue.begin(), soundQueue.begin() + std::ptrdiff_t(2 * take));
    soundQueue.erase(soundQueue.begin(), soundQueue.begin() + std::ptrdiff_t(2 * take));
    if (final && soundFramesWritten + take < expected) chunk.resize(size_t(2 * (expected - soundFramesWritten)), 0.0f);
  }
  // The lock is released before encoding, so pushAudio does not wait for the encoder.
  const int frames = int(chunk.size() / 2);
  if (frames < 1) return true;
  soundFramesWritten += frames;
  return Encoder::encodeAudio(encoder, chunk.data(), frames, message);
}

// A grabber that stalled before the stop leaves the clock ahead of the pictures: the last picture
// stands until then, so the recording's picture lasts as long as its clock (and its sound).
bool CaptureEngine::State::standLastPictureUntil(qint64 activeMs, QString* message) {
  if (picture.isNull()) return true;
  // Rounds down without the extra frame captureLoop adds: 2500 ms at 30 fps gives 75. If the loop
  // has already written 76, nothing is added.
  const qint64 target = qint64(std::floor(double(activeMs) / 1000.0 * settings.fps));
  while (framesWritten.load() < target) {
    if (!Encoder::encodeVideoFrame(encoder, picture, message)) return false;
    framesWritten.fetch_add(1);
  }
  return true;
}

// Runs on the capture thread. It works on picture and the encoder without the lock, which it takes
// only for the shared fields.
void CaptureEngine::State::captureLoop() {
  while (!stopRequested.load()) {
    if (!readPicture()) return;
    const qint64 now = clock.elapsed();
    qint64 activeMs = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      frameTimes.push_back(now);
      while (!frameTimes.empty() && frameTimes.front() < now - 1000) frameTimes.pop_front();
      // While paused, pictures are still read, so the device keeps being emptied and the preview
      // and measured rate stay current; nothing is encoded.
      if (pauseStartMs >= 0) {
        previewStep(now);
        continue;
      }
      activeMs = now - pausedTotalMs;
    }
    // The extra 1 makes the first picture count at time 0. At 100 ms and 30 fps the target is 4:
    // with 2 frames written the picture is encoded twice, with 4 it is skipped. This turns an
    // uneven source into a constant rate.
    const qint64 target = qint64(std::floor(double(activeMs) / 1000.0 * settings.fps)) + 1;
    if (!picture.isNull()) {
      while (framesWritten.load() < target) {
        QString message;
        if (!Encoder::encodeVideoFrame(encoder, picture, &message)) {
          recordError(message);
          return;
        }
        framesWritten.fetch_add(1);
      }
    }
    QString message;
    if (!drainAudio(false, &message)) {
      recordError(message);
      return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    previewStep(clock.elapsed());
  }
}

CaptureEngine::CaptureEngine() : d(std::make_unique<State>()) { Encoder::create(d->encoder); }

// Destroying a std::thread that is still joinable ends the program, so a running recording is
// stopped first.
CaptureEngine::~CaptureEngine() {
  if (d->running.load()) (void)stop(nullptr);
  d->closeInput();
}

bool CaptureEngine::start(const CaptureSettings& request, QString* error) {
  State& s = *d;
  if (s.running.load()) return refuse(error, kd::tr("A recording is already running."));
  s.settings = request;
  // From here on the clamped copy counts, not the request: fps is a divisor in drainAudio and must
  // not be 0.
  s.settings.fps = clampCaptureFps(request.fps);
  s.settings.sampleRate = std::max(8000, request.sampleRate);
  s.stopRequested = false;
  s.framesWritten = 0;
  s.soundFramesWritten = 0;
  s.picture = QImage();
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.soundQueue.clear();
    s.frameTimes.clear();
    s.error.clear();
    s.lastPreviewMs = -1;
    s.previewPicture = QImage();
  }
  s.encoderName.clear();

  EncoderConfig config;
  config.outputPath = s.settings.outputPath;
  config.container = QStringLiteral("mp4");
  config.hasVideo = true;
  config.videoCodec = QStringLiteral("h264");
  config.frameRate = FrameRate{s.settings.fps, 1};
  config.videoBitrate = 0;
  config.quality = 20;
  config.preferHardware = true;
  config.fast = true;
  config.keyframeInterval = s.settings.fps;
  config.muxerFlags = QStringLiteral("+frag_keyframe+empty_moov+default_base_moof");
  config.hasAudio = s.settings.withAudio;
  config.audioCodec = QStringLiteral("aac");
  config.sampleRate = s.settings.sampleRate;
  config.audioBitrate = 192000;

  if (!s.openSource(error)) {
    s.closeInput();
    return false;
  }
  // The file is created exclusively (or was, empty, by the window's naming) before FFmpeg writes it,
  // so a name taken since it was chosen is never overwritten.
  QFile output(config.outputPath);
  const QFileInfo existing(config.outputPath);
  if (!(existing.exists() && existing.isFile() && !existing.isSymLink() && existing.size() == 0)) {
    QDir().mkpath(existing.absolutePath());
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      s.closeInput();
      return refuse(error, kd::tr("Cannot create %1: %2").arg(QDir::toNativeSeparators(config.outputPath), output.errorString()));
    }
    output.close();
  }
  config.width = s.videoSize.width();
  config.height = s.videoSize.height();
  if (!Encoder::open(s.encoder, config, error)) {
    Encoder::discard(s.encoder);
    s.closeInput();
    return false;
  }
  s.encoderName = Encoder::videoEncoderName(s.encoder);
  s.encoderOpen = true;
  s.running = true;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.pausedTotalMs = 0;
    s.pauseStartMs = -1;
  }
  // The clock starts after the slow opening steps, so they do not count as recorded time, and
  // before the thread, which reads it.
  s.clock.start();
  s.thread = std::thread([&s] { s.captureLoop(); });
  return true;
}

// The order matters: take the length, ask for the stop, join, close the input, then finish the
// file. Only after the join may this thread use picture, the encoder and soundFramesWritten.
bool CaptureEngine::stop(QString* error) {
  State& s = *d;
  if (!s.running.load()) return false;
  qint64 activeMs = 0;  // the recording's length at the press on stop, not after the join
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    activeMs = (s.pauseStartMs >= 0 ? s.pauseStartMs : s.clock.elapsed()) - s.pausedTotalMs;
  }
  s.stopRequested = true;
  if (s.thread.joinable()) s.thread.join();
  s.running = false;
  s.closeInput();
  QString message;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    message = s.error;
  }
  // An error in mid-recording keeps what was written: the file is finished up to there and the error
  // stays readable through lastError().
  bool ok = false;
  if (s.framesWritten.load() > 0) {
    QString finishError;
    // After an error the file ends where the pictures did.
    ok = (!message.isEmpty() || s.standLastPictureUntil(activeMs, &finishError)) && s.drainAudio(true, &finishError) &&
         Encoder::finish(s.encoder, &finishError);
    if (!ok && message.isEmpty()) message = finishError;
  }
  if (!ok) {
    Encoder::discard(s.encoder);
    if (message.isEmpty()) message = kd::tr("No frames were captured.");
    if (error) *error = message;
  }
  s.encoderOpen = false;
  return ok;
}

// Repeated calls with the same value change nothing. A pause at 4000 ms and a resume at 6500 add
// 2500 to the total, so at clock time 10000 the active time is 7500.
void CaptureEngine::setPaused(bool paused) {
  if (!d->running.load()) return;
  const std::lock_guard<std::mutex> lock(d->mutex);
  const qint64 now = d->clock.elapsed();
  if (paused && d->pauseStartMs < 0) d->pauseStartMs = now;
  if (!paused && d->pauseStartMs >= 0) {
    d->pausedTotalMs += now - d->pauseStartMs;
    d->pauseStartMs = -1;
  }
}

bool CaptureEngine::isPaused() const {
  if (!d->running.load()) return false;
  const std::lock_guard<std::mutex> lock(d->mutex);
  return d->pauseStartMs >= 0;
}

bool CaptureEngine::isRunning() const { return d->running.load(); }

double CaptureEngine::recordedSeconds() const {
  if (!d->running.load()) return 0;
  const std::lock_guard<std::mutex> lock(d->mutex);
  const qint64 at = d->pauseStartMs >= 0 ? d->pauseStartMs : d->clock.elapsed();
  return double(at - d->pausedTotalMs) / 1000.0;
}

qint64 CaptureEngine::framesWritten() const { return d->framesWritten.load(); }

qint64 CaptureEngine::clockStartMs() const { return d->clock.isValid() ? d->clock.msecsSinceReference() : 0; }

QSize CaptureEngine::videoSize() const { return d->videoSize; }

QString CaptureEngine::sourceName() const { return d->sourceName; }

QString CaptureEngine::encoderName() const { return d->encoderOpen ? d->encoderName : QString(); }

int CaptureEngine::capturedFps() const {
  const std::lock_guard<std::mutex> lock(d->mutex);
  return int(d->frameTimes.size());
}

// The returned image shares pixels with the member; previewStep replaces that image rather than
// drawing into it, so the caller's copy does not change.
QImage CaptureEngine::preview() const {
  const std::lock_guard<std::mutex> lock(d->mutex);
  return d->previewPicture;
}

QString CaptureEngine::lastError() const {
  const std::lock_guard<std::mutex> lock(d->mutex);
  return d->error;
}

void CaptureEngine::pushAudio(const float* frames, int count) {
  if (!d->running.load() || !d->settings.withAudio || count <= 0 || !frames) return;
  const std::lock_guard<std::mutex> lock(d->mutex);
  d->soundQueue.insert(d->soundQueue.end(), frames, frames + size_t(count) * 2);
  // Counts floats, not frames: ten seconds times two channels, or 960000 at 48000 Hz. Both the cap
  // and the queue length are even, so trimming the front keeps left and right in step.
  const size_t cap = size_t(d->settings.sampleRate) * 20;
  if (d->soundQueue.size() > cap)
    d->soundQueue.erase(d->soundQueue.begin(), d->soundQueue.end() - std::ptrdiff_t(cap));
}

}  // namespace kd
