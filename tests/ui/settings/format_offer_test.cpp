// The first video's format offer: the rule that proposes a format, and the banner on a real document.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "model/document/project_document.h"
#include "ui/settings/format_offer.h"
#include "ui/settings/project_settings_dialog.h"

namespace kd {
namespace {

// A ten second video as the import would describe it. Type and hasVideo are both set, so a test
// can change one of them and leave the rest believable.
MediaInfo videoInfo(int width, int height, FrameRate rate) {
  MediaInfo info;
  info.type = MediaType::Video;
  info.hasVideo = true;
  info.width = width;
  info.height = height;
  info.frameRate = rate;
  info.durationUs = 10'000'000;
  return info;
}

TEST(SuggestProjectFormat, Table) {
  const struct {
    MediaInfo video;
    QSize size;
    FrameRate rate;
  } cases[] = {
      {videoInfo(1080, 1920, {30, 1}), {1080, 1920}, {30, 1}},
      {videoInfo(2160, 3840, {30, 1}), {1080, 1920}, {30, 1}},  // capped by the project's short side
      {videoInfo(3840, 2160, {60, 1}), {1920, 1080}, {60, 1}},
      {videoInfo(1440, 1080, {25, 1}), {1440, 1080}, {25, 1}},  // no preset: the video's own ratio
      {videoInfo(1920, 1080, {30000, 1001}), {1920, 1080}, {30, 1}},  // within 5 %
      {videoInfo(1920, 1080, {120, 1}), {1920, 1080}, {30, 1}},       // no standard rate within 2 %
      {videoInfo(1920, 1080, {24000, 1001}), {1920, 1080}, {24000, 1001}},
      {videoInfo(1920, 1080, {24, 1}), {1920, 1080}, {24, 1}},
      {videoInfo(1920, 1080, {0, 0}), {1920, 1080}, {30, 1}},  // no rate known
      {videoInfo(0, 0, {60, 1}), {1920, 1080}, {30, 1}},       // no picture size
      {videoInfo(1080, 1080, {50, 1}), {1080, 1080}, {50, 1}},
  };
  // A default sequence is the project to compare with: 1920 x 1080 at 30 fps, the values that come
  // back when the video tells nothing.
  const Sequence sequence;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.video.width << "x" << c.video.height << " at " << c.video.frameRate.num
                                    << "/" << c.video.frameRate.den);
    const ProjectFormat format = suggestProjectFormat(c.video, sequence);
    EXPECT_EQ(format.size, c.size);
    EXPECT_EQ(format.rate, c.rate);
  }
}

// A document with a banner; media are added without a step, clips placed as edits.
class Banner : public ::testing::Test {
 protected:
  Banner() : offer(&document) {}

  // The path need not exist, because the media info is given directly instead of being read from a
  // file.
  void addItem(const QString& id, MediaInfo info) {
    MediaItem item;
    item.id = id;
    item.name = id;
    item.path = QStringLiteral("/nowhere/") + id;
    item.info = info;
    document.addMedia(item);
  }
  void addVideo(const QString& id, int width, int height, FrameRate rate) {
    addItem(id, videoInfo(width, height, rate));
  }
  // Places a clip of 30 frames through an edit, the way a user's action reaches the document. The
  // id is made of media and start, so placing "wide" at 100 and at 0 gives wide100 and wide0.
  // Missing video tracks are added first: track 1 on a document with one track creates the second.
  void place(const QString& mediaId, qint64 start, int track = 0) {
    ASSERT_TRUE(document.edit(QStringLiteral("Place"), [&](Sequence& sequence) {
      while (int(sequence.videoTracks.size()) <= track) sequence.addTrack(TrackKind::Video);
      Clip clip;
      clip.id = mediaId + QString::number(start);
      clip.mediaId = mediaId;
      clip.start = start;
      clip.duration = 30;
      sequence.videoTracks[size_t(track)].clips.push_back(clip);
      // The clip was appended at the end, and a start before existing clips would leave the track
      // out of order.
      sequence.videoTracks[size_t(track)].sortClips();
      return true;
    }));
  }
  // Empties the tracks but leaves the media in the project, so the same item can be placed again
  // as a new first video.
  void removeVideoClips() {
    ASSERT_TRUE(document.edit(QStringLiteral("Delete"), [](Sequence& sequence) {
      for (Track& track : sequence.videoTracks) track.clips.clear();
      return true;
    }));
  }
  // Asks for the banner's own hidden flag. isVisible would also depend on whether a parent window
  // is shown.
  bool shown() const { return !offer.isHidden(); }
  QString message() const { return offer.findChild<QLabel*>(QStringLiteral("formatOfferMessage"))->text(); }
  QPushButton* offerButton() const { return offer.findChild<QPushButton*>(QStringLiteral("formatOfferAccept")); }
  QPushButton* keepButton() const { return offer.findChild<QPushButton*>(QStringLiteral("formatOfferKeep")); }

  // Declared before the offer, which keeps a pointer to it: the document is built first and
  // destroyed last.
  ProjectDocument document;
  FormatOffer offer;
};

TEST_F(Banner, AVerticalFirstVideoIsOfferedAndTakenAsOneStep) {
  EXPECT_EQ(offer.objectName(), QStringLiteral("formatOffer"));
  EXPECT_FALSE(shown());
  // Listens from before the first edit, so the single signal counted at the end also shows that
  // placing the clip sent none.
  QSignalSpy changed(&offer, &FormatOffer::formatChanged);
  addVideo(QStringLiteral("phone"), 1080, 1920, {30, 1});
  place(QStringLiteral("phone"), 0);
  ASSERT_TRUE(shown());
  EXPECT_EQ(message(),
            QStringLiteral("Your first video is 9:16 and the project 16:9, so the video does not fill the picture."));
  EXPECT_EQ(offerButton()->text(), QStringLiteral("Make the Project 9:16"));
  EXPECT_EQ(keepButton()->text(), QStringLiteral("Keep 16:9"));
  EXPECT_TRUE(offerButton()->property("primary").toBool());
  // As an auto default button it could be pressed by Enter meant for something else in a dialog.
  EXPECT_FALSE(offerButton()->autoDefault());

  // Taken after the clip was placed, since placing is a step of its own. Accepting then has to add
  // exactly one.
  const int steps = document.history().count();
  offerButton()->click();
  EXPECT_FALSE(shown());
  EXPECT_EQ(QSize(document.sequence().width, document.sequence().height), QSize(1080, 1920));
  EXPECT_EQ(document.sequence().frameRate, (FrameRate{30, 1}));
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Change Project Format"));
  EXPECT_EQ(changed.count(), 1);
}

// A text names only what differs. 3840 x 2160 is 16:9 like the project, so just the rate is
// mentioned, with its effect on the export; 4:3 at 25 fps differs in both, and the text ends with
// the unfilled picture.
TEST_F(Banner, TheTextsNameWhatDiffers) {
  const struct {
    int width, height;
    FrameRate rate;
    const char* message;
    const char* offerText;
    const char* keepText;
  } cases[] = {
      {3840, 2160, {60, 1}, "Your first video has 60 fps and the project 30 fps, so the export will have 30 fps.",
       "Make the Project 60 fps", "Keep 30 fps"},
      {1440, 1080, {25, 1},
       "Your first video is 4:3 at 25 fps and the project 16:9 at 30 fps, so the video does not fill the picture.",
       "Make the Project 4:3 at 25 fps", "Keep 16:9 at 30 fps"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A new project makes the next video the first one again, so every case gets its own offer.
    document.newProject();
    const QString id = QStringLiteral("v%1").arg(n++);
    addVideo(id, c.width, c.height, c.rate);
    place(id, 0);
    ASSERT_TRUE(shown());
    EXPECT_EQ(message(), QString::fromUtf8(c.message));
    EXPECT_EQ(offerButton()->text(), QString::fromUtf8(c.offerText));
    EXPECT_EQ(keepButton()->text(), QString::fromUtf8(c.keepText));
  }
  // The banner still shows the last case, so accepting it has to set both the 4:3 size and the 25
  // fps.
  offerButton()->click();
  EXPECT_EQ(QSize(document.sequence().width, document.sequence().height), QSize(1440, 1080));
  EXPECT_EQ(document.sequence().frameRate, (FrameRate{25, 1}));
}

// In each block the video would be worth an offer by its format, so the banner stays away because
// of the block's one special condition.
TEST_F(Banner, NothingShowsWhereTheOfferDoesNotApply) {
  // A second video after the first was answered.
  addVideo(QStringLiteral("phone"), 1080, 1920, {30, 1});
  addVideo(QStringLiteral("wide"), 1440, 1080, {25, 1});
  place(QStringLiteral("phone"), 0);
  ASSERT_TRUE(shown());
  keepButton()->click();
  EXPECT_FALSE(shown());
  // This video is 4:3 at 25 fps and differs from the project that was kept. Silence here comes
  // from the answer already given, not from a matching format.
  place(QStringLiteral("wide"), 100);
  place(QStringLiteral("wide"), 0, 1);  // even as the earliest clip
  EXPECT_FALSE(shown());

  // An image or a sound as the only clip.
  for (MediaType type : {MediaType::Image, MediaType::Audio}) {
    document.newProject();
    // The info keeps its vertical size and hasVideo; only the type changes, so the type alone has
    // to rule the clip out.
    MediaInfo info = videoInfo(1080, 1920, {30, 1});
    info.type = type;
    addItem(QStringLiteral("still"), info);
    place(QStringLiteral("still"), 0);
    EXPECT_FALSE(shown()) << int(type);
  }

  // A project whose format is not a new one's.
  document.newProject();
  // Only the rate moves away from a new project's 30 fps, and that is enough to count as a format
  // chosen on purpose.
  ASSERT_TRUE(changeProjectFormat(&document, QSize(1920, 1080), {25, 1}));
  addVideo(QStringLiteral("phone"), 1080, 1920, {30, 1});
  place(QStringLiteral("phone"), 0);
  EXPECT_FALSE(shown());

  // Inside a compound clip.
  document.newProject();
  addVideo(QStringLiteral("other"), 1920, 1080, {30, 1});
  addVideo(QStringLiteral("phone"), 1080, 1920, {30, 1});
  // Builds a compound clip and the nested sequence it names by id in one edit, so the document
  // never holds one without the other.
  ASSERT_TRUE(document.edit(QStringLiteral("Compound"), [](Sequence& sequence) {
    Sequence nested;
    nested.id = QStringLiteral("n1");
    nested.addTrack(TrackKind::Video);
    sequence.compounds.push_back(nested);
    Clip clip;
    clip.id = QStringLiteral("c");
    clip.kind = ClipKind::Compound;
    clip.compound = QStringLiteral("n1");
    clip.duration = 30;
    sequence.videoTracks[0].clips.push_back(clip);
    return true;
  }));
  // From here on edits act on the nested sequence, so the same helper now places the video inside
  // the compound clip.
  ASSERT_TRUE(document.enterCompound(QStringLiteral("c")));
  place(QStringLiteral("phone"), 0);
  EXPECT_FALSE(shown());
  // Back at the top level the video is inside the compound clip, not on the main timeline.
  ASSERT_TRUE(document.leaveCompound());
  EXPECT_FALSE(shown());
}

// The offer goes by the clips on the timeline and not by the media list: the phone video stays in
// the project throughout and still counts as new once its clip was removed.
TEST_F(Banner, RemovingEveryVideoArmsItAgainAndAFormatChangeHidesIt) {
  addVideo(QStringLiteral("phone"), 1080, 1920, {30, 1});
  place(QStringLiteral("phone"), 0);
  ASSERT_TRUE(shown());
  keepButton()->click();
  removeVideoClips();
  place(QStringLiteral("phone"), 0);
  EXPECT_TRUE(shown()) << "a new first video";

  // The format dialog's edit while the banner shows.
  ASSERT_TRUE(changeProjectFormat(&document, QSize(1080, 1080), {30, 1}));
  EXPECT_FALSE(shown());

  // Opening or creating a project hides it; a project opened with a video on it is not offered.
  document.undo();
  // The undo took the square format back, so the project is 16:9 again. Removing the clip and
  // placing it anew then brings back the offer that the next steps need.
  removeVideoClips();
  place(QStringLiteral("phone"), 0);
  ASSERT_TRUE(shown());
  // A copy, taken while the clip is on the timeline, so it outlives the new project and can be
  // opened afterwards.
  Project withVideo = document.project();
  document.newProject();
  EXPECT_FALSE(shown());
  document.replaceProject(withVideo, QString());
  EXPECT_FALSE(shown());
}

// The two flags choose the ratio and the rate, joined by "at" when both are on. 24000/1001 is
// 23.976 and is shown rounded to 23.98.
TEST(FormatOfferText, BothOrOne) {
  EXPECT_EQ(FormatOffer::formatText({1080, 1920}, {60, 1}, true, true), QStringLiteral("9:16 at 60 fps"));
  EXPECT_EQ(FormatOffer::formatText({1080, 1920}, {60, 1}, true, false), QStringLiteral("9:16"));
  EXPECT_EQ(FormatOffer::formatText({1080, 1920}, {24000, 1001}, false, true), QStringLiteral("23.98 fps"));
}

}  // namespace
}  // namespace kd
