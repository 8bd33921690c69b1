#pragma once

// The inside of VideoDecoder, shared by its files: video_decoder_open.cpp opens a file and sets up
// (or gives up) hardware decoding, video_decoder_seek.cpp positions on a time by seeking and decoding
// forward, video_decoder_convert.cpp turns the frame showing into a picture, and
// video_decoder_halve.cpp makes the fast previews of 4:2:0 frames.

#include <QImage>
#include <QSize>
#include <QString>

#include "media/ffmpeg_compat.h"
#include "media/video_decoder.h"

namespace kd {

inline void freeFrame(AVFrame*& frame) {
  av_frame_free(&frame);
}

inline bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// Threads of each conversion. The decoder's own frame threads already keep the processor busy while
// playing; more conversion threads than this fight them for it and make playback slower, not faster.
inline constexpr int kScalerThreads = 4;

// Formats whose planes halve as they are: 8-bit planar 4:2:0 (what nearly every camera and encoder
// writes).
bool halvable(int format);

// The swscale colour space (SWS_CS_*) of a frame's colour space, guessed from its height when unknown.
int swsCoefficients(AVColorSpace space, int height);

struct VideoDecoder::State {
  static constexpr qint64 kUnknown = AV_NOPTS_VALUE;
  static constexpr qint64 kToleranceUs = 500;
  // Forward requests closer than this decode on instead of seeking.
  static constexpr qint64 kDecodeOnWindowUs = 2000000;
  static constexpr qint64 kDefaultFrameDurationUs = 33333;
  // Not translated: it only travels between the decoding step and the positioning step.
  static QString fallbackMarker() { return QStringLiteral("hw-fallback"); }

  QString path;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  SwsContext* scaler = nullptr;
  // Source width, height, format, target width, height, format, flags of the cached scaler.
  int scalerKey[7] = {0, 0, -1, 0, 0, -1, 0};
  int scalerCoefficients = -1;  // the colour details last set on scaler
  bool scalerFullRange = false;
  AVStream* stream = nullptr;
  int streamIndex = -1;
  qint64 startOffsetUs = 0;
  qint64 frameDurationUs = kDefaultFrameDurationUs;
  bool still = false;
  bool inputEnded = false;
  bool endReached = false;
  QSize frameSize{-1, -1};
  int rotation = 0;
  bool mirrored = false;
  qint64 durationUs = 0;
  QString errorText;
  AVBufferRef* hardwareDevice = nullptr;
  int hardwarePixelFormat = -1;
  QString hardwareName;
  bool fellBack = false;
  bool awaitingKeyFrame = false;
  int framesBeforeKey = 0;
  AVFrame* current = nullptr;
  qint64 currentTime = kUnknown;
  AVFrame* next = nullptr;
  qint64 nextTime = kUnknown;
  qint64 lastSeekTime = kUnknown;
  qint64 latestPacketTime = kUnknown;  // the latest time of a packet read since frames were dropped
  // The latest time of a frame left out, and the latest target it was left out for (see decodeNextFrame).
  qint64 latestHiddenTime = kUnknown;
  qint64 hidingTarget = kUnknown;
  qint64 cacheTime = kUnknown;
  QSize cacheSize;
  QImage cachePicture;
  bool keepGainMap = false;
  QImage gainMap;
  // Picture buffers come from a pool, so that playing does not map and fault in fresh memory for every
  // frame; pictures still alive keep the pool alive.
  AVBufferPool* picturePool = nullptr;
  size_t picturePoolBytes = 0;
  uint16_t* hdrPixels = nullptr;  // the 16-bit conversion target of HDR frames, reused
  size_t hdrPixelValues = 0;
  AVFrame* halved[2] = {nullptr, nullptr};  // the halvings of the frame being converted, reused
  // Whether the decoder runs without its in-loop filter (rough mode, see useRoughFrames), and whether
  // frames it holds or will build on may have been made so.
  bool roughDecoding = false;
  bool roughFrames = false;

  ~State();

  bool isOpen() const { return format && codec; }

  void close();

  // The steps of opening, in order: keep only the stream at index, open its decoder (on the graphics
  // card when allowed and possible), read its start, frame duration and length, and its display size
  // (false when that size is empty).
  void useStream(int index);
  bool openCodec(bool allowHardware, QString* error);
  void readTiming();
  bool readDisplaySize();

  bool isHardwareFrame(const AVFrame* frame) const {
    return !hardwareName.isEmpty() && frame && frame->format == hardwarePixelFormat;
  }

  qint64 frameTime(const AVFrame* frame) const {
    qint64 timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) timestamp = frame->pts;
    if (timestamp == AV_NOPTS_VALUE) return currentTime == kUnknown ? 0 : currentTime + frameDurationUs;
    return av_rescale_q(timestamp, stream->time_base, AV_TIME_BASE_Q) - startOffsetUs;
  }

  void dropFrames();

  // Replaces a failing hardware decoder by a software one for the rest of this file. The frames on hand
  // came from the old decoder (they may live on the device) and the new one has seen no packets yet, so
  // they are dropped and the next positioning seeks.
  bool fallBackToSoftware();

  void decodingFailed(int code);

  // The next decoded frame (owned by the caller), or null at the end or on a failure. Decoding towards
  // targetUs (kUnknown: none), a frame shown before one already read that is not after the target can
  // never be the frame shown, so the H.264 decoder leaves it out when nothing refers to it:
  // the frames it decodes are the same, and a film strip or a far seek decodes far fewer.
  AVFrame* decodeNextFrame(qint64 targetUs = kUnknown);
  // Whether the packet just read may be left out on the way to targetUs; notes its time.
  bool packetHiddenBefore(qint64 targetUs);
  // A frame left out for a later target may be the one an earlier target shows when decoding stopped
  // short of it (a warm-up out of time): then the decoder must seek again.
  bool hiddenFrameMayBeWanted(qint64 t) const {
    return latestHiddenTime != kUnknown && t < hidingTarget && (!current || latestHiddenTime >= currentTime);
  }

  void seek(qint64 targetUs, qint64 recordedUs);

  bool readyAt(qint64 t) const {
    return current && currentTime <= t + kToleranceUs &&
           ((next && nextTime > t + kToleranceUs) || (!next && endReached));
  }

  bool seekedRecentlyBefore(qint64 t) const {
    return lastSeekTime != kUnknown && lastSeekTime <= t && t - lastSeekTime < kDecodeOnWindowUs;
  }

  // One frame forward by the positioning rule; false when decoding should stop.
  bool decodeStep(qint64 t);

  void decodeForward(qint64 t);

  bool positionStill();

  // Fast previews (at most half the frame's size) are decoded without the codec's deblocking filter:
  // it is a good part of decoding, and its effect on block edges hardly shows once the picture is
  // halved. The frames are the same frames (frame accuracy is kept), only their pixels differ a little,
  // and since later frames build on them, an exact picture afterwards is decoded afresh from the
  // keyframe before it.
  void useRoughFrames(bool rough);

  bool wantsRoughFrames(const QSize& maxSize, int quality) const {
    return quality != 1 && maxSize.width() > 0 && maxSize.height() > 0 &&
           maxSize.width() * 2 <= frameSize.width() && maxSize.height() * 2 <= frameSize.height();
  }

  bool position(qint64 requestedUs);

  // A software copy of a frame that lives on the device; null when it cannot be downloaded.
  static AVFrame* download(const AVFrame* frame);

  AVColorTransferCharacteristic transferOf(const AVFrame* frame) const {
    return frame->color_trc != AVCOL_TRC_UNSPECIFIED ? frame->color_trc : stream->codecpar->color_trc;
  }

  bool prepareScaler(const AVFrame* frame, const QSize& target, AVPixelFormat targetFormat, int flags);

  static void releaseBuffer(void* reference);

  AVBufferRef* pictureBuffer(size_t bytes);

  uint16_t* hdrBuffer(size_t values);

  QImage orient(QImage image) const;

  // A picture of half the width and height of frame (a 4:2:0 8-bit frame), into the reused frame at
  // `level`; null when it cannot be allocated.
  const AVFrame* halve(const AVFrame* frame, int level);

  // The picture of a software frame at the target size (before orienting), in steps: halve it for a
  // fast preview, set up the scaler for its colours, then convert an HDR frame through 16 bits and
  // tone mapping or an SDR frame straight into a pooled picture.
  QImage convert(const AVFrame* original, const QSize& target, int quality);
  const AVFrame* halvedForPreview(const AVFrame* frame, const QSize& target, int quality);
  bool prepareConversion(const AVFrame* frame, int originalHeight, const QSize& target, int quality,
                         AVPixelFormat targetFormat);
  // An 8-bit 4:2:0 SDR frame at exactly half its width and height, in one pass: its chroma planes
  // already have that size, so only the luma is averaged 2 x 2 before the colours are converted, in
  // slices on several threads.
  QImage convertHalf(const AVFrame* frame);
  QImage convertHdr(const AVFrame* frame, const QSize& target, AVColorTransferCharacteristic transfer);
  QImage convertSdr(const AVFrame* frame, const QSize& target);

  // The picture of the current frame; *retry is set when a failed download switched to software and
  // the request must run again.
  QImage picture(const QSize& maxSize, int quality, bool mayRetry, bool* retry);

  bool warmUp(qint64 requestedUs, int budgetMs);
};

}  // namespace kd
