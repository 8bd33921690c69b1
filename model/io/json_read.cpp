/*
 * Converts single JSON values to C++ types, giving the caller's fallback where the type or range
 * does not fit. The number readers test for finiteness and range before they convert, because
 * converting a double that does not fit has no defined result. Readers of larger objects are built
 * from these helpers, so a change to a fallback rule here reaches all of them.
 */
#include "model/io/json_read.h"

#include <climits>
#include <cmath>

#include "model/new_id.h"

namespace kd {

qint64 readJsonInt64(const QJsonValue& value, qint64 fallback, double limit) {
  const double number = value.isDouble() ? value.toDouble() : double(fallback);
  // The fallback passes this test as well, but is returned unchanged if it fails.
  if (!std::isfinite(number) || std::fabs(number) > limit) return fallback;
  return static_cast<qint64>(std::llround(number));
}

qint64 readJsonFrames(const QJsonValue& value, qint64 fallback) {
  return readJsonInt64(value, fallback, 1e9);
}

double readJsonDouble(const QJsonValue& value, double fallback) {
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  return std::isfinite(number) ? number : fallback;
}

int readJsonInt(const QJsonValue& value, int fallback) {
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  // A fraction is refused, not rounded as in readJsonInt64: 2.5 gives the fallback here and 3
  // there.
  if (!std::isfinite(number) || number != std::floor(number)) return fallback;
  if (number < double(INT_MIN) || number > double(INT_MAX)) return fallback;
  return static_cast<int>(number);
}

bool readJsonBool(const QJsonValue& value, bool fallback) {
  return value.isBool() ? value.toBool() : fallback;
}

QString readJsonString(const QJsonValue& value, const QString& fallback) {
  return value.isString() ? value.toString() : fallback;
}

QString readJsonId(const QJsonObject& object) {
  const QString id = readJsonString(object.value(QLatin1String("id")));
  // A missing, mistyped or empty id calls newId on each read, so the result must be stored to stay
  // the same.
  return id.isEmpty() ? newId() : id;
}

std::map<QString, double> readNumberMapJson(const QJsonObject& object) {
  std::map<QString, double> values;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isDouble()) continue;
    const double number = it.value().toDouble();
    if (std::isfinite(number)) values.emplace(it.key(), number);
  }
  return values;
}

QJsonObject writeNumberMapJson(const std::map<QString, double>& values) {
  QJsonObject object;
  for (const auto& [key, number] : values) object.insert(key, number);
  return object;
}

FrameRate readFrameRateJson(const QJsonValue& value, const FrameRate& fallback) {
  const QJsonObject object = value.toObject();
  const int num = readJsonInt(object.value(QLatin1String("num")), 0);
  const int den = readJsonInt(object.value(QLatin1String("den")), 1);
  // The defaults above make a missing num fail and a missing den count as 1: {"num": 25} reads as
  // 25/1, while 2001/2 exceeds 1000 per second and gives the fallback.
  if (den < 1 || den > 100000 || num < 1 || qint64(num) > 1000LL * den) return fallback;
  return FrameRate{num, den};
}

QJsonObject writeFrameRateJson(const FrameRate& rate) {
  QJsonObject object;
  object.insert(QLatin1String("num"), rate.num);
  object.insert(QLatin1String("den"), rate.den);
  return object;
}

// Narrower than readFrameRateJson: 1000/1 can be read but fails here, while 30000/1001, about
// 29.97, passes.
bool frameRateInEditRange(const FrameRate& rate) {
  if (rate.den == 0) return false;
  const double fps = double(rate.num) / double(rate.den);
  return fps >= 1.0 && fps <= 240.0;
}

// NaN fails both comparisons and would come back unchanged, so pass values through readJsonDouble
// first.
double clampJson(double value, double lo, double hi) {
  if (value < lo) return lo;
  if (value > hi) return hi;
  return value;
}

}  // namespace kd
