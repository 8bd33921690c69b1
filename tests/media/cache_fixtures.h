#pragma once

// Media made at test time by the ffmpeg tool for the cache and proxy tests, each made once per process
// in the scratch folder; an empty path means the tool failed. Plus the import of a file into a media
// item (probe and fingerprint) and ffprobe queries of written files.

#include <QString>
#include <QStringList>

#include "model/media_item.h"

namespace kd::test::media {

QString colourSegments2s();     // 320x180 at 25 fps: red for 0.16 s, then green; 2 s
QString colourSegments2min();   // 320x180 at 5 fps: blue to 4.8 s, green to 10 s, then red; 120 s
QString stillPng();             // 160x90 PNG, orange
QString wav1sStereo48k();       // 1 s of 48 kHz stereo PCM, a 440 Hz sine at half scale
QString wavFullScale();         // 0.5 s of 48 kHz stereo 16-bit PCM at the largest value
QString wavOverScale();         // 0.5 s of 48 kHz stereo 32-bit float PCM at 1.5
QString hd1080H264Aac();        // 1920x1080 H.264 + AAC, 30 fps, 1 s
QString portraitH264();         // 1080x1920 H.264, 30 fps, 0.4 s

// The item checkImportFile makes of the file; fails the test when the import fails.
MediaItem importItem(const QString& path);

// ffprobe's answer for one entry of the first video stream ("codec_name", "width" ...), trimmed.
QString probeVideoEntry(const QString& path, const QString& entry);
// Number of audio streams of the file.
int audioStreamCount(const QString& path);
// The key_frame flag of every video frame, in order.
QList<int> keyFrameFlags(const QString& path);

}  // namespace kd::test::media
