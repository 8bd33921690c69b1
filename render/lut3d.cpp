#include "render/lut3d.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "app/core/translation.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

constexpr int kMaxLutSize = 256;
constexpr qint64 kMaxLutFloats = qint64(kMaxLutSize) * kMaxLutSize * kMaxLutSize * 3;
// No line of a real .cube comes near this; longer ones are skipped rather than held in memory.
constexpr qint64 kMaxLineBytes = 64 * 1024;
// The shortest data line, "0 0 0\n": bounds what a file of a given size can hold.
constexpr qint64 kMinDataLineBytes = 6;

// The words of a line between runs of ASCII white space, as a split at "\\s+" without empty parts
// gives them: a table of two million lines is read in a second, not twenty.
QStringList cubeWords(const QString& line) {
  const auto space = [](QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
  };
  QStringList words;
  qsizetype at = 0;
  const qsizetype size = line.size();
  while (at < size) {
    while (at < size && space(line.at(at))) ++at;
    const qsizetype start = at;
    while (at < size && !space(line.at(at))) ++at;
    if (at > start) words.append(line.mid(start, at - start));
  }
  return words;
}

bool startsWithLetter(const QString& line) {
  if (line.isEmpty()) return false;
  const QChar first = line.at(0);
  if (first.isHighSurrogate() && line.size() > 1 && line.at(1).isLowSurrogate()) {
    return QChar::isLetter(QChar::surrogateToUcs4(first, line.at(1)));
  }
  return first.isLetter();
}

bool readFloat(const QString& token, float& out) {
  bool ok = false;
  const float v = token.toFloat(&ok);
  if (!ok || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Reads the next line into line. A line longer than kMaxLineBytes is consumed in pieces and
// flagged tooLong, so it is never held whole. False at the end of the file.
// Reads up to kMaxLineBytes + 1 bytes of a line through scratch, which is kept from line to line: a
// buffer of the largest line made afresh for every line cost a kernel call each, most of the time of a
// large table.
void readLinePiece(QFile& file, QByteArray& scratch, QByteArray& line) {
  scratch.resize(kMaxLineBytes + 2);
  const qint64 n = file.readLine(scratch.data(), scratch.size());
  line = n > 0 ? QByteArray(scratch.constData(), n) : QByteArray();
}

bool readCappedLine(QFile& file, qint64& bytesRead, QByteArray& scratch, QByteArray& line, bool& tooLong) {
  tooLong = false;
  if (file.atEnd()) return false;
  readLinePiece(file, scratch, line);
  bytesRead += line.size();
  if (line.isEmpty()) return false;
  while (line.size() >= kMaxLineBytes && !line.endsWith('\n')) {
    tooLong = true;
    if (bytesRead > kMaxCubeFileBytes || file.atEnd()) break;
    readLinePiece(file, scratch, line);
    bytesRead += line.size();
    if (line.isEmpty()) break;
  }
  return true;
}

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool Lut3d::isUsable() const {
  // 2048 keeps size^3 * 3 inside 64 bits; no table that large fits in memory anyway.
  if (size < 2 || size > 2048) return false;
  const qint64 n = size;
  return static_cast<qint64>(values.size()) == n * n * n * 3;
}

bool loadCubeLut(const QString& path, Lut3d& lut, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return fail(error, tr("Kadrelino could not open the LUT %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
  return readCubeLut(file, path, lut, error);
}

namespace {

// What the lines read so far say: the table size, its values and the input range.
struct CubeParse {
  int n = 0;
  std::vector<float> values;
  qint64 floatsRead = 0;
  std::array<float, 3> domainMin{0.0f, 0.0f, 0.0f};
  std::array<float, 3> domainMax{1.0f, 1.0f, 1.0f};
};

// DOMAIN_MIN, DOMAIN_MAX or LUT_3D_INPUT_RANGE and their numbers.
bool readCubeRange(const QString& line, const QStringList& tokens, CubeParse& cube, const QString& shown,
                   QString* error) {
  const QString& keyword = tokens.at(0);
  const bool isDomainMin = keyword == QLatin1String("DOMAIN_MIN");
  const bool isInputRange = keyword == QLatin1String("LUT_3D_INPUT_RANGE");
  const QString notRange = tr("%1 is not a valid 3D .cube LUT: \"%2\" is not a range.").arg(shown, line);
  const int needed = isInputRange ? 2 : 3;
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (tokens.size() < needed + 1) return fail(error, notRange);
  for (int i = 0; i < needed; ++i) {
    if (!readFloat(tokens.at(i + 1), v[i])) return fail(error, notRange);
  }
  if (isInputRange) {
    cube.domainMin.fill(v[0]);
    cube.domainMax.fill(v[1]);
  } else {
    std::array<float, 3>& target = isDomainMin ? cube.domainMin : cube.domainMax;
    for (int i = 0; i < 3; ++i) target[i] = v[i];
  }
  return true;
}

// One line without its comment, not empty: the size, a range, a row of three numbers, or a keyword
// that is skipped. False, with the reason, when the line makes the file unusable.
bool readCubeLine(const QString& line, CubeParse& cube, qint64 fileSize, const QString& shown, QString* error) {
  const QStringList tokens = cubeWords(line);
  if (line.startsWith(QLatin1String("LUT_3D_SIZE"))) {
    bool ok = false;
    cube.n = tokens.size() > 1 ? tokens.at(1).toInt(&ok, 10) : 0;
    if (!ok) cube.n = 0;
    if (cube.n < 2 || cube.n > kMaxLutSize)
      return fail(error, tr("Unsupported LUT size %1 in %2.").arg(cube.n).arg(shown));
    // Reserve no more than the file can hold, so a short file that claims the largest size
    // does not allocate for it.
    const qint64 wanted = qint64(cube.n) * cube.n * cube.n * 3;
    const qint64 possible = (fileSize > 0 ? fileSize / kMinDataLineBytes : 0) * 3;
    cube.values.reserve(static_cast<size_t>(std::min(wanted, std::max<qint64>(possible, 3))));
    return true;
  }
  if (line.startsWith(QLatin1String("LUT_1D_SIZE"))) {
    return fail(error, tr("%1 is a 1D LUT; Kadrelino supports 3D .cube LUTs.").arg(shown));
  }
  const QString& keyword = tokens.at(0);
  if (keyword == QLatin1String("DOMAIN_MIN") || keyword == QLatin1String("DOMAIN_MAX") ||
      keyword == QLatin1String("LUT_3D_INPUT_RANGE"))
    return readCubeRange(line, tokens, cube, shown, error);
  if (!startsWithLetter(line) && tokens.size() == 3) {
    float v[3];
    for (int i = 0; i < 3; ++i) {
      if (!readFloat(tokens.at(i), v[i])) {
        return fail(error, tr("%1 is not a valid 3D .cube LUT: \"%2\" is not three numbers.").arg(shown, line));
      }
    }
    // Past the largest table the file can only fail the count; keep counting, stop storing.
    if (cube.floatsRead < kMaxLutFloats) cube.values.insert(cube.values.end(), v, v + 3);
    cube.floatsRead += 3;
  }
  return true;
}

}  // namespace

bool readCubeLut(QFile& file, const QString& path, Lut3d& lut, QString* error) {
  const QString shown = QDir::toNativeSeparators(path);
  const auto tooLarge = [&shown] {
    return tr("%1 is too large for a 3D .cube LUT (more than %2 MB).")
        .arg(shown)
        .arg(kMaxCubeFileBytes / (1024 * 1024));
  };
  const qint64 fileSize = file.size();
  if (fileSize > kMaxCubeFileBytes) return fail(error, tooLarge());

  CubeParse cube;
  qint64 bytesRead = 0;
  bool firstLine = true;
  QByteArray raw;
  QByteArray scratch;
  bool tooLong = false;
  while (true) {
    if (!readCappedLine(file, bytesRead, scratch, raw, tooLong)) break;
    // Devices that report no size (pipes, character devices) stop at the cap too.
    if (bytesRead > kMaxCubeFileBytes) return fail(error, tooLarge());
    if (tooLong) continue;
    if (firstLine && raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
    firstLine = false;
    QString line = QString::fromUtf8(raw);
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    if (hash >= 0) line.truncate(hash);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    if (!readCubeLine(line, cube, fileSize, shown, error)) return false;
  }

  for (int i = 0; i < 3; ++i) {
    if (!(cube.domainMax[i] > cube.domainMin[i])) {
      return fail(error,
                  tr("%1 is not a valid 3D .cube LUT: its input range ends where it begins.").arg(shown));
    }
  }
  const qint64 expected = qint64(cube.n) * cube.n * cube.n;
  if (cube.n > 1 && cube.floatsRead == expected * 3) {
    lut.size = cube.n;
    lut.values = std::move(cube.values);
    lut.domainMin = cube.domainMin;
    lut.domainMax = cube.domainMax;
    return true;
  }
  return fail(error, tr("%1 is not a valid 3D .cube LUT (expected %2 entries, found %3).")
                         .arg(shown)
                         .arg(expected)
                         .arg(cube.floatsRead / 3));
}

namespace {

// Where one channel value falls in the table: the cell index and the fraction within it.
struct LutCoordinate {
  int index = 0;
  double fraction = 0.0;
};

LutCoordinate lutCoordinate(double c, double lo, double span, int n) {
  double t = (c / 255.0 - lo) / span;
  t = (t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0) * (n - 1);
  const int i = std::min(static_cast<int>(t), n - 2);
  return {i, t - i};
}

}  // namespace

namespace {

// One call's table and settings, shared by the bands.
struct LutPass {
  const float* table = nullptr;
  int n = 0;
  size_t stepG = 0, stepB = 0;
  double lo[3] = {}, span[3] = {};
  double mix = 1.0;
  // Opaque pixels have only 256 possible values per channel: their coordinates are looked up.
  std::array<std::array<LutCoordinate, 256>, 3> opaque;
};

// The pixel's colour (unpremultiplied) and its three table coordinates.
inline void pixelCoordinates(const LutPass& pass, quint32 p, int a, double c[3], LutCoordinate at[3]) {
  c[0] = double(pixelRed(p));
  c[1] = double(pixelGreen(p));
  c[2] = double(pixelBlue(p));
  if (a == 255) {
    at[0] = pass.opaque[0][pixelRed(p)];
    at[1] = pass.opaque[1][pixelGreen(p)];
    at[2] = pass.opaque[2][pixelBlue(p)];
    return;
  }
  for (int k = 0; k < 3; ++k) {
    c[k] *= 255.0 / a;
    at[k] = lutCoordinate(c[k], pass.lo[k], pass.span[k], pass.n);
  }
}

// Kept within the alpha so the pixel stays validly premultiplied even for table values above 1.
inline quint32 lutResult(int a, const double out[3]) {
  return makePixel(a, roundClamped(out[0], a), roundClamped(out[1], a), roundClamped(out[2], a));
}

quint32 lutPixel(const LutPass& pass, quint32 p, int a) {
  double c[3];
  LutCoordinate at[3];
  pixelCoordinates(pass, p, a, c, at);
  const size_t stepG = pass.stepG, stepB = pass.stepB;
  const float* cell = pass.table + at[2].index * stepB + at[1].index * stepG + size_t(at[0].index) * 3;
  const double fr = at[0].fraction, fg = at[1].fraction, fb = at[2].fraction;
  double out[3];
  for (int ch = 0; ch < 3; ++ch) {
    // Along red first, then green, then blue; the differences of neighbouring entries in float.
    const float* q = cell + ch;
    const double r00 = q[0] + (q[3] - q[0]) * fr;
    const double r10 = q[stepG] + (q[stepG + 3] - q[stepG]) * fr;
    const double r01 = q[stepB] + (q[stepB + 3] - q[stepB]) * fr;
    const double r11 = q[stepB + stepG] + (q[stepB + stepG + 3] - q[stepB + stepG]) * fr;
    const double g0 = r00 + (r10 - r00) * fg;
    const double g1 = r01 + (r11 - r01) * fg;
    const double value = g0 + (g1 - g0) * fb;
    out[ch] = (value * 255.0 - c[ch]) * pass.mix + c[ch];
    if (a < 255) out[ch] *= a / 255.0;
  }
  return lutResult(a, out);
}

void lutRows(const LutPass& pass, quint32* row, int width) {
  quint32 lastIn = 0, lastOut = 0;  // alpha 0: never a match for a pixel that is mapped
  for (int x = 0; x < width; ++x) {
    const quint32 p = row[x];
    const int a = pixelAlpha(p);
    if (a == 0) continue;
    if (p != lastIn) {
      lastIn = p;
      lastOut = lutPixel(pass, p, a);
    }
    row[x] = lastOut;
  }
}

#if defined(__x86_64__)
#define KD_AVX __attribute__((target("avx"), always_inline)) inline

// q[0] + (q[3] - q[0]) * f for the three channels of the entry at q (the fourth float may lie past
// the table and is not read).
KD_AVX __m256d lutAlong(const float* q, __m256d f) {
  const __m128i three = _mm_setr_epi32(-1, -1, -1, 0);
  const __m128 low = _mm_maskload_ps(q, three), high = _mm_maskload_ps(q + 3, three);
  return _mm256_add_pd(_mm256_cvtps_pd(low), _mm256_mul_pd(_mm256_cvtps_pd(_mm_sub_ps(high, low)), f));
}

KD_AVX __m256d lutBetween(__m256d from, __m256d to, __m256d f) {
  return _mm256_add_pd(from, _mm256_mul_pd(_mm256_sub_pd(to, from), f));
}

// lutResult of the lanes red, green, blue: roundClamped on each (NaN and below -0.5 give 0, at
// least the alpha gives the alpha, else rounded half up), without a branch on the colour.
KD_AVX quint32 lutResultAvx(int a, __m256d v) {
  const __m256d top = _mm256_set1_pd(double(a));
  const __m256d inside = _mm256_cmp_pd(v, _mm256_set1_pd(-0.5), _CMP_GT_OQ);
  const __m256d kept = _mm256_and_pd(inside, _mm256_min_pd(v, top));
  const __m128i whole = _mm256_cvttpd_epi32(kept);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(kept, _mm256_cvtepi32_pd(whole)), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  const __m128i step = _mm256_cvtpd_epi32(_mm256_and_pd(up, _mm256_set1_pd(1.0)));
  const __m128i rounded = _mm_min_epi32(_mm_add_epi32(whole, step), _mm_set1_epi32(a));
  // Bytes blue, green, red from lanes 2, 1, 0.
  const __m128i ordered = _mm_shuffle_epi32(rounded, _MM_SHUFFLE(3, 0, 1, 2));
  const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(ordered, ordered), _mm_setzero_si128());
  return quint32(_mm_cvtsi128_si32(bytes)) | quint32(a) << 24;
}

// lutRows with the three channels of a pixel in the lanes of one register of four doubles: every
// lane through the operations of lutPixel in its order (the float differences as floats, no fused
// multiply-add), so the bytes are the same.
__attribute__((target("avx"))) void lutRowsAvx(const LutPass& pass, quint32* row, int width) {
  const size_t stepG = pass.stepG, stepB = pass.stepB;
  const __m256d mix = _mm256_set1_pd(pass.mix), full = _mm256_set1_pd(255.0);
  quint32 lastIn = 0, lastOut = 0;
  for (int x = 0; x < width; ++x) {
    const quint32 p = row[x];
    const int a = pixelAlpha(p);
    if (a == 0) continue;
    if (p != lastIn) {
      double c[3];
      LutCoordinate at[3];
      pixelCoordinates(pass, p, a, c, at);
      const float* cell = pass.table + at[2].index * stepB + at[1].index * stepG + size_t(at[0].index) * 3;
      const __m256d fr = _mm256_set1_pd(at[0].fraction), fg = _mm256_set1_pd(at[1].fraction);
      const __m256d fb = _mm256_set1_pd(at[2].fraction);
      const __m256d g0 = lutBetween(lutAlong(cell, fr), lutAlong(cell + stepG, fr), fg);
      const __m256d g1 = lutBetween(lutAlong(cell + stepB, fr), lutAlong(cell + stepB + stepG, fr), fg);
      const __m256d value = lutBetween(g0, g1, fb);
      const __m256d colour = _mm256_setr_pd(c[0], c[1], c[2], 0.0);
      __m256d out = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(value, full), colour), mix), colour);
      if (a < 255) out = _mm256_mul_pd(out, _mm256_set1_pd(a / 255.0));
      lastIn = p;
      lastOut = lutResultAvx(a, out);
    }
    row[x] = lastOut;
  }
}
#undef KD_AVX
#endif

}  // namespace

void applyLut3d(QImage& image, const Lut3d& lut, double mix) {
  if (image.isNull() || !lut.isUsable() || !(mix > 0.0)) return;
  toPremultipliedArgb(image);
  auto pass = std::make_unique<LutPass>();
  pass->mix = std::min(mix, 1.0);
  pass->n = lut.size;
  pass->table = lut.values.data();
  for (int k = 0; k < 3; ++k) {
    pass->lo[k] = lut.domainMin[k];
    pass->span[k] = double(lut.domainMax[k]) - double(lut.domainMin[k]);
    for (int c = 0; c < 256; ++c) pass->opaque[k][c] = lutCoordinate(c, pass->lo[k], pass->span[k], pass->n);
  }
  pass->stepG = size_t(pass->n) * 3;
  pass->stepB = size_t(pass->n) * pass->n * 3;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int width = image.width();
#if defined(__x86_64__)
  static const bool avx = __builtin_cpu_supports("avx");
#else
  constexpr bool avx = false;
#endif
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
#if defined(__x86_64__)
      if (avx) {
        lutRowsAvx(*pass, row, width);
        continue;
      }
#endif
      lutRows(*pass, row, width);
    }
  });
}

}  // namespace kd
