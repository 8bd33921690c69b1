#pragma once

// Conversions between timeline frames (at a rational FrameRate) and source microseconds, and the
// timecode, duration and frame-rate texts the user sees. Pure functions, safe on any thread.
//
// The conversions expect a usable rate (num > 0, den > 0); a 0/0 rate (media without a picture) must
// be checked by the caller. Integer results are exact: intermediates are 128 bits wide, so every rate
// the project reader accepts works with positions up to 1e9 frames and 1e13 microseconds. Results
// that do not fit in 64 bits saturate.

#include <QString>
#include <QtGlobal>

#include "model/frame_rate.h"

namespace kd {

// Nominal whole frames per second: lround(num / den), at least 1 (29.97 gives 30).
int roundedFps(const FrameRate& rate);

// Microsecond at which a frame starts: frames * den * 1e6 / num rounded to nearest, halves up.
qint64 framesToMicroseconds(const FrameRate& rate, qint64 frames);

// Frame whose span holds the time: floor((us + 1) * num / (den * 1e6)). Inverse of
// framesToMicroseconds for every frame, negative ones included.
qint64 frameAtMicroseconds(const FrameRate& rate, qint64 microseconds);

// Nearest frame count for a length in microseconds (halves away from zero).
qint64 microsecondsToFrames(const FrameRate& rate, qint64 microseconds);

// Rational rate for a decimal one: the broadcast rates (23.976, 29.97, 59.94, 119.88) become x000/1001,
// whole numbers n/1, others lround(fps * 1000)/1000; not positive (or NaN) gives 0/0.
FrameRate frameRateFromFps(double fps);

// "30" or "29.97" in the user's locale (5 significant digits).
QString frameRateLabel(const FrameRate& rate);
// "30", "29.97", "23.976", "25": not localised, three decimals with trailing zeros (and a trailing
// point) removed.
QString frameRateText(const FrameRate& rate);

// "HH:MM:SS:FF" with a leading "-" for negative frames; FF has 3 digits from 100 nominal fps on.
QString formatTimecode(qint64 frame, const FrameRate& rate);
// "M:SS.cc" below one hour, "H:MM:SS" from one hour on; truncated; negative counts as 0.
QString formatDuration(qint64 microseconds);
// "M:SS" or "H:MM:SS" rounded up to whole seconds; "0:00" for negative values.
QString formatDurationSeconds(qint64 microseconds);

// Frame count of "FF", "SS:FF", "MM:SS:FF" or "HH:MM:SS:FF" (separators ':', ';' or '.'); -1 for
// any text that is not such a timecode or whose result passes 1e9 frames.
qint64 parseTimecode(const QString& text, const FrameRate& rate);

}  // namespace kd
