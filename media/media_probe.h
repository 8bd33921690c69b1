#pragma once

// What a media file is: video, audio or still picture with the stream facts the project keeps for it,
// or the reason the editor cannot use it. Opens the file once; no shared state, any thread.

#include <QString>
#include <QStringList>

#include "model/frame_rate.h"
#include "model/media_item.h"

namespace kd {

struct ProbeResult {
  bool ok = false;
  MediaType type = MediaType::Video;  // also in info.type
  MediaInfo info;
  QString error;  // translated reason when not ok
};

// Probes path. sequenceRate: given by the import step for the first picture of a numbered sequence,
// which is then probed as one video stream (see openMediaInput); null otherwise.
ProbeResult probeMedia(const QString& path, const FrameRate* sequenceRate = nullptr);

// The 25 lower-case extensions the editor offers and accepts when importing (video, pictures, sound).
QStringList mediaFileExtensions();

}  // namespace kd
