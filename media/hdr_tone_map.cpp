/*
 * Converts HDR pixels to 8-bit sRGB and back. On the way in, toneMapHdrFrame decodes to linear
 * light, changes primaries, compresses highlights above a knee and notes the reduction in the gain
 * map. On the way out, expandToHdr multiplies that reduction back in, changes primaries again and
 * encodes for the chosen transfer. Costly curves are read from tables that are built on first use
 * and are constant afterwards, so threads share them without locks.
 */
#include "media/hdr_tone_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

namespace kd {

namespace {

constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.55991073;
constexpr double kPqInverseM1 = 6.277394636015326;
constexpr double kPqM1 = 0.1593017578125;
constexpr double kPqM2 = 78.84375;
constexpr double kPqInverseM2 = 0.012683313515655966;
constexpr double kPqC1 = 0.8359375;
constexpr double kPqC2 = 18.8515625;
constexpr double kPqC3 = 18.6875;
constexpr double kPeak = 4.926108374384237;  // 1000 / 203
constexpr double kLnPeak = 1.5945492999403497;
// Maps the logarithm of a gain onto one byte: a gain of 1 gives 0, a gain of kPeak gives 255.
constexpr double kGainScale = 159.9197967786504;  // 255 / ln(peak)
constexpr double kKnee = 0.8;

constexpr int kCodeEntries = 4096;     // 12-bit input codes
constexpr int kSrgbEntries = 4097;     // linear 0..1 in 1/4096 steps
constexpr int kSquareEntries = 16385;  // indexed by the square root, dense near black

using DecodeTable = std::array<float, kCodeEntries>;

// Linear light for each 12-bit code. PQ comes out relative to reference white, so the top code
// gives 10000 / 203, about 49.3. HLG comes out as scene light from 0 to 1; its system gamma
// depends on the whole pixel and is applied in toneMapHdrFrame.
DecodeTable makeDecodeTable(int transfer) {
  DecodeTable table{};
  for (int i = 0; i < kCodeEntries; ++i) {
    const double x = double(i) / 4095.0;
    double value = x;
    if (transfer == kHdrTransferHlg) {
      value = x <= 0.5 ? x * x / 3.0 : (std::exp((x - kHlgC) / kHlgA) + kHlgB) / 12.0;
    } else if (transfer == kHdrTransferPq) {
      const double e = std::pow(x, kPqInverseM2);
      // For the lowest codes e is below kPqC1; without the max, a negative base with a fractional
      // exponent would give NaN.
      value = std::pow(std::max(e - kPqC1, 0.0) / (kPqC2 - kPqC3 * e), kPqInverseM1) * 10000.0 / 203.0;
    }
    table[size_t(i)] = float(value);
  }
  return table;
}

const DecodeTable& decodeTable(int transfer) {
  static const DecodeTable hlg = makeDecodeTable(kHdrTransferHlg);
  static const DecodeTable pq = makeDecodeTable(kHdrTransferPq);
  static const DecodeTable linear = makeDecodeTable(0);
  return transfer == kHdrTransferHlg ? hlg : transfer == kHdrTransferPq ? pq : linear;
}

const std::array<uint8_t, kSrgbEntries>& srgbEncodeTable() {
  static const std::array<uint8_t, kSrgbEntries> table = [] {
    std::array<uint8_t, kSrgbEntries> t{};
    for (int i = 0; i < kSrgbEntries; ++i) {
      const double v = double(i) / 4096.0;
      const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
      t[size_t(i)] = uint8_t(std::clamp(std::lround(255.0 * encoded), 0L, 255L));
    }
    return t;
  }();
  return table;
}

// Rounds to the nearest table step. The clamp matters because the knee limits luma, not single
// channels: a saturated colour can still exceed 1.
inline uint8_t encodeSrgb(float value) {
  const int index = std::clamp(int(value * 4096.0f + 0.5f), 0, kSrgbEntries - 1);
  return srgbEncodeTable()[size_t(index)];
}

// Light in these tables is scaled so that 1.0 is the 1000 cd/m² peak, which puts sRGB white at 1 /
// kPeak = 0.203. inverseGamma and encode are indexed by the square root of light times 16384.
struct ExpandTables {
  std::array<float, 256> srgbDecode{};
  std::array<float, 256> gain{};
  std::vector<float> inverseGamma = std::vector<float>(kSquareEntries);
  std::vector<uint16_t> encode = std::vector<uint16_t>(kSquareEntries);
};

ExpandTables makeExpandTables(bool pq) {
  ExpandTables t;
  for (int i = 0; i < 256; ++i) {
    const double v = double(i) / 255.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    t.srgbDecode[size_t(i)] = float(linear / kPeak);
    t.gain[size_t(i)] = float(std::exp(kLnPeak * double(i) / 255.0));
  }
  for (int i = 0; i < kSquareEntries; ++i) {
    const double root = double(i) / 16384.0;
    const double u = root * root;
    // Undoes the HLG system gamma: display luma is scene luma to the power 1.2, so the factor back
    // to scene light is display luma to the power -1/6. Black is set to 0 because the power would
    // be infinite there. PQ needs no such step.
    t.inverseGamma[size_t(i)] = pq ? 1.0f : (i == 0 ? 0.0f : float(std::pow(u, -1.0 / 6.0)));
    double value = 0;
    if (pq) {
      const double w = std::pow(std::min(1000.0 * u / 10000.0, 1.0), kPqM1);
      value = std::pow((kPqC2 * w + kPqC1) / (kPqC3 * w + 1.0), kPqM2);
    } else if (u <= 1.0 / 12.0) {
      value = std::sqrt(3.0 * u);
    } else if (u <= 1.0) {
      value = kHlgA * std::log(12.0 * u - kHlgB) + kHlgC;
    } else {
      value = kHlgA * std::log(12.0 - kHlgB) + kHlgC;
    }
    t.encode[size_t(i)] = uint16_t(std::clamp(std::lround(value * 65535.0), 0L, 65535L));
  }
  return t;
}

const ExpandTables& expandTables(int transfer) {
  // Function-local statics are built once even when several threads arrive first together.
  static const ExpandTables pq = makeExpandTables(true);
  static const ExpandTables hlg = makeExpandTables(false);
  return transfer == kHdrTransferPq ? pq : hlg;
}

// Writes only rows firstRow up to, but not including, endRow, so bands can run in parallel. Both
// images must hold 32-bit pixels.
void expandRows(const QImage& picture, const QImage* gainMap, const ExpandTables& t, uint16_t* output,
                int stride, int firstRow, int endRow) {
  const int width = picture.width();
  for (int y = firstRow; y < endRow; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    const QRgb* gains = gainMap ? reinterpret_cast<const QRgb*>(gainMap->constScanLine(y)) : nullptr;
    uint16_t* out = output + qsizetype(y) * stride;
    for (int x = 0; x < width; ++x) {
      const float m = gains ? t.gain[size_t(qRed(gains[x]))] : 1.0f;
      const float r = t.srgbDecode[size_t(qRed(in[x]))] * m;
      const float g = t.srgbDecode[size_t(qGreen(in[x]))] * m;
      const float b = t.srgbDecode[size_t(qBlue(in[x]))] * m;
      const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      const float s = luma < 1.0f ? std::sqrt(std::max(luma, 0.0f)) : 1.0f;
      // One factor from the pixel's luma scales all three channels, which keeps their ratios. HLG
      // white without gain: luma 0.203 gives a factor of 1.304, channels of 0.265 and a signal of
      // about 0.75.
      const float f = t.inverseGamma[size_t(std::clamp(int(s * 16384.0f + 0.5f), 0, kSquareEntries - 1))];
      const float channels[3] = {(0.6274f * r + 0.3293f * g + 0.0433f * b) * f,
                                 (0.0691f * r + 0.9195f * g + 0.0114f * b) * f,
                                 (0.0164f * r + 0.0880f * g + 0.8956f * b) * f};
      for (int c = 0; c < 3; ++c) {
        const float root = std::sqrt(std::clamp(channels[c], 0.0f, 1.0f));
        out[x * 3 + c] = t.encode[size_t(std::clamp(int(root * 16384.0f + 0.5f), 0, kSquareEntries - 1))];
      }
    }
  }
}

}  // namespace

QImage toneMapHdrFrame(const uint16_t* input, int width, int height, int stride, int transfer,
                       QImage* gainMap) {
  if (!input || width < 1 || height < 1 || stride < width * 4) return {};
  QImage picture(width, height, QImage::Format_RGB32);
  if (picture.isNull()) return {};
  if (gainMap) {
    *gainMap = QImage(width, height, QImage::Format_Grayscale8);
    // 0 means no reduction, so pixels at or below the knee need no write.
    gainMap->fill(0);
  }
  const DecodeTable& decode = decodeTable(transfer);
  const bool hlg = transfer == kHdrTransferHlg;
  const double kneeRange = 1.0 - kKnee;
  for (int y = 0; y < height; ++y) {
    const uint16_t* in = input + qsizetype(y) * stride;
    QRgb* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
    uchar* gains = gainMap ? gainMap->scanLine(y) : nullptr;
    for (int x = 0; x < width; ++x) {
      const float r = decode[in[x * 4] >> 4];
      const float g = decode[in[x * 4 + 1] >> 4];
      const float b = decode[in[x * 4 + 2] >> 4];
      // Colours outside the sRGB primaries come out negative here and are cut to 0 before luma is
      // taken.
      double red = std::max(0.0, 1.6605 * r - 0.5876 * g - 0.0728 * b);
      double green = std::max(0.0, -0.1246 * r + 1.1329 * g - 0.0083 * b);
      double blue = std::max(0.0, -0.0182 * r - 0.1006 * g + 1.1187 * b);
      double luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
      if (hlg && luma > 0) {
        // HLG system gamma 1.2 for a 1000 cd/m² display.
        const double gain = std::pow(luma, 0.2) * kPeak;
        red *= gain;
        green *= gain;
        blue *= gain;
        luma *= gain;
      }
      if (luma > kKnee) {
        // The curve meets the knee with slope 1 and approaches 1.0. Luma 2.0 becomes 0.9995, so k
        // is about 0.49975 and the stored gain is ln(2.001) * 159.92, rounded to 111.
        const double compressed = kKnee + kneeRange * (1.0 - std::exp(-(luma - kKnee) / kneeRange));
        const double k = compressed / luma;
        red *= k;
        green *= k;
        blue *= k;
        if (gains)
          gains[x] =
              uchar(std::clamp(std::lround(std::log(std::min(kPeak, 1.0 / k)) * kGainScale), 0L, 255L));
      }
      out[x] = qRgb(encodeSrgb(float(red)), encodeSrgb(float(green)), encodeSrgb(float(blue)));
    }
  }
  return picture;
}

void expandToHdr(const QImage& picture, const QImage& gainMap, int transfer, uint16_t* output, int stride) {
  if (picture.isNull() || !output || stride < picture.width() * 3) return;
  // The pixels are read as 32-bit words; anything else is converted rather than read past its rows.
  const QImage source = picture.depth() == 32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
  QImage gains;
  // A map of another size is ignored as a whole. Converting a grey map puts its byte into the red
  // channel, where expandRows reads it.
  if (!gainMap.isNull() && gainMap.size() == source.size())
    gains = gainMap.depth() == 32 ? gainMap : gainMap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const ExpandTables& tables = expandTables(transfer);
  const QImage* gainPointer = gains.isNull() ? nullptr : &gains;

  const int height = source.height();
  const int hardware = std::max(1, int(std::thread::hardware_concurrency()));
  // Dividing by 64 keeps bands at 64 rows or more: 1080 rows allow up to 16 bands, fewer if the
  // machine has fewer hardware threads.
  const int bands = height < 128 ? 1 : std::max(1, std::min(hardware, height / 64));
  if (bands == 1) {
    expandRows(source, gainPointer, tables, output, stride, 0, height);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(size_t(bands));
  for (int i = 0; i < bands; ++i) {
    // Each band ends where the next begins, and the last ends at height: 1000 rows in 3 bands
    // split at 333 and 666. The 64-bit product cannot overflow.
    const int first = int(qint64(i) * height / bands);
    const int end = int(qint64(i + 1) * height / bands);
    try {
      threads.emplace_back(expandRows, std::cref(source), gainPointer, std::cref(tables), output, stride,
                           first, end);
    } catch (const std::exception&) {
      // No thread to be had: the band runs here instead.
      expandRows(source, gainPointer, tables, output, stride, first, end);
    }
  }
  // The threads refer to source and gains, which are locals, so all must finish before this
  // function returns.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace kd
