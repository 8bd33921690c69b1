#include "update/release_notes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace kd::update {
namespace {

constexpr int kNoteLines = 12;
constexpr int kNoteLength = 200;
constexpr int kHighlights = 8;
constexpr int kTitleLength = 200;
constexpr int kHighlightTextLength = 400;
constexpr int kChanges = 60;
constexpr int kChangeTextLength = 800;

QString text(const QJsonObject& object, const char* key, int length) {
  return object.value(QLatin1String(key)).toString().left(length);
}

// In the built-in history a picture is a file name; only its last component counts, so a name can
// never reach outside the resource folder. An object (an address) is not taken from here.
Picture picture(const QJsonValue& value) {
  if (!value.isString()) return {};
  const QString name = value.toString();
  return {name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)};
}

ChangeKind changeKind(const QString& kind) {
  if (kind == QLatin1String("faster")) return ChangeKind::Faster;
  if (kind == QLatin1String("fixed")) return ChangeKind::Fixed;
  if (kind == QLatin1String("safer")) return ChangeKind::Safer;
  return ChangeKind::New;
}

// The release history also names releases by two parts ("1.4" is 1.4.0).
bool historyVersion(const QString& key, Version& version) {
  static const QRegularExpression twoParts(QStringLiteral("^(\\d{1,4})\\.(\\d{1,4})$"));
  const QRegularExpressionMatch match = twoParts.match(key);
  if (match.hasMatch()) {
    version = {match.captured(1).toInt(), match.captured(2).toInt(), 0};
    return true;
  }
  version = parseVersion(key);
  return version != Version{};
}

}  // namespace

QStringList readNoteList(const QJsonValue& value) {
  QStringList lines;
  for (const QJsonValue& line : value.toArray()) {
    if (lines.size() >= kNoteLines) break;
    const QString text = line.toString().trimmed().left(kNoteLength);
    if (!text.isEmpty()) lines.append(text);
  }
  return lines;
}

void readReleaseNotes(const QJsonObject& object, ReleaseNotes& notes) {
  notes.notesDe = readNoteList(object.value(QLatin1String("notes_de")));
  for (const QJsonValue& value : object.value(QLatin1String("highlights")).toArray()) {
    if (notes.highlights.size() >= kHighlights) break;
    const QJsonObject item = value.toObject();
    Highlight highlight{text(item, "title", kTitleLength),
                        text(item, "title_de", kTitleLength),
                        text(item, "text", kHighlightTextLength),
                        text(item, "text_de", kHighlightTextLength),
                        picture(item.value(QLatin1String("image"))),
                        picture(item.value(QLatin1String("image_de")))};
    if (!highlight.title.isEmpty()) notes.highlights.append(highlight);
  }
  for (const QJsonValue& value : object.value(QLatin1String("changes")).toArray()) {
    if (notes.changes.size() >= kChanges) break;
    const QJsonObject item = value.toObject();
    Change change{changeKind(item.value(QLatin1String("kind")).toString()),
                  text(item, "text", kChangeTextLength), text(item, "text_de", kChangeTextLength)};
    if (!change.text.isEmpty()) notes.changes.append(change);
  }
}

QList<ReleaseNotes> readReleaseHistory(const QByteArray& bytes) {
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  QList<ReleaseNotes> releases;
  if (!document.isObject()) return releases;
  const QJsonObject top = document.object();
  for (auto it = top.begin(); it != top.end(); ++it) {
    ReleaseNotes release;
    if (!historyVersion(it.key(), release.version) || !it.value().isObject()) continue;
    const QJsonObject object = it.value().toObject();
    release.notes = readNoteList(object.value(QLatin1String("notes")));
    readReleaseNotes(object, release);
    releases.append(release);
  }
  std::stable_sort(releases.begin(), releases.end(),
                   [](const ReleaseNotes& a, const ReleaseNotes& b) { return a.version > b.version; });
  return releases;
}

QList<ReleaseNotes> releasesBetween(const QList<ReleaseNotes>& releases, const Version& lower,
                                    const Version& upper) {
  QList<ReleaseNotes> between;
  for (const ReleaseNotes& release : releases)
    if (lower < release.version && release.version <= upper) between.append(release);
  return between;
}

}  // namespace kd::update
