/*
 * Public calls of the decoder, passed on to a State that holds the stream, the current frame and
 * the cached picture. Each call first checks state_, because a decoder that was moved from has
 * none and must answer as a closed one. A picture request chooses whether rough frames will do,
 * positions the stream, then converts the frame found there.
 */
#include "media/video_decoder.h"

#include "media/video_decoder_state.h"

namespace kd {

VideoDecoder::VideoDecoder() : state_(std::make_unique<State>()) {}

// Defaulted here rather than in the header, because unique_ptr needs the complete State to delete
// it.
VideoDecoder::~VideoDecoder() = default;

VideoDecoder::VideoDecoder(VideoDecoder&& other) noexcept = default;

VideoDecoder& VideoDecoder::operator=(VideoDecoder&& other) noexcept = default;

QImage VideoDecoder::frameAtTime(qint64 timeUs, const QSize& maxSize, int quality) {
  if (!state_ || !state_->isOpen()) return {};
  State& s = *state_;
  s.useRoughFrames(s.wantsRoughFrames(maxSize, quality));
  // picture() asks for a retry after falling back to software decoding, which needs the stream
  // positioned afresh. The second round forbids another fallback, so the loop ends.
  for (int attempt = 0; attempt < 2; ++attempt) {
    s.errorText.clear();
    if (!s.position(timeUs)) return {};
    bool retry = false;
    QImage image = s.picture(maxSize, quality, attempt == 0, &retry);
    if (!retry) return image;
  }
  return {};
}

std::shared_ptr<AVFrame> VideoDecoder::rawFrameAt(qint64 timeUs) {
  if (!state_ || !state_->isOpen() || state_->still || state_->rotation != 0) return {};
  State& s = *state_;
  s.errorText.clear();
  s.useRoughFrames(false);  // an encoder gets the exact frame
  if (!s.position(timeUs)) return {};
  // Either branch yields a frame owned here, which must be freed or handed to the returned pointer
  // on each way out.
  AVFrame* frame = s.isHardwareFrame(s.current) ? State::download(s.current) : av_frame_clone(s.current);
  if (!frame) return {};
  const AVPixelFormat format = AVPixelFormat(frame->format);
  const bool plain =
      format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_NV12;
  if (!plain || isHdrTransfer(s.transferOf(frame))) {
    av_frame_free(&frame);
    return {};
  }
  return std::shared_ptr<AVFrame>(frame, [](AVFrame* f) { av_frame_free(&f); });
}

bool VideoDecoder::warmUp(qint64 timeUs, int budgetMs) {
  if (!state_ || !state_->isOpen()) return true;
  return state_->warmUp(timeUs, budgetMs);
}

bool VideoDecoder::isOpen() const {
  return state_ && state_->isOpen();
}

qint64 VideoDecoder::lastFrameTimeUs() const {
  // A frame waiting in next means the current one is not the last, even though the stream has been
  // read to its end.
  if (!state_ || state_->still || !state_->endReached || state_->next || !state_->current) return -1;
  return state_->currentTime;
}

bool VideoDecoder::isStill() const {
  return state_ && state_->still;
}

QSize VideoDecoder::frameSize() const {
  return state_ && state_->isOpen() ? state_->frameSize : QSize(-1, -1);
}

qint64 VideoDecoder::durationUs() const {
  return state_ ? state_->durationUs : 0;
}

QString VideoDecoder::errorText() const {
  return state_ ? state_->errorText : QString();
}

QString VideoDecoder::hardwareStatus() const {
  return state_ ? state_->hardwareName : QString();
}

void VideoDecoder::setKeepGainMap(bool keep) {
  if (!state_ || state_->keepGainMap == keep) return;
  state_->keepGainMap = keep;
  // Without this, picture() would return its cached image and never make the gain map the new
  // setting asks for.
  state_->cacheTime = State::kUnknown;
  state_->gainMap = QImage();
}

QImage VideoDecoder::gainMap() const {
  return state_ ? state_->gainMap : QImage();
}

}  // namespace kd
