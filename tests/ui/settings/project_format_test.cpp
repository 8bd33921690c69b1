// The project format: its texts, the edit "Change Project Format" with the export settings in the
// same undo step, and the project settings dialog on a document.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "model/document/project_document.h"
#include "ui/kit/theme.h"
#include "ui/settings/project_settings_dialog.h"

namespace kd {
namespace {

// The separator between the parts of a format summary, a middle dot with two spaces on each side.
const QString kDot = QStringLiteral("  \u00b7  ");

// Pins down the exact words, since the dialog tests further down compare against the same
// functions.
TEST(ProjectFormatTexts, Vocabulary) {
  EXPECT_EQ(formatSummary(1920, 1080, {30, 1}), QStringLiteral("16:9") + kDot + QStringLiteral("1920 x 1080") + kDot +
                                                    QStringLiteral("30 fps"));
  // The ratio is the size reduced by its greatest common divisor: 2560 x 1080 divided by 40 is
  // 64:27. The exception is 2520 x 1080, which would reduce to 7:3 but goes by the usual name
  // 21:9.
  const struct {
    int width, height;
    const char* name;
  } aspects[] = {{1920, 1080, "16:9"}, {1440, 1080, "4:3"}, {1000, 700, "10:7"},  {2520, 1080, "21:9"},
                 {1920, 800, "12:5"},  {2560, 1080, "64:27"}, {1080, 1350, "4:5"}, {1080, 1920, "9:16"}};
  for (const auto& c : aspects) EXPECT_EQ(aspectName(c.width, c.height), QString::fromLatin1(c.name)) << c.width;

  const int shortSides[] = {720, 1080, 1440, 2160};
  // One row for each preset in the order of the cards, one column for each short side. The given
  // length is always the shorter edge: 1080 means the height for 16:9 and the width for 4:5, which
  // becomes 1080 x 1350.
  const QSize sizes[5][4] = {{{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}},
                             {{720, 1280}, {1080, 1920}, {1440, 2560}, {2160, 3840}},
                             {{720, 720}, {1080, 1080}, {1440, 1440}, {2160, 2160}},
                             {{720, 900}, {1080, 1350}, {1440, 1800}, {2160, 2700}},
                             {{1680, 720}, {2520, 1080}, {3360, 1440}, {5040, 2160}}};
  // Ends the test if the number differs, because the loops index the presets without a check.
  ASSERT_EQ(aspectPresets().size(), 5u);
  for (int preset = 0; preset < 5; ++preset)
    for (int side = 0; side < 4; ++side)
      EXPECT_EQ(aspectPresets()[size_t(preset)].sizeFor(shortSides[side]), sizes[preset][side])
          << aspectPresets()[size_t(preset)].ratio << " at " << shortSides[side];

  EXPECT_EQ(fpsLabel({30, 1}), QStringLiteral("30 fps"));
  EXPECT_EQ(fpsLabel({24000, 1001}), QStringLiteral("23.98 fps"));
  // A rate that is not whole always gets two decimals, so 25/2 is 12.50 and not 12.5.
  EXPECT_EQ(fpsLabel({25, 2}), QStringLiteral("12.50 fps"));
}

// Every clip refers to the media item m1, so a project that uses these clips needs an item with
// that id.
Clip mediaClip(const QString& id, qint64 start, qint64 length) {
  Clip clip;
  clip.id = id;
  clip.name = id;
  clip.mediaId = QStringLiteral("m1");
  clip.start = start;
  clip.duration = length;
  return clip;
}

// V1: a [0,60) with keys at clip frames 0 and 30, b [60,120), a transition a -> b of 10 frames, a
// compound clip [120,150) whose nested sequence holds one clip; a marker at 90.
Project fixtureProject() {
  Project project = makeNewProject();
  MediaItem item;
  item.id = QStringLiteral("m1");
  item.name = QStringLiteral("clip.mp4");
  item.path = QStringLiteral("/nowhere/clip.mp4");
  item.info.hasVideo = true;
  item.info.width = 1920;
  item.info.height = 1080;
  item.info.frameRate = {30, 1};
  item.info.durationUs = 60'000'000;
  project.media.push_back(item);
  Sequence& sequence = project.sequence;
  Clip a = mediaClip(QStringLiteral("a"), 0, 60);
  // Frames of keys count from the start of the clip, not of the timeline. The second key has to
  // move with the rate for the fade to keep its length in seconds.
  a.keyframes[QStringLiteral("transform.opacity")].setKey(0, 1.0);
  a.keyframes[QStringLiteral("transform.opacity")].setKey(30, 0.5);
  Sequence nested;
  nested.id = QStringLiteral("n1");
  nested.name = QStringLiteral("Compound 1");
  nested.addTrack(TrackKind::Video);
  nested.videoTracks[0].clips.push_back(mediaClip(QStringLiteral("inner"), 0, 30));
  // Stores a copy, so the nested sequence has to be complete before this line.
  sequence.compounds.push_back(nested);
  Clip compound = mediaClip(QStringLiteral("c"), 120, 30);
  compound.kind = ClipKind::Compound;
  // A compound clip shows a nested sequence instead of a file, so the media id from the helper is
  // cleared and the sequence is named by its id.
  compound.mediaId.clear();
  compound.compound = QStringLiteral("n1");
  Track& v1 = sequence.videoTracks.at(0);
  v1.clips.push_back(a);
  v1.clips.push_back(mediaClip(QStringLiteral("b"), 60, 60));
  v1.clips.push_back(compound);
  // Joins a and b by their ids; they touch at frame 60, where the cut between them lies.
  Transition transition;
  transition.id = QStringLiteral("t");
  transition.from = QStringLiteral("a");
  transition.to = QStringLiteral("b");
  transition.duration = 10;
  v1.transitions.push_back(transition);
  sequence.markers.push_back(Marker{QStringLiteral("mk"), 90, QString(), QString(), QStringLiteral("#fff")});
  return project;
}

// Start and duration of every clip on the first video track, in stored order, so one comparison
// checks positions, lengths and the absence of gaps.
std::vector<std::pair<qint64, qint64>> spans(const Sequence& sequence) {
  std::vector<std::pair<qint64, qint64>> out;
  for (const Clip& clip : sequence.videoTracks.at(0).clips) out.emplace_back(clip.start, clip.duration);
  return out;
}

TEST(ChangeProjectFormat, ConvertsTheTimelineAndCarriesTheExportSettingsInOneStep) {
  ProjectDocument document;
  document.replaceProject(fixtureProject(), QString());
  // A copy and not a reference, because the document's own sequence changes with the next edits
  // and the undo is compared with this state.
  const Sequence before = document.sequence();
  const ExportSettings exportBefore = document.project().exportSettings;
  // The rest depends on it: without an output path the export settings are free to follow the
  // project's format.
  ASSERT_TRUE(exportBefore.outputPath.isEmpty());
  const int steps = document.history().count();

  // The rates are compared by value, so a request that changes nothing returns false and leaves no
  // step in the history.
  EXPECT_FALSE(changeProjectFormat(&document, QSize(1920, 1080), {60, 2})) << "30/1 and 60/2 are one rate";
  EXPECT_EQ(document.history().count(), steps);

  // From 30 to 60 fps each frame number doubles and the times stay the same: b moves from [60,120)
  // to [120,240), the key from 30 to 60, the transition from 10 to 20 frames and the marker from
  // 90 to 180.
  ASSERT_TRUE(changeProjectFormat(&document, QSize(1080, 1920), {60, 1}));
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Change Project Format"));
  const Sequence& after = document.sequence();
  EXPECT_EQ(spans(after), (std::vector<std::pair<qint64, qint64>>{{0, 120}, {120, 120}, {240, 60}}));
  EXPECT_EQ(after.videoTracks[0].clips[0].keyframes.at(QStringLiteral("transform.opacity")).keys.at(1).frame, 60);
  EXPECT_EQ(after.videoTracks[0].transitions.at(0).duration, 20);
  EXPECT_EQ(after.markers.at(0).frame, 180);
  EXPECT_EQ(QSize(after.width, after.height), QSize(1080, 1920));
  ASSERT_EQ(after.compounds.size(), 1u);
  // The nested sequence takes the new size and rate as well; its clip of 30 frames becomes 60, to
  // match the compound clip that shows it.
  EXPECT_EQ(QSize(after.compounds[0].width, after.compounds[0].height), QSize(1080, 1920));
  EXPECT_EQ(after.compounds[0].videoTracks[0].clips[0].duration, 60);
  const ExportSettings& followed = document.project().exportSettings;
  EXPECT_EQ(QSize(followed.width, followed.height), QSize(1080, 1920));
  EXPECT_EQ(followed.frameRate, (FrameRate{60, 1}));

  document.undo();
  // Compares the whole sequence, so keys, transitions, markers and the nested sequence have to
  // return exactly, not just the clips.
  EXPECT_TRUE(document.sequence() == before);
  EXPECT_TRUE(document.project().exportSettings == exportBefore) << "undo puts the export settings back too";
  document.redo();
  EXPECT_EQ(document.sequence().width, 1080);
  EXPECT_TRUE(document.project().exportSettings == followed);
  // The spare copy the next edit starts from went through the same steps.
  ASSERT_TRUE(document.edit(QStringLiteral("Nudge"), [](Sequence& s) {
    // Touches only a marker, so the clip positions have to come out of this edit exactly as the
    // format change left them.
    s.markers.at(0).frame += 1;
    return true;
  }));
  EXPECT_EQ(spans(document.sequence()), (std::vector<std::pair<qint64, qint64>>{{0, 120}, {120, 120}, {240, 60}}));
}

// The output path and the size decide together whether export settings follow. The document starts
// at 1920 x 1080 and 30 fps, so in the second case the size matches and both values move, while in
// the third the 25 fps differ from the project's rate and stay.
TEST(ChangeProjectFormat, ExportSettingsOfTheirOwnStay) {
  const struct {
    QString outputPath;
    QSize exportSize;
    FrameRate exportRate;
    QSize wantSize;
    FrameRate wantRate;
  } cases[] = {
      // Pointed somewhere and of another size: left alone.
      {QStringLiteral("/out/a.mp4"), {1280, 720}, {30, 1}, {1280, 720}, {30, 1}},
      // Pointed somewhere but the sequence's size: follows, and the rate with it.
      {QStringLiteral("/out/a.mp4"), {1920, 1080}, {30, 1}, {1080, 1920}, {60, 1}},
      // No path: the size follows, a rate of its own stays.
      {QString(), {1280, 720}, {25, 1}, {1080, 1920}, {25, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputPath.toStdString() + " " + std::to_string(c.exportSize.width()));
    ProjectDocument document;
    ExportSettings settings;
    settings.outputPath = c.outputPath;
    settings.width = c.exportSize.width();
    settings.height = c.exportSize.height();
    settings.frameRate = c.exportRate;
    document.setExportSettings(settings);
    ASSERT_TRUE(changeProjectFormat(&document, QSize(1080, 1920), {60, 1}));
    const ExportSettings& now = document.project().exportSettings;
    EXPECT_EQ(QSize(now.width, now.height), c.wantSize);
    EXPECT_EQ(now.frameRate, c.wantRate);
    // A single undo has to bring back the settings made before the format change, whether or not
    // they had followed it.
    document.undo();
    EXPECT_TRUE(document.project().exportSettings == settings);
  }
}

// Pointers into a dialog that owns the widgets, valid only while that dialog lives.
struct DialogParts {
  QList<QToolButton*> cards;
  QComboBox* resolution = nullptr;
  QComboBox* rate = nullptr;
  QLabel* summary = nullptr;
  QLabel* note = nullptr;
  QPushButton* apply = nullptr;
};

// Gathers the widgets by object name. The note about the frame rate is found by how its text
// begins and stays null if no label matches; the Apply button is the button box's Ok button under
// another text.
DialogParts partsOf(ProjectSettingsDialog& dialog) {
  DialogParts parts;
  parts.cards = dialog.findChildren<QToolButton*>(QStringLiteral("aspectCard"));
  parts.resolution = dialog.findChild<QComboBox*>(QStringLiteral("projectResolution"));
  parts.rate = dialog.findChild<QComboBox*>(QStringLiteral("projectFrameRate"));
  parts.summary = dialog.findChild<QLabel*>(QStringLiteral("exportTileValue"));
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("Changing the frame rate"))) parts.note = label;
  parts.apply = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  return parts;
}

QStringList itemsOf(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Index of the chosen aspect card, or -1 when none is checked, which is how the dialog shows a
// size that fits no preset.
int checkedCard(const DialogParts& parts) {
  for (int i = 0; i < parts.cards.size(); ++i)
    if (parts.cards[i]->isChecked()) return i;
  return -1;
}

// Writes the fields directly instead of calling changeProjectFormat, so no clips or export
// settings are converted and any size can be set up.
void setFormat(ProjectDocument& document, int width, int height, FrameRate rate) {
  ASSERT_TRUE(document.edit(QStringLiteral("Set"), [&](Sequence& s) {
    s.width = width;
    s.height = height;
    s.frameRate = rate;
    return true;
  }));
}

// The checks of the note need the dialog to be shown, because a widget in a window that is not
// shown is never visible.
TEST(ProjectSettingsDialog, ANewProjectOpensOnItsOwnFormat) {
  ProjectDocument document;
  ProjectSettingsDialog dialog(&document);
  dialog.show();
  DialogParts parts = partsOf(dialog);
  ASSERT_EQ(parts.cards.size(), 5);
  EXPECT_EQ(parts.cards[0]->text(), QStringLiteral("16:9\nLandscape\nYouTube, TV"));
  EXPECT_EQ(checkedCard(parts), 0);
  EXPECT_EQ(parts.resolution->currentText(), QStringLiteral("Full HD 1080p  (1920 x 1080)"));
  EXPECT_EQ(parts.resolution->count(), 4);
  EXPECT_EQ(parts.rate->currentText(), QStringLiteral("30 fps (web, phones)"));
  // The eight standard rates. A project with another rate gets one entry more.
  EXPECT_EQ(parts.rate->count(), 8);
  EXPECT_EQ(parts.summary->text(), formatSummary(1920, 1080, {30, 1}));
  ASSERT_NE(parts.note, nullptr);
  EXPECT_FALSE(parts.note->isVisible()) << "no clips, no markers";
  EXPECT_EQ(parts.apply->text(), QStringLiteral("Apply"));
  EXPECT_TRUE(parts.apply->property("primary").toBool());

  // Apply without a change: Accepted, no step.
  const int steps = document.history().count();
  // The chosen format equals the document's, so the dialog closes as accepted but the history
  // stays as it was.
  parts.apply->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(document.history().count(), steps);
}

// Each block opens the dialog on another format and checks which card is marked and what the lists
// offer.
TEST(ProjectSettingsDialog, CardsAndListsFollowTheFormat) {
  {
    ProjectDocument document;
    setFormat(document, 1440, 1080, {30, 1});
    ProjectSettingsDialog dialog(&document);
    DialogParts parts = partsOf(dialog);
    EXPECT_EQ(checkedCard(parts), -1);
    // Without a matching preset there are no other resolutions to offer, so the list holds the
    // current size alone until a card is clicked.
    EXPECT_EQ(itemsOf(parts.resolution), QStringList{QStringLiteral("Current (1440 x 1080)")});
    EXPECT_TRUE(parts.summary->text().startsWith(QStringLiteral("4:3")));
    QTest::mouseClick(parts.cards[0], Qt::LeftButton);
    EXPECT_EQ(itemsOf(parts.resolution),
              (QStringList{QStringLiteral("HD 720p  (1280 x 720)"), QStringLiteral("Full HD 1080p  (1920 x 1080)"),
                           QStringLiteral("QHD 1440p  (2560 x 1440)"), QStringLiteral("4K UHD 2160p  (3840 x 2160)")}));
    // The short side of 1080 is kept when a card is chosen, which selects the second entry.
    EXPECT_EQ(parts.resolution->currentIndex(), 1);
  }
  {
    ProjectDocument document;
    setFormat(document, 2560, 1440, {30, 1});
    ProjectSettingsDialog dialog(&document);
    DialogParts parts = partsOf(dialog);
    EXPECT_EQ(parts.resolution->currentText(), QStringLiteral("QHD 1440p  (2560 x 1440)"));
    // Turning to portrait keeps the resolution class: 2560 x 1440 becomes 1440 x 2560, not a size
    // with another short side.
    QTest::mouseClick(parts.cards[1], Qt::LeftButton);
    EXPECT_EQ(parts.resolution->currentText(), QStringLiteral("QHD 1440p  (1440 x 2560)"));
    EXPECT_EQ(parts.summary->text(), formatSummary(1440, 2560, {30, 1}));
  }
  // Both are close to 21:9, with ratios of 2.4 and about 2.37 against 2.33 for the preset. Being
  // close is not enough to mark the card.
  for (const QSize size : {QSize(1920, 800), QSize(2560, 1080)}) {
    ProjectDocument document;
    setFormat(document, size.width(), size.height(), {30, 1});
    ProjectSettingsDialog dialog(&document);
    EXPECT_EQ(checkedCard(partsOf(dialog)), -1) << size.width();
  }
  {
    ProjectDocument document;
    setFormat(document, 2520, 1080, {25, 2});
    ProjectSettingsDialog dialog(&document);
    DialogParts parts = partsOf(dialog);
    EXPECT_EQ(checkedCard(parts), 4);
    // The project's 12.5 fps is not a standard rate and is added as the ninth entry, so that
    // opening the dialog does not change it. The list writes 12.5 and the summary 12.50.
    EXPECT_EQ(parts.rate->count(), 9);
    EXPECT_EQ(parts.rate->currentText(), QStringLiteral("12.5 fps"));
    EXPECT_TRUE(parts.summary->text().endsWith(QStringLiteral("12.50 fps")));
  }
}

TEST(ProjectSettingsDialog, ApplyChangesTheFormatAsOneStepAndTheNoteShowsWithClips) {
  ProjectDocument document;
  document.replaceProject(fixtureProject(), QString());
  ProjectSettingsDialog dialog(&document);
  dialog.show();
  DialogParts parts = partsOf(dialog);
  // The fixture has clips and a marker, which a new rate would move, so the note is shown here and
  // not on an empty project.
  EXPECT_TRUE(parts.note->isVisible());
  const int steps = document.history().count();
  QTest::mouseClick(parts.cards[1], Qt::LeftButton);
  // The text has to match the entry exactly; findText gives -1 otherwise, which would clear the
  // choice.
  parts.rate->setCurrentIndex(parts.rate->findText(QStringLiteral("60 fps (smooth, games)")));
  // The summary already follows the choices made in the dialog, before Apply writes them to the
  // document.
  EXPECT_EQ(parts.summary->text(), formatSummary(1080, 1920, {60, 1}));
  parts.apply->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.sequence().width, 1080);
  EXPECT_EQ(document.sequence().frameRate, (FrameRate{60, 1}));
}

// Choosing a card changes only the dialog. Escape then rejects it, and the document keeps its
// width and its empty history.
TEST(ProjectSettingsDialog, CancelChangesNothing) {
  ProjectDocument document;
  ProjectSettingsDialog dialog(&document);
  dialog.show();
  DialogParts parts = partsOf(dialog);
  QTest::mouseClick(parts.cards[2], Qt::LeftButton);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(document.history().count(), 0);
  EXPECT_EQ(document.sequence().width, 1920);
}

TEST(ProjectSettingsDialog, TheCardIconIsTheAspectFrameWithAPlayMark) {
  ProjectDocument document;
  ProjectSettingsDialog dialog(&document);
  // value(0) gives null for an empty list where an index would be out of range. The card belongs
  // to the dialog, so the dialog is kept as a local until the end.
  QToolButton* card = partsOf(dialog).cards.value(0);
  ASSERT_NE(card, nullptr);
  // Asked for at twice the pixel density, so 64 x 44 becomes an image of 128 x 88 pixels. Its
  // centre at (64, 44) lies on the play mark, drawn in the text colour.
  const QImage icon = card->icon().pixmap(QSize(64, 44), 2.0).toImage();
  ASSERT_EQ(icon.size(), QSize(128, 88));
  EXPECT_EQ(icon.pixelColor(64, 44).name(), theme()[TextColor].name());
  // The fill is the accent at alpha 40; compared premultiplied, where 8 bits keep it to within 1.
  const QRgb fill = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(20, 44);
  const QColor accent = theme()[AccentColor];
  EXPECT_NEAR(qAlpha(fill), 40, 1);
  // Premultiplied channels are scaled by the alpha: a red of 200 is stored as 200 * 40 / 255,
  // about 31. Rounding to whole numbers is why a difference of 1 is allowed.
  EXPECT_NEAR(qRed(fill), accent.red() * 40 / 255.0, 1);
  EXPECT_NEAR(qGreen(fill), accent.green() * 40 / 255.0, 1);
  EXPECT_NEAR(qBlue(fill), accent.blue() * 40 / 255.0, 1);
}

}  // namespace
}  // namespace kd
