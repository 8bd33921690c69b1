/*
 * Reads release notes from the history built into the program and from the update information, and
 * picks the releases that lie between two versions. Texts are simplified and cut as they are read,
 * and highlights without an English title and changes without an English text are dropped. An
 * empty host list selects the built-in form, in which a picture is a file name; otherwise a
 * picture is a download whose address must pass isTrustedAddress.
 */
#include "update/release_notes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

#include "update/manifest.h"

namespace kd::update {
namespace {

// Used twice: for the lines read from one list, and for the total that notesToShow collects over
// all releases.
constexpr int kNoteLines = 12;
constexpr int kNoteLength = 200;
constexpr int kHighlights = 8;
constexpr int kTitleLength = 200;
constexpr int kHighlightTextLength = 400;
constexpr int kChanges = 60;
constexpr int kChangeTextLength = 800;
constexpr qint64 kPictureLimit = 2097152;

QString simplifiedText(const QJsonObject& object, const char* key, int length) {
  // Simplifying comes before cutting, so the limit counts the text without surplus blanks: two
  // blanks, "Faster", three blanks and "export" cut to 8 give "Faster e". A missing or non-text
  // value gives an empty string.
  return object.value(QLatin1String(key)).toString().simplified().left(length);
}

// In the built-in history a picture is a file name; only its last component counts, so a name can
// never reach outside the resource folder. In the update information it is an address with its digest
// and size, all three or nothing.
Picture readPicture(const QJsonValue& value, const QStringList& hosts, bool allowLocalFiles) {
  Picture picture;
  // With hosts given, a plain text is not taken as a file name; it falls through to the object
  // test and yields an empty picture.
  if (value.isString() && hosts.isEmpty()) {
    const QString name = value.toString();
    // Without a slash lastIndexOf gives -1, so the name is kept from position 0: c.png stays
    // c.png, and a/b/c.png becomes c.png.
    picture.fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return picture;
  }
  if (!value.isObject()) return picture;
  const QJsonObject object = value.toObject();
  const QUrl url(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
  if (!isTrustedAddress(url, hosts, allowLocalFiles)) return picture;
  const QByteArray digest = QByteArray::fromHex(object.value(QLatin1String("sha256")).toString().toLatin1());
  if (digest.size() != 32) return picture;
  const QJsonValue sizeValue = object.value(QLatin1String("size"));
  const double size = sizeValue.isDouble() ? sizeValue.toDouble() : 0;
  // The second test catches numbers between 0 and 1: 0.5 is inside the range but would be stored
  // as 0.
  if (!(size > 0 && size <= double(kPictureLimit)) || qint64(size) < 1) return picture;
  picture.url = url;
  picture.sha256 = digest;
  picture.size = qint64(size);
  return picture;
}

ChangeKind changeKind(const QJsonValue& kind) {
  const QString text = kind.toString();
  if (text == QLatin1String("faster")) return ChangeKind::Faster;
  if (text == QLatin1String("fixed")) return ChangeKind::Fixed;
  if (text == QLatin1String("safer")) return ChangeKind::Safer;
  // A missing or unknown kind counts as New, so the change is still listed. The comparison minds
  // case: "Fixed" ends up here too.
  return ChangeKind::New;
}

}  // namespace

bool isTrustedAddress(const QUrl& address, const QStringList& hosts, bool allowLocalFiles) {
  if (!address.isValid()) return false;
  // Tested before the scheme, because a local file has no https address; only a caller that allows
  // local files gets this way through.
  if (allowLocalFiles && address.isLocalFile()) return true;
  if (address.scheme() != QLatin1String("https")) return false;
  const QString host = address.host(QUrl::FullyDecoded);
  if (host.isEmpty()) return false;
  // The whole host is compared, so a subdomain of a listed host does not pass, and an empty list
  // lets no https address through.
  return std::any_of(hosts.begin(), hosts.end(),
                     [&host](const QString& trusted) { return host.compare(trusted, Qt::CaseInsensitive) == 0; });
}

QStringList readNoteList(const QJsonValue& value) {
  QStringList lines;
  for (const QJsonValue& line : value.toArray()) {
    // Counts kept lines, so blank and non-text ones do not use up the limit.
    if (lines.size() >= kNoteLines) break;
    const QString text = line.toString().simplified().left(kNoteLength);
    if (!text.isEmpty()) lines.append(text);
  }
  return lines;
}

void readReleaseNotes(const QJsonObject& object, ReleaseNotes& notes, const QStringList& hosts,
                      bool allowLocalFiles) {
  // Replaces the German lines but appends to highlights and changes, whose limits count what notes
  // already holds; callers pass a fresh object. The English lines are left to the caller.
  notes.notesDe = readNoteList(object.value(QLatin1String("notes_de")));
  for (const QJsonValue& value : object.value(QLatin1String("highlights")).toArray()) {
    if (notes.highlights.size() >= kHighlights) break;
    const QJsonObject item = value.toObject();
    Highlight highlight{simplifiedText(item, "title", kTitleLength),
                        simplifiedText(item, "title_de", kTitleLength),
                        simplifiedText(item, "text", kHighlightTextLength),
                        simplifiedText(item, "text_de", kHighlightTextLength),
                        readPicture(item.value(QLatin1String("image")), hosts, allowLocalFiles),
                        readPicture(item.value(QLatin1String("image_de")), hosts, allowLocalFiles)};
    // Only the English title is required; the other texts and both pictures may be empty.
    if (!highlight.title.isEmpty()) notes.highlights.append(highlight);
  }
  for (const QJsonValue& value : object.value(QLatin1String("changes")).toArray()) {
    if (notes.changes.size() >= kChanges) break;
    const QJsonObject item = value.toObject();
    Change change{changeKind(item.value(QLatin1String("kind"))), simplifiedText(item, "text", kChangeTextLength),
                  simplifiedText(item, "text_de", kChangeTextLength)};
    if (!change.text.isEmpty()) notes.changes.append(change);
  }
}

QList<ReleaseNotes> readReleaseHistory(const QByteArray& bytes) {
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  QList<ReleaseNotes> releases;
  if (!document.isObject()) return releases;
  const QJsonObject top = document.object();
  // The keys are the versions. They come in text order, which puts 10 before 9, so the sort below
  // is what brings the newest to the front.
  for (auto it = top.begin(); it != top.end(); ++it) {
    const std::optional<Version> version = parseVersion(it.key());
    if (!version || !it.value().isObject()) continue;
    ReleaseNotes release;
    release.version = *version;
    const QJsonObject object = it.value().toObject();
    release.notes = readNoteList(object.value(QLatin1String("notes")));
    // The empty host list makes readPicture take pictures as file names and refuse every address.
    readReleaseNotes(object, release, {}, false);
    releases.append(release);
  }
  std::stable_sort(releases.begin(), releases.end(),
                   [](const ReleaseNotes& a, const ReleaseNotes& b) { return a.version > b.version; });
  return releases;
}

QList<ReleaseNotes> releasesBetween(const QList<ReleaseNotes>& releases, const Version& lower,
                                    const Version& upper) {
  QList<ReleaseNotes> between;
  // The lower end is left out and the upper one included: between 3 and 5, versions 4 and 5 are
  // taken. The input's order is kept.
  for (const ReleaseNotes& release : releases)
    if (compareVersions(lower, release.version) < 0 && compareVersions(release.version, upper) <= 0)
      between.append(release);
  return between;
}

QList<ReleaseNotes> notesToShow(const Manifest& manifest, const Version& running) {
  QList<ReleaseNotes> entries;
  for (const ReleaseNotes& entry : manifest.history)
    if (compareVersions(running, entry.version) < 0 && compareVersions(entry.version, manifest.version) <= 0)
      entries.append(entry);
  // Sorted before lines are counted, so when the total limit is reached it is the older releases
  // that lose theirs.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ReleaseNotes& a, const ReleaseNotes& b) { return a.version > b.version; });

  QList<ReleaseNotes> result;
  QSet<QString> taken;
  for (const ReleaseNotes& entry : entries) {
    // The English lines start empty and are refilled without repeats, while the German ones are
    // carried over whole, so the two lists can differ in length.
    ReleaseNotes record{entry.version, {}, entry.notesDe, entry.highlights, entry.changes};
    for (const QString& line : entry.notes) {
      // taken spans all releases: with 8 different lines in the newest and 7 further ones in the
      // next, the second keeps 4 and older ones get none.
      if (taken.size() >= kNoteLines) break;
      if (taken.contains(line)) continue;
      taken.insert(line);
      record.notes.append(line);
    }
    // A release whose lines were all repeats or beyond the limit disappears, together with its
    // highlights and changes.
    if (!record.notes.isEmpty()) result.append(record);
  }
  if (result.isEmpty()) {
    // With no usable history entry the manifest's own notes stand in. If those are empty too, the
    // result is empty even when the manifest has highlights.
    if (manifest.notes.isEmpty()) return result;
    result.append(ReleaseNotes{manifest.version, manifest.notes, manifest.notesDe, {}, {}});
  }
  ReleaseNotes& first = result.first();
  // Highlights and changes belong to the manifest's version, so they are not attached to an older
  // release. Where present they replace the record's own, while the German lines only fill a gap.
  if (first.version == manifest.version) {
    if (!manifest.highlights.isEmpty()) first.highlights = manifest.highlights;
    if (!manifest.changes.isEmpty()) first.changes = manifest.changes;
    if (first.notesDe.isEmpty()) first.notesDe = manifest.notesDe;
  }
  return result;
}

QStringList noteLinesToShow(const Manifest& manifest, const Version& running) {
  QStringList lines;
  // The order, newest release first, and the limit on lines come from notesToShow.
  for (const ReleaseNotes& record : notesToShow(manifest, running)) lines += record.notes;
  return lines;
}

QString localized(const QString& english, const QString& german, const QString& language) {
  // Only the exact code "de" selects German; a longer tag such as de_DE gets the English text, as
  // does an empty translation.
  return language == QLatin1String("de") && !german.isEmpty() ? german : english;
}

QList<ReleaseNotes> loadReleaseHistory() {
  // A path starting with ":/" is a Qt resource. If it is missing the history is empty, just as
  // when its content is not a JSON object.
  QFile file(QStringLiteral(":/whatsnew/RELEASES.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return readReleaseHistory(file.readAll());
}

bool hasHighlights(const QList<ReleaseNotes>& releases) {
  return std::any_of(releases.begin(), releases.end(),
                     [](const ReleaseNotes& release) { return !release.highlights.isEmpty(); });
}

}  // namespace kd::update
