/*
 * Builds a shared palette from sample pictures and writes frames with it as a looping GIF. Each
 * added picture is dithered to palette indices and compared with the one before, so that just the
 * rectangle that changed is stored. One frame waits as pending until the next shows how long it
 * must last; the encoded bytes of the frame before it stay in out_, where close can still correct
 * their delay. The order is open, addFrame for each picture, then close, or discard to give up.
 */
#include "export/gif_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/translation.h"

namespace kd {

namespace {

int channelOf(QRgb colour, int channel) {
  return channel == 0 ? qRed(colour) : channel == 1 ? qGreen(colour) : qBlue(colour);
}

// A run of the sample pixels, end excluded, with the channel in which its colours differ most and
// by how much. A range of -1 marks an empty run, 0 a run of one colour.
struct ColourBox {
  size_t begin = 0;
  size_t end = 0;
  int channel = 0;
  int range = -1;
};

// On a tie the earlier of red, green and blue wins, because a later channel must be strictly
// wider.
void measureBox(ColourBox& box, const std::vector<QRgb>& samples) {
  int lo[3] = {255, 255, 255};
  int hi[3] = {0, 0, 0};
  if (box.begin >= box.end) {
    box.range = -1;
    return;
  }
  for (size_t i = box.begin; i < box.end; ++i)
    for (int c = 0; c < 3; ++c) {
      const int v = channelOf(samples[i], c);
      lo[c] = std::min(lo[c], v);
      hi[c] = std::max(hi[c], v);
    }
  box.channel = 0;
  box.range = hi[0] - lo[0];
  for (int c = 1; c < 3; ++c)
    if (hi[c] - lo[c] > box.range) box.channel = c, box.range = hi[c] - lo[c];
}

// Low byte first, as GIF stores its numbers: 500 becomes F4 01.
void put16(QByteArray& out, int value) {
  out.append(char(value & 0xff));
  out.append(char((value >> 8) & 0xff));
}

}  // namespace

// Median cut: starts with one box of all sampled pixels, keeps halving the box with the widest
// channel, and averages each final box into one colour. It can return fewer than maxColours when
// the samples hold few colours.
std::vector<QRgb> buildGifPalette(const std::vector<QImage>& samples, int maxColours) {
  maxColours = std::clamp(maxColours, 2, 256);
  qint64 total = 0;
  for (const QImage& image : samples) total += qint64(image.width()) * image.height();
  // Thins large inputs to bound the sorting work: 499999 pixels are taken whole, 500000 with a
  // step of 2 give 250000. The sample count stays below 500000.
  const qint64 step = total > 499999 ? total / 250000 : 1;
  std::vector<QRgb> pixels;
  pixels.reserve(size_t(std::min<qint64>(total / step + 1, 600000)));
  // Counts on across picture borders, so the step covers the samples as one long run.
  qint64 index = 0;
  for (const QImage& sample : samples) {
    const QImage image = sample.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x, ++index)
        if (index % step == 0) pixels.push_back(row[x] | 0xff000000u);
    }
  }
  // Black and white stand in for missing samples, so that the result is a palette open accepts.
  if (pixels.empty()) return {0xff000000u, 0xffffffffu};

  std::vector<ColourBox> boxes;
  boxes.push_back(ColourBox{0, pixels.size()});
  measureBox(boxes[0], pixels);
  while (int(boxes.size()) < maxColours) {
    size_t widest = 0;
    for (size_t b = 1; b < boxes.size(); ++b)
      if (boxes[b].range > boxes[widest].range) widest = b;
    ColourBox& box = boxes[widest];
    const size_t count = box.end - box.begin;
    // The widest box has no spread left, so no other box has either and further cuts would just
    // repeat colours.
    if (box.range <= 0 || count <= 1) break;
    const int channel = box.channel;
    const size_t middle = box.begin + count / 2;
    // Puts the median in place with no larger value before it and no smaller one after it, which
    // is all a cut needs and cheaper than a full sort. With at least two pixels, both halves are
    // non-empty.
    std::nth_element(pixels.begin() + qsizetype(box.begin), pixels.begin() + qsizetype(middle),
                     pixels.begin() + qsizetype(box.end),
                     [channel](QRgb a, QRgb b) { return channelOf(a, channel) < channelOf(b, channel); });
    ColourBox upper{middle, box.end};
    // box refers into the vector, so it must be shrunk and measured before push_back, which may
    // move the elements.
    box.end = middle;
    measureBox(box, pixels);
    measureBox(upper, pixels);
    boxes.push_back(upper);
  }
  std::vector<QRgb> palette;
  palette.reserve(boxes.size());
  for (const ColourBox& box : boxes) {
    qint64 sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i)
      for (int c = 0; c < 3; ++c) sum[c] += channelOf(pixels[i], c);
    // Not zero: the first box holds pixels and a cut leaves some on both sides.
    const qint64 n = qint64(box.end - box.begin);
    palette.push_back(qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)));
  }
  return palette;
}

// A writer dropped without a successful close removes its unfinished file.
GifWriter::~GifWriter() {
  if (isOpen_) discard();
}

// Checks its arguments before touching any file, then resets all state left by an earlier GIF and
// writes the header. A GIF still open in this writer is discarded, its file included.
bool GifWriter::open(const QString& path, QSize size, const std::vector<QRgb>& palette, QString* error, double fps) {
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  // GIF stores width and height in 16 bits.
  if (size.width() < 1 || size.width() > 65535 || size.height() < 1 || size.height() > 65535)
    return fail(tr("Invalid GIF size."));
  if (palette.empty() || palette.size() > 256) return fail(tr("Invalid GIF palette."));
  if (isOpen_) discard();
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return fail(tr("Cannot write %1: %2").arg(path, file_.errorString()));
  size_ = size;
  fps_ = fps > 0 ? fps : 15.0;
  palette_ = palette;
  // The header below announces a table of 256 colours, so a shorter palette is filled up with
  // black.
  palette_.resize(256, 0xff000000u);
  // One cell for each of 32 x 32 x 32 coarse colours. 0xffff marks a cell not yet worked out,
  // which no index up to 255 can equal.
  nearestCache_.assign(32768, 0xffff);
  writtenIndices_.clear();
  pendingPicture_.clear();
  pendingIndices_.clear();
  pending_ = false;
  framesAdded_ = 0;
  isOpen_ = true;

  out_.clear();
  out_.append("GIF89a");
  put16(out_, size.width());
  put16(out_, size.height());
  // Announces a global colour table of 256 entries that follows the screen descriptor.
  out_.append(char(0xF7));
  out_.append(char(0));
  out_.append(char(0));
  for (QRgb colour : palette_) {
    out_.append(char(qRed(colour)));
    out_.append(char(qGreen(colour)));
    out_.append(char(qBlue(colour)));
  }
  // The looping extension. Of the zero bytes after it, two are the loop count, where 0 means
  // endless, and the third ends the block.
  out_.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
  out_.append(char(0));
  out_.append(char(0));
  out_.append(char(0));
  return checkFile(error);
}

// Sends the buffered bytes to the file and empties the buffer. The delay offset points into that
// buffer, so it becomes invalid here; after this the delay of a written frame can no longer be
// corrected.
bool GifWriter::checkFile(QString* error) {
  lastDelayOffset_ = -1;
  const qint64 written = file_.write(out_);
  const bool ok = written == out_.size() && file_.error() == QFileDevice::NoError;
  out_.clear();
  if (!ok && error) *error = tr("Writing the GIF failed: %1").arg(file_.errorString());
  return ok;
}

// Finds the palette entry for a colour and remembers it for the 8 x 8 x 8 block of colours around
// it.
uint8_t GifWriter::nearestIndex(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  uint16_t& cell = nearestCache_[size_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))];
  if (cell != 0xffff) return uint8_t(cell);
  // Measures from the middle of the block, 204 for a red of 203, so the cached answer does not
  // depend on which colour of the block was asked for first.
  const int cr = (r & ~7) | 4, cg = (g & ~7) | 4, cb = (b & ~7) | 4;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const int dr = qRed(palette_[size_t(i)]) - cr, dg = qGreen(palette_[size_t(i)]) - cg,
              db = qBlue(palette_[size_t(i)]) - cb;
    // Squared distance with green weighted highest and red lowest. On a tie the lower index stays,
    // so the black padding does not displace an equal colour before it.
    const long distance = 2L * dr * dr + 4L * dg * dg + 3L * db * db;
    if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
  }
  cell = uint16_t(best);
  return uint8_t(best);
}

// Floyd-Steinberg dithering: the error of each pixel's palette colour is passed on to neighbours
// not yet visited. The frame must have the size given to open, which addFrame checks.
void GifWriter::dither(const QImage& frame, std::vector<uint8_t>& indices) {
  const QImage image = frame.convertToFormat(QImage::Format_RGB32);
  const int w = size_.width();
  const int h = size_.height();
  indices.resize(size_t(w) * size_t(h));
  // Errors in sixteenths for this row and the next. A spare column on both sides takes what falls
  // off the edges, so pixel x sits at x + 1 and needs no border test.
  std::vector<int> current(size_t(w + 2) * 3, 0), below(size_t(w + 2) * 3, 0);
  for (int y = 0; y < h; ++y) {
    std::fill(below.begin(), below.end(), 0);
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      int value[3];
      const int* error = &current[size_t(x + 1) * 3];
      value[0] = std::clamp(error[0] / 16 + qRed(row[x]), 0, 255);
      value[1] = std::clamp(error[1] / 16 + qGreen(row[x]), 0, 255);
      value[2] = std::clamp(error[2] / 16 + qBlue(row[x]), 0, 255);
      const uint8_t index = nearestIndex(value[0], value[1], value[2]);
      indices[size_t(y) * size_t(w) + size_t(x)] = index;
      const QRgb chosen = palette_[index];
      // Taken from the clamped value, so error that cannot be shown is dropped instead of building
      // up along bright or dark areas.
      const int e[3] = {value[0] - qRed(chosen), value[1] - qGreen(chosen), value[2] - qBlue(chosen)};
      for (int c = 0; c < 3; ++c) {
        // The shares 7, 3, 5 and 1 add up to 16. An error of 8 adds 56 to the right neighbour,
        // which becomes 3 after the division.
        current[size_t(x + 2) * 3 + size_t(c)] += e[c] * 7;
        below[size_t(x) * 3 + size_t(c)] += e[c] * 3;
        below[size_t(x + 1) * 3 + size_t(c)] += e[c] * 5;
        below[size_t(x + 2) * 3 + size_t(c)] += e[c] * 1;
      }
    }
    // The next row's errors become the current ones; the old row is cleared at the top of the
    // loop.
    std::swap(current, below);
  }
}

// Smallest rectangle, edges included, that holds every differing pixel. An empty first picture
// means nothing was written yet and gives the whole frame.
GifWriter::Rect GifWriter::changedRect(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) const {
  const int w = size_.width();
  const int h = size_.height();
  if (from.empty()) return Rect{0, 0, w - 1, h - 1};
  // Starts inside out so that the first difference sets all four edges; right stays at -1 when
  // there is none.
  Rect rect{w, h, -1, -1};
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = from.data() + size_t(y) * size_t(w);
    const uint8_t* b = to.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      if (a[x] == b[x]) continue;
      rect.left = std::min(rect.left, x);
      rect.right = std::max(rect.right, x);
      rect.top = std::min(rect.top, y);
      rect.bottom = std::max(rect.bottom, y);
    }
  }
  if (rect.right < 0) return Rect{};
  return rect;
}

// Keeps two copies: the cropped rectangle to be encoded, and the whole picture for comparison with
// later frames.
void GifWriter::makePending(const std::vector<uint8_t>& indices, Rect rect, int delay) {
  const int w = size_.width();
  pendingRect_ = rect;
  pendingIndices_.clear();
  pendingIndices_.reserve(size_t(rect.right - rect.left + 1) * size_t(rect.bottom - rect.top + 1));
  for (int y = rect.top; y <= rect.bottom; ++y) {
    const uint8_t* row = indices.data() + size_t(y) * size_t(w);
    pendingIndices_.insert(pendingIndices_.end(), row + rect.left, row + rect.right + 1);
  }
  pendingDelay_ = delay;
  pendingPicture_ = indices;
  pending_ = true;
}

// Takes one picture, but what reaches the output buffer is at most the frame waiting before it.
// The new one is merged with that frame, replaces it, or waits in turn.
bool GifWriter::addFrame(const QImage& frame, QString* error) {
  if (!isOpen_) {
    if (error) *error = tr("The GIF is not open.");
    return false;
  }
  if (frame.size() != size_) {
    if (error) *error = tr("GIF frame has the wrong size.");
    return false;
  }
  std::vector<uint8_t> indices;
  dither(frame, indices);
  const qint64 k = framesAdded_++;
  // The difference of two rounded end times in hundredths, so rounding does not drift. At 15 fps
  // the delays run 7, 6, 7, which is exactly 20 for three frames; at 60 fps they run 2, 1, 2.
  const int delay = int(std::lround(double(k + 1) * 100.0 / fps_) - std::lround(double(k) * 100.0 / fps_));

  if (pending_) {
    const Rect againstPending = changedRect(pendingPicture_, indices);
    // The same picture again costs no new image; the waiting one is just shown longer.
    if (againstPending.isEmpty()) {
      pendingDelay_ += delay;
      return true;
    }
    if (pendingDelay_ < 2) {
      // Too short to be shown faithfully: this frame takes the waiting one's place.
      Rect rect = changedRect(writtenIndices_, indices);
      // The picture equals the one in the output, yet its time must be carried by some image, so a
      // single pixel is stored. The edges are inclusive, which makes this rectangle 1 x 1.
      if (rect.isEmpty()) rect = Rect{0, 0, 0, 0};
      makePending(indices, rect, pendingDelay_ + delay);
      return true;
    }
    if (!writePending(error)) return false;
  }
  // Compared after writePending, which has just made the frame before this one the written
  // picture.
  Rect rect = changedRect(writtenIndices_, indices);
  if (rect.isEmpty()) rect = Rect{0, 0, 0, 0};
  makePending(indices, rect, delay);
  return true;
}

bool GifWriter::writePending(QString* error) {
  if (!pending_) return true;
  // The frames before this one go to the file now; this one stays in memory until the next, so that
  // close can still shorten its delay for a last frame that would be too short.
  if (!checkFile(error)) return false;
  // Graphic control block. Its flags leave the picture in place after its time, which the partial
  // rectangles rely on, and use no transparent colour.
  out_.append("\x21\xF9\x04\x04", 4);
  // Remembered so that close can overwrite the two delay bytes while they are still in the buffer.
  lastDelayOffset_ = out_.size();
  put16(out_, std::clamp(pendingDelay_, 1, 65535));
  out_.append(char(0));
  out_.append(char(0));
  out_.append(char(0x2C));
  put16(out_, pendingRect_.left);
  put16(out_, pendingRect_.top);
  put16(out_, pendingRect_.right - pendingRect_.left + 1);
  put16(out_, pendingRect_.bottom - pendingRect_.top + 1);
  out_.append(char(0));
  writeLzw(pendingIndices_);
  pending_ = false;
  // From now on this is what a viewer shows, and the next rectangle is measured against it.
  writtenIndices_ = pendingPicture_;
  lastDelay_ = std::clamp(pendingDelay_, 1, 65535);
  return true;
}

// Encodes the indices as GIF LZW data: it extends the current string while the table knows it,
// else emits its code and adds the longer string.
void GifWriter::writeLzw(const std::vector<uint8_t>& indices) {
  constexpr int kClear = 256, kEnd = 257;
  out_.append(char(8));
  // Indexed by string code and next colour. 0 means unknown, which is unambiguous because new
  // codes start at 258, after the 256 colours, clear and end.
  std::unique_ptr<uint16_t[]> table(new uint16_t[4096 * 256]());
  QByteArray block;
  block.reserve(255);
  uint32_t bits = 0;
  int bitCount = 0;
  auto flushBlock = [&]() {
    if (block.isEmpty()) return;
    out_.append(char(block.size()));
    out_.append(block);
    block.clear();
  };
  auto emit = [&](int code, int width) {
    // Codes are packed from the lowest bit up and cut into bytes across code borders.
    bits |= uint32_t(code) << bitCount;
    bitCount += width;
    while (bitCount >= 8) {
      block.append(char(bits & 0xff));
      bits >>= 8;
      bitCount -= 8;
      // A block's length is stored in one byte, so 255 is the most it can hold.
      if (block.size() == 255) flushBlock();
    }
  };
  int width = 9;
  int nextCode = 258;
  emit(kClear, width);
  int prefix = -1;
  for (uint8_t index : indices) {
    if (prefix < 0) {
      prefix = index;
      continue;
    }
    uint16_t& entry = table[size_t(prefix) * 256 + index];
    if (entry) {
      prefix = entry;
      continue;
    }
    emit(prefix, width);
    const int assigned = nextCode++;
    entry = uint16_t(assigned);
    // Assigning code 512 is the first that does not fit into 9 bits, so the codes after it use 10.
    if (assigned >= (1 << width)) ++width;
    // Codes end at 12 bits. The clear code tells the decoder to start over, and the table, width
    // and next code must be reset with it or the two sides would disagree.
    if (assigned == 4095) {
      emit(kClear, width);
      std::fill(table.get(), table.get() + 4096 * 256, uint16_t(0));
      width = 9;
      nextCode = 258;
    }
    prefix = index;
  }
  if (prefix >= 0) emit(prefix, width);
  emit(kClear, prefix >= 0 ? width : 9);
  emit(kEnd, 9);
  if (bitCount > 0) {
    block.append(char(bits & 0xff));
    bits = 0;
    bitCount = 0;
  }
  if (block.size() == 255) flushBlock();
  flushBlock();
  // A block of length zero ends the image data.
  out_.append(char(0));
}

bool GifWriter::close(QString* error) {
  if (!isOpen_) {
    if (error) *error = tr("The GIF is not open.");
    return false;
  }
  // Only the last frame can still be shorter than 2 hundredths: it takes the time it lacks from the frame
  // before it when that one stays at 2 or more, so the total stays exact.
  // When it cannot, the frame before shows for the rest of the time instead (a last picture shorter than
  // 2 hundredths is never seen anyway). A GIF of that one frame alone shows it for 2.
  if (pending_ && pendingDelay_ < 2) {
    // With 7 before and 1 pending, 1 is lacking, giving 6 and 2. With 2 before, the pending frame
    // is dropped and the earlier one shows for 3.
    const int lacking = 2 - pendingDelay_;
    auto setLastDelay = [this](int delay) {
      lastDelay_ = std::clamp(delay, 1, 65535);
      out_[lastDelayOffset_] = char(lastDelay_ & 0xff);
      out_[lastDelayOffset_ + 1] = char((lastDelay_ >> 8) & 0xff);
    };
    if (lastDelayOffset_ >= 0 && lastDelay_ - lacking >= 2) {
      setLastDelay(lastDelay_ - lacking);
      pendingDelay_ = 2;
    } else if (lastDelayOffset_ >= 0) {
      setLastDelay(lastDelay_ + pendingDelay_);
      // With nothing pending, writePending returns at once and the corrected bytes go out with the
      // trailer below.
      pending_ = false;
    } else {
      pendingDelay_ = 2;
    }
  }
  if (!writePending(error)) return false;
  out_.append(char(0x3B));
  if (!checkFile(error)) return false;
  file_.close();
  isOpen_ = false;
  // Closing flushes what the file object still buffers, so a full disk may show up here for the
  // first time. The writer no longer counts as open then, and the caller must call discard to
  // remove the file.
  if (file_.error() != QFileDevice::NoError) {
    if (error) *error = tr("Writing the GIF failed: %1").arg(file_.errorString());
    return false;
  }
  return true;
}

// Goes by the file name and not by isOpen_, so it also cleans up after a failed close. Called
// after a successful one, it would delete the finished GIF.
void GifWriter::discard() {
  if (file_.isOpen()) file_.close();
  if (!file_.fileName().isEmpty()) QFile::remove(file_.fileName());
  isOpen_ = false;
  pending_ = false;
}

}  // namespace kd
