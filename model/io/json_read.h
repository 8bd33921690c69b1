#pragma once

// The small reading helpers every reader of project.json uses, and the frame-rate object. Readers are
// lenient: a missing key or a value of another JSON type gives the fallback, nothing here fails or
// reports. Pure functions, any thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <map>

#include "model/frame_rate.h"

namespace kd {

// The value's number (the fallback when it is no number); the fallback again when that number is not
// finite or its magnitude passes the limit; otherwise the nearest whole number (halves away from 0).
qint64 readJsonInt64(const QJsonValue& value, qint64 fallback, double limit);
// Frame counts: readJsonInt64 with the limit 1e9.
qint64 readJsonFrames(const QJsonValue& value, qint64 fallback);
// The value's number, or the fallback when it is no number or not finite.
double readJsonDouble(const QJsonValue& value, double fallback);
// A JSON number holding a whole number within the signed 32-bit range, else the fallback (2.5 and "2"
// give the fallback).
int readJsonInt(const QJsonValue& value, int fallback);
// JSON true or false, else the fallback.
bool readJsonBool(const QJsonValue& value, bool fallback);
// A JSON string, else the fallback.
QString readJsonString(const QJsonValue& value, const QString& fallback = QString());
// The object's "id" when it is a non-empty string, else a new id.
QString readJsonId(const QJsonObject& object);
// Every member that holds a finite number; members of other types are skipped.
std::map<QString, double> readNumberMapJson(const QJsonObject& object);
QJsonObject writeNumberMapJson(const std::map<QString, double>& values);

// {"num", "den"}: accepted when 1 <= den <= 100000, num >= 1 and num <= 1000 * den; otherwise, and
// for a value that is no object, the fallback.
FrameRate readFrameRateJson(const QJsonValue& value, const FrameRate& fallback);
QJsonObject writeFrameRateJson(const FrameRate& rate);
// num / den in floating point lies within 1..240 frames per second.
bool frameRateInEditRange(const FrameRate& rate);

// lo when below lo, hi when above hi.
double clampJson(double value, double lo, double hi);

}  // namespace kd
