#pragma once

// Stable identities of media files: a content fingerprint that survives moving and renaming (stored in
// projects, keys the thumbnail and waveform caches, confirms relinked files), and cache-safe file names.
// Both are plain functions, any thread.

#include <QString>

namespace kd {

// "fp1:" followed by 40 lower-case hex digits: the first 20 bytes of the SHA-256 of the file's size in
// decimal followed by the whole file (at most 3 MiB) or by three 1 MiB samples (start, middle, end).
// Reads at most 3 MiB whatever the size. Empty when the path names no regular file (a named pipe, a
// device, a folder) or the file cannot be opened for reading.
QString fileFingerprint(const QString& path);

// At most 80 UTF-16 code units of text, each an ASCII letter, digit, '-' or '_' (anything else becomes
// '_').
QString sanitizeFileName(const QString& text);

}  // namespace kd
