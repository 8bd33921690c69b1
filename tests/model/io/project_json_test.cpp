// The top level of project.json: format and version checks, the media library, export settings and
// the round trip of a project that sets every field.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "io_fixture.h"
#include "model/io/project_json.h"

namespace kd {
namespace {

using test::jsonArray;
using test::jsonObject;
using test::projectObject;

// Runs small JSON objects through readProjectJson and checks the project, error and notes that
// come back; writeProjectJson closes the loop for the round trips. projectObject supplies a frame
// that passes the format check, so a test spells out just the part it is about, and readItem
// narrows this to one media entry. A wrong format or version refuses the file as a whole, while
// bad values deeper down are dropped, clamped or replaced by defaults, and the tests pin which of
// these happens.
TEST(ProjectJsonTest, FormatAndVersionChecks) {
  const QString notProject =
      QStringLiteral("This file is not a Kadrelino project (missing \"format\": \"KadrelinoProject\").");
  const QString invalid = QStringLiteral("The project file has an invalid format version.");
  struct Case {
    const char* json;
    bool ok;
    QString error;
    int version;
  };
  // The format is compared with its exact case and before the version: the first two rows have a
  // usable version 2 and still get the format error. An unusable version leaves formatVersion at
  // 0, while a too new one is reported as 3.
  const Case cases[] = {
      {R"({"version": 2})", false, notProject, 0},
      {R"({"format": "kadrelinoproject", "version": 2})", false, notProject, 0},
      {R"({"format": "KadrelinoProject"})", false, invalid, 0},
      {R"({"format": "KadrelinoProject", "version": 2.5})", false, invalid, 0},
      {R"({"format": "KadrelinoProject", "version": "2"})", false, invalid, 0},
      {R"({"format": "KadrelinoProject", "version": 0})", false, invalid, 0},
      {R"({"format": "KadrelinoProject", "version": 3, "media": [{"id": "m"}]})", false,
       QStringLiteral(
           "This project was saved by a newer version of Kadrelino (project format 3; this version "
           "supports up to 2). Update Kadrelino to open it."),
       3},
      {R"({"format": "KadrelinoProject", "version": 2})", true, QString(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const ProjectLoadResult r = readProjectJson(jsonObject(c.json), QString());
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.formatVersion, c.version);
    // The version 3 row carries a media entry, so this shows that a refused file hands out
    // nothing, not even the parts that could be read.
    if (!r.ok) {
      EXPECT_TRUE(r.project.media.empty());
      EXPECT_TRUE(r.project.sequence.videoTracks.empty());
      EXPECT_TRUE(r.notes.isEmpty());
    }
  }
}

TEST(ProjectJsonTest, VersionOneIsReadAndNotedLast) {
  // The clip of duration 0 makes the reader add another note, so that there is an order to check:
  // two notes, with the one about the version at the end.
  QJsonObject o = projectObject(jsonObject(R"({"videoTracks": [{"clips": [{"id": "x", "duration": 0}]}]})"));
  o.insert(QStringLiteral("version"), 1);
  const ProjectLoadResult r = readProjectJson(o, QString());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.formatVersion, 1);
  ASSERT_EQ(r.notes.size(), 2);
  EXPECT_EQ(r.notes.last(),
            "This project was created with an older Kadrelino project format (version 1). It will "
            "be saved in format version 2.");
  EXPECT_EQ(writeProjectJson(r.project, QString()).value(QStringLiteral("version")).toInt(), 2);
}

// Of the six entries only the first "a" and "b" survive. The number 5 and the entry without an id
// go silently; the note counts just the two later "a" entries.
TEST(ProjectJsonTest, MediaEntriesWithoutIdAreDroppedAndRepeatedIdsKeepTheFirst) {
  const ProjectLoadResult r = readProjectJson(
      projectObject({}, jsonArray(R"([{"id": "a", "name": "First"}, 5, {"name": "no id"}, {"id": "b"},
                                      {"id": "a", "name": "Second"}, {"id": "a", "name": "Third"}])")),
      QString());
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.project.media.size(), 2u);
  EXPECT_EQ(r.project.media[0].name, "First");
  EXPECT_EQ(r.project.media[1].id, "b");
  EXPECT_EQ(r.notes, QStringList{"Removed 2 media items that were in the file twice."});
}

// The entry needs an id, since the reader would drop it otherwise and at(0) would find nothing.
MediaItem readItem(const char* json) {
  const ProjectLoadResult r = readProjectJson(projectObject({}, QJsonArray{jsonObject(json)}), QString());
  return r.project.media.at(0);
}

TEST(ProjectJsonTest, MediaItemValueRules) {
  struct Fingerprint {
    const char* stored;
    bool kept;
  };
  const QString hex64(64, QLatin1Char('a'));
  // A fingerprint is kept as "fp1:" followed by lower-case hex digits. The row with a newline
  // catches a pattern ending in $, which would match just before it.
  const Fingerprint prints[] = {
      {"fp1:0a9f", true}, {"fp1:0A9F", false}, {"fp1:", false}, {"fp2:00", false}, {"fp1:00\n", false}};
  for (const Fingerprint& f : prints) {
    QJsonObject o = jsonObject(R"({"id": "m"})");
    o.insert(QStringLiteral("fingerprint"), QString::fromLatin1(f.stored));
    const ProjectLoadResult r = readProjectJson(projectObject({}, QJsonArray{o}), QString());
    EXPECT_EQ(r.project.media.at(0).fingerprint.isEmpty(), !f.kept) << f.stored;
  }
  // 64 digits are the most that are kept; with one more the fingerprint is emptied, not cut.
  for (int digits : {64, 65}) {
    QJsonObject o = jsonObject(R"({"id": "m"})");
    o.insert(QStringLiteral("fingerprint"),
             QString(QStringLiteral("fp1:") + QString(digits, QLatin1Char('a'))));
    const ProjectLoadResult r = readProjectJson(projectObject({}, QJsonArray{o}), QString());
    EXPECT_EQ(r.project.media.at(0).fingerprint.isEmpty(), digits == 65);
  }

  // A duration beyond the accepted range becomes 0 instead of being clamped; 2e13 microseconds are
  // about 231 days.
  EXPECT_EQ(readItem(R"({"id": "m", "info": {"durationUs": 2e13}})").info.durationUs, 0);
  // Halves round away from zero, so 1.5 becomes 2 and -2.5 becomes -3; a negative duration is
  // kept.
  EXPECT_EQ(readItem(R"({"id": "m", "info": {"durationUs": 1.5}})").info.durationUs, 2);
  EXPECT_EQ(readItem(R"({"id": "m", "info": {"durationUs": -2.5}})").info.durationUs, -3);
  EXPECT_EQ(readItem(R"({"id": "m", "info": {"type": "Audio"}})").info.type, MediaType::Video);
  EXPECT_EQ(readItem(R"({"id": "m", "info": {}})").info.frameRate, (FrameRate{0, 0}));

  // Without a name the item takes the last part of its path. In the folder name outer white space
  // goes and inner runs shrink to one space; a proxy height that is not whole counts as 0.
  const MediaItem m = readItem(R"({"id": "m", "path": "/x//y/./clip.mp4", "folder": "  B   roll\t",
      "madeBy": "voice_from_text_clip", "proxyHeight": 2.5})");
  EXPECT_EQ(m.name, "clip.mp4");
  EXPECT_EQ(m.path, "/x/y/clip.mp4");
  EXPECT_EQ(m.folder, "B roll");
  EXPECT_EQ(m.madeBy, "voice_from_text_clip");
  EXPECT_EQ(m.proxyHeight, 0);
  EXPECT_TRUE(m.missing);
  EXPECT_EQ(readItem(R"({"id": "m", "madeBy": "someone"})").madeBy, "");
  EXPECT_EQ(
      readItem(R"({"id": "m", "folder": "0123456789012345678901234567890123456789012345678901234567890123"})")
          .folder.size(),
      60);
}

TEST(ProjectJsonTest, BeatsAndTranscript) {
  // The beats -1, "x" and 2e10 are dropped, 300.7 loses its fraction and the rest is sorted: 100
  // and 300 ms, held as microseconds. Three words are dropped: one ends before it starts, one has
  // a number as its text and one has five elements.
  const MediaItem m = readItem(R"({"id": "m",
      "beats": {"ms": [300.7, -1, "x", 100, 2e10], "bpm": 500, "firstDownbeat": 7},
      "transcript": {"language": "en-GB-oxendict-extra", "words": [
        ["late", 5, 6], ["a", 1.0, 0.5], [5, 0, 1], ["a", 0, 1, 2, 3], ["sure", 0, 1, 150], ["unsure", 0, 1, -20],
        ["half", 2.9, 3.1, 50]]}})");
  EXPECT_EQ(m.beats.beats, (std::vector<qint64>{100000, 300000}));
  EXPECT_EQ(m.beats.bpm, 400);
  EXPECT_EQ(m.beats.firstDownbeat, 3);
  EXPECT_EQ(readItem(R"({"id": "m", "beats": {"bpm": -3, "ms": []}})").beats.bpm, 0);
  EXPECT_EQ(m.language, "en-GB-oxendict-e");
  ASSERT_EQ(m.words.size(), 4u);
  // Words are ordered by start, so "late" moves to the end, and equal starts keep the file's
  // order. Percentages are limited to 0 to 100 and held as 0 to 1; 2.9 and 3.1 ms are cut to 2 and
  // 3 ms.
  EXPECT_EQ(m.words[0], (TranscriptWord{"sure", 0, 1000, 1.0}));
  EXPECT_EQ(m.words[1], (TranscriptWord{"unsure", 0, 1000, 0.0}));
  EXPECT_EQ(m.words[2], (TranscriptWord{"half", 2000, 3000, 0.5}));
  EXPECT_EQ(m.words[3].text, "late");

  // Written in whole milliseconds, certainties in whole percent.
  MediaItem item;
  item.id = QStringLiteral("m");
  item.beats.beats = {1500};
  // Writing rounds to the nearest millisecond where reading cuts: 1499 becomes 1 ms and 2500
  // becomes 3 ms, which come back as 1000 and 3000.
  item.words = {{QStringLiteral("w"), 1499, 2500, 0.333}};
  Project p;
  p.media.push_back(item);
  const ProjectLoadResult back = readProjectJson(writeProjectJson(p, QString()), QString());
  EXPECT_EQ(back.project.media.at(0).beats.beats, std::vector<qint64>{2000});
  EXPECT_EQ(back.project.media.at(0).words.at(0), (TranscriptWord{"w", 1000, 3000, 0.33}));

  // Tempo without beats and a language without words are not written.
  item.beats.beats.clear();
  item.beats.bpm = 90;
  item.words.clear();
  item.language = QStringLiteral("de");
  p.media = {item};
  const QJsonObject written = writeProjectJson(p, QString()).value("media").toArray().at(0).toObject();
  EXPECT_FALSE(written.contains(QStringLiteral("beats")));
  EXPECT_FALSE(written.contains(QStringLiteral("transcript")));
}

TEST(ProjectJsonTest, ExportSettingsClampsAndChecks) {
  const auto read = [](const char* json) {
    QJsonObject o = projectObject();
    o.insert(QStringLiteral("exportSettings"), jsonObject(json));
    return readProjectJson(o, QString()).project.exportSettings;
  };
  EXPECT_EQ(read("{}"), ExportSettings{});
  // Numbers outside the range move to its nearest end, 10 to 16 and 20000 to 16384, but a value of
  // the wrong type is ignored: the string "1280" leaves the default 1920.
  EXPECT_EQ(read(R"({"width": 10})").width, 16);
  EXPECT_EQ(read(R"({"width": 20000})").width, 16384);
  EXPECT_EQ(read(R"({"width": "1280"})").width, 1920);
  // A frame rate is taken or refused as a pair; 300/1 is not clamped but replaced by 30/1.
  EXPECT_EQ(read(R"({"frameRate": {"num": 300, "den": 1}})").frameRate, (FrameRate{30, 1}));
  EXPECT_EQ(read(R"({"frameRate": {"num": 24000, "den": 1001}})").frameRate, (FrameRate{24000, 1001}));
  EXPECT_EQ(read(R"({"subtitleSidecar": "SRT"})").subtitleSidecar, "none");
  EXPECT_EQ(read(R"({"subtitleSidecar": "vtt"})").subtitleSidecar, "vtt");
  EXPECT_EQ(read(R"({"loudnessTarget": -50})").loudnessTarget, -40);
  EXPECT_EQ(read(R"({"loudnessTarget": 0})").loudnessTarget, -5);
  EXPECT_EQ(read(R"({"customBitrateKbps": 1, "targetSizeMB": 0, "audioBitrateKbps": 5000})").audioBitrateKbps,
            1536);
  EXPECT_FALSE(read(R"({"preferHardware": false})").preferHardware);
}

TEST(ProjectJsonTest, TopLevelHoldsExactlyTheEightKeys) {
  const QJsonObject o = writeProjectJson(Project{}, QString());
  EXPECT_EQ(o.keys(), (QStringList{"application", "exportSettings", "format", "media", "name", "savedAt",
                                   "sequence", "version"}));
  EXPECT_EQ(o.value("format").toString(), "KadrelinoProject");
  EXPECT_EQ(o.value("version").toInt(), 2);
  EXPECT_TRUE(o.value("application").toString().startsWith(QStringLiteral("Kadrelino ")));
  const QString savedAt = o.value("savedAt").toString();
  EXPECT_EQ(savedAt.size(), 20);
  EXPECT_TRUE(savedAt.endsWith(QLatin1Char('Z')));
}

TEST(ProjectJsonTest, RichProjectRoundTripsUnchangedWithoutNotes) {
  const QString folder = test::freshDir(QStringLiteral("rich"));
  const Project p = test::makeRichProject(folder + QStringLiteral("/media"));
  const QJsonObject written = writeProjectJson(p, folder);
  const ProjectLoadResult r = readProjectJson(written, folder);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.notes.isEmpty()) << r.notes.join('\n').toStdString();
  EXPECT_TRUE(r.missingMedia.isEmpty());
  EXPECT_EQ(r.project.name, p.name);
  EXPECT_EQ(r.project.media, p.media);
  EXPECT_EQ(r.project.exportSettings, p.exportSettings);
  EXPECT_EQ(r.project.sequence, p.sequence);
  // Writing what was read gives the same JSON, apart from the time of writing.
  QJsonObject again = writeProjectJson(r.project, folder);
  // savedAt counts whole seconds, so a second passing between the two writes would make the
  // objects differ.
  again.insert(QStringLiteral("savedAt"), written.value(QStringLiteral("savedAt")));
  EXPECT_EQ(again, written);
}

}  // namespace
}  // namespace kd
