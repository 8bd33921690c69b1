#pragma once

// A PulseAudio server with one null sink ("nullsink") in the test process's private runtime folder,
// and recordings of what is played into it (parec on nullsink.monitor). Two inputs hear what is
// played: "virtmic" ("VirtualMic", the default input) and "sysout.monitor" (an input named like the
// monitor of an output, which Qt lists where it lists no real monitor). Output begins a second or
// two after start, so callers wait for progress, never for a fixed time. The server and the recorder
// are this object's child processes and end with it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

namespace kd::test {

class NullSink {
 public:
  NullSink();
  ~NullSink();

  // Starts the server and makes the null sink the default; false (with the reason) when
  // PulseAudio is not installed or does not answer within 15 s.
  bool start(QString* why);
  // Starts recording nullsink.monitor as 48 kHz stereo float.
  bool startRecording();
  // Stops recording; returns the interleaved stereo samples recorded.
  std::vector<float> stopRecording();
  // Samples recorded so far (frames, not yet stopped).
  qint64 recordedFrames();
  // Plays a sound file into the null sink (paplay), in the background; false when it did not start.
  bool play(const QString& path);
  // Waits for the sound started by play to end.
  void waitForPlayed(int timeoutMs);
  // Ends the server at once, as a crash would (for tests of a vanishing input).
  void kill();
  // A sine tone as a 48 kHz stereo float WAV made with sox; false when sox failed.
  static bool makeTone(const QString& path, double frequency, double amplitude, double seconds);

 private:
  std::unique_ptr<QProcess> server_;
  std::unique_ptr<QProcess> recorder_;
  std::unique_ptr<QProcess> player_;
  QByteArray recorded_;
};

// Frequency of the left channel of interleaved stereo samples over frames [first, first + count): the
// median period between rising zero crossings, so a short gap or skip does not move it.
double frequencyOf(const std::vector<float>& samples, size_t first, size_t count, int rate = 48000);
// The first frame whose absolute level on the left channel exceeds the threshold; -1 when none.
qint64 firstSoundFrame(const std::vector<float>& samples, float threshold);

}  // namespace kd::test
