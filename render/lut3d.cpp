#include "render/lut3d.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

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

const QRegularExpression& whitespace() {
  static const QRegularExpression expression(QStringLiteral("\\s+"));
  return expression;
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
bool readCappedLine(QFile& file, qint64& bytesRead, QByteArray& line, bool& tooLong) {
  tooLong = false;
  if (file.atEnd()) return false;
  line = file.readLine(kMaxLineBytes + 1);
  bytesRead += line.size();
  if (line.isEmpty()) return false;
  while (line.size() >= kMaxLineBytes && !line.endsWith('\n')) {
    tooLong = true;
    if (bytesRead > kMaxCubeFileBytes || file.atEnd()) break;
    line = file.readLine(kMaxLineBytes + 1);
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
  const QStringList tokens = line.split(whitespace(), Qt::SkipEmptyParts);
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
  bool tooLong = false;
  while (true) {
    if (!readCappedLine(file, bytesRead, raw, tooLong)) break;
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

void applyLut3d(QImage& image, const Lut3d& lut, double mix) {
  if (image.isNull() || !lut.isUsable() || !(mix > 0.0)) return;
  mix = std::min(mix, 1.0);
  toPremultipliedArgb(image);
  const int n = lut.size;
  const float* table = lut.values.data();
  double lo[3], span[3];
  // Opaque pixels have only 256 possible values per channel: their coordinates are looked up.
  std::array<std::array<LutCoordinate, 256>, 3> opaque;
  for (int k = 0; k < 3; ++k) {
    lo[k] = lut.domainMin[k];
    span[k] = double(lut.domainMax[k]) - double(lut.domainMin[k]);
    for (int c = 0; c < 256; ++c) opaque[k][c] = lutCoordinate(c, lo[k], span[k], n);
  }
  const size_t stepG = size_t(n) * 3;
  const size_t stepB = size_t(n) * n * 3;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int width = image.width();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      quint32 lastIn = 0, lastOut = 0;  // alpha 0: never a match for a pixel that is mapped
      for (int x = 0; x < width; ++x) {
        const quint32 p = row[x];
        const int a = pixelAlpha(p);
        if (a == 0) continue;
        if (p == lastIn) {
          row[x] = lastOut;
          continue;
        }
        double c[3] = {double(pixelRed(p)), double(pixelGreen(p)), double(pixelBlue(p))};
        LutCoordinate at[3];
        if (a == 255) {
          at[0] = opaque[0][pixelRed(p)];
          at[1] = opaque[1][pixelGreen(p)];
          at[2] = opaque[2][pixelBlue(p)];
        } else {
          for (int k = 0; k < 3; ++k) {
            c[k] *= 255.0 / a;
            at[k] = lutCoordinate(c[k], lo[k], span[k], n);
          }
        }
        const float* cell = table + at[2].index * stepB + at[1].index * stepG + size_t(at[0].index) * 3;
        const double fr = at[0].fraction, fg = at[1].fraction, fb = at[2].fraction;
        double out[3];
        for (int ch = 0; ch < 3; ++ch) {
          // Along red first, then green, then blue.
          const float* q = cell + ch;
          const double r00 = q[0] + (q[3] - q[0]) * fr;
          const double r10 = q[stepG] + (q[stepG + 3] - q[stepG]) * fr;
          const double r01 = q[stepB] + (q[stepB + 3] - q[stepB]) * fr;
          const double r11 = q[stepB + stepG] + (q[stepB + stepG + 3] - q[stepB + stepG]) * fr;
          const double g0 = r00 + (r10 - r00) * fg;
          const double g1 = r01 + (r11 - r01) * fg;
          const double value = g0 + (g1 - g0) * fb;
          out[ch] = (value * 255.0 - c[ch]) * mix + c[ch];
          if (a < 255) out[ch] *= a / 255.0;
        }
        // Kept within the alpha so the pixel stays validly premultiplied even for table values
        // above 1.
        lastIn = p;
        lastOut = makePixel(a, roundClamped(out[0], a), roundClamped(out[1], a), roundClamped(out[2], a));
        row[x] = lastOut;
      }
    }
  });
}

}  // namespace kd
