/*
 * Holds the signal mathematics of the isolator and the reader of its tables. analyseFrame windows
 * 960 samples and transforms them; synthesiseFrame goes the other way and adds the result to the
 * output. Both use splitTransform, which leaves its two halves to the recursive fft, and all of
 * them share one twiddle table. The scale is applied in the forward direction only, so the two
 * frame functions belong together.
 */
#include <QFile>
#include <QtEndian>

#include <cmath>

#include "app/core/translation.h"
#include "ml/voice/voice_isolator.h"

namespace kd::VoiceIsolator {
namespace {

// Two tables of 481 * 32 = 15392 floats and a window of 960 make 31744 floats of 4 bytes.
constexpr qint64 kAuxiliaryBytes = 126976;
constexpr int kErbValues = kBins * kBands;

std::vector<std::complex<double>> makeTwiddles() {
  std::vector<std::complex<double>> table(kFrameLength);
  table[0] = 1.0;
  for (int k = 1; k < kFrameLength; ++k) {
    const double theta = (k * -6.283185307179586) / kFrameLength;
    table[size_t(k)] = {std::cos(theta), std::sin(theta)};
  }
  return table;
}

// The 960-point transform of real-valued data as one radix-2 split over two 480-point transforms.
void splitTransform(const std::complex<double>* input, std::complex<double>* output, bool inverse) {
  const std::vector<std::complex<double>>& tw = twiddleTable();
  std::complex<double> even[kHop];
  std::complex<double> odd[kHop];
  std::complex<double> scratch[kHop];
  for (int j = 0; j < kHop; ++j) {
    even[j] = input[2 * j];
    odd[j] = input[2 * j + 1];
  }
  fft(tw, even, scratch, kHop, inverse);
  fft(tw, odd, scratch, kHop, inverse);
  for (int k = 0; k < kHop; ++k) {
    const std::complex<double> low = inverse ? std::conj(tw[size_t(k)]) : tw[size_t(k)];
    // The entry half a turn further on is the negative of low, so the second half of the output is
    // even minus low times odd.
    const std::complex<double> high = inverse ? std::conj(tw[size_t(k + kHop)]) : tw[size_t(k + kHop)];
    output[k] = even[k] + low * odd[k];
    output[k + kHop] = even[k] + high * odd[k];
  }
}

}  // namespace

const std::vector<std::complex<double>>& twiddleTable() {
  static const std::vector<std::complex<double>> table = makeTwiddles();
  return table;
}

void fft(const std::vector<std::complex<double>>& twiddles, std::complex<double>* data, std::complex<double>* scratch,
         int n, bool inverse) {
  if (n <= 1) return;
  // 960 is 2^6 * 3 * 5, so a divisor left without the factors 2 and 3 is 5. 480 splits by 2 five
  // times, then by 3 and by 5.
  const int radix = n % 2 == 0 ? 2 : (n % 3 == 0 ? 3 : 5);
  const int m = n / radix;
  // Gathers every radix-th value: for n = 6, the values 0, 2, 4 and then 1, 3, 5.
  for (int l = 0; l < radix; ++l)
    for (int j = 0; j < m; ++j) scratch[l * m + j] = data[j * radix + l];
  // The buffers swap roles: each part is transformed in place in scratch with data as its work
  // space, so the loops below read scratch and write data.
  for (int l = 0; l < radix; ++l) fft(twiddles, scratch + l * m, data + l * m, m, inverse);
  const int stride = kFrameLength / n;
  for (int k = 0; k < m; ++k) {
    for (int i = 0; i < radix; ++i) {
      const int out = k + i * m;
      std::complex<double> sum = 0.0;
      for (int l = 0; l < radix; ++l) {
        // The product can pass the end of the table and wraps by whole turns: for n = 5, l = 4 and
        // out = 4 it is 16 * 192 = 3072, which becomes 192.
        const std::complex<double> w = twiddles[size_t((l * out * stride) % kFrameLength)];
        sum += scratch[l * m + k] * (inverse ? std::conj(w) : w);
      }
      data[out] = sum;
    }
  }
}

void analyseFrame(const std::vector<float>& signal, int frame, const std::vector<float>& window,
                  std::vector<std::complex<float>>* spectrum) {
  std::complex<double> windowed[kFrameLength];
  const qint64 first = qint64(frame - 1) * kHop;
  const qint64 length = qint64(signal.size());
  for (int j = 0; j < kFrameLength; ++j) {
    const qint64 s = first + j;
    const double x = s >= 0 && s < length ? double(signal[size_t(s)]) : 0.0;
    windowed[j] = double(window[size_t(j)]) * x;
  }
  std::complex<double> transformed[kFrameLength];
  splitTransform(windowed, transformed, false);
  spectrum->resize(kBins);
  // Divides by 960 here because the inverse transform in synthesiseFrame is not scaled.
  constexpr double kScale = 0.0010416666666666667;
  for (int k = 0; k < kBins; ++k)
    (*spectrum)[size_t(k)] = {float(transformed[k].real() * kScale), float(transformed[k].imag() * kScale)};
}

void synthesiseFrame(const std::vector<std::complex<float>>& bins, int frame, const std::vector<float>& window,
                     std::vector<float>* output) {
  std::complex<double> full[kFrameLength];
  for (int k = 0; k < kBins; ++k) full[k] = std::complex<double>(bins[size_t(k)]);
  // A real signal has mirrored, conjugate bins: 1 to 479 fill 959 down to 481, while 0 and 480
  // have no partner.
  for (int k = 1; k < kHop; ++k) full[kFrameLength - k] = std::conj(full[k]);
  std::complex<double> rebuilt[kFrameLength];
  splitTransform(full, rebuilt, true);
  const qint64 first = qint64(frame - 1) * kHop;
  const qint64 length = qint64(output->size());
  for (int j = 0; j < kFrameLength; ++j) {
    const qint64 s = first + j;
    // The window is applied a second time here, so an unchanged spectrum gives the signal back
    // where the squares of the two overlapping weights add up to one.
    if (s >= 0 && s < length) (*output)[size_t(s)] += float(rebuilt[j].real()) * window[size_t(j)];
  }
}

bool readAuxiliary(const QString& path, VoiceAuxiliary* tables, QString* error) {
  QFile file(path);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly) && file.size() == kAuxiliaryBytes) bytes = file.readAll();
  // A missing file, a wrong size and a short read all end in this one check.
  if (bytes.size() != kAuxiliaryBytes) {
    if (error) *error = kd::tr("The voice model's files are incomplete. Download them again.");
    return false;
  }
  auto floatsAt = [&](qsizetype offset, int count) {
    std::vector<float> values(static_cast<size_t>(count));
    qFromLittleEndian<float>(bytes.constData() + offset, count, values.data());
    return values;
  };
  tables->erbBands = floatsAt(0, kErbValues);
  // The byte offsets are 61568 here and 123136 for the window, whose 3840 bytes end exactly at
  // 126976.
  tables->erbInverse = floatsAt(qsizetype(kErbValues) * 4, kErbValues);
  tables->window = floatsAt(qsizetype(kErbValues) * 8, kFrameLength);
  return true;
}

}  // namespace kd::VoiceIsolator
