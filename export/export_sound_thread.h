#pragma once

// The sound of an export pass mixed and encoded on a thread of its own, ahead of the pictures. Each
// export frame's span becomes sound packets (Encoder::encodeAudioApart) that the pass thread writes
// right after that frame's pictures, where it would have encoded the span itself, so the file is the
// one a pass on one thread writes. At most `aheadFrames` frames of packets wait at a time.
//
// Threads: made, taken from and stopped on the pass thread. While it runs, the ExportSound and the
// encoder's sound side are its own; stop() (or the destructor) returns them.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "export/encoder.h"

namespace kd {

class ExportSound;

class ExportSoundThread {
 public:
  ExportSoundThread(ExportSound& sound, std::unique_ptr<Encoder>& encoder, qint64 frameCount, qint64 aheadFrames,
                    const std::atomic<bool>& cancelled);
  ~ExportSoundThread();
  ExportSoundThread(const ExportSoundThread&) = delete;
  ExportSoundThread& operator=(const ExportSoundThread&) = delete;

  // The packets of the next frame's span, frames taken in order from 0, waiting for them. False with
  // the encoder's message in *error, or when the thread stopped at the run's cancel flag.
  bool take(AudioPackets* packets, QString* error);
  // After the last frame: the sound's end (Encoder::endAudioApart), on the same terms as take.
  bool takeEnd(AudioPackets* rest, AudioPackets* flushed, QString* error);
  // Stops the thread and waits for it.
  void stop();

 private:
  struct Span {
    AudioPackets packets;
    bool ok = true;
    QString error;
  };

  void run();

  ExportSound& sound_;
  std::unique_ptr<Encoder>& encoder_;
  const qint64 frameCount_;
  const size_t aheadFrames_;
  const std::atomic<bool>& cancelled_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Span> spans_;
  bool stopping_ = false;
  bool ended_ = false;  // the thread made everything it will make
  bool endOk_ = false;
  QString endError_;
  AudioPackets rest_;
  AudioPackets flushed_;
  std::thread thread_;
};

}  // namespace kd
