#pragma once

// The widget-free parts of the window's host tools: free export file names, the name an AI gives
// its export made safe, and the export_status answer of one job.

#include <QJsonObject>
#include <QString>
#include <functional>

namespace kd {

struct ExportJob;

// The path itself when no file is there and `taken` (may be empty) does not hold it; otherwise the
// first "<base> <n>.<suffix>" beside it, n = 2, 3, ..., that is free in both senses.
QString freeFilePath(const QString& path, const std::function<bool(const QString&)>& taken = {});

namespace ai {

// export_video's "file_name" as a bare file name without its ending: only the last path part, the
// given ending dropped, characters file systems refuse and control characters removed, dots at both
// ends trimmed. Empty with *error set when nothing is left or it is longer than 200 bytes of UTF-8.
QString exportFileName(const QString& given, const QString& suffix, QString* error);

// export_status's answer for the job: id, state, file (the name it really got once finished), the
// percent and seconds left while it runs, the problem when it failed.
QJsonObject exportStatusJson(const ExportJob& job);

}  // namespace ai
}  // namespace kd
