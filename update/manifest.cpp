/*
 * Turns the update information's JSON into a Manifest and compares its version with the running
 * one. readManifest refuses the whole document when its size, version or installer is wrong, but
 * only drops or shortens the rest, such as notes, history entries and the two optional downloads.
 * Each download goes through readDownload, which checks address, digest and size against the limit
 * its caller passes.
 */
#include "update/manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/translation.h"
#include "update/file_list.h"

namespace kd::update {
namespace {

constexpr qint64 kWholeFileLimit = 2147483648LL;
constexpr qint64 kFilesEntryLimit = 1048576;
constexpr int kHistoryEntries = 24;
constexpr int kPublishedLength = 32;

// Tells readManifest which sentence to report for the installer; for the optional downloads any
// fault just means absent.
enum class DownloadFault { None, Address, Checksum, Size };

// A size from JSON: a number above 0 and at most limit, the fraction dropped; anything else is 0.
qint64 readSize(const QJsonValue& value, qint64 limit) {
  if (!value.isDouble()) return 0;
  const double size = value.toDouble();
  // A number below 1, such as 0.5, passes this test and is then cut to 0, which readDownload
  // refuses by asking for at least 1.
  if (!(size > 0 && size <= double(limit))) return 0;
  return qint64(size);
}

DownloadFault readDownload(const QJsonValue& value, qint64 limit, const QStringList& hosts, bool allowLocalFiles,
                           Download& download) {
  // A missing value gives an empty object, hence an empty address and the Address fault.
  // StrictMode makes a malformed address invalid instead of letting Qt repair it.
  const QJsonObject object = value.toObject();
  const QUrl url(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
  if (!isTrustedAddress(url, hosts, allowLocalFiles)) return DownloadFault::Address;
  // Every one of the 64 characters must be a digit: Qt's decoder would skip a stray one.
  const QByteArray digest = digestFromHex(object.value(QLatin1String("sha256")).toString());
  if (digest.size() != 32) return DownloadFault::Checksum;
  const qint64 size = readSize(object.value(QLatin1String("size")), limit);
  if (size < 1) return DownloadFault::Size;
  // Written only after all three checks, so on a fault the caller's Download is left untouched.
  download = {url, digest, size};
  return DownloadFault::None;
}

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

std::optional<Manifest> readManifest(const QByteArray& bytes, const QStringList& trustedHosts,
                                     bool allowLocalFiles, QString* error) {
  // Checked before parsing, so an oversized document costs no parser work.
  if (bytes.size() > kManifestLimit) {
    fail(error, kd::tr("The update information is too large."));
    return std::nullopt;
  }
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  if (!document.isObject()) {
    fail(error, kd::tr("The update information is not valid."));
    return std::nullopt;
  }
  const QJsonObject top = document.object();
  const std::optional<Version> version = parseVersion(top.value(QLatin1String("version")).toString());
  if (!top.value(QLatin1String("version")).isString() || !version) {
    fail(error, kd::tr("The update information names no version."));
    return std::nullopt;
  }

  Manifest manifest;
  manifest.version = *version;
  manifest.mandatory = top.value(QLatin1String("mandatory")).toBool(false);
  manifest.published = top.value(QLatin1String("published")).toString().left(kPublishedLength);
  manifest.notes = readNoteList(top.value(QLatin1String("notes")));
  // readReleaseNotes fills a ReleaseNotes, so a temporary one collects the fields that are then
  // copied over. The English notes are not among them and are read separately above.
  ReleaseNotes own;
  readReleaseNotes(top, own, trustedHosts, allowLocalFiles);
  manifest.notesDe = own.notesDe;
  manifest.highlights = own.highlights;
  manifest.changes = own.changes;

  for (const QJsonValue& value : top.value(QLatin1String("history")).toArray()) {
    // Counts accepted entries, so skipped ones do not use up the limit.
    if (manifest.history.size() >= kHistoryEntries) break;
    const QJsonObject object = value.toObject();
    const std::optional<Version> entryVersion = parseVersion(object.value(QLatin1String("version")).toString());
    // An entry without a readable version or without an English line is left out and reading goes
    // on. Highlights and changes of history entries are not read.
    if (!entryVersion) continue;
    ReleaseNotes entry;
    entry.version = *entryVersion;
    entry.notes = readNoteList(object.value(QLatin1String("notes")));
    entry.notesDe = readNoteList(object.value(QLatin1String("notes_de")));
    if (!entry.notes.isEmpty()) manifest.history.append(entry);
  }

  // The installer is the one download a manifest must have, so its faults end the reading, each
  // with its own sentence.
  switch (readDownload(top.value(QLatin1String("installer")), kWholeFileLimit, trustedHosts, allowLocalFiles,
                       manifest.installer)) {
    case DownloadFault::None:
      break;
    case DownloadFault::Address:
      fail(error, kd::tr("The update would come from an address Kadrelino does not trust."));
      return std::nullopt;
    case DownloadFault::Checksum:
      fail(error, kd::tr("The update information has no valid checksum."));
      return std::nullopt;
    case DownloadFault::Size:
      fail(error, kd::tr("The update information has no valid size."));
      return std::nullopt;
  }
  // The limit equals kFileListLimit, so a list that readFileList would refuse for its size already
  // counts as absent here, and the update goes on without it.
  if (readDownload(top.value(QLatin1String("files")), kFilesEntryLimit, trustedHosts, allowLocalFiles,
                   manifest.files) != DownloadFault::None)
    manifest.files = {};
  if (readDownload(top.value(QLatin1String("appimage")), kWholeFileLimit, trustedHosts, allowLocalFiles,
                   manifest.appimage) != DownloadFault::None)
    manifest.appimage = {};
  return manifest;
}

Offer offerFor(const Manifest& manifest, const Version& running) {
  // The version test comes first, so a mandatory manifest for the running version itself still
  // offers nothing.
  if (compareVersions(manifest.version, running) <= 0) return Offer::None;
  return manifest.mandatory ? Offer::Mandatory : Offer::Optional;
}

}  // namespace kd::update
