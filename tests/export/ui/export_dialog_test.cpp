/*
 * Checks how the export dialog turns stored settings into selected items, and its widgets back
 * into ExportSettings. The fixture supplies a fake encoder list and a document with a short
 * timeline; a test stores settings in the document, builds the dialog on it, and then clicks cards
 * or reads labels and settings(). Encoders and stored settings are put in place before the dialog
 * is built. The last test saves a picture of the window and checks that the settings column fits.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "export/ui/export_dialog.h"
#include "export/ui/export_encoders.h"
#include "model/document/project_document.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Everything is available by default, so a test switches off just the encoders it is about.
FfmpegInfo everyEncoder() {
  FfmpegInfo info;
  info.hasH264 = info.hasHevc = info.hasVp9 = info.hasAv1 = info.hasProRes = info.hasDnxhr = true;
  info.hasAac = info.hasOpus = info.hasMp3 = true;
  return info;
}

// The encoder callback installed in SetUp captures this, so TearDown has to replace it before the
// fixture is destroyed. Otherwise a later dialog could call into a dead object.
class ExportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The member is read when the callback runs, not now, so a test can still change encoders
    // before it builds its dialog.
    setExportEncoders([this]() { return encoders; });
    // One 10 s text clip on a 1920 x 1080, 30 fps sequence, so the preflight has a timeline.
    Project project = makeNewProject();
    Clip clip;
    clip.id = QStringLiteral("title");
    clip.kind = ClipKind::Text;
    // Counted in frames: 300 frames at 30 fps make the 10 seconds.
    clip.duration = 300;
    project.sequence.videoTracks.at(0).clips.push_back(clip);
    document.replaceProject(project, QString());
  }
  void TearDown() override { setExportEncoders({}); }

  // Stores settings with an output file in the scratch folder, as a finished export would have.
  void store(ExportSettings settings) {
    // Only an empty path is filled in, so a test that needs its own file name, such as voice.wav,
    // keeps it.
    if (settings.outputPath.isEmpty()) settings.outputPath = test::scratchDir() + QStringLiteral("/Holiday.mp4");
    document.setExportSettings(settings);
  }

  template <typename T>
  static T* child(const QWidget& dialog, const char* name) {
    // A missing widget is recorded as a failure under its object name, which tells a renamed
    // widget apart from a wrong value.
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // The cards share one object name and differ in their formatIndex property. The tests use 0 for
  // H.264, 2 for AV1, 3 for VP9, 4 for ProRes, 6 for GIF and 7 for MP3.
  static QToolButton* card(const QWidget& dialog, int index) {
    for (QToolButton* button : dialog.findChildren<QToolButton*>(QStringLiteral("formatCard"))) {
      if (button->property("formatIndex").toInt() == index) return button;
    }
    return nullptr;
  }
  // The tests rely on the order of the tiles: picture size, frame rate, video codec, audio codec.
  static QStringList tiles(const QWidget& dialog) {
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("exportTileValue"))) texts << label->text();
    return texts;
  }

  FfmpegInfo encoders = everyEncoder();
  ProjectDocument document;
};

// Each case changes one or two stored fields and names the item that must then be selected,
// including values that have no item of their own.
TEST_F(ExportDialogTest, StoredSettingsSelectTheirItems) {
  struct Case {
    const char* what;
    std::function<void(ExportSettings&)> change;
    const char* widget;
    const char* text;
  };
  // A value without an item falls back to one that exists. Of the two loudness items seen here,
  // -15 takes -14 (1 away, not 8) and -20 takes -23 (3 away, not 6). The stored 48 fps becomes the
  // 30 fps of the sequence, and 1000 x 500 becomes "Custom". 1920 x 1080 equals the sequence size,
  // so it reads "Match sequence".
  const Case cases[] = {
      {"portrait size", [](ExportSettings& s) { s.width = 1080, s.height = 1920; }, "exportSizePreset", "Vertical (1080 x 1920)"},
      {"sequence size", [](ExportSettings& s) { s.width = 1920, s.height = 1080; }, "exportSizePreset", "Match sequence"},
      {"720p", [](ExportSettings& s) { s.width = 1280, s.height = 720; }, "exportSizePreset", "720p (1280 x 720)"},
      {"odd size", [](ExportSettings& s) { s.width = 1000, s.height = 500; }, "exportSizePreset", "Custom"},
      {"48 fps", [](ExportSettings& s) { s.frameRate = FrameRate{48, 1}; }, "exportFrameRate", "30 fps"},
      {"NTSC", [](ExportSettings& s) { s.frameRate = FrameRate{30000, 1001}; }, "exportFrameRate", "29.97 fps"},
      {"-15 LUFS", [](ExportSettings& s) { s.loudnessTarget = -15; }, "loudnessTarget", "-14 LUFS  (YouTube, TikTok, Instagram, Spotify)"},
      {"-20 LUFS", [](ExportSettings& s) { s.loudnessTarget = -20; }, "loudnessTarget", "-23 LUFS  (TV broadcast)"},
      {"unknown quality", [](ExportSettings& s) { s.bitrateMode = QStringLiteral("best"); }, "exportQuality", "Auto (constant quality)"},
      // A sound-only export stores the video codec "none" and used to reopen as H.264.
      {"mp3", [](ExportSettings& s) { s.container = QStringLiteral("mp3"), s.videoCodec = QStringLiteral("none"); }, "exportFormat", "MP3 (sound only)"},
      {"wav", [](ExportSettings& s) { s.container = QStringLiteral("wav"), s.videoCodec = QStringLiteral("none"); }, "exportFormat", "WAV (sound only, uncompressed)"},
  };
  for (const Case& c : cases) {
    ExportSettings settings;
    c.change(settings);
    store(settings);
    // A new dialog for each case, so the selection comes from the settings just stored and not
    // from the case before.
    ExportDialog dialog(document);
    EXPECT_EQ(child<QComboBox>(dialog, c.widget)->currentText(), QString::fromUtf8(c.text)) << c.what;
  }

  ExportSettings rate;
  rate.frameRate = FrameRate{48, 1};
  store(rate);
  // settings() must agree with what the combo box shows: 30 fps, not the stored 48.
  EXPECT_EQ(ExportDialog(document).settings().frameRate, (FrameRate{30, 1}));

  ExportSettings sound;
  sound.container = QStringLiteral("wav");
  sound.videoCodec = QStringLiteral("none");
  sound.outputPath = test::scratchDir() + QStringLiteral("/voice.wav");
  store(sound);
  // Storing and reopening must give the same format and path. The audio codec was not set above,
  // so pcm_s16le shows that it follows from the WAV format.
  const ExportSettings reopened = ExportDialog(document).settings();
  EXPECT_EQ(reopened.container, QStringLiteral("wav"));
  EXPECT_EQ(reopened.videoCodec, QStringLiteral("none"));
  EXPECT_EQ(reopened.audioCodec, QStringLiteral("pcm_s16le"));
  EXPECT_EQ(reopened.outputPath, sound.outputPath);
}

// Ticks stay in their boxes while settings() leaves out those the chosen format has no use for.
// One dialog goes from GIF to H.264 to show that a dropped tick comes back when it applies again.
TEST_F(ExportDialogTest, SettingsDropTicksTheFormatCannotUse) {
  ExportSettings stored;
  stored.preferHardware = true;
  stored.hdr = true;
  stored.hdrPq = true;
  stored.transparent = true;
  store(stored);
  ExportDialog dialog(document);
  card(dialog, 6)->click();  // GIF
  ExportSettings s = dialog.settings();
  EXPECT_EQ(s.container, QStringLiteral("gif"));
  EXPECT_FALSE(s.preferHardware);
  EXPECT_FALSE(s.hdr);
  EXPECT_FALSE(s.transparent);
  EXPECT_TRUE(child<QCheckBox>(dialog, "exportHardware")->isChecked());  // the tick itself stays
  EXPECT_FALSE(child<QComboBox>(dialog, "exportAudioBitrate")->isEnabled());
  // Index 3 is the audio tile. value() gives an empty string for an index past the end, so a
  // missing tile fails the comparison and does not crash.
  EXPECT_EQ(tiles(dialog).value(3), QStringLiteral("none"));

  card(dialog, 0)->click();  // H.264
  s = dialog.settings();
  // The hardware tick survived the GIF step and counts again. HDR and transparency are still
  // ticked from the stored settings but are left out for H.264.
  EXPECT_TRUE(s.preferHardware);
  EXPECT_FALSE(s.transparent);
  EXPECT_FALSE(s.hdr);
  EXPECT_FALSE(s.hdrPq);
}

TEST_F(ExportDialogTest, SummaryTilesAndHints) {
  ExportSettings stored;
  store(stored);
  ExportDialog dialog(document);
  auto* quality = child<QComboBox>(dialog, "exportQuality");
  // 1920 x 1080 x 30 is 62.2 million pixels a second, so the expected rates equal 0.05, 0.1 and
  // 0.2 bits per pixel: 3.1, 6.2 and 12.4 Mbit/s.
  const std::pair<const char*, const char*> hints[] = {{"low", "3.1"}, {"medium", "6.2"}, {"high", "12.4"}};
  for (const auto& [mode, rate] : hints) {
    // Items are looked up by their mode string, so their order in the list does not matter. An
    // unknown mode gives index -1, an empty tip and a failed check.
    const QString tip = quality->itemData(quality->findData(QLatin1String(mode)), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral("About %1 Mbit/s at 1920 x 1080 and 30 fps.").arg(QLatin1String(rate))))
        << tip.toStdString();
  }
  EXPECT_EQ(tiles(dialog), (QStringList{QStringLiteral("1920 \u00d7 1080"), QStringLiteral("30 fps"), QStringLiteral("H.264  auto"),
                                        QStringLiteral("AAC  192 kbps")}));

  card(dialog, 4)->click();  // ProRes
  // Transparency changes the codec tile to the 4444 variant, so the tick has to come before the
  // tiles are read.
  child<QCheckBox>(dialog, "exportTransparent")->setChecked(true);
  EXPECT_EQ(tiles(dialog).value(2), QStringLiteral("ProRes 4444  auto"));
  EXPECT_EQ(tiles(dialog).value(3), QStringLiteral("PCM  16 bit"));
  // With ProRes selected, the quality, bitrate, target size and hardware controls are all off.
  for (const char* name : {"exportQuality", "exportCustomBitrate", "targetSizeMB", "exportHardware"})
    EXPECT_FALSE(child<QWidget>(dialog, name)->isEnabled()) << name;
  // store() wrote Holiday.mp4; choosing the card swaps the extension and keeps the name.
  EXPECT_TRUE(child<QLineEdit>(dialog, "exportPath")->text().endsWith(QStringLiteral("Holiday.mov")));

  card(dialog, 7)->click();  // MP3
  // A sound-only format has nothing to say about size, rate or video codec, so the first three
  // tiles carry the same note.
  EXPECT_EQ(tiles(dialog), (QStringList{QStringLiteral("No picture"), QStringLiteral("No picture"), QStringLiteral("No picture"),
                                        QStringLiteral("MP3  192 kbps")}));
  EXPECT_EQ(child<QLabel>(dialog, "exportStatusText")->property("state").toString(), QStringLiteral("warning"));
}

TEST_F(ExportDialogTest, AnEmptyRangeBlocksBothButtons) {
  ASSERT_TRUE(document.edit(QStringLiteral("In and Out"), [](Sequence& s) {
    // Equal In and Out points make a range of zero frames. The 300-frame clip is still on the
    // timeline, so the range alone is what blocks the export.
    s.inPoint = 60;
    s.outPoint = 60;
    return true;
  }));
  ExportSettings stored;
  // Without this flag the In and Out points would not limit the export and both buttons would stay
  // usable.
  stored.useInOutRange = true;
  store(stored);
  ExportDialog dialog(document);
  EXPECT_EQ(child<QLabel>(dialog, "exportSizeDetail")->text(), QStringLiteral("0:00 long  \u00b7  0 frames"));
  EXPECT_EQ(child<QLabel>(dialog, "exportSizeValue")->text(), QStringLiteral("~ 0.0 MB"));
  EXPECT_EQ(child<QLabel>(dialog, "exportStatusText")->text(), QStringLiteral("Fix the items below to export."));
  EXPECT_FALSE(child<QPushButton>(dialog, "exportStart")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(dialog, "exportAddToQueue")->isEnabled());
  EXPECT_FALSE(child<QWidget>(dialog, "exportIssues")->isHidden());
}

TEST_F(ExportDialogTest, MissingEncodersDisableTheirCardsAndTargetsFillTheDialog) {
  // Must happen before the dialog is built. VP9 itself stays available: its card goes off because
  // its partner Opus is missing.
  encoders.hasAv1 = false;
  encoders.hasOpus = false;
  store(ExportSettings());
  ExportDialog dialog(document);
  EXPECT_FALSE(card(dialog, 2)->isEnabled());
  EXPECT_EQ(card(dialog, 2)->toolTip(), QStringLiteral("No AV1 encoder in this FFmpeg build"));
  EXPECT_FALSE(card(dialog, 3)->isEnabled());
  EXPECT_EQ(card(dialog, 3)->toolTip(), QStringLiteral("No VP9/Opus encoder in this FFmpeg build"));
  // The combo box still lists all nine formats; the two without an encoder are not taken out.
  EXPECT_EQ(child<QComboBox>(dialog, "exportFormat")->count(), 9);

  child<QPushButton>(dialog, "dest_youtube")->click();
  EXPECT_EQ(dialog.targetId(), QStringLiteral("youtube"));
  EXPECT_FALSE(child<QLabel>(dialog, "destinationInfo")->isHidden());
  // The YouTube target fills in codec and size together, and the H.264 card has to follow although
  // it was not clicked.
  const ExportSettings s = dialog.settings();
  EXPECT_EQ(s.videoCodec, QStringLiteral("h264"));
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  EXPECT_TRUE(card(dialog, 0)->isChecked());
  EXPECT_TRUE(child<QPushButton>(dialog, "exportStart")->isEnabled());
}

// Kept as an artefact of the run (a window of at least 1000 px); under Xvfb it is the real look.
TEST_F(ExportDialogTest, Screenshot) {
  applyTheme(qobject_cast<QApplication*>(QCoreApplication::instance()));
  store(ExportSettings());
  ExportDialog dialog(document);
  dialog.show();
  // Lets the event loop lay out and paint the window; the grab and the width check below depend on
  // a finished layout.
  QTest::qWait(100);
  const QPixmap shot = dialog.grab();
  EXPECT_GE(shot.width(), 1000);
  // Every column fits: nothing of the settings is cut off at the right.
  const QWidget* settings = dialog.findChild<QWidget*>(QStringLiteral("exportSettings"));
  EXPECT_LE(settings->minimumSizeHint().width(), settings->width());
  // Uses the scratch folder when the variable is not set. The platform name in the file name keeps
  // an offscreen run from overwriting the picture of an Xvfb run.
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", test::scratchDir());
  EXPECT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("exportDialog-%1.png").arg(QGuiApplication::platformName()))));
}

}  // namespace
}  // namespace kd
