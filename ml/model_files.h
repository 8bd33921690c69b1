#pragma once

// Downloadable model files and when one counts as present. A file counts only when it is a regular
// file of the row's exact size whose SHA-256 equals the row's digest. A file is hashed once: the
// verdict is kept with its size and modification time, in memory and in the settings (by absolute
// path), so a later run and every feature asking about the same file reuse it, and a changed file is
// hashed again. A verified download records its verdict when it commits.
//
// Thread: any; the verdict cache takes a mutex. The first look at a large file reads it whole.

#include <QByteArray>
#include <QString>

namespace kd {

// One downloadable file: its name inside the target folder (a plain file name), its download address
// pinned to one revision, its SHA-256 as 64 lower-case hex digits and its exact size in bytes.
struct ModelFile {
  QString name;
  QString url;
  QString sha256;
  qint64 size = 0;
};

// "models" inside the application's local data folder, created when missing.
QString modelsFolder();

// The file's SHA-256 as lower-case hex, read in chunks; empty when it cannot be read.
QByteArray fileSha256Hex(const QString& path);
// True when path is a regular file of exactly size bytes whose digest is sha256 (compared exactly, so
// an upper-case digest never matches). Hashes the file only when no verdict of its current size and
// modification time is kept.
bool fileHasDigest(const QString& path, qint64 size, const QString& sha256);
// fileHasDigest for the row's file in folder.
bool modelFilePresent(const QString& folder, const ModelFile& file);
// Records that the file at path, as it is now, has the digest (a download hashed it as it arrived).
void rememberVerifiedFile(const QString& path, const QString& sha256);

// Test hooks: forgets every verdict (in memory only, or the stored ones too), and counts the files
// hashed since the last reset.
void forgetModelVerdictsForTesting(bool storedToo);
int hashedFilesForTesting();

}  // namespace kd
