#pragma once

// Helpers shared by the unit tests.

#include <QString>
#include <QStringList>

namespace kd::test {

// A folder private to this test process (removed at exit).
QString scratchDir();

// Runs the ffmpeg tool with the arguments ("-y -loglevel error" come first); true on exit code 0.
// Used to make small media files at test time, e.g. from lavfi sources.
bool runFfmpeg(const QStringList& arguments);

// Path of a file in tests/data.
QString dataFile(const QString& name);

}  // namespace kd::test
