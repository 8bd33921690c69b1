#pragma once

// What the program knows about the computer and about itself, as plain text: versions, operating
// system, processor, memory, graphics devices, screens, sound output, the FFmpeg build and its
// hardware support, the thumbnail cache, the log file and the statement on telemetry. Shown by the
// diagnostics dialog and added to problem reports. Nothing here sends anything.
//
// Thread: GUI thread (it asks for the screens); the parsers below on any thread.

#include <QMap>
#include <QString>

namespace kd {

class ThumbnailCache;

// The whole report; without a cache (null) its two cache lines are left out.
QString diagnosticsReport(const ThumbnailCache* cache);

// The RAM line's value from /proc/meminfo.
QString memorySummary();
// The GPU line's value from the vendor files of /sys/class/drm/card0..7.
QString gpuSummary();

// The parsers behind them, on the files' texts (an unreadable file is an empty text).
QString processorNameFromCpuInfo(const QString& cpuinfo);
QString memorySummaryFromMemInfo(const QString& meminfo);
// Card number to the text of its vendor file, for the cards whose file could be read.
QString gpuSummaryFromVendors(const QMap<int, QString>& vendors);

}  // namespace kd
