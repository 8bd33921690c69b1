#pragma once

// Which library items are new in this version: one fixed set of ids per kind of card (the kind is
// the card's drag MIME type), and the user's record of the new items already used ("library/usedNew"
// in the default settings, entries "<MIME type> <id>", only ever appended).
//
// Thread: GUI thread (QSettings). Nothing fails; an unwritable settings file goes unnoticed.

#include <QSet>
#include <QString>

namespace kd {

// The fixed set of that MIME type (compared byte for byte); the empty set for any other type.
const QSet<QString>& newLibraryItemIds(const char* mimeType);
// "<MIME type> <id>".
QString libraryItemSeenKey(const char* mimeType, const QString& id);
// True while the id is in its type's set and has not been used yet.
bool isNewLibraryItem(const char* mimeType, const QString& id);
// Records the item as used when it still carries the badge.
void markLibraryItemSeen(const char* mimeType, const QString& id);

}  // namespace kd
