#pragma once

// What a release tells its users, and the release history the program carries for its own versions.
//
// Thread: any. Plain value types; the functions are pure (values in, values out).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "update/update_source.h"

namespace kd::update {

// The picture of a highlight: in the built-in history a bare file name beside the history resource.
struct Picture {
  QString fileName;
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

// The strings of a JSON array of note lines: empty ones skipped, each cut to 200 characters, at most 12.
QStringList readNoteList(const QJsonValue& value);

// "notes_de", "highlights" and "changes" of one release object into notes (version and notes stay).
void readReleaseNotes(const QJsonObject& object, ReleaseNotes& notes);

// The release history document: one object whose keys are version texts ("1.4.6", also "1.4") and
// whose values are release objects. Keys that are no version, and values that are no object, are
// skipped; anything that is not a JSON object gives an empty list. Newest first.
QList<ReleaseNotes> readReleaseHistory(const QByteArray& bytes);

// The records whose version v has lower < v <= upper, in the order of the input.
QList<ReleaseNotes> releasesBetween(const QList<ReleaseNotes>& releases, const Version& lower,
                                    const Version& upper);

}  // namespace kd::update
