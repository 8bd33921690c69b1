/*
 * Opens the auto captions dialog over small projects and checks which controls it presets, enables
 * and labels, without running a caption job. Each test first sets up the recogniser, any processor
 * flags or installed model, and the document, then builds the dialog, because its first state is
 * worked out from them. Widgets are found by object name and read directly, while ranges are read
 * through captionRange(). The recogniser, models and processor flags are shared by the whole
 * process, so fixture objects and explicit resets bracket their use.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "captions/ui/caption_look_gallery.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "captions/ui/dialogs/caption_dialog_fixtures.h"
#include "ml/speech/fake_recogniser.h"
#include "ml/speech/speech_recognition.h"
#include "model/document/project_document.h"

namespace kd::test {
namespace {

// Finds a widget by its type and object name together, and gives null if either differs. Most
// callers dereference the result at once, so renaming a widget in the dialog crashes these tests
// instead of failing an expectation.
template <typename T>
T* child(const QWidget& dialog, const char* name) {
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Gives the position of the checked card among the format cards, or -1 when none is checked.
int checkedFormat(const QWidget& dialog) {
  const QList<QToolButton*> cards = dialog.findChildren<QToolButton*>(QStringLiteral("formatCard"));
  for (int i = 0; i < cards.size(); ++i)
    if (cards[i]->isChecked()) return i;
  return -1;
}

// A picture taller than wide gets format 1, the "pop" look and key words. The square case pins the
// boundary: equal sides count as landscape.
TEST(AutoCaptionsDialog, ThePictureShapeChoosesFormatLookAndKeyWords) {
  InstalledFake installed;
  const struct {
    int width, height, format;
    const char* look;
    bool keyWords;
  } cases[] = {{1080, 1920, 1, "pop", true}, {1920, 1080, 0, "classic", false}, {1080, 1080, 0, "classic", false}};
  for (const auto& c : cases) {
    ProjectDocument document;
    document.replaceProject(captionProject(c.width, c.height), QString());
    // A new dialog for each shape, since the presets are chosen while it is being built.
    AutoCaptionsDialog dialog(&document);
    EXPECT_EQ(checkedFormat(dialog), c.format) << c.width << "x" << c.height;
    EXPECT_EQ(child<QComboBox>(dialog, "captionLook")->currentData().toString(), QString::fromLatin1(c.look));
    EXPECT_EQ(child<QCheckBox>(dialog, "captionKeyWords")->isChecked(), c.keyWords);
    EXPECT_EQ(child<QComboBox>(dialog, "captionLanguage")->count(), 15);
    EXPECT_EQ(child<QComboBox>(dialog, "captionLanguage")->currentData().toString(), QStringLiteral("auto"));
    EXPECT_EQ(child<QComboBox>(dialog, "captionModel")->count(), 4);
    EXPECT_EQ(child<QPushButton>(dialog, "downloadModel")->text(), QStringLiteral("Download 834 MB"));
  }
}

// Modes for setRange() are 0 for the whole timeline, 1 for In to Out and 2 for the selected clips.
// Clip b starts at 200 and lasts 60, so the timeline ends at 260.
TEST(AutoCaptionsDialog, RangesFromInOutSelectionAndTimeline) {
  InstalledFake installed;
  ProjectDocument document;
  Project project = captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 50), silentClip(QStringLiteral("b"), 200, 60)});
  // No Out point is set, which leaves the In/Out button disabled in a fresh dialog.
  project.sequence.inPoint = 100;
  document.replaceProject(project, QString());
  {
    AutoCaptionsDialog dialog(&document);
    auto* inOut = child<QRadioButton>(dialog, "captionRangeInOut");
    EXPECT_FALSE(inOut->isEnabled());
    EXPECT_EQ(inOut->toolTip(), QStringLiteral("Set an In point (I) and an Out point (O) on the timeline first."));
    EXPECT_FALSE(child<QRadioButton>(dialog, "captionRangeSelected")->isEnabled());
    // A finished job unlocks the controls: an In point alone then counts, up to the end.
    dialog.setBusy(true, QString());
    dialog.setBusy(false, QString());
    EXPECT_TRUE(inOut->isEnabled());
    dialog.setRange(1);
    // Starting from -1 shows that captionRange() really wrote both values, as 0 is a valid start.
    qint64 start = -1, end = -1;
    ASSERT_TRUE(dialog.captionRange(start, end));
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 260);
    dialog.setRange(0);
    ASSERT_TRUE(dialog.captionRange(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 260);
    // The selection is empty: no range even with the button checked.
    dialog.setRange(2);
    EXPECT_FALSE(dialog.captionRange(start, end));
  }
  // The id "gone" belongs to no clip and must be ignored. The other two give one range from 0 to
  // 260 that includes the gap between 50 and 200.
  document.setSelection({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("gone")});
  AutoCaptionsDialog dialog(&document);
  EXPECT_TRUE(child<QRadioButton>(dialog, "captionRangeSelected")->isEnabled());
  dialog.setRange(2);
  qint64 start = -1, end = -1;
  ASSERT_TRUE(dialog.captionRange(start, end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 260);

  // With no clips the timeline has no length, so the default range fails as well.
  ProjectDocument empty;
  empty.replaceProject(captionProject(1920, 1080), QString());
  AutoCaptionsDialog emptyDialog(&empty);
  EXPECT_FALSE(emptyDialog.captionRange(start, end));
}

// The full track comes first, so the dialog has to look past it to find the empty one. The track's
// name contains markup, which must appear as typed and not as bold text.
TEST(AutoCaptionsDialog, AnEmptyTrackIsFilledAndItsNameShowsAsTyped) {
  InstalledFake installed;
  Project project = captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 50)});
  SubtitleTrack full;
  full.id = QStringLiteral("full");
  SubtitleItem item;
  item.id = QStringLiteral("i");
  item.end = 10;
  item.text = QStringLiteral("hello");
  full.items = {item};
  SubtitleTrack empty;
  empty.id = QStringLiteral("empty");
  empty.name = QStringLiteral("<b>x</b>");
  project.sequence.subtitleTracks = {full, empty};
  ProjectDocument document;
  document.replaceProject(project, QString());
  AutoCaptionsDialog dialog(&document);
  auto* note = child<QLabel>(dialog, "captionFillNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QStringLiteral("The captions go into the empty subtitle track \"<b>x</b>\", in its look."));
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  // The captions take on the look of the track they fill, so choosing another one is switched off
  // in both the box and the gallery.
  EXPECT_FALSE(child<QComboBox>(dialog, "captionLook")->isEnabled());
  EXPECT_FALSE(dialog.findChild<CaptionLookGallery*>()->isEnabled());

  document.replaceProject(captionProject(1920, 1080), QString());
  AutoCaptionsDialog plain(&document);
  // Without a track to fill, the label is not created at all, so null is expected here and not a
  // hidden widget.
  EXPECT_EQ(child<QLabel>(plain, "captionFillNote"), nullptr);
  EXPECT_TRUE(plain.findChild<CaptionLookGallery*>()->isEnabled());
}

TEST(AutoCaptionsDialog, AnOlderProcessorIsRefusedAndNothingIsFetched) {
  installBuiltInSpeechRecognition();
  // The last flag is off, and the status must then ask for AVX2. The flags are set before the
  // dialog is built and stay set while the expected message is composed from cpuHasAvx2().
  setCpuFeaturesForTesting(CpuFeatures{true, true, true, false});
  InstalledTestModel model;  // even an installed model cannot be used
  ProjectDocument document;
  document.replaceProject(captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 50)}), QString());
  AutoCaptionsDialog dialog(&document);
  EXPECT_EQ(child<QLabel>(dialog, "captionStatus")->text(), speechRecognitionUnsupportedMessage(cpuHasAvx2()));
  EXPECT_TRUE(child<QLabel>(dialog, "captionStatus")->text().startsWith(QStringLiteral("Speech recognition needs a processor with AVX2")));
  EXPECT_FALSE(child<QPushButton>(dialog, "createCaptions")->isEnabled());
  // Downloading is refused too, as a model would be of no use on this processor.
  EXPECT_FALSE(child<QPushButton>(dialog, "downloadModel")->isEnabled());
  EXPECT_EQ(child<QLabel>(dialog, "captionStatus")->textFormat(), Qt::PlainText);
  EXPECT_EQ(child<QLabel>(dialog, "captionModelStatus")->textFormat(), Qt::PlainText);
  // Ends the override, which would otherwise carry over into later tests in the same process.
  setCpuFeaturesForTesting(std::nullopt);
}

// The counterpart of the refusal above: the same project and model with the last flag on, so the
// processor alone accounts for the different outcome.
TEST(AutoCaptionsDialog, TheBuiltInRecogniserNeedsOnlyAnInstalledModel) {
  installBuiltInSpeechRecognition();
  setCpuFeaturesForTesting(CpuFeatures{true, true, true, true});
  InstalledTestModel model;
  ProjectDocument document;
  document.replaceProject(captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 50)}), QString());
  AutoCaptionsDialog dialog(&document);
  EXPECT_TRUE(child<QPushButton>(dialog, "createCaptions")->isEnabled());
  EXPECT_FALSE(child<QLabel>(dialog, "captionStatus")->text().contains(QStringLiteral("does not have")));
  setCpuFeaturesForTesting(std::nullopt);
}

TEST(AutoCaptionsDialog, ModelRowFollowsTheChosenModel) {
  InstalledFake installed;
  InstalledTestModel model;
  ProjectDocument document;
  document.replaceProject(captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 50)}), QString());
  AutoCaptionsDialog dialog(&document);
  // Children of a window that was not shown report isVisible() as false, so without this the check
  // on the download button would pass for the wrong reason.
  dialog.show();
  EXPECT_FALSE(child<QPushButton>(dialog, "downloadModel")->isVisible());
  EXPECT_EQ(child<QLabel>(dialog, "captionModelStatus")->text(), QStringLiteral("Installed, ready to use."));
  EXPECT_TRUE(child<QPushButton>(dialog, "createCaptions")->isEnabled());
  EXPECT_EQ(child<QPushButton>(dialog, "createCaptions")->property("primary").toBool(), true);
  // Saves a picture of the dialog when the variable names a folder. In an ordinary run this does
  // nothing.
  if (qEnvironmentVariableIsSet("KD_GRAB_DIR"))
    dialog.grab().save(qEnvironmentVariable("KD_GRAB_DIR") + QStringLiteral("/auto_captions_dialog.png"));
}

}  // namespace
}  // namespace kd::test
