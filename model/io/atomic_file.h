#pragma once

// Writing a whole file so that a crash, a kill or a power cut at any moment leaves either the old file
// or the new one, never a mixture: the bytes go to a temporary file in the same folder, which is
// flushed to the disk and then renamed over the target; the folder is flushed after the rename.
//
// Any thread; keeps no state. Failures return false with a translated text.

#include <QByteArray>
#include <QString>
#include <functional>

namespace kd {

// Writes bytes to path; the folder must exist. On failure the previous file stays as it was, no
// temporary file remains and, when error is not null, it receives the reason (untouched on success).
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

namespace detail {
// Tests only: called between writing the temporary file and renaming it, to make the rename fail.
// Not thread-safe; set it only while no other thread saves.
void setBeforeCommitHookForTesting(std::function<void()> hook);
}  // namespace detail

}  // namespace kd
