#pragma once

// Small media files made at test time by the ffmpeg tool (lavfi sources, a few seconds, small sizes),
// each made once per test process on first use, in the process's scratch folder. An empty path means the
// tool failed; tests check that first.

#include <QString>
#include <ostream>

#include "support/qstring_printer.h"

namespace kd::test::media {

QString h264Aac();             // 320x240, 25 fps, GOP 25 with B-frames, 3 s; stereo AAC sine 440 Hz
QString h264FastStart();       // the same, index first (so a truncated copy still opens)
QString h264Deblocked();       // 320x240, 25 fps, GOP 25 with B-frames, 2 s, coarse, deblocking filter on
QString mpeg2Ntsc();           // 720x480 MPEG-2 program stream at 30000/1001, non-square pixels (4:3), 2 s
QString mpeg4Part2();          // 320x240 MPEG-4 part 2, 25 fps, GOP 12, 3 s
QString mpeg4Transport();      // the same in an MPEG-TS file, which has no index to seek by
QString rotatedPhone();        // coded 192x108 H.264 with a display matrix for portrait display, 1 s
QString variableRate();        // H.264, 25 fps for 1 s then about 10 fps for 1 s
QString hdrPq();               // 10-bit HEVC, BT.2020 PQ, 64x64, 0.4 s
QString pngAlpha();            // 32x32 RGBA picture, half-transparent red
QString jpegRotated();         // 64x48 JPEG with EXIF orientation 6 (turn 90° clockwise)
QString wavStereo();           // 48 kHz stereo PCM: left 0.5 sin(440 Hz), right 0.25 sin(660 Hz), 2 s
QString wavMono44k();          // 44.1 kHz mono PCM: 0.5 sin(1000 Hz), 1 s
QString mp3NoIndex();          // CBR MP3 without a Xing header (length estimated from the bit rate), 2 s
QString opus();                // Ogg Opus, 1 s
QString lateAudio();           // MP4: video from 0, audio starting at 0.5 s
QString layoutChange();        // MPEG-TS AAC: 1 s of stereo 440 Hz, then 1 s of mono 660 Hz
QString emptyFile();           // 0 bytes, named .mp4
QString textAsMp4();           // a few words of text named .mp4
QString truncatedMp4();        // the first half of h264Aac (its index is at the end, so it is lost)
QString truncatedFastStart();  // the first half of h264FastStart
QString unsupportedVideo();    // MPEG-TS whose video is declared AVS2 (no decoder here), with AAC audio

// The numbered pictures shot_0001.png ... shot_<count>.png (64x48, each different) in a folder of their
// own below the scratch folder; returns the path of the first.
QString pictureSequence(const QString& folderName, int count);

// A scratch file path that does not exist yet.
QString freshPath(const QString& name);

}  // namespace kd::test::media
