#pragma once

// What a release tells its users (note lines, highlights with pictures, listed changes), the release
// history the program carries for its own versions, and the choice of what to show for an offer.
//
// Thread: any. Plain value types; the functions are pure (values in, values out).

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "update/update_source.h"

namespace kd::update {

// The picture of a highlight: in the built-in history a bare file name beside the history resource,
// in the update information an address on a trusted host with its digest and size.
struct Picture {
  QString fileName;
  QUrl url;
  QByteArray sha256;  // empty or 32 raw bytes
  qint64 size = 0;    // 0, or 1..2097152
};

struct Highlight {
  QString title, titleDe;  // at most 200 characters each; title never empty
  QString text, textDe;    // at most 400 characters each
  Picture image, imageDe;
};

enum class ChangeKind : qint32 { New = 0, Faster = 1, Fixed = 2, Safer = 3 };

struct Change {
  ChangeKind kind = ChangeKind::New;
  QString text, textDe;  // at most 800 characters each; text never empty
};

struct ReleaseNotes {
  Version version;
  QStringList notes;    // English note lines: at most 12, each at most 200 characters, none empty
  QStringList notesDe;  // German note lines, same limits
  QList<Highlight> highlights;  // at most 8
  QList<Change> changes;        // at most 60
};

struct Manifest;

// An address the updater may fetch: https on one of hosts (the whole host, any letter case), or a
// local file when allowLocalFiles.
bool isTrustedAddress(const QUrl& address, const QStringList& hosts, bool allowLocalFiles);

// The strings of a JSON array of note lines, white space simplified: empty ones skipped, each cut to
// 200 characters, at most 12.
QStringList readNoteList(const QJsonValue& value);

// "notes_de", "highlights" and "changes" of one release object into notes (version and notes stay).
// Pictures are file names when hosts is empty (the built-in history), else trusted addresses.
void readReleaseNotes(const QJsonObject& object, ReleaseNotes& notes, const QStringList& hosts,
                      bool allowLocalFiles);

// The release history document: one object whose keys are version texts ("1.4.6", also "1.4") and
// whose values are release objects. Keys that are no version, and values that are no object, are
// skipped; anything that is not a JSON object gives an empty list. Newest first.
QList<ReleaseNotes> readReleaseHistory(const QByteArray& bytes);

// The records whose version v has lower < v <= upper, in the order of the input.
QList<ReleaseNotes> releasesBetween(const QList<ReleaseNotes>& releases, const Version& lower,
                                    const Version& upper);

// What the update dialog shows for an offer: the history entries after running up to the offered
// version, newest first, with at most 12 distinct note lines in all; the offered release gets the
// manifest's highlights and changes. Without such entries, the manifest's own notes.
QList<ReleaseNotes> notesToShow(const Manifest& manifest, const Version& running);
// The notes of notesToShow, one after the other.
QStringList noteLinesToShow(const Manifest& manifest, const Version& running);

// The German text when language is exactly "de" and it is not empty, else the English one.
QString localized(const QString& english, const QString& german, const QString& language);

// The release history the program carries (":/whatsnew/RELEASES.json"), newest first; empty when the
// resource cannot be read.
QList<ReleaseNotes> loadReleaseHistory();

// Whether some release of the list has a highlight.
bool hasHighlights(const QList<ReleaseNotes>& releases);

}  // namespace kd::update
