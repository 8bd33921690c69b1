/*
 * Finds which files of an installed copy differ from a published list and renders a copy script
 * for them. readFileList turns the JSON into checked entries, scanLocalFiles hashes the local
 * files that could match, planFiles keeps the entries without an identical local file, and
 * copyScript fills the template from that plan. The path rules are applied in readFileList only;
 * the later steps join entry paths to folders as they are.
 */
#include "update/file_list.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "app/core/translation.h"
#include "update/sha256.h"

namespace kd::update {
namespace {

constexpr int kListEntries = 5000;
// 2 GiB for a single file; a double holds this number exactly, so the comparison in readFileList
// is exact.
constexpr qint64 kEntryLimit = 2147483648LL;
constexpr int kPathLength = 240;

// Lets a refusal be written as one return statement; error may be null, and then the sentence is
// dropped.
std::optional<FileList> refuseList(QString* error, const QString& message) {
  if (error) *error = message;
  return std::nullopt;
}

// Quoting for the script: native separators, every single quote mark doubled, then in single quotes.
QString quotedForScript(const QString& text) {
  QString quoted;
  // On Windows a/it's.txt becomes 'a\it''s.txt'; elsewhere the separators stay.
  for (const QChar c : QDir::toNativeSeparators(text)) {
    quoted.append(c);
    // PowerShell ends a single-quoted string at the typographic marks U+2018 to U+201B as well as
    // at the plain one, so all five are doubled. Nothing else needs escaping, because such a
    // string expands neither variables nor backticks.
    const char16_t u = c.unicode();
    if (u == 0x0027 || u == 0x2018 || u == 0x2019 || u == 0x201A || u == 0x201B) quoted.append(c);
  }
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

QByteArray digestFromHex(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
  // Callers recognise a refusal by the size not being 32, so the empty array needs no separate
  // flag.
  if (!hex.match(text).hasMatch()) return {};
  return QByteArray::fromHex(text.toLatin1());
}

bool FilePlan::beatsInstaller(qint64 installerSize) const {
  // Halving in double keeps the fraction: an installer of 101 bytes allows a plan of 50 bytes but
  // not one of 51, since the bound is 50.5.
  return !files.isEmpty() && double(installerSize) * 0.5 >= double(bytes);
}

bool isAcceptablePath(const QString& path) {
  // The set leaves out the backslash and the colon, so neither a Windows separator nor a drive
  // letter gets through.
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._+\\-/ ]+$"));
  if (path.isEmpty() || path.size() > kPathLength || !allowed.match(path).hasMatch()) return false;
  // KeepEmptyParts turns a leading, trailing or doubled slash into an empty part, so /a, a/ and
  // a//b are all refused, and absolute paths with them.
  for (const QString& part : path.split(QLatin1Char('/'), Qt::KeepEmptyParts)) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    // Windows drops dots and blanks at the end of a name, so "a." and "a" would be one file there
    // while the duplicate check sees two.
    if (part.startsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char('.')))
      return false;
  }
  return true;
}

std::optional<FileList> readFileList(const QByteArray& bytes, QString* error) {
  if (bytes.size() > kFileListLimit) return refuseList(error, kd::tr("The list of files is too large."));
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  if (!document.isObject()) return refuseList(error, kd::tr("The list of files is not valid."));
  const QJsonObject top = document.object();
  const std::optional<Version> version = parseVersion(top.value(QLatin1String("version")).toString());
  // toString gives an empty text for a number, so the type test refuses an unquoted version
  // whatever parseVersion makes of that text.
  if (!top.value(QLatin1String("version")).isString() || !version)
    return refuseList(error, kd::tr("The list of files names no version."));
  const QJsonValue filesValue = top.value(QLatin1String("files"));
  const QJsonArray files = filesValue.toArray();
  if (!filesValue.isArray() || files.isEmpty() || files.size() > kListEntries)
    return refuseList(error, kd::tr("The list of files is empty or too long."));

  FileList list;
  list.version = *version;
  // Holds lower-cased paths, because names differing only in case are one file on Windows: A.dll
  // after a.dll refuses the whole list. planFiles looks entries up by the same lower-cased form.
  QSet<QString> seen;
  for (const QJsonValue& value : files) {
    const QJsonObject object = value.toObject();
    const QString path = object.value(QLatin1String("path")).toString();
    if (!isAcceptablePath(path) || seen.contains(path.toLower()))
      return refuseList(error, kd::tr("The list of files holds a path Kadrelino does not accept."));
    seen.insert(path.toLower());
    const QByteArray digest = digestFromHex(object.value(QLatin1String("sha256")).toString());
    if (digest.size() != 32)
      return refuseList(error, kd::tr("The list of files holds a file without a valid checksum."));
    const QJsonValue sizeValue = object.value(QLatin1String("size"));
    const double size = sizeValue.toDouble(-1);
    // Zero passes, since an installed file may be empty, and a fraction is cut off below. One bad
    // entry refuses the whole list instead of being skipped, so a plan is not made from part of a
    // version.
    if (!sizeValue.isDouble() || !(size >= 0) || size > double(kEntryLimit))
      return refuseList(error, kd::tr("The list of files holds a file without a valid size."));
    list.files.append({path, digest, qint64(size)});
  }
  return list;
}

QUrl fileAddress(const QUrl& listAddress, const FileEntry& entry) {
  // The digest names the file, so entries with equal content share one address. resolved replaces
  // the last segment of the list's path: /v2/list.json leads to /v2/files/ followed by 64 digits.
  return listAddress.resolved(QUrl(QStringLiteral("files/") + QString::fromLatin1(entry.sha256.toHex())));
}

QByteArray fileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  Sha256 hash;
  QByteArray piece(1048576, Qt::Uninitialized);
  for (;;) {
    const qint64 read = file.read(piece.data(), piece.size());
    if (read < 0) return {};
    if (read == 0) break;
    hash.addData(piece.constData(), read);
  }
  // A digest is handed out only if the file reports no error after the last read, so a broken read
  // is not mistaken for a shorter file.
  if (file.error() != QFileDevice::NoError) return {};
  return hash.result();
}

QList<FileEntry> scanLocalFiles(const QString& root, const FileList& list) {
  QList<FileEntry> found;
  const QDir folder(root);
  for (const FileEntry& entry : list.files) {
    const QString path = folder.filePath(entry.path);
    const QFileInfo info(path);
    // The size is compared first because it needs no reading. Missing, resized and unreadable
    // files are simply absent from the result, which planFiles takes as changed.
    if (!info.isFile() || info.size() != entry.size) continue;
    const QByteArray digest = fileDigest(path);
    // Records the digest found, even when it differs from the listed one; the comparison is left
    // to planFiles.
    if (!digest.isEmpty()) found.append({entry.path, digest, info.size()});
  }
  return found;
}

FilePlan planFiles(const FileList& list, const QList<FileEntry>& scanned) {
  QHash<QString, FileEntry> installed;
  for (const FileEntry& entry : scanned) installed.insert(entry.path.toLower(), entry);
  FilePlan plan;
  for (const FileEntry& entry : list.files) {
    const auto it = installed.constFind(entry.path.toLower());
    // Of three listed files with 10, 20 and 30 bytes where only the second is unchanged, the plan
    // holds two files and 40 bytes.
    if (it != installed.constEnd() && it->size == entry.size && it->sha256 == entry.sha256) continue;
    plan.files.append(entry);
    plan.bytes += entry.size;
  }
  return plan;
}

QString copyScriptTemplate() {
  // The script reads and hashes every staged file before it writes any, then opens each existing
  // target exclusively, so a wrong digest or a target in use ends it before the first write. The
  // bytes written are the ones that were hashed. It exits with 0 when done, 1 on an error, 2 on a
  // digest mismatch and 3 for an empty plan.
  return QStringLiteral(
      "$ErrorActionPreference = 'Stop'\n"
      "try {\n"
      "  $stage = (Get-Item -LiteralPath %1).FullName.TrimEnd('\\')\n"
      "  $root = (Get-Item -LiteralPath %2).FullName.TrimEnd('\\')\n"
      "  $sha = [Security.Cryptography.SHA256]::Create()\n"
      "  $wanted = [ordered]@{ %3 }\n"
      "  if ($wanted.Count -eq 0) { exit 3 }\n"
      "  $files = [ordered]@{}\n"
      "  foreach ($file in $wanted.GetEnumerator()) {\n"
      "    $bytes = [IO.File]::ReadAllBytes((Join-Path $stage $file.Key))\n"
      "    if (([BitConverter]::ToString($sha.ComputeHash($bytes)) -replace '-', '') -ne $file.Value) { exit 2 }\n"
      "    $files[$file.Key] = $bytes\n"
      "  }\n"
      "  foreach ($path in $files.Keys) {\n"
      "    $target = Join-Path $root $path\n"
      "    if (Test-Path -LiteralPath $target) { ([IO.File]::Open($target, 'Open', 'ReadWrite', 'None')).Close() }\n"
      "  }\n"
      "  foreach ($path in $files.Keys) {\n"
      "    $target = Join-Path $root $path\n"
      "    [IO.Directory]::CreateDirectory([IO.Path]::GetDirectoryName($target)) | Out-Null\n"
      "    [IO.File]::WriteAllBytes($target, $files[$path])\n"
      "  }\n"
      "  foreach ($key in @(%4)) {\n"
      "    if (Test-Path -LiteralPath $key) {\n"
      "      Set-ItemProperty -LiteralPath $key -Name DisplayName -Value 'Kadrelino %5'\n"
      "      Set-ItemProperty -LiteralPath $key -Name DisplayVersion -Value '%5'\n"
      "    }\n"
      "  }\n"
      "} catch { exit 1 }\n"
      "exit 0\n");
}

QStringList uninstallRegistryKeys() {
  // The first key is where 64-bit Windows keeps the entries of 32-bit installers, the second is
  // the native place; the script changes whichever exists.
  return {QStringLiteral("HKLM:\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kadrelino"),
          QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kadrelino")};
}

QString copyScript(const QString& stageFolder, const FilePlan& plan, const QString& installRoot,
                   const Version& version, const QStringList& registryKeys) {
  QStringList items;
  for (const FileEntry& entry : plan.files)
    items.append(QStringLiteral("%1 = '%2'").arg(quotedForScript(entry.path),
                                                 QString::fromLatin1(entry.sha256.toHex().toUpper())));
  QStringList keys;
  for (const QString& key : registryKeys) keys.append(quotedForScript(key));
  // Kept in placeholder order: the digit after % minus '1' is the index, so %3 takes fills[2]. A
  // further placeholder needs an entry here and a wider digit range in the loop.
  const QString fills[] = {quotedForScript(stageFolder), quotedForScript(installRoot),
                           items.join(QStringLiteral("; ")), keys.join(QLatin1Char(',')), versionText(version)};
  // One pass: text put in for a placeholder is never searched again.
  const QString pattern = copyScriptTemplate();
  QString script;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern.at(i) == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1) >= QLatin1Char('1') &&
        pattern.at(i + 1) <= QLatin1Char('5')) {
      script += fills[pattern.at(i + 1).unicode() - '1'];
      ++i;
    } else {
      script += pattern.at(i);
    }
  }
  return script;
}

}  // namespace kd::update
