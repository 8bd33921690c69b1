#pragma once

// The pictures of one video stream (or one still picture, or one numbered picture sequence) of one
// file: the picture showing at a source time, fitted to a requested maximum size. Built for playing
// forward (decoding on while the time moves ahead by less than two seconds) and scrubbing (seek to the
// keyframe before the time and decode forward to it).
//
// Times are int64 microseconds from the start of the stream; the picture showing at time t is the last
// frame whose time is at most t + 500 µs. Pictures are QImage::Format_ARGB32_Premultiplied (opaque
// sources), Format_ARGB32 (straight alpha) or Format_RGB32 (tone-mapped HDR).
//
// Threads: none of its own and no locks; one thread at a time uses a decoder (its owner keeps others
// off). Failures: a null picture or false plus a translated errorText; nothing throws.

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

#include "model/frame_rate.h"

struct AVFrame;

namespace kd {

class VideoDecoder {
 public:
  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(VideoDecoder&& other) noexcept;
  VideoDecoder& operator=(VideoDecoder&& other) noexcept;
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opens path afresh (whatever was open is dropped). allowHardware tries VA-API, then CUDA, then
  // software; sequenceRate opens a numbered picture sequence at that rate (see openMediaInput). On
  // failure the decoder stays closed and *error (when given) receives the reason.
  bool open(const QString& path, QString* error = nullptr, bool allowHardware = false,
            const FrameRate* sequenceRate = nullptr);

  // The picture showing at timeUs (negative counts as 0), scaled to the largest size that fits
  // maxSize with the frame's aspect ratio (smaller frames are enlarged; an empty maxSize means the
  // frame size; at least 2x2). quality 1 scales with the high-quality filters, anything else fast.
  // Null with errorText set on failure; the decoder stays usable.
  QImage frameAtTime(qint64 timeUs, const QSize& maxSize, int quality = 0);

  // The decoded frame at timeUs itself, for handing straight to an encoder: only yuv420p, yuvj420p or
  // nv12 SDR frames of unrotated video; empty otherwise. The pointer owns its frame.
  std::shared_ptr<AVFrame> rawFrameAt(qint64 timeUs);

  // Decodes towards timeUs for at most budgetMs; true when the picture at the time is ready.
  bool warmUp(qint64 timeUs, int budgetMs);

  bool isOpen() const;
  bool isStill() const;
  // Display size (sample aspect and rotation applied); (-1, -1) when not open.
  QSize frameSize() const;
  qint64 durationUs() const;  // the container's duration; 0 when unknown
  // The time of the stream's last frame once decoding has reached the end and the picture showing is
  // that frame; -1 otherwise (and for stills). Readers that trust no stated duration stop there.
  qint64 lastFrameTimeUs() const;
  QString errorText() const;
  // The hardware device type in use ("vaapi", "cuda"); empty when decoding in software.
  QString hardwareStatus() const;

  // With keepGainMap on, HDR pictures also make a gain map (see hdr_tone_map.h), oriented like the
  // picture; a change makes the cached picture stale.
  void setKeepGainMap(bool keep);
  // The gain map of the last converted HDR picture; null for SDR or when not kept.
  QImage gainMap() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kd
