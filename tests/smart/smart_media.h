#pragma once

// Media for the automatic-editing tests, made once per process by the ffmpeg tool (and espeak-ng for
// speech) in the scratch folder. Each returns the file's path, or an empty string when it could not
// be made.

#include <QString>
#include <QStringList>

#include "model/media_item.h"

namespace kd::test {

// Makes scratchDir()/name from an ffmpeg argument list (output path last) unless it exists.
QString makeMedia(const QString& name, const QStringList& arguments);

// The probed media item of a file, with the id and the file's name.
MediaItem probedMedia(const QString& path, const QString& id);

// 8 s at 16 kHz: a 440 Hz tone, silent over [2, 3.5) and [5, 6) s with a 20 ms blip at 5.30 s.
QString silenceWav();
// 12 s of two voices; camA high-passed at 200 Hz at 0.7, camB 1.234 s late, low-passed with pink noise.
QString speechMasterWav();
QString camAWav();
QString camBWav();

// 20 s at 160x90, 25 fps, with faint noise on a grey picture; over [4 + 5n, 5.5 + 5n) s a loud
// 1.5 kHz tone and a moving test picture: one clear highlight per n (0..2).
QString burstClipMp4(int n);
// 40 s of clicks at 120 beats per minute, 48 kHz.
QString clicksWav();

}  // namespace kd::test
