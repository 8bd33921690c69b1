#pragma once

// Lists of files and small updates: the list document that names every file of a version with its
// digest and size, the scan of an installed copy, the plan of what differs, and the copy step's
// script, which is only measured (it limits how many files one small update may hold).
//
// Thread: any (scanLocalFiles runs on a worker thread). Pure functions apart from reading files.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "update/update_source.h"

namespace kd::update {

struct FileEntry {
  QString path;        // relative, '/' separators, case kept
  QByteArray sha256;   // 32 raw bytes
  qint64 size = 0;
};

struct FileList {
  Version version;
  QList<FileEntry> files;
};

struct FilePlan {
  QList<FileEntry> files;
  qint64 bytes = 0;

  // At least one file, and no more than half of the installer's bytes.
  bool beatsInstaller(qint64 installerSize) const;
};

inline constexpr qsizetype kFileListLimit = 1048576;
inline constexpr int kCopyScriptLimit = 11250;

// 64 hexadecimal digits (either case) as 32 raw bytes; empty for anything else.
QByteArray digestFromHex(const QString& text);

std::optional<FileList> readFileList(const QByteArray& bytes, QString* error);

// 1-240 characters of letters, digits, ". _ + - /" and blanks; no empty, "." or ".." part, no part
// that begins or ends with a blank or ends with '.'.
bool isAcceptablePath(const QString& path);

// Where a listed file lies: "files/<lower-case hex digest>" beside the list.
QUrl fileAddress(const QUrl& listAddress, const FileEntry& entry);

// SHA-256 of a file read in 1 MiB pieces; empty when it cannot be read.
QByteArray fileDigest(const QString& path);

// The installed files under root whose size matches their list entry, with their digests.
QList<FileEntry> scanLocalFiles(const QString& root, const FileList& list);

// The list entries that the scan did not find unchanged (compared by lower-case path, size and digest).
FilePlan planFiles(const FileList& list, const QList<FileEntry>& scanned);

// The copy step's script for a plan, rendered to be measured and then discarded.
QString copyScript(const QString& stageFolder, const FilePlan& plan, const QString& installRoot,
                   const Version& version, const QStringList& registryKeys);
// The two uninstall registry keys the script names.
QStringList uninstallRegistryKeys();
// The unfilled template (1207 characters in 30 lines).
QString copyScriptTemplate();

}  // namespace kd::update

Q_DECLARE_METATYPE(kd::update::FileEntry)
