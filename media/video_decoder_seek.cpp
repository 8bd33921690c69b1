// Positioning a VideoDecoder on a time: seeking to the keyframe before it, decoding forward, backing
// off when a seek lands late, and the rough decoding of fast previews.

#include <QElapsedTimer>
#include <algorithm>

#include "app/core/translation.h"
#include "media/media_input.h"
#include "media/video_decoder_state.h"
#include "model/time_base.h"

namespace kd {

namespace {

constexpr qint64 kBackOffStepUs = 1000000;
constexpr int kBackOffSteps = 3;
// After a seek, frames before the first keyframe are dropped (demuxers without an index land anywhere,
// and decoders then show pictures built on missing references); a stream that marks no keyframes at all
// passes again after this many.
constexpr int kMaxFramesBeforeKey = 300;

}  // namespace

void VideoDecoder::State::dropFrames() {
  freeFrame(current);
  freeFrame(next);
  currentTime = kUnknown;
  nextTime = kUnknown;
  latestPacketTime = kUnknown;
  latestHiddenTime = kUnknown;
  hidingTarget = kUnknown;
}

bool VideoDecoder::State::packetHiddenBefore(qint64 targetUs) {
  if (packet->pts == AV_NOPTS_VALUE) return false;
  const qint64 time = av_rescale_q(packet->pts, stream->time_base, AV_TIME_BASE_Q) - startOffsetUs;
  const bool hidden = codec->codec_id == AV_CODEC_ID_H264 && targetUs != kUnknown &&
                      latestPacketTime != kUnknown && time < latestPacketTime &&
                      latestPacketTime <= targetUs + kToleranceUs;
  if (latestPacketTime == kUnknown || time > latestPacketTime) latestPacketTime = time;
  if (hidden) {
    latestHiddenTime = std::max(latestHiddenTime == kUnknown ? time : latestHiddenTime, time);
    hidingTarget = std::max(hidingTarget == kUnknown ? targetUs : hidingTarget, targetUs);
  }
  return hidden;
}

AVFrame* VideoDecoder::State::decodeNextFrame(qint64 targetUs) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  for (;;) {
    const int received = avcodec_receive_frame(codec, frame);
    if (received >= 0) {
      if (awaitingKeyFrame && !ff::frameIsKey(frame) && ++framesBeforeKey <= kMaxFramesBeforeKey) {
        av_frame_unref(frame);
        continue;
      }
      awaitingKeyFrame = false;
      return frame;
    }
    if (received == AVERROR_EOF) {
      endReached = true;
      break;
    }
    // With frame threads a damaged packet is reported here rather than when it was sent; a software
    // decoder skips it the same way. A hardware decoder falls back instead.
    if (received == AVERROR_INVALIDDATA && hardwareName.isEmpty()) continue;
    if (received != AVERROR(EAGAIN)) {
      decodingFailed(received);
      break;
    }
    if (inputEnded) {
      endReached = true;
      break;
    }
    int sent = 0;
    if (av_read_frame(format, packet) < 0) {
      inputEnded = true;
      codec->skip_frame = AVDISCARD_DEFAULT;
      sent = avcodec_send_packet(codec, nullptr);
    } else if (packet->stream_index == streamIndex) {
      // Read per packet when it is sent, also by frame threads.
      codec->skip_frame = packetHiddenBefore(targetUs) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      sent = avcodec_send_packet(codec, packet);
    }
    av_packet_unref(packet);
    // Damaged packets are skipped; anything else is a failure of the decoder.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF) {
      decodingFailed(sent);
      break;
    }
  }
  av_frame_free(&frame);
  return nullptr;
}

void VideoDecoder::State::seek(qint64 targetUs, qint64 recordedUs) {
  lastSeekTime = recordedUs;
  const int64_t timestamp = av_rescale_q(targetUs + startOffsetUs, AV_TIME_BASE_Q, stream->time_base);
  if (av_seek_frame(format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  avcodec_flush_buffers(codec);
  inputEnded = false;
  endReached = false;
  awaitingKeyFrame = true;
  framesBeforeKey = 0;
  dropFrames();
}

bool VideoDecoder::State::decodeStep(qint64 t) {
  AVFrame* frame = nullptr;
  qint64 time = kUnknown;
  if (next) {
    frame = next;
    time = nextTime;
    next = nullptr;
    nextTime = kUnknown;
  } else {
    frame = decodeNextFrame(t);
    if (!frame) return false;
    time = frameTime(frame);
  }
  if (time > t + kToleranceUs) {
    if (current) {
      next = frame;
      nextTime = time;
    } else {
      current = frame;
      currentTime = time;
    }
    return false;
  }
  freeFrame(current);
  current = frame;
  currentTime = time;
  return true;
}

void VideoDecoder::State::decodeForward(qint64 t) {
  while (decodeStep(t)) {
  }
}

bool VideoDecoder::State::positionStill() {
  if (current) return true;
  for (;;) {
    AVFrame* frame = decodeNextFrame();
    if (!frame) break;
    const qint64 time = frameTime(frame);
    if (time <= kToleranceUs) {
      freeFrame(current);
      current = frame;
      currentTime = time;
      continue;
    }
    if (!current) {
      current = frame;
      currentTime = time;
    } else {
      next = frame;
      nextTime = time;
    }
    break;
  }
  if (current) return true;
  if (errorText.isEmpty()) errorText = tr("The image could not be decoded.");
  return false;
}

void VideoDecoder::State::useRoughFrames(bool rough) {
  if (still || !codec) return;
  if (rough != roughDecoding) {
    codec->skip_loop_filter = rough ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    roughDecoding = rough;
  }
  if (rough) {
    roughFrames = true;
  } else if (roughFrames) {
    dropFrames();
    cacheTime = kUnknown;
    lastSeekTime = kUnknown;
    roughFrames = false;
  }
}

bool VideoDecoder::State::position(qint64 requestedUs) {
  if (still) return positionStill();
  const qint64 t = std::max<qint64>(0, requestedUs);
  if (!hiddenFrameMayBeWanted(t) && readyAt(t)) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    fellBack = false;
    const bool mustSeek = attempt > 0 || !current || currentTime > t + kToleranceUs ||
                          hiddenFrameMayBeWanted(t) ||
                          (t - currentTime >= kDecodeOnWindowUs && !seekedRecentlyBefore(t));
    if (mustSeek) seek(t, t);
    decodeForward(t);
    // A seek may land after the wanted time (missing index entries, open GOPs), or after the last
    // keyframe so that nothing decodes before the end: back off and retry.
    for (int k = 1; k <= kBackOffSteps && !fellBack; ++k) {
      if ((current && currentTime <= t + kToleranceUs) || requestedUs <= 0) break;
      const qint64 target = t - k * kBackOffStepUs;
      seek(std::max<qint64>(0, target), target);
      decodeForward(t);
    }
    if (!fellBack) break;
    errorText.clear();
  }
  if (current) return true;
  if (errorText.isEmpty()) errorText = tr("No video frame is available at %1.").arg(formatDuration(t));
  return false;
}

bool VideoDecoder::State::warmUp(qint64 requestedUs, int budgetMs) {
  if (still) return true;
  const qint64 t = std::max<qint64>(0, requestedUs);
  if (!hiddenFrameMayBeWanted(t) && readyAt(t)) return true;
  const bool mustSeek = (!current && !(lastSeekTime == t && !endReached)) || hiddenFrameMayBeWanted(t) ||
                        (current && currentTime > t + kToleranceUs) ||
                        (current && t - currentTime >= kDecodeOnWindowUs && !seekedRecentlyBefore(t));
  if (mustSeek) seek(t, t);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < budgetMs && decodeStep(t)) {
  }
  if (errorText == fallbackMarker()) errorText.clear();
  return readyAt(t);
}

}  // namespace kd
