#pragma once

// The writer of proxy files: H.264 pictures in an MP4 container, no sound. The media layer lies below
// the export engine, so it carries a small writer of its own on libavcodec's software H.264 encoder;
// start-up may hand down another through setProxyEncoderFactory (the export engine's, for instance).
//
// Threads: an encoder belongs to the thread that made it (the proxy worker). The factory is set once
// at start-up before any proxy job runs. Failures: false plus a translated message; nothing throws.

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "model/frame_rate.h"

struct AVFrame;

namespace kd {

// The colour matrix a proxy's YUV is written in and tagged with.
enum class ProxyMatrix { Bt601, Bt709, Bt2020 };

struct ProxyEncoderConfig {
  QString outputPath;
  int width = 0;   // even
  int height = 0;  // even
  FrameRate frameRate{30, 1};
  int quality = 23;          // constant quality on the encoder's scale (its default is 20)
  int keyFrameInterval = 6;  // frames
  bool fast = true;          // the encoder's fast preset
  ProxyMatrix matrix = ProxyMatrix::Bt601;
};

class ProxyEncoder {
 public:
  virtual ~ProxyEncoder() = default;
  // Creates the output file and starts the encoder.
  virtual bool open(const ProxyEncoderConfig& config, QString* error) = 0;
  // One picture of the configured size (any format; converted).
  virtual bool encodeVideoFrame(const QImage& picture, QString* error) = 0;
  // Whether encodeRawFrame takes decoded frames.
  virtual bool takesRawFrames() const { return false; }
  // A decoded 8-bit 4:2:0 frame (yuv420p, yuvj420p or nv12) of any size, scaled to the configured
  // size without leaving YUV; its matrix should be the configured one (only the range is converted).
  virtual bool encodeRawFrame(const AVFrame& frame, QString* error);
  // Flushes, writes the trailer and closes the file.
  virtual bool finish(QString* error) = 0;
  // Closes without a trailer and deletes the output file.
  virtual void discard() = 0;
};

using ProxyEncoderFactory = std::function<std::unique_ptr<ProxyEncoder>()>;

// The built-in writer (libx264 when present, else FFmpeg's H.264 encoder of choice).
std::unique_ptr<ProxyEncoder> makeBuiltInProxyEncoder();
// An empty factory returns to the built-in writer.
void setProxyEncoderFactory(ProxyEncoderFactory factory);
std::unique_ptr<ProxyEncoder> createProxyEncoder();

}  // namespace kd
