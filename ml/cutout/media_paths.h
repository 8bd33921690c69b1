#pragma once

// Whether a media item stands for a file: its path made absolute against the file system, compared
// with an absolute path.
//
// Thread: any.

#include <QString>

#include "model/media_item.h"

namespace kd {

bool mediaPathEquals(const MediaItem& item, const QString& absolutePath);

}  // namespace kd
