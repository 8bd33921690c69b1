#pragma once

// Media and pinning shared by the playback benchmarks: files made by the ffmpeg tool in a folder
// (kept when the caller names one), probed into media items, and the two-core pinning the goals
// speak of.

#include <QString>
#include <QStringList>

#include "model/media_item.h"

namespace kd::bench {

// Runs the ffmpeg tool ("-y -loglevel error" first); true on success.
bool runFfmpeg(const QStringList& arguments);
// Makes path with the arguments unless it exists; false when the tool failed.
bool makeOnce(const QString& path, const QStringList& arguments);
// The three 1920x1080 30 fps patterns the layered benchmarks stack (testsrc2, testsrc, smptehdbars),
// each made once as folder/<pattern><suffix>.mp4 with the output arguments after its input; false
// after printing which file the tool could not make.
bool makePatternFiles(const QString& folder, const QString& suffix, const QStringList& output, QStringList* paths);
// The probed item of a file, with that id.
MediaItem probedMedia(const QString& id, const QString& path);
// Pins the process to its first two allowed cores (sched_setaffinity) before any thread pool exists;
// false when it could not.
bool pinToTwoCores();

}  // namespace kd::bench
