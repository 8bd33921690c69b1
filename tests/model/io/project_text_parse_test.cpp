// The project text parse cut at the main sequence's tracks: taken on the layout we write, refused on
// anything else, and always the same document and error as Qt's whole-file parse.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "io_fixture.h"
#include "model/io/project_file.h"
#include "model/io/project_json.h"
#include "model/io/project_text_parse.h"

namespace kd {
namespace {

QByteArray savedRichText() {
  const QString folder = test::freshDir(QStringLiteral("textparse"));
  Project p = test::makeRichProject(folder + QStringLiteral("/media"));
  // A name holding the closing pattern, which lies in a string and must not end a track.
  p.sequence.videoTracks.front().name = QStringLiteral("a\n            }\n        ]");
  p.sequence.videoTracks.push_back(p.sequence.videoTracks.front());
  p.sequence.videoTracks.back().id = QStringLiteral("second-video");
  return QJsonDocument(writeProjectJson(p, folder)).toJson(QJsonDocument::Indented);
}

void expectSameAsQt(const QByteArray& text, const char* what) {
  QJsonParseError qtError;
  const QJsonDocument qt = QJsonDocument::fromJson(text, &qtError);
  QJsonParseError ours;
  const QJsonDocument cut = parseProjectText(text, &ours, 0);
  EXPECT_EQ(cut, qt) << what;
  EXPECT_EQ(ours.error, qtError.error) << what;
  if (qtError.error != QJsonParseError::NoError) {
    EXPECT_EQ(ours.offset, qtError.offset) << what;
  }
}

TEST(ProjectTextParseTest, OurLayoutIsCutAndGivesQtsDocument) {
  const QByteArray text = savedRichText();
  const std::optional<QJsonDocument> cut = detail::parseByTracks(text);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(*cut, QJsonDocument::fromJson(text));
  expectSameAsQt(text, "as saved");
}

TEST(ProjectTextParseTest, OtherTextsTakeTheWholeParseWithItsResultAndError) {
  const QByteArray text = savedRichText();
  const qsizetype inTrack = text.indexOf("\"clips\": [");
  ASSERT_GT(inTrack, 0);
  struct Case {
    const char* what;
    QByteArray text;
    bool cut;
  };
  QByteArray decoy = text;
  // A list of the same name at the same depth before the sequence's own: the cut misplaces tracks, so
  // it must see that and step back.
  decoy.replace("    \"exportSettings\": {\n",
                "    \"exportSettings\": {\n        \"videoTracks\": [\n            {\n            }\n        ],\n");
  QByteArray twice = text;
  twice.replace("    \"sequence\": {\n", "    \"sequence\": {\n    },\n    \"sequence\": {\n");
  const std::vector<Case> cases = {
      {"compact", QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact), false},
      {"damaged inside a track", text.left(inTrack) + "\"clips\": [ {\"id\": 1,, }" + text.mid(inTrack + 10),
       false},
      {"cut short", text.left(text.size() / 2), false},
      {"decoy list before the sequence", decoy, false},
      {"sequence given twice", twice, true},
      {"garbage after the end", text + "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::parseByTracks(c.text).has_value(), c.cut) << c.what;
    expectSameAsQt(c.text, c.what);
  }
}

}  // namespace
}  // namespace kd
