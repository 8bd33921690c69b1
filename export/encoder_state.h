#pragma once

// The inside of an Encoder, shared by its files (encoder.cpp: open, sound, packets, end of file;
// encoder_picture.cpp: picture input). Not part of the interface.

#include <QString>

#include <memory>

#include "export/encoder.h"
#include "media/ffmpeg_compat.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace kd {

struct SmartSplice;

struct Encoder::State {
  EncoderConfig config;
  AVFormatContext* formatContext = nullptr;
  AVCodecContext* videoCodecContext = nullptr;
  AVCodecContext* audioCodecContext = nullptr;
  AVStream* videoStream = nullptr;  // owned by the muxer
  AVStream* audioStream = nullptr;
  SwsContext* imageScaler = nullptr;  // QImage and HDR pictures
  SwsContext* frameScaler = nullptr;  // decoded frames, rebuilt when its key changes
  int frameScalerWidth = 0;
  int frameScalerHeight = 0;
  int frameScalerFormat = -1;
  int frameScalerMatrix = 0;
  bool frameScalerFullRange = false;
  SwrContext* resampler = nullptr;
  AVAudioFifo* audioFifo = nullptr;
  AVFrame* videoFrame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* audioPacket = nullptr;  // the sound's own, as the sound may be encoded on another thread
  qint64 nextVideoPts = 0;
  qint64 nextAudioPts = 0;
  bool headerWritten = false;
  bool finished = false;
  QString videoEncoderName;
  QString audioEncoderName;
  std::unique_ptr<SmartSplice> splice;  // smart rendering only
  bool keyframeRequested = false;
  qint64 packetsWritten = 0;
  int packetsFromLastFrame = 0;
  qint64 framesSinceKeyframe = 0;

  ~State();
  // The steps of Encoder::open; each fills *error on failure and leaves closing to the caller.
  bool openVideo(QString* error);
  bool setUpSplice(QString* error);
  bool openAudio(bool globalHeader, QString* error);
  bool openFileAndWriteHeader(const QByteArray& path, QString* error);
  // Frees the FIFO and both codec contexts, closes the file without trailer and frees the muxer.
  void closeContexts();
  // Receives and writes every packet the picture encoder has ready.
  bool drainPackets(AVCodecContext* context, AVStream* stream, QString* error);
  // The sound's packets: written, or with `apart` appended there instead.
  bool drainAudioPackets(AudioPackets* apart, QString* error);
  // Writes one packet with its times in the stream's time base.
  bool writePacket(AVPacket* ready, QString* error);
  // What encodeAudio and encodeAudioApart share: the samples through the resampler into the FIFO and
  // out in whole encoder frames.
  bool queueAudio(const float* samples, int frames, AudioPackets* apart, QString* error);
  // The samples the resampler still holds and the FIFO's rest, padded to a whole frame.
  bool sendAudioRest(AudioPackets* apart, QString* error);
  // The encoder's end: no more frames, and what it still holds.
  bool flushAudio(AudioPackets* apart, QString* error);
  // The smart branch of packet writing: the packet becomes the spliced access unit.
  bool rewriteSplicedPacket(QString* error);
  // One audio frame of frameSize samples from the FIFO (silence after the last real sample).
  bool sendAudioFrame(int frameSize, AudioPackets* apart, QString* error);
  // Sends videoFrame with the next picture time and writes its packets.
  bool sendVideoFrame(QString* error);
  // Mastering-display and content-light side data of PQ exports on the video stream.
  void addHdrSideData();
};

}  // namespace kd
