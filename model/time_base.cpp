/*
 * Converts between frames and microseconds in 128-bit integer arithmetic, saturating only on
 * return, and writes and reads the texts for times and rates. Timecodes count in the whole rate
 * from roundedFps, so at 29.97 each timecode second holds 30 frames and the text drifts from real
 * time. formatTimecode and parseTimecode must keep sharing that rate, or a text would read back as
 * another frame.
 */
#include "model/time_base.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

#include "model/int_math.h"

namespace kd {

using detail::floorDiv;
using detail::Int128;
using detail::saturate;

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMaxTimecodeValue = 1000000000;

// lround(num / den) as a long, before the minimum of 1.
long nominalFps(const FrameRate& rate) {
  return std::lround(static_cast<double>(rate.num) / static_cast<double>(rate.den));
}

QString twoDigits(qint64 v) {
  return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

}  // namespace

int roundedFps(const FrameRate& rate) {
  const long n = nominalFps(rate);
  // Rates below one half round to 0, and formatTimecode divides by this result.
  if (n < 1) return 1;
  if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(n);
}

// frames * den * 2e6 passes 64 bits at rates and positions the project reader accepts, so the exact
// formula runs on 128-bit integers.
qint64 framesToMicroseconds(const FrameRate& rate, qint64 frames) {
  // Doubling both sides lets the added num act as one half, so the floor rounds to nearest. Frame
  // 1 at 30 fps gives 2000030 / 60, which is 33333.
  const Int128 n = Int128(frames) * rate.den * (2 * kMicrosPerSecond) + rate.num;
  return saturate(floorDiv(n, Int128(2) * rate.num));
}

qint64 frameAtMicroseconds(const FrameRate& rate, qint64 microseconds) {
  // The extra microsecond makes up for frame starts that were rounded down. Frame 1 at 30 fps
  // starts at 33333, where 33333 * 30 / 1e6 would floor to 0, while 33334 gives 1.
  const Int128 n = (Int128(microseconds) + 1) * rate.num;
  return saturate(floorDiv(n, Int128(rate.den) * kMicrosPerSecond));
}

// Exact rounding to nearest, halves away from zero: what extended floating point approximates.
qint64 microsecondsToFrames(const FrameRate& rate, qint64 microseconds) {
  const Int128 n = Int128(microseconds) * rate.num;
  const Int128 d = Int128(rate.den) * kMicrosPerSecond;
  // Integer division truncates towards zero, so rounding the magnitude treats both signs alike: at
  // 30 fps, 50000 gives 2 and -50000 gives -2.
  const Int128 magnitude = n < 0 ? -n : n;
  const Int128 q = (2 * magnitude + d) / (2 * d);
  return saturate(n < 0 ? -q : q);
}

FrameRate frameRateFromFps(double fps) {
  if (!(fps > 0)) return FrameRate{0, 0};
  // These tests come before the thousandths fallback, which would turn 29.97 into 29970/1000.
  // Exactly 30 is 0.03 away and stays 30/1.
  if (std::abs(fps - 24000.0 / 1001.0) < 0.005) return FrameRate{24000, 1001};
  if (std::abs(fps - 29.97002997002997) < 0.005) return FrameRate{30000, 1001};
  if (std::abs(fps - 59.94005994005994) < 0.005) return FrameRate{60000, 1001};
  if (std::abs(fps - 119.88011988011988) < 0.005) return FrameRate{120000, 1001};
  // A rate beyond int (a broken probe) is held at the largest numerator rather than overflowing.
  constexpr double kMaxNum = std::numeric_limits<int>::max();
  const double r = std::round(fps);
  if (std::abs(r - fps) < 0.005) return FrameRate{static_cast<int>(std::min(r, kMaxNum)), 1};
  const double thousandths = std::round(fps * 1000.0);
  return FrameRate{static_cast<int>(std::min(thousandths, kMaxNum)), 1000};
}

QString frameRateLabel(const FrameRate& rate) {
  if (rate.den == 1) return QString::number(rate.num);
  return QLocale().toString(static_cast<double>(rate.num) / rate.den, 'g', 5);
}

QString frameRateText(const FrameRate& rate) {
  if (rate.den == 1) return QString::number(rate.num);
  // Whole rates have returned above, because this pattern would cut "30" to "3". With three
  // decimals, "25.000" becomes "25".
  static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
  return QString::number(static_cast<double>(rate.num) / rate.den, 'f', 3).remove(trailingZeros);
}

QString formatTimecode(qint64 frame, const FrameRate& rate) {
  const quint64 n = static_cast<quint64>(roundedFps(rate));
  const bool threeDigitFrames = nominalFps(rate) >= 100;
  // Negating as unsigned also works for the lowest qint64, which has no positive counterpart.
  const quint64 m = frame < 0 ? 0 - static_cast<quint64>(frame) : static_cast<quint64>(frame);
  const quint64 ff = m % n;
  const quint64 s = m / n;
  return QStringLiteral("%1%2:%3:%4:%5")
      .arg(frame < 0 ? QStringLiteral("-") : QString())
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'))
      .arg(ff, threeDigitFrames ? 3 : 2, 10, QLatin1Char('0'));
}

QString formatDuration(qint64 microseconds) {
  const qint64 us = std::max<qint64>(0, microseconds);
  constexpr qint64 kHour = 3600 * kMicrosPerSecond;
  if (us < kHour) {
    return QStringLiteral("%1:%2.%3")
        .arg(us / (60 * kMicrosPerSecond))
        .arg(twoDigits((us / kMicrosPerSecond) % 60))
        .arg(twoDigits((us / 10000) % 100));
  }
  return QStringLiteral("%1:%2:%3")
      .arg(us / kHour)
      .arg(twoDigits((us / (60 * kMicrosPerSecond)) % 60))
      .arg(twoDigits((us / kMicrosPerSecond) % 60));
}

QString formatDurationSeconds(qint64 microseconds) {
  // Adding just under a second makes the division round up, so 1 microsecond shows as 0:01. The
  // saturated sum keeps huge lengths from wrapping.
  const qint64 b = detail::addSaturated(microseconds, 999999);
  if (b < 0) return QStringLiteral("0:00");
  const qint64 seconds = b / kMicrosPerSecond;
  // Tests the raised value, so 3599.5 seconds shows as 1:00:00 and not 60:00.
  if (b >= 3600 * kMicrosPerSecond) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(twoDigits((seconds / 60) % 60))
        .arg(twoDigits(seconds % 60));
  }
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(twoDigits(seconds % 60));
}

qint64 parseTimecode(const QString& text, const FrameRate& rate) {
  static const QRegularExpression separators(QStringLiteral("[:;.]"));
  // Empty parts are kept so that a text like "1::5" fails the number check below instead of
  // reading as "1:5".
  const QStringList parts = text.trimmed().split(separators, Qt::KeepEmptyParts);
  if (parts.isEmpty() || parts.size() > 4) return -1;

  // fields[0] = FF, [1] = SS, [2] = MM, [3] = HH, filled from the right of the text.
  qint64 fields[4] = {0, 0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    bool ok = false;
    const qint64 v = parts[parts.size() - 1 - i].toLongLong(&ok);
    if (!ok || v < 0) return -1;
    fields[i] = v;
  }
  const qint64 n = roundedFps(rate);
  // A lone number is a plain frame count and may pass the rate: at 30 fps "100" is frame 100, but
  // "1:30" is refused. Seconds and minutes are not held below 60, so "90:00" gives 2700.
  if (parts.size() >= 2 && fields[0] >= n) return -1;
  for (qint64 f : fields) {
    if (f > kMaxTimecodeValue) return -1;
  }
  const Int128 total =
      Int128(fields[0]) + Int128(n) * (Int128(fields[1]) + 60 * Int128(fields[2]) + 3600 * Int128(fields[3]));
  if (total > kMaxTimecodeValue) return -1;
  return static_cast<qint64>(total);
}

}  // namespace kd
