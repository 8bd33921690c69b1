#pragma once

// Animated GIF89a files written by the program itself: one median-cut palette for the whole file,
// Floyd-Steinberg dithering, only the rectangle that changed since the last frame, identical frames
// merged into one longer one, and GIF's variable-width LZW. The file loops forever, has one global
// colour table and no transparency.
//
// Delays are whole hundredths of a second kept exact over the whole file; GIF viewers slow down
// frames shorter than 2 hundredths, so a frame that would be shorter is replaced by the next one and
// the delays add up.
//
// Threads: one writer, one thread. Failures: false plus a translated sentence in *error.

#include <QFile>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace kd {

// The palette (median cut, at most maxColours clamped to 2..256 entries) of the sample pictures.
std::vector<QRgb> buildGifPalette(const std::vector<QImage>& samples, int maxColours);

class GifWriter {
 public:
  GifWriter() = default;
  // Discards an open file: an unfinished GIF never stays on disk.
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // fps <= 0 counts as 15. The palette is padded to 256 entries with opaque black.
  bool open(const QString& path, QSize size, const std::vector<QRgb>& palette, QString* error, double fps);
  bool addFrame(const QImage& frame, QString* error);
  // Writes the waiting frame and the trailer and closes the file.
  bool close(QString* error);
  // Closes and removes the file.
  void discard();
  bool isOpen() const { return isOpen_; }

 private:
  struct Rect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool isEmpty() const { return right < left; }
  };
  uint8_t nearestIndex(int r, int g, int b);
  void dither(const QImage& frame, std::vector<uint8_t>& indices);
  Rect changedRect(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) const;
  void makePending(const std::vector<uint8_t>& indices, Rect rect, int delay);
  bool writePending(QString* error);
  void writeLzw(const std::vector<uint8_t>& indices);
  bool checkFile(QString* error);

  QFile file_;
  QSize size_;
  double fps_ = 15.0;
  std::vector<QRgb> palette_;
  std::vector<uint16_t> nearestCache_;
  std::vector<uint8_t> writtenIndices_;  // the full picture a viewer shows after the written frames
  std::vector<uint8_t> pendingPicture_;  // the full picture of the waiting frame
  Rect pendingRect_;
  std::vector<uint8_t> pendingIndices_;  // the waiting frame's rectangle, row by row
  int pendingDelay_ = 0;
  bool pending_ = false;
  qint64 framesAdded_ = 0;
  bool isOpen_ = false;
  QByteArray out_;  // bytes not yet handed to the file
  qsizetype lastDelayOffset_ = -1;  // where the last frame's delay sits in out_; -1 once flushed
  int lastDelay_ = 0;
};

}  // namespace kd
