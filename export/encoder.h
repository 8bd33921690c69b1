#pragma once

// The program's one writer of encoded media: pictures (rendered QImages, HDR picture pairs, decoded
// source frames, copied H.264 access units) and interleaved float stereo sound become an MP4, MOV,
// WebM, MP3 or WAV file through FFmpeg. A caller fills an EncoderConfig, opens an encoder with it,
// feeds pictures and sound, and either finishes the file (trailer written) or discards it (file
// deleted). Which video encoder writes the file is decided in encoder_choice.h.
//
// Sound may be encoded apart: a thread of its own turns the sound into packets (encodeAudioApart,
// endAudioApart) while the writing thread feeds pictures, and the writing thread writes those packets
// where encodeAudio would have written them (writeAudioPackets, finish), so the file is the same.
//
// Ownership: an encoder is always held through std::unique_ptr<Encoder>; every operation takes that
// holder. The encoder owns every FFmpeg object it points to. Destroying an open encoder closes its file
// without a trailer and leaves it on disk.
//
// Threads: no lock of its own; one thread at a time (the export thread, a proxy job, a recording), except
// that encodeAudioApart and endAudioApart may run on one other thread beside the rest.
// Failures: false plus one complete translated sentence in *error (when not null); a call that succeeds
// leaves *error untouched. The silent cases (no matching codec context, finish on an encoder that is not
// open) return false without a text.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "model/frame_rate.h"

class QImage;
struct AVFrame;
struct AVPacket;

namespace kd {

class EncoderOpener;

// What smart rendering hands the encoder so that its pictures fit between copied camera packets.
struct SmartEncodeInput {
  QList<QByteArray> sourceSps;  // the source track's SPS NAL units, without start codes
  QList<QByteArray> sourcePps;  // its PPS NAL units
  int sourceProfileIdc = 100;   // 66, 77 or 100
  int decodeDelay = 0;          // frames by which decode times trail the packet count
};

struct EncoderConfig {
  QString outputPath;
  QString container = QStringLiteral("mp4");  // FFmpeg muxer short name
  bool hasVideo = true;
  QString videoCodec = QStringLiteral("h264");  // "h264", "hevc", "av1", "vp9", "prores", "dnxhr"
  int width = 1920;                             // positive and even when hasVideo
  int height = 1080;
  FrameRate frameRate;     // 30/1
  qint64 videoBitrate = 0;  // bit/s; 0 or less selects quality mode
  int quality = 20;         // CRF-like, lower is better
  bool preferHardware = false;
  int keyframeInterval = 0;  // frames; 0 or less = two seconds
  bool fast = false;         // speed-oriented presets
  int rotation = 0;          // display rotation in degrees
  bool transparent = false;
  bool hdr = false;    // 10-bit BT.2020
  bool hdrPq = false;  // with hdr: PQ, else HLG
  std::optional<SmartEncodeInput> smart;
  bool hasAudio = true;
  QString audioCodec = QStringLiteral("aac");  // "opus" and "mp3" try libopus/opus, libmp3lame/mp3
  int sampleRate = 48000;                      // of the sound handed in
  int audioBitrate = 192000;                   // bit/s
  // The MP4/MOV muxer's movflags; empty = the export's "+faststart". A recording asks for fragments
  // ("+frag_keyframe+empty_moov+default_base_moof"), so a killed process leaves a readable file.
  QString muxerFlags;
  // Finds the encoders (video and sound) and opens the video candidates; null = FFmpeg itself. Not
  // owned; tests pass fakes.
  const EncoderOpener* opener = nullptr;
};

// Encoded sound packets in the order they are to be written; owns them.
class AudioPackets {
 public:
  AudioPackets() = default;
  AudioPackets(AudioPackets&& other) noexcept : packets_(std::move(other.packets_)) {}
  AudioPackets& operator=(AudioPackets&& other) noexcept;
  AudioPackets(const AudioPackets&) = delete;
  AudioPackets& operator=(const AudioPackets&) = delete;
  ~AudioPackets() { clear(); }
  bool empty() const { return packets_.empty(); }
  void clear();
  // Takes the packet over.
  void append(AVPacket* packet) { packets_.push_back(packet); }

 private:
  friend class Encoder;
  std::vector<AVPacket*> packets_;
};

class Encoder {
 public:
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Installs an idle encoder with the default config.
  static void create(std::unique_ptr<Encoder>& holder);
  // Replaces whatever the holder holds by a new encoder and opens the file. After a failure the holder
  // holds a fresh idle encoder; discard removes a file the failed open may have created.
  static bool open(std::unique_ptr<Encoder>& holder, const EncoderConfig& config, QString* error);

  // A rendered picture of the config's size, 32 bits per pixel.
  static bool encodeVideoFrame(std::unique_ptr<Encoder>& holder, const QImage& picture, QString* error);
  // A rendered SDR picture and its gain picture (may be null) as HDR code values.
  static bool encodeHdrFrame(std::unique_ptr<Encoder>& holder, const QImage& picture, const QImage& gain,
                             QString* error);
  // A decoded YUV frame of any size, scaled and converted with its own colour matrix and range.
  static bool encodeDecodedFrame(std::unique_ptr<Encoder>& holder, const AVFrame* frame, QString* error);
  // True when the encoder's pixel format is YUV (so decoded frames can be handed over).
  static bool takesYuvFrames(const std::unique_ptr<Encoder>& holder);
  // Smart rendering: the next encoded picture must be an IDR picture.
  static void requestKeyFrame(std::unique_ptr<Encoder>& holder);
  // Smart rendering: an access unit in the stream's own form (4-byte lengths, no parameter sets),
  // pts a frame number of the output.
  static bool writeCopiedPacket(std::unique_ptr<Encoder>& holder, const QByteArray& accessUnit, qint64 pts,
                                bool key, QString* error);

  // Interleaved 32-bit float stereo at the config's sample rate, `frames` sample frames.
  static bool encodeAudio(std::unique_ptr<Encoder>& holder, const float* samples, int frames, QString* error);
  // encodeAudio without writing: the packets it would write are appended to *packets. On the sound's
  // own thread, which alone then touches the sound encoder.
  static bool encodeAudioApart(std::unique_ptr<Encoder>& holder, const float* samples, int frames,
                               AudioPackets* packets, QString* error);
  // The sound's end, encoded apart: *rest gets what finish writes before the pictures' last packets,
  // *flushed what it writes after them. No sound may be encoded afterwards.
  static bool endAudioApart(std::unique_ptr<Encoder>& holder, AudioPackets* rest, AudioPackets* flushed,
                            QString* error);
  // Writes and releases packets encoded apart.
  static bool writeAudioPackets(std::unique_ptr<Encoder>& holder, AudioPackets& packets, QString* error);
  // Flushes and writes the trailer; true only when the file is complete. After endAudioApart, its
  // *rest written first with writeAudioPackets, the *flushed packets are given here.
  static bool finish(std::unique_ptr<Encoder>& holder, QString* error, AudioPackets* flushedApart = nullptr);
  // Closes without trailer and deletes the output file.
  static void discard(std::unique_ptr<Encoder>& holder);

  static QString videoEncoderName(const std::unique_ptr<Encoder>& holder);
  static QString audioEncoderName(const std::unique_ptr<Encoder>& holder);
  // Pictures handed to the video encoder so far (the next picture's time in frames).
  static qint64 nextVideoPts(const std::unique_ptr<Encoder>& holder);

 private:
  struct State;
  Encoder();
  std::unique_ptr<State> d;
};

}  // namespace kd
