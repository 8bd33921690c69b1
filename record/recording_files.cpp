/*
 * Names recording files, measures levels and writes stereo 32-bit float WAV. WavRecorder collects
 * raw PCM, cuts it into whole frames and converts them; WavFile appends them and rewrites the
 * header about once per second of sound, so an interrupted file still states nearly all of its
 * length. A written frame takes 8 bytes, and the frame count drives the header sizes, the size cap
 * and the duration.
 */
#include "record/recording_files.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/new_id.h"

namespace kd {

namespace {

// 2^32 - 65 is what a RIFF size field can state with the 36 header bytes after it; the data stays a
// whole number of 8-byte frames below it, so the header never has to fall behind the data.
constexpr qint64 kWavDataCap = (4294967231LL / 8) * 8;
std::atomic<qint64> wavDataCap{kWavDataCap};

// About 0.1 dB below full scale, so samples just short of 1.0 already count as clipped.
constexpr float kClipLevel = 0.9886f;

// Sizes follow from the layout: 36 is the 44-byte header without its first 8 bytes, format code 3
// is IEEE float, and 48000 Hz times 8 bytes per frame gives 384000 bytes per second.
QByteArray wavHeader(qint64 dataBytes, int sampleRate) {
  QByteArray header(44, '\0');
  char* h = header.data();
  auto u32 = [&](int at, quint32 value) { qToLittleEndian<quint32>(value, h + at); };
  auto u16 = [&](int at, quint16 value) { qToLittleEndian<quint16>(value, h + at); };
  std::memcpy(h, "RIFF", 4);
  u32(4, quint32(dataBytes + 36));
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  u32(16, 16);
  u16(20, 3);
  u16(22, 2);
  u32(24, quint32(sampleRate));
  u32(28, quint32(sampleRate) * 8u);
  u16(32, 8);
  u16(34, 32);
  std::memcpy(h + 36, "data", 4);
  u32(40, quint32(dataBytes));
  return header;
}

QString nameFor(const QString& prefix, const QString& number, const QString& extension) {
  return QStringLiteral("%1-%2.%3").arg(prefix, number, extension);
}

}  // namespace

PeakLevels peakLevels(const std::vector<float>& samples) {
  PeakLevels levels;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    const float l = std::abs(samples[i]);
    const float r = std::abs(samples[i + 1]);
    levels.left = std::max(levels.left, l);
    levels.right = std::max(levels.right, r);
    if (l >= kClipLevel || r >= kClipLevel) levels.clipped = true;
  }
  return levels;
}

QString recordingsFolder(const ProjectDocument* document) {
  if (document && !document->folderPath().isEmpty())
    return QDir(document->folderPath()).filePath(QStringLiteral("Recordings"));
  return folderSetting(FolderKind::Recordings);
}

// Returns the first free number, so gaps are filled, and pads to three digits: 001, 002, up to
// 999, then 1000. The name is only checked, not reserved; createRecordingFile reserves it.
QString recordingFileName(const QString& folder, const QString& prefix, const QString& extension) {
  const QDir dir(folder);
  for (int n = 1; n <= 99999; ++n) {
    const QString name = nameFor(prefix, QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')), extension);
    if (!dir.exists(name)) return dir.filePath(name);
  }
  return dir.filePath(nameFor(prefix, newId(), extension));
}

// Leaves an empty file that holds the name. If the name is taken between check and creation, the
// next attempt finds the next free number. CaptureEngine::start accepts such an empty file, while
// WavFile::open needs a name that does not exist yet.
QString createRecordingFile(const QString& folder, const QString& prefix, const QString& extension, QString* error) {
  QDir().mkpath(QFileInfo(folder).absoluteFilePath());
  QString path;
  QFile file;
  for (int attempt = 0; attempt < 20; ++attempt) {
    path = recordingFileName(folder, prefix, extension);
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
    if (!QFileInfo::exists(path)) break;  // not a clash: the folder refuses the file
  }
  if (error) *error = kd::tr("Cannot create %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
  return {};
}

WavFile::~WavFile() { (void)close(); }

qint64 WavFile::maxDataBytes() { return wavDataCap.load(); }

void WavFile::setMaxDataBytesForTesting(qint64 bytes) {
  // Rounds down to whole frames, so 1001 becomes 1000; zero or less restores the full cap.
  wavDataCap.store(bytes > 0 ? std::min(kWavDataCap, bytes / 8 * 8) : kWavDataCap);
}

bool WavFile::open(const QString& path, int sampleRate, QString* error) {
  if (file_.isOpen()) (void)close();
  sampleRate_ = sampleRate;
  framesWritten_ = 0;
  framesSinceHeader_ = 0;
  stopReason_ = WavStop::None;
  QDir().mkpath(QFileInfo(path).absolutePath());
  file_.setFileName(path);
  // Exclusive creation: a name checked as free may have been taken since, and an existing file (or a
  // link planted under the name) is never truncated.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
    if (error) *error = kd::tr("Cannot create %1: %2").arg(QDir::toNativeSeparators(path), file_.errorString());
    return false;
  }
  return writeHeader();
}

bool WavFile::writeHeader() {
  const QByteArray header = wavHeader(framesWritten_ * 8, sampleRate_);
  // On a new file the position is 0 and writing stays just behind the header, where the data
  // begins; later calls return to the end of the data.
  const qint64 position = file_.pos();
  if (!file_.seek(0)) return false;
  if (file_.write(header) != header.size()) return false;
  if (position > 0 && !file_.seek(position)) return false;
  return file_.flush();
}

// Always returns false, for the caller to pass on. framesWritten_ leaves out a block that failed,
// so that whole block is cut off again.
bool WavFile::endEarly(WavStop reason) {
  // Whatever part of a frame reached the disk goes, so the header and the data agree.
  stopReason_ = reason;
  (void)file_.resize(44 + framesWritten_ * 8);
  (void)file_.seek(44 + framesWritten_ * 8);
  (void)writeHeader();
  file_.close();
  return false;
}

// With a 1000-byte cap and 120 frames (960 bytes) written, 5 frames fit: a call with 10 writes 5,
// then ends the file with SizeLimit.
bool WavFile::writeFrames(const float* samples, int frames) {
  if (!file_.isOpen()) return false;
  if (frames <= 0) return true;
  const qint64 room = (maxDataBytes() - framesWritten_ * 8) / 8;
  const qint64 count = std::min<qint64>(frames, room);
  if (count > 0) {
    const qint64 bytes = count * 8;
    if (file_.write(reinterpret_cast<const char*>(samples), bytes) != bytes) return endEarly(WavStop::DiskFull);
    framesWritten_ += count;
    framesSinceHeader_ += count;
  }
  if (count < frames) return endEarly(WavStop::SizeLimit);
  if (framesSinceHeader_ >= sampleRate_) {
    framesSinceHeader_ = 0;
    if (!file_.flush()) return endEarly(WavStop::DiskFull);
    return writeHeader();
  }
  return true;
}

bool WavFile::close() {
  if (!file_.isOpen()) return true;
  const bool ok = writeHeader();
  file_.close();
  return ok;
}

bool WavRecorder::open(const QString& path, const PcmFormat& format, QString* error) {
  (void)finish();
  format_ = format;
  pending_.clear();
  clipped_ = false;
  peak_ = 0;
  if (!file_.open(path, format.sampleRate, error)) return false;
  // Set only after the file opened; addPcm and finish do nothing while it is empty.
  path_ = path;
  return true;
}

PeakLevels WavRecorder::addPcm(const char* bytes, qint64 count) {
  if (path_.isEmpty()) return {};
  if (count < 0) count = bytes ? qint64(std::strlen(bytes)) : 0;
  if (bytes && count > 0) pending_.append(bytes, count);
  const int frameBytes = pcmBytesPerFrame(format_);
  if (frameBytes <= 0) return {};
  // Blocks may split a frame: with 4 bytes per frame, 10 bytes give 2 frames and 2 bytes wait for
  // the next call.
  const qint64 whole = pending_.size() / frameBytes * frameBytes;
  const std::vector<float> frames = toStereoFloat(pending_.constData(), whole, format_);
  pending_.remove(0, whole);
  // After the file has ended early, frames are no longer stored but their levels still count.
  if (file_.isOpen()) (void)file_.writeFrames(frames.data(), int(frames.size() / 2));
  const PeakLevels levels = peakLevels(frames);
  clipped_ = clipped_ || levels.clipped;
  peak_ = std::max({peak_, levels.left, levels.right});
  return levels;
}

// Counts frames written, not received: 72000 at 48000 Hz give 1500000.
qint64 WavRecorder::durationUs() const {
  const int rate = std::max(1, format_.sampleRate);
  return qint64(double(file_.framesWritten()) * 1000000.0 / double(rate));
}

RecordedTake WavRecorder::finish() {
  if (path_.isEmpty()) return {};
  // The take copies path_ before it is cleared; a second finish returns an empty take.
  RecordedTake take{path_, durationUs(), peak_, clipped_};
  (void)file_.close();
  path_.clear();
  return take;
}

}  // namespace kd
