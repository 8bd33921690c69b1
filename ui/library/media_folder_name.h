#pragma once

// The name a typed media-bin folder name is stored as: white space simplified, at most 60 characters.
// Pure function.

#include <QString>

namespace kd {

inline constexpr int kMaxFolderNameLength = 60;

QString folderNameFromInput(const QString& typed);

}  // namespace kd
