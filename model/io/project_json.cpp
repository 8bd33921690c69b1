/*
 * Turns a project into the top-level JSON object and back. Writing walks the media library, the
 * sequence and the export settings and copies them into nested objects. Reading checks the format
 * tag and version first, then fills the result in place: media before the sequence, then the
 * export settings, and last the check for missing files. Below those first checks, bad values are
 * clamped, replaced by defaults or dropped instead of failing the load. Each write function has a
 * read counterpart, and the two must agree on member names and units.
 */
#include "model/io/project_json.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "app/core/version.h"
#include "model/io/json_read.h"
#include "model/io/media_paths.h"
#include "model/io/sequence_json.h"

namespace kd {

namespace {

// Wraps the text without copying it, so name must outlive the result; the callers here pass string
// literals.
QLatin1String key(const char* name) {
  return QLatin1String(name);
}

// "fp1:" and 1 to 64 lower-case hexadecimal digits, nothing after them.
bool isFingerprint(const QString& text) {
  if (!text.startsWith(QLatin1String("fp1:"))) return false;
  // Counts what follows the four characters of the prefix: "fp1:" alone has 0 digits and fails,
  // "fp1:0a" has 2 and passes, "fp1:0A" fails in the loop on its capital.
  const qsizetype digits = text.size() - 4;
  if (digits < 1 || digits > 64) return false;
  for (qsizetype i = 4; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
          (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  }
  return true;
}

// Microseconds to whole milliseconds, rounding halves up and truncating toward zero as the format says.
qint64 toMilliseconds(qint64 us) {
  // 1,499 gives 1 and 1,500 gives 2; -700 gives 0, because integer division of -200 drops the
  // fraction.
  return (us + 500) / 1000;
}

QJsonObject writeBeatsJson(const BeatAnalysis& beats) {
  QJsonArray ms;
  // Times are held in microseconds but written in milliseconds, so a beat at 1,234,567 comes back
  // as 1,235,000.
  for (qint64 t : beats.beats) ms.append(toMilliseconds(t));
  QJsonObject o;
  o.insert(key("bpm"), beats.bpm);
  o.insert(key("firstDownbeat"), beats.firstDownbeat);
  o.insert(key("ms"), ms);
  return o;
}

BeatAnalysis readBeatsJson(const QJsonObject& o) {
  BeatAnalysis beats;
  if (o.isEmpty()) return beats;
  for (const QJsonValue& value : o.value(key("ms")).toArray()) {
    // Anything but a number becomes -1, which the range check below skips.
    const double v = value.isDouble() ? value.toDouble() : -1.0;
    if (!(v >= 0 && v <= 1e10)) continue;
    // The limit of 1e10 ms is 1e13 microseconds, well inside qint64. The cast drops a fraction:
    // 12.7 ms becomes 12,000.
    beats.beats.push_back(static_cast<qint64>(v) * 1000);
  }
  std::sort(beats.beats.begin(), beats.beats.end());
  beats.bpm = clampJson(readJsonDouble(o.value(key("bpm")), 0), 0, 400);
  // Held to 0 to 3, so a 7 in the file becomes 3.
  beats.firstDownbeat = std::clamp(readJsonInt(o.value(key("firstDownbeat")), 0), 0, 3);
  return beats;
}

QJsonObject writeTranscriptJson(const MediaItem& item) {
  QJsonArray words;
  for (const TranscriptWord& w : item.words) {
    QJsonArray entry{w.text, QJsonValue(toMilliseconds(w.startUs)), QJsonValue(toMilliseconds(w.endUs))};
    // The fourth element is a whole percentage, left out for full certainty: 0.876 is written as
    // 88 and read back as 0.88.
    if (w.certainty < 1.0) entry.append(QJsonValue(qint64(std::llround(w.certainty * 100))));
    words.append(entry);
  }
  QJsonObject o;
  o.insert(key("language"), item.language);
  o.insert(key("words"), words);
  return o;
}

// Appends to item.words and so expects an item without words. Entries that break the rules are
// skipped one by one and the rest are kept.
void readTranscriptJson(const QJsonObject& o, MediaItem& item) {
  if (o.isEmpty()) return;
  item.language = readJsonString(o.value(key("language"))).left(16);
  for (const QJsonValue& value : o.value(key("words")).toArray()) {
    const QJsonArray entry = value.toArray();
    // A value that is no array reads as an empty one and fails the size test.
    if ((entry.size() != 3 && entry.size() != 4) || !entry.at(0).isString()) continue;
    const double start = readJsonDouble(entry.at(1), -1);
    const double end = readJsonDouble(entry.at(2), -1);
    // Also catches the -1 that stands for an unreadable time. A word may have zero length but must
    // not end before it starts.
    if (!(start >= 0 && start <= end && end <= 1e10)) continue;
    TranscriptWord word;
    word.text = entry.at(0).toString().left(200);
    word.startUs = static_cast<qint64>(start) * 1000;
    word.endUs = static_cast<qint64>(end) * 1000;
    word.certainty = entry.size() == 4 ? clampJson(readJsonDouble(entry.at(3), 100) / 100.0, 0, 1) : 1.0;
    item.words.push_back(std::move(word));
  }
  // The stable sort keeps words with the same start in file order.
  std::stable_sort(item.words.begin(), item.words.end(),
                   [](const TranscriptWord& a, const TranscriptWord& b) { return a.startUs < b.startUs; });
}

// The missing flag is not written, since markMissingMedia works it out anew when a project is
// read. The members from folder on are written only when they are set.
QJsonObject writeMediaItemJson(const MediaItem& item, const QString& folder) {
  QJsonObject o;
  o.insert(key("id"), item.id);
  o.insert(key("name"), item.name);
  o.insert(key("path"), storedMediaPath(item.path));
  o.insert(key("relativePath"), relativeMediaPath(item.path, folder));
  o.insert(key("fingerprint"), item.fingerprint);
  o.insert(key("fileSize"), item.fileSize);
  o.insert(key("favorite"), item.favorite);
  o.insert(key("proxyPath"), QDir::fromNativeSeparators(item.proxyPath));
  o.insert(key("proxyHeight"), item.proxyHeight);
  o.insert(key("info"), writeMediaInfoJson(item.info));
  if (!item.folder.isEmpty()) o.insert(key("folder"), item.folder);
  if (item.imageSequence) o.insert(key("imageSequence"), true);
  if (!item.madeBy.isEmpty()) o.insert(key("madeBy"), item.madeBy);
  if (item.beats.analysed()) o.insert(key("beats"), writeBeatsJson(item.beats));
  if (!item.words.empty()) o.insert(key("transcript"), writeTranscriptJson(item));
  return o;
}

// Returns false only for an item without an id, leaving it half filled for the caller to throw
// away. Other bad members fall back to a default or an empty value.
bool readMediaItemJson(const QJsonObject& o, const QString& folder, MediaItem& item) {
  item.id = readJsonString(o.value(key("id")));
  if (item.id.isEmpty()) return false;
  item.name = readJsonString(o.value(key("name")));
  item.path = resolveMediaPath(readJsonString(o.value(key("path"))),
                               readJsonString(o.value(key("relativePath"))), folder);
  item.fingerprint = readJsonString(o.value(key("fingerprint")));
  if (!isFingerprint(item.fingerprint)) item.fingerprint.clear();
  item.fileSize = readJsonInt64(o.value(key("fileSize")), 0, 1e15);
  item.favorite = readJsonBool(o.value(key("favorite")), false);
  // Runs of white space shrink to one space before the cut, so "  Day   1 " becomes "Day 1" and
  // padding does not use up the 60 characters.
  item.folder = readJsonString(o.value(key("folder"))).simplified().left(60);
  item.imageSequence = readJsonBool(o.value(key("imageSequence")), false);
  // Only the three known values are taken over; other text leaves madeBy as it was in the fresh
  // item.
  const QString madeBy = readJsonString(o.value(key("madeBy")));
  if (madeBy == QLatin1String("voice_from_text") || madeBy == QLatin1String("voice_from_text_clip") ||
      madeBy == QLatin1String("voice_isolated"))
    item.madeBy = madeBy;
  // Unlike the media path, this one is taken as stored and not searched for under the project
  // folder.
  item.proxyPath = readJsonString(o.value(key("proxyPath")));
  item.proxyHeight = readJsonInt(o.value(key("proxyHeight")), 0);
  item.info = readMediaInfoJson(o.value(key("info")).toObject());
  item.beats = readBeatsJson(o.value(key("beats")).toObject());
  readTranscriptJson(o.value(key("transcript")).toObject(), item);
  if (item.name.isEmpty()) item.name = QFileInfo(item.path).fileName();
  return true;
}

}  // namespace

QJsonObject writeMediaInfoJson(const MediaInfo& info) {
  QJsonObject o;
  // A type other than audio or image is written as video, and the reader likewise takes an unknown
  // or missing type as video.
  o.insert(key("type"), info.type == MediaType::Audio   ? QStringLiteral("audio")
                        : info.type == MediaType::Image ? QStringLiteral("image")
                                                        : QStringLiteral("video"));
  o.insert(key("durationUs"), info.durationUs);
  o.insert(key("hasVideo"), info.hasVideo);
  o.insert(key("hasAudio"), info.hasAudio);
  o.insert(key("width"), info.width);
  o.insert(key("height"), info.height);
  o.insert(key("frameRate"), writeFrameRateJson(info.frameRate));
  o.insert(key("videoCodec"), info.videoCodec);
  o.insert(key("audioCodec"), info.audioCodec);
  o.insert(key("audioChannels"), info.audioChannels);
  o.insert(key("audioSampleRate"), info.audioSampleRate);
  o.insert(key("container"), info.container);
  o.insert(key("bitRate"), info.bitRate);
  o.insert(key("pixelFormat"), info.pixelFormat);
  o.insert(key("spherical"), info.spherical);
  o.insert(key("hdr"), info.hdr);
  return o;
}

MediaInfo readMediaInfoJson(const QJsonObject& o) {
  MediaInfo info;
  const QString type = readJsonString(o.value(key("type")));
  info.type = type == QLatin1String("audio")   ? MediaType::Audio
              : type == QLatin1String("image") ? MediaType::Image
                                               : MediaType::Video;
  info.durationUs = readJsonInt64(o.value(key("durationUs")), info.durationUs, 1e13);
  info.hasVideo = readJsonBool(o.value(key("hasVideo")), info.hasVideo);
  info.hasAudio = readJsonBool(o.value(key("hasAudio")), info.hasAudio);
  info.width = readJsonInt(o.value(key("width")), info.width);
  info.height = readJsonInt(o.value(key("height")), info.height);
  // 0/0 marks a rate the file does not give, instead of inventing one.
  info.frameRate = readFrameRateJson(o.value(key("frameRate")), FrameRate{0, 0});
  info.videoCodec = readJsonString(o.value(key("videoCodec")));
  info.audioCodec = readJsonString(o.value(key("audioCodec")));
  info.audioChannels = readJsonInt(o.value(key("audioChannels")), info.audioChannels);
  info.audioSampleRate = readJsonInt(o.value(key("audioSampleRate")), info.audioSampleRate);
  info.container = readJsonString(o.value(key("container")));
  info.bitRate = readJsonInt64(o.value(key("bitRate")), info.bitRate, 1e15);
  info.pixelFormat = readJsonString(o.value(key("pixelFormat")));
  info.spherical = readJsonBool(o.value(key("spherical")), info.spherical);
  info.hdr = readJsonBool(o.value(key("hdr")), info.hdr);
  return info;
}

QJsonObject writeExportSettingsJson(const ExportSettings& s) {
  QJsonObject o;
  o.insert(key("outputPath"), s.outputPath);
  o.insert(key("container"), s.container);
  o.insert(key("videoCodec"), s.videoCodec);
  o.insert(key("audioCodec"), s.audioCodec);
  o.insert(key("width"), s.width);
  o.insert(key("height"), s.height);
  o.insert(key("frameRate"), writeFrameRateJson(s.frameRate));
  o.insert(key("bitrateMode"), s.bitrateMode);
  o.insert(key("customBitrateKbps"), s.customBitrateKbps);
  o.insert(key("targetSizeMB"), s.targetSizeMB);
  o.insert(key("audioBitrateKbps"), s.audioBitrateKbps);
  o.insert(key("useInOutRange"), s.useInOutRange);
  o.insert(key("preferHardware"), s.preferHardware);
  o.insert(key("burnSubtitles"), s.burnSubtitles);
  o.insert(key("transparent"), s.transparent);
  o.insert(key("hdr"), s.hdr);
  o.insert(key("hdrPq"), s.hdrPq);
  o.insert(key("subtitleSidecar"), s.subtitleSidecar);
  o.insert(key("normalizeLoudness"), s.normalizeLoudness);
  o.insert(key("loudnessTarget"), s.loudnessTarget);
  return o;
}

// Most members fall back to the value a fresh ExportSettings holds, so a file without this object
// still gives settings. Container and codec names are taken as they come.
ExportSettings readExportSettingsJson(const QJsonObject& o) {
  ExportSettings s;
  s.outputPath = readJsonString(o.value(key("outputPath")), s.outputPath);
  s.container = readJsonString(o.value(key("container")), s.container);
  s.videoCodec = readJsonString(o.value(key("videoCodec")), s.videoCodec);
  s.audioCodec = readJsonString(o.value(key("audioCodec")), s.audioCodec);
  // Width and height are clamped separately: a width of 8 becomes 16, and the height is not scaled
  // along with it.
  s.width = std::clamp(readJsonInt(o.value(key("width")), s.width), 16, 16384);
  s.height = std::clamp(readJsonInt(o.value(key("height")), s.height), 16, 16384);
  const FrameRate rate = readFrameRateJson(o.value(key("frameRate")), s.frameRate);
  // A rate out of the edit range is replaced by 30/1 rather than moved to the nearest limit.
  s.frameRate = frameRateInEditRange(rate) ? rate : FrameRate{30, 1};
  s.bitrateMode = readJsonString(o.value(key("bitrateMode")), s.bitrateMode);
  s.customBitrateKbps =
      std::clamp(readJsonInt(o.value(key("customBitrateKbps")), s.customBitrateKbps), 100, 1000000);
  s.targetSizeMB = std::clamp(readJsonInt(o.value(key("targetSizeMB")), s.targetSizeMB), 1, 100000);
  s.audioBitrateKbps =
      std::clamp(readJsonInt(o.value(key("audioBitrateKbps")), s.audioBitrateKbps), 32, 1536);
  s.useInOutRange = readJsonBool(o.value(key("useInOutRange")), s.useInOutRange);
  s.preferHardware = readJsonBool(o.value(key("preferHardware")), s.preferHardware);
  s.burnSubtitles = readJsonBool(o.value(key("burnSubtitles")), s.burnSubtitles);
  s.transparent = readJsonBool(o.value(key("transparent")), s.transparent);
  s.hdr = readJsonBool(o.value(key("hdr")), s.hdr);
  s.hdrPq = readJsonBool(o.value(key("hdrPq")), s.hdrPq);
  const QString sidecar = readJsonString(o.value(key("subtitleSidecar")));
  // Unknown text becomes "none", so code using the settings read here meets just three values.
  s.subtitleSidecar =
      sidecar == QLatin1String("srt") || sidecar == QLatin1String("vtt") ? sidecar : QStringLiteral("none");
  s.normalizeLoudness = readJsonBool(o.value(key("normalizeLoudness")), s.normalizeLoudness);
  // -50 becomes -40 and 0 becomes -5; a missing value becomes -14.
  s.loudnessTarget = clampJson(readJsonDouble(o.value(key("loudnessTarget")), -14.0), -40, -5);
  return s;
}

QJsonObject writeProjectJson(const Project& project, const QString& folder) {
  QJsonArray media;
  for (const MediaItem& item : project.media) media.append(writeMediaItemJson(item, folder));
  // QJsonObject keeps its members sorted by key, so the order of these inserts does not show in
  // the file.
  QJsonObject o;
  o.insert(key("format"), QStringLiteral("KadrelinoProject"));
  o.insert(key("version"), kProjectFormatVersion);
  o.insert(key("application"),
           QStringLiteral("%1 %2").arg(QStringLiteral("Kadrelino"), QString::fromLatin1(kVersion)));
  o.insert(key("savedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  o.insert(key("name"), project.name);
  o.insert(key("media"), media);
  o.insert(key("sequence"), writeSequenceJson(project.sequence, folder));
  o.insert(key("exportSettings"), writeExportSettingsJson(project.exportSettings));
  return o;
}

ProjectLoadResult readProjectJson(const QJsonObject& object, const QString& folder) {
  ProjectLoadResult result;
  if (readJsonString(object.value(key("format"))) != QLatin1String("KadrelinoProject")) {
    result.error = tr("This file is not a Kadrelino project (missing \"format\": \"KadrelinoProject\").");
    return result;
  }
  const int version = readJsonInt(object.value(key("version")), 0);
  // Set before the version checks, so a refused file still reports the version it holds.
  result.formatVersion = version;
  if (version < 1) {
    result.error = tr("The project file has an invalid format version.");
    return result;
  }
  if (version > kProjectFormatVersion) {
    result.error =
        tr("This project was saved by a newer version of Kadrelino (project format %1; this version "
           "supports up to %2). Update Kadrelino to open it.")
            .arg(version)
            .arg(kProjectFormatVersion);
    return result;
  }

  Project& project = result.project;
  project.name = readJsonString(object.value(key("name")), QStringLiteral("Untitled"));

  // Undo steps and clips find media by id, so a repeated id would make an edit of the second item
  // land on the first: the first item of an id wins.
  QSet<QString> mediaIds;
  // Repeats are counted and reported in one note: ids A, B, A, A keep two items and remove 2.
  qint64 repeatedMedia = 0;
  for (const QJsonValue& value : object.value(key("media")).toArray()) {
    MediaItem item;
    if (!readMediaItemJson(value.toObject(), folder, item)) continue;
    if (mediaIds.contains(item.id)) {
      ++repeatedMedia;
      continue;
    }
    // The id is recorded before the move on the next line, which may leave item.id empty.
    mediaIds.insert(item.id);
    project.media.push_back(std::move(item));
  }
  if (repeatedMedia > 0) {
    result.notes.append(trN("Removed %1 media item that was in the file twice.",
                            "Removed %1 media items that were in the file twice.", repeatedMedia)
                            .arg(repeatedMedia));
  }

  // Comes after the media loop because the sequence reader is handed the project with its library;
  // its notes follow the one on repeated media.
  readSequenceJson(object.value(key("sequence")).toObject(), project, project.sequence, result.notes, folder,
                   0);

  // After the checks above, only version 1 gets in here while the current version is 2. The file
  // on disk is not touched.
  if (version < kProjectFormatVersion) {
    result.notes.append(tr("This project was created with an older Kadrelino project format (version %1). It "
                           "will be saved in format version %2.")
                            .arg(version)
                            .arg(kProjectFormatVersion));
  }
  project.exportSettings = readExportSettingsJson(object.value(key("exportSettings")).toObject());
  // Needs the resolved paths of the whole library. Missing files do not fail the load: ok is still
  // set below.
  result.missingMedia = markMissingMedia(project);
  result.ok = true;
  return result;
}

}  // namespace kd
