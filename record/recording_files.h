#pragma once

// Captured sound into files and meters: the peak and clipping of a buffer, where new recordings go and
// what they are called, a 32-bit float stereo WAV writer whose header stays valid while it grows, and
// the recorder that feeds it with raw captured buffers.
//
// Thread: one thread at a time (the GUI thread of the recording windows); no locks.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

#include "record/audio_input.h"

namespace kd {

class ProjectDocument;

struct PeakLevels {
  float left = 0;
  float right = 0;
  bool clipped = false;  // some sample reached 0.9886 (about -0.1 dBFS)
};

PeakLevels peakLevels(const std::vector<float>& interleavedStereo);

// The project folder's "Recordings", or the folders/recordings setting for a project never saved (or
// no document). Creates nothing.
QString recordingsFolder(const ProjectDocument* document);
// The first free "<prefix>-<n>.<extension>" in the folder, n of at least three digits (001 ...
// 99999), then a new id in place of the number. Creates nothing: writers create the file exclusively.
QString recordingFileName(const QString& folder, const QString& prefix, const QString& extension);
// Creates an empty file under the first free name exclusively (QIODevice::NewOnly), renumbering when
// another writer took the name in between; the folder is made when missing. The path, or empty with
// "Cannot create %1: %2" in *error.
QString createRecordingFile(const QString& folder, const QString& prefix, const QString& extension,
                            QString* error);

// Why a WAV file stopped taking frames before its owner closed it.
enum class WavStop { None = 0, DiskFull = 1, SizeLimit = 2 };

class WavFile {
 public:
  WavFile() = default;
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // Finishes an open file first, makes the folder, creates the file exclusively and writes an empty
  // header. False with "Cannot create %1: %2" in *error (an existing file is never overwritten).
  bool open(const QString& path, int sampleRate, QString* error = nullptr);
  // Appends frames; the header is rewritten after every second of sound, so a crash keeps all but the
  // last second. A short write (full disk) cuts the file back to its last whole frame, closes it and
  // returns false; reaching the largest size a WAV header can state writes what fits, closes the file
  // and returns false. stopReason() then says which.
  bool writeFrames(const float* interleavedStereo, int frames);
  bool writeHeader();
  bool close();
  bool isOpen() const { return file_.isOpen(); }

  qint64 framesWritten() const { return framesWritten_; }
  int sampleRate() const { return sampleRate_; }
  WavStop stopReason() const { return stopReason_; }

  // The largest data size in bytes: the largest multiple of 8 below 2^32 - 65. Tests lower it.
  static qint64 maxDataBytes();
  static void setMaxDataBytesForTesting(qint64 bytes);

 private:
  bool endEarly(WavStop reason);

  QFile file_;
  int sampleRate_ = 48000;
  qint64 framesWritten_ = 0;
  qint64 framesSinceHeader_ = 0;
  WavStop stopReason_ = WavStop::None;
};

struct RecordedTake {
  QString path;
  qint64 durationUs = 0;
  float peak = 0;
  bool clipped = false;
};

// Raw buffers of one input format into a WAV file; remembers the take's peak and clipping. A take runs
// while isOpen().
class WavRecorder {
 public:
  bool open(const QString& path, const PcmFormat& format, QString* error = nullptr);
  // Writes the whole frames of the bytes (an incomplete frame waits for the next call) and returns the
  // levels of this call's frames; a negative count takes strlen. Zero levels when closed.
  PeakLevels addPcm(const char* bytes, qint64 count);
  qint64 durationUs() const;
  RecordedTake finish();
  // The take runs from open to finish, also after its file stopped taking sound by itself.
  bool isOpen() const { return !path_.isEmpty(); }
  // The file stopped taking sound by itself (full disk, size limit): the take is complete as it stands
  // and only finish() is left to do.
  WavStop stopReason() const { return file_.stopReason(); }

 private:
  PcmFormat format_;
  WavFile file_;
  QString path_;
  QByteArray pending_;
  float peak_ = 0;
  bool clipped_ = false;
};

}  // namespace kd
