/*
 * Drives the text-to-speech dialog through its named child widgets and checks what a user would
 * notice: visible form rows, status lines, saved settings and written files. The dialog reads
 * settings and voice tables while it is built, so a test prepares those first and constructs the
 * dialog afterwards. Speech is made in the background; tests click a button and then wait for
 * voiceMade or a status text before they look at a file. The settings, voice table and load hook
 * belong to the whole process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/core/shared_settings.h"
#include "ml/voice/natural_voice_files.h"
#include "ml/voice/system_voices.h"
#include "ml/voice/ui/voice_from_text_dialog.h"
#include "model/document/project_document.h"
#include "../natural_voice_fixtures.h"
#include "../../ui/model_file_server.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using test::waitFor;

using test::soxi;

// The word is added whole until 150 characters are reached, so "one" grows 3, 7, 11 and so on to
// 151, and the full stop makes 152.
QString longSentence(const char* word) {
  QString s = QLatin1String(word);
  while (s.size() < 150) s += QLatin1Char(' ') + QLatin1String(word);
  return s + QLatin1Char('.');
}

// Gives each test its own document and two temporary folders, one for models and one for
// recordings, which are deleted together with the fixture.
class VoiceFromTextDialogTest : public ::testing::Test {
 protected:
  // The settings are cleared first so that a voice, speed or clip saved by an earlier test cannot
  // change what a new dialog shows.
  void SetUp() override {
    QSettings().clear();
    ASSERT_TRUE(models_.isValid());
    setFolderSetting(FolderKind::Recordings, recordings_.path());
  }
  // A load hook may refer to locals of the test body that has just ended, so it must be gone
  // before the next test runs.
  void TearDown() override {
    VoiceFromTextDialog::setLoadHookForTesting({});
    test::uninstallNaturalVoiceStandIns();
  }
  // ASSERT needs a function that returns void. A failure ends this helper, while the calling test
  // body carries on.
  void installNatural() { ASSERT_TRUE(test::installNaturalVoiceStandIns(models_.path())); }
  // A table that makes the natural voice available with no file installed.
  void offerNaturalWithoutFiles() {
    // The order matters: installing sets up both the table and the files, and deleting the files
    // afterwards leaves the table, so the dialog has something to offer for download.
    installNatural();
    for (const QString& name : test::naturalVoiceFileNames()) QFile::remove(naturalVoiceFilePath(name));
  }
  static QComboBox* voiceBox(VoiceFromTextDialog& d) { return d.findChild<QComboBox*>("ttsVoice"); }
  static QLabel* status(VoiceFromTextDialog& d) { return d.findChild<QLabel*>("ttsStatus"); }
  static QPushButton* button(VoiceFromTextDialog& d, const char* name) { return d.findChild<QPushButton*>(name); }
  // Looks the voice up by the id kept as item data, because positions shift with the voices
  // installed on the machine.
  static void chooseVoice(VoiceFromTextDialog& d, const QString& id) {
    voiceBox(d)->setCurrentIndex(voiceBox(d)->findData(id));
  }
  // Returns the first German voice in the order of systemVoices(), or an empty id when none is
  // listed.
  static QString germanVoice() {
    for (const SystemVoice& voice : systemVoices())
      if (voice.language == QLatin1String("de")) return voice.id;
    return {};
  }

  ProjectDocument document_;
  QTemporaryDir models_;
  QTemporaryDir recordings_;
};

TEST_F(VoiceFromTextDialogTest, TheFormFromTheSettings) {
  installNatural();
  struct Rate {
    int stored;
    int shown;
    const char* label;
  };
  // Stored speeds beyond the slider's ends are pulled in: 10 shows as 6 and -9 as -6. The label
  // has to follow the shown value, not the stored one.
  for (const Rate& rate : {Rate{10, 6, "1.9\u00D7"}, Rate{-9, -6, "0.5\u00D7"}, Rate{0, 0, "1.0\u00D7"}}) {
    QSettings().setValue("voiceFromText/rate", rate.stored);
    VoiceFromTextDialog dialog(&document_);
    auto* slider = dialog.findChild<QSlider*>("ttsRate");
    EXPECT_EQ(slider->value(), rate.shown);
    EXPECT_EQ(dialog.findChildren<QLabel*>().size() > 0, true);
    bool found = false;
    // The speed label is not looked up by name; any label with the expected text will do.
    for (QLabel* label : dialog.findChildren<QLabel*>()) found = found || label->text() == QString::fromUtf8(rate.label);
    EXPECT_TRUE(found) << rate.stored;
  }
  // Removes the speed written by the loop, so the next dialog starts from its defaults and the
  // later search for voiceFromText keys sees what that dialog wrote by itself.
  QSettings().clear();

  VoiceFromTextDialog dialog(&document_);
  auto* languages = dialog.findChild<QComboBox*>("ttsLanguage");
  ASSERT_EQ(languages->count(), 19);
  // Neighbours are compared by locale rules, since plain code point order would put names with
  // accented initials after Z.
  for (int i = 1; i < languages->count(); ++i)
    EXPECT_LE(QString::localeAwareCompare(languages->itemText(i - 1), languages->itemText(i)), 0);
  EXPECT_EQ(languages->currentData().toString(), "en");  // UI in English: English
  EXPECT_EQ(languages->itemText(languages->findData("de")), "Deutsch");

  QComboBox* voices = voiceBox(dialog);
  // Two natural entries, the separator and one eSpeak NG voice make four, which also makes index 3
  // valid below.
  ASSERT_GE(voices->count(), 4);
  EXPECT_EQ(voices->itemText(0), "Natural voice");
  EXPECT_EQ(voices->itemText(1), "Natural voice from a clip");
  EXPECT_TRUE(voices->itemText(2).isEmpty());  // the separator
  // findText gives -1 for no match, so a missing voice fails here just as one placed above the
  // separator would.
  EXPECT_GE(voices->findText("German (Deutsch), eSpeak NG"), 3);
  for (int i = 3; i < voices->count(); ++i) EXPECT_TRUE(voices->itemText(i).endsWith(", eSpeak NG"));
  // Voices of the default language come first.
  EXPECT_TRUE(voices->itemText(3).startsWith("English")) << qPrintable(voices->itemText(3));
  EXPECT_TRUE(QSettings().allKeys().filter("voiceFromText").isEmpty());  // building it wrote nothing

  auto* form = dialog.findChild<QFormLayout*>();
  ASSERT_TRUE(form);
  // The label sits inside a row widget, and the form knows the row by that widget, so visibility
  // is asked of the parent.
  QWidget* clipRow = dialog.findChild<QLabel*>("ttsClip")->parentWidget();
  struct Rows {
    int index;
    bool clip;
    bool language;
  };
  // Index 2 is the separator and is skipped. The clip row goes with entry 1, the language row with
  // both natural entries; an eSpeak NG entry already names its language.
  for (const Rows& rows : {Rows{0, false, true}, Rows{1, true, true}, Rows{3, false, false}}) {
    voices->setCurrentIndex(rows.index);
    EXPECT_EQ(form->isRowVisible(clipRow), rows.clip) << rows.index;
    EXPECT_EQ(form->isRowVisible(languages), rows.language) << rows.index;
  }
  // The loop ended on index 3, and changing the entry saves its id at once, without any button.
  EXPECT_EQ(QSettings().value("voiceFromText/voice").toString(), voices->itemData(3).toString());

  auto* clip = dialog.findChild<QLabel*>("ttsClip");
  EXPECT_EQ(clip->text(), "No clip chosen yet");
  EXPECT_TRUE(clip->toolTip().isEmpty());
  {
    ScriptedPrompts prompts;
    // An empty list of paths plays a cancelled file picker: no clip is chosen and nothing is
    // saved.
    prompts.answerPaths({});
    EXPECT_FALSE(dialog.chooseClip());
    EXPECT_EQ(clip->text(), "No clip chosen yet");
    EXPECT_FALSE(QSettings().contains("voiceFromText/clip"));
    // A clip's name from outside shows as typed.
    prompts.answerPaths({"/tmp/<b>x.wav"});
    EXPECT_TRUE(dialog.chooseClip());
    // With Qt's automatic format this name would be taken for rich text and lose its tag on
    // screen.
    EXPECT_EQ(clip->textFormat(), Qt::PlainText);
    EXPECT_EQ(clip->text(), "<b>x.wav");
    EXPECT_EQ(QSettings().value("voiceFromText/clip").toString(), "/tmp/<b>x.wav");
    EXPECT_EQ(status(dialog)->textFormat(), Qt::PlainText);
  }

  auto* text = dialog.findChild<QPlainTextEdit*>("ttsText");
  // Spaces and line breaks alone count as no text, while a single letter is enough for both
  // buttons.
  text->setPlainText("  \n  ");
  EXPECT_FALSE(button(dialog, "ttsListen")->isEnabled());
  EXPECT_FALSE(button(dialog, "ttsAdd")->isEnabled());
  text->setPlainText("a");
  EXPECT_TRUE(button(dialog, "ttsListen")->isEnabled());
  EXPECT_TRUE(button(dialog, "ttsAdd")->isEnabled());
}

TEST_F(VoiceFromTextDialogTest, WithoutTheNaturalVoiceOnlyTheSystemVoices) {
  VoiceFromTextDialog dialog(&document_);
  QComboBox* voices = voiceBox(dialog);
  // No voice table was put in place, so the natural entries and the separator are both absent and
  // the counts must agree exactly.
  ASSERT_EQ(int(systemVoices().size()), voices->count());
  for (int i = 0; i < voices->count(); ++i) EXPECT_TRUE(voices->itemText(i).endsWith(", eSpeak NG"));
}

TEST_F(VoiceFromTextDialogTest, IdleStatusLines) {
  const QString folder = QDir::toNativeSeparators(recordings_.path());
  installNatural();
  VoiceFromTextDialog installed(&document_);
  EXPECT_EQ(status(installed)->text(), "Read by a model on this computer; nothing is uploaded. Saved to " + folder);
  // The same dialog is reused here to show that the line follows a change of voice without a
  // rebuild.
  chooseVoice(installed, germanVoice());
  EXPECT_EQ(status(installed)->text(), "Spoken by eSpeak NG on this computer; nothing is uploaded. Saved to " + folder);

  offerNaturalWithoutFiles();
  // The German choice above was saved. Without this removal the next dialog would start on that
  // voice and show its line in place of the download hint.
  QSettings().remove("voiceFromText/voice");
  VoiceFromTextDialog missing(&document_);
  EXPECT_EQ(status(missing)->text(), QString("Natural voices need a download of %1 MB once; the eSpeak NG voices need "
                                             "none. Saved to %2")
                                         .arg(naturalVoiceDownloadMegabytes())
                                         .arg(folder));
  // A library that cannot be found leaves no system voices, so the eSpeak NG half of the sentence
  // drops out. The override is lifted right after construction, before the check, as the line is
  // already set by then.
  setSystemVoiceLibraryForTesting("kadrelino-no-such-speech-library");
  VoiceFromTextDialog alone(&document_);
  setSystemVoiceLibraryForTesting({});
  EXPECT_EQ(status(alone)->text(),
            QString("Natural voices need a download of %1 MB once. Saved to %2").arg(naturalVoiceDownloadMegabytes()).arg(folder));
}

TEST_F(VoiceFromTextDialogTest, AddToTimelineWritesNumberedRecordings) {
  installNatural();
  QTemporaryDir project;
  // Once the project is saved, recordings go to its own Recordings folder and no longer to the one
  // set by the fixture.
  ASSERT_TRUE(document_.save(project.path()));
  VoiceFromTextDialog dialog(&document_);
  QSignalSpy made(&dialog, &VoiceFromTextDialog::voiceMade);
  dialog.findChild<QPlainTextEdit*>("ttsText")->setPlainText("Hello there.");
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(button(dialog, "ttsAdd"), Qt::LeftButton);
    // Waiting for each signal in turn makes sure that the first file is finished before the second
    // is named.
    ASSERT_TRUE(waitFor([&] { return made.count() == round + 1; }, 20000)) << qPrintable(status(dialog)->text());
  }
  const QString first = made.at(0).at(0).toString();
  const QString second = made.at(1).at(0).toString();
  EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(project.path()).filePath("Recordings"));
  EXPECT_TRUE(QFileInfo(first).fileName().startsWith("Voice ")) << qPrintable(first);
  EXPECT_TRUE(first.endsWith("-001.wav")) << qPrintable(first);
  // Both within one second share the base name; later ones start at -001 again.
  if (QFileInfo(second).fileName().left(25) == QFileInfo(first).fileName().left(25)) {
    // "Voice " takes 6 of the 25 compared characters and the other 19 change with the second. If
    // the clock moved on between the rounds, the names differ and this check is skipped.
    EXPECT_TRUE(second.endsWith("-002.wav")) << qPrintable(second);
  }
  EXPECT_FALSE(made.at(0).at(1).toBool());
  EXPECT_EQ(soxi("-c", first), "2");
  // This rate marks the natural voice; the eSpeak NG file in the last test has 22050.
  EXPECT_EQ(soxi("-r", first), "24000");
  EXPECT_EQ(soxi("-b", first), "16");
  EXPECT_EQ(status(dialog)->text(), "Added at the playhead: " + QFileInfo(second).fileName());
}

TEST_F(VoiceFromTextDialogTest, ListenKeepsOnePrivateFile) {
  installNatural();
  // A link planted where a shared temporary name would be is never followed.
  const QString planted = QDir::temp().filePath(QString("kadrelino-voice-%1.wav").arg(QCoreApplication::applicationPid()));
  QTemporaryDir victim;
  const QString target = victim.filePath("keep.txt");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
  }
  // QFile::link does not replace an existing name, so a leftover link must go first. Removing a
  // link leaves its target alone.
  QFile::remove(planted);
  ASSERT_TRUE(QFile::link(target, planted));

  QString listenPath;
  {
    // The inner block ends the dialog's life early, so the check after it can see that the
    // listening file disappears with it.
    VoiceFromTextDialog dialog(&document_);
    dialog.findChild<QPlainTextEdit*>("ttsText")->setPlainText("Hello there.");
    for (int round = 0; round < 2; ++round) {
      QTest::mouseClick(button(dialog, "ttsListen"), Qt::LeftButton);
      // The status may still read "Playing." from the first round, so the wait also requires that
      // the work is over.
      ASSERT_TRUE(waitFor([&] { return !dialog.isBusy() && status(dialog)->text().startsWith("Playing."); }, 20000))
          << qPrintable(status(dialog)->text());
      if (round == 0) listenPath = dialog.listenPathForTesting();
      // Round one compares the path with itself; round two shows that listening again reuses the
      // same file.
      EXPECT_EQ(dialog.listenPathForTesting(), listenPath);
    }
    EXPECT_EQ(status(dialog)->text(),
              "Playing. Change the text, voice or speed and listen again, or add it to the timeline.");
    EXPECT_EQ(QFileInfo(listenPath).fileName(), "listen.wav");
    // The mask 0x0077 picks Qt's permission bits for group and others, so a folder open to its
    // owner alone gives zero.
    EXPECT_EQ(QFileInfo(QFileInfo(listenPath).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo::exists(listenPath));
  }
  EXPECT_FALSE(QFileInfo::exists(listenPath));
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep");
  QFile::remove(planted);
}

TEST_F(VoiceFromTextDialogTest, StopWhileTheVoiceLoads) {
  installNatural();
  // The hook borrows these three by reference. They are declared before the dialog and so are
  // destroyed after it.
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  VoiceFromTextDialog::setLoadHookForTesting([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition also serves a load that starts after notify_all: it finds open already true
    // and does not wait.
    released.wait(lock, [&] { return open; });
  });
  VoiceFromTextDialog dialog(&document_);
  QSignalSpy made(&dialog, &VoiceFromTextDialog::voiceMade);
  // isVisible is false for children of a window that is not shown, so the Stop button could not be
  // checked without this.
  dialog.show();
  dialog.findChild<QPlainTextEdit*>("ttsText")->setPlainText(longSentence("one") + " " + longSentence("two"));
  QTest::mouseClick(button(dialog, "ttsAdd"), Qt::LeftButton);
  EXPECT_EQ(status(dialog)->text(), "Loading the natural voice. After a start this takes up to two minutes...");
  EXPECT_TRUE(button(dialog, "ttsStop")->isVisible());
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(button(dialog, "ttsStop"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog.isBusy(); }, 2000));
  // Delivers whatever is still queued, so that a late voiceMade would be counted below.
  QCoreApplication::processEvents();
  // The hook is still holding the load at this point, so finishing this quickly shows that Stop
  // does not wait for the load to end.
  EXPECT_LT(clock.elapsed(), 400);
  EXPECT_EQ(status(dialog)->text(), "Stopped. Nothing was added.");
  EXPECT_EQ(made.count(), 0);
  EXPECT_TRUE(QDir(recordings_.path()).entryList(QDir::Files).isEmpty());
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Changed under the mutex the hook waits with; otherwise the wake-up could fall between its
    // test of open and its sleep, and be lost.
    open = true;
  }
  released.notify_all();
  // A stopped run must leave the dialog usable, so the same text is now spoken to the end.
  QTest::mouseClick(button(dialog, "ttsAdd"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return made.count() == 1; }, 20000)) << qPrintable(status(dialog)->text());
}

TEST_F(VoiceFromTextDialogTest, DownloadOfferAndSystemVoice) {
  offerNaturalWithoutFiles();
  test::ModelFileServer server;
  const QString stored = test::naturalVoiceStandInRoot() + "/chatterbox/";
  for (const QString& name : test::naturalVoiceFileNames()) {
    QFile file(stored + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.route(name.toUtf8(), {file.readAll()});
  }
  std::vector<ModelFile> rows = naturalVoiceFiles();
  for (ModelFile& row : rows) {
    // Each row gets the digest and size of the very file the server sends, so the downloaded bytes
    // match the table.
    row.url = server.baseUrl() + row.name;
    row.sha256 = QString::fromLatin1(fileSha256Hex(stored + row.name));
    row.size = QFileInfo(stored + row.name).size();
  }
  setNaturalVoiceFilesForTesting(rows, "127.0.0.1");

  VoiceFromTextDialog dialog(&document_);
  QSignalSpy made(&dialog, &VoiceFromTextDialog::voiceMade);
  dialog.findChild<QPlainTextEdit*>("ttsText")->setPlainText("Hello there.");
  const QString idle = status(dialog)->text();
  {
    ScriptedPrompts prompts;
    // Declining must leave things as they were: the same idle line, no request and no work in
    // progress.
    prompts.answer("Not Now");
    QTest::mouseClick(button(dialog, "ttsAdd"), Qt::LeftButton);
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts().front().headline, "Download the natural voice?");
    EXPECT_TRUE(prompts.prompts().front().detail.contains("downloaded once from 127.0.0.1."));
    EXPECT_EQ(status(dialog)->text(), idle);
    EXPECT_EQ(server.requests(), 0);
    EXPECT_FALSE(dialog.isBusy());

    prompts.answer("Download");
    QTest::mouseClick(button(dialog, "ttsAdd"), Qt::LeftButton);
    // One click covers the question, the download and the speech, hence the longer limit.
    ASSERT_TRUE(waitFor([&] { return made.count() == 1; }, 30000)) << qPrintable(status(dialog)->text());
    EXPECT_EQ(server.requests(), 10);
    EXPECT_TRUE(naturalVoiceInstalled());
  }

  // A German eSpeak NG voice writes its own 22050 Hz stereo file.
  chooseVoice(dialog, germanVoice());
  dialog.findChild<QPlainTextEdit*>("ttsText")->setPlainText("Hallo Welt");
  QTest::mouseClick(button(dialog, "ttsAdd"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return made.count() == 2; }, 20000)) << qPrintable(status(dialog)->text());
  // 22050 rather than 24000 shows that the file came from eSpeak NG and not from the natural voice
  // just installed.
  EXPECT_EQ(soxi("-r", made.at(1).at(0).toString()), "22050");
  EXPECT_EQ(soxi("-c", made.at(1).at(0).toString()), "2");
}

}  // namespace
}  // namespace kd
