// Translate Captions and Colour Key Words in the real window: the actions, the refusals, the dialog
// driven by a timer, the download from a model server on this computer, the job held or cancelled,
// the translated track and its undo, and the key words with their messages. Under an X server the
// test also leaves a picture of the dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include "../ml/ui/model_file_server.h"
#include "../ml/voice/translation_fixtures.h"
#include "ml/voice/ui/translate_captions_dialog.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"
#include "ui/voice_caption_actions.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// Checks two caption commands by triggering their window actions and then reading the prompts, the
// document's tracks and history, and the status bar. A trigger returns only when the command is
// over, so whatever must happen meanwhile is set up first: ScriptedPrompts with its answers, a
// DialogDriver whose timer fills in the dialog, and holdJob for work done in the middle of a
// translation. The test models and the hold hook are global to the process, so the fixture takes
// both away after each test. Tracks are built by the small helpers and enter the document through
// one edit.
SubtitleItem caption(qint64 start, qint64 end, const QString& text) {
  SubtitleItem item;
  item.id = newId();
  item.start = start;
  item.end = end;
  item.text = text;
  return item;
}

// The id comes from makeNew, so two tracks with the same name and language are still different
// tracks. The items are taken by value and moved in, so callers can pass a braced list.
SubtitleTrack captionTrack(const QString& name, const QString& language, std::vector<SubtitleItem> items) {
  SubtitleTrack track = SubtitleTrack::makeNew();
  track.name = name;
  track.language = language;
  track.items = std::move(items);
  return track;
}

// Adds all the tracks in one edit, so the set-up is one history step however many tracks there
// are. Tests read their step count after this call. The ASSERT leaves only this helper when the
// edit fails; the calling test goes on.
void addTracks(ProjectDocument& document, const std::vector<SubtitleTrack>& tracks) {
  ASSERT_TRUE(document.edit("Captions", [&](Sequence& s) {
    for (const SubtitleTrack& track : tracks) s.subtitleTracks.push_back(track);
    return true;
  }));
}

// While the dialog is open: picks the track and the languages and presses Translate (or Cancel). With
// a picture path under an X server, leaves the dialog's picture there first.
class DialogDriver : public QObject {
 public:
  // Must be made before the action is triggered, because trigger() does not return while the
  // dialog is open and only this timer can then act on it. The driver lives on the test's stack,
  // and its timer ends with it.
  DialogDriver(MainWindow& window, QString trackName, QString from, QString to, bool accept = true,
               QString picture = {})
      : window_(window), trackName_(std::move(trackName)), from_(std::move(from)), to_(std::move(to)),
        accept_(accept), picture_(std::move(picture)) {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { drive(); });
    timer_.start();
  }
  // Tells whether a visible dialog was found. A test that expects no change needs this, since an
  // action that never opened the dialog would leave the document just as untouched.
  bool seen() const { return seen_; }

 private:
  // Runs every 20 ms and returns at once until the dialog exists and is visible. The pass that
  // finds it makes all the choices, presses the button and stops the timer, so one driver serves
  // one dialog and each further trigger needs a new one.
  void drive() {
    auto* dialog = window_.findChild<TranslateCaptionsDialog*>();
    if (!dialog || !dialog->isVisible()) return;
    seen_ = true;
    auto* track = dialog->findChild<QComboBox*>("translateTrack");
    // A name that is not in the box gives index -1, which leaves the box with no choice instead of
    // keeping the old one. The languages are set after the track, so the test's values are the
    // last ones written.
    track->setCurrentIndex(track->findText(trackName_));
    auto* from = dialog->findChild<QComboBox*>("translateFrom");
    // Languages are looked up by the item's data, a code such as "en", and not by the text shown,
    // which is a name such as English.
    from->setCurrentIndex(from->findData(from_));
    auto* to = dialog->findChild<QComboBox*>("translateTo");
    to->setCurrentIndex(to->findData(to_));
    // Only a real X server draws the dialog as a user sees it. Events are handled before and after
    // the pause so that the layout and the first painting are done when the picture is grabbed.
    if (!picture_.isEmpty() && QGuiApplication::platformName() == "xcb") {
      QApplication::processEvents();
      QThread::msleep(200);
      QApplication::processEvents();
      EXPECT_TRUE(dialog->grab().save(picture_));
    }
    if (accept_)
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    else
      dialog->reject();
    timer_.stop();
  }
  MainWindow& window_;
  QString trackName_, from_, to_;
  bool accept_;
  QString picture_;
  QTimer timer_;
  bool seen_ = false;
};

class MainWindowTranslate : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    ASSERT_TRUE(models.isValid());
  }
  // The hold hook may still carry a lambda that points at this fixture, so it is emptied before
  // the fixture is destroyed. The test models go too, or the next test would find them in place of
  // the shipped table.
  void TearDown() override {
    setCaptionTranslationHoldForTesting({});
    test::uninstallTranslationStandIns();
  }
  // Three captions of one sentence each, with gaps between them. The counts and times expected
  // later come from here: three translated items, the third starting at 40, and three empty
  // sentences when the decoder gives nothing.
  static std::vector<SubtitleItem> threeCaptions() {
    return {caption(0, 10, "Hello world."), caption(20, 30, "good morning friends."), caption(40, 50, "see you.")};
  }
  QTemporaryDir models;
};

TEST_F(MainWindowTranslate, TheActionsAndTheirRefusals) {
  // The last refusal in this test depends on the shipped table, so it is put back here whatever
  // ran before.
  test::uninstallTranslationStandIns();
  MainWindow window;
  struct Row {
    const char* id;
    const char* text;
    const char* tip;
  };
  for (const Row& row : {Row{"clip.isolateVoice", "&Isolate Voice",
                             "Takes the voice of the selected clips out of noise, room sound and quiet music, on this "
                             "computer"},
                         Row{"timeline.translateCaptions", "&Translate Captions...",
                             "Puts a subtitle track into another language, on this computer"},
                         Row{"timeline.colourKeyWords", "Colour &Key Words",
                             "Picks a key word in the captions, at most one every two seconds, and shows it in the key "
                             "colour"}}) {
    QAction* action = window.action(row.id);
    ASSERT_TRUE(action) << row.id;
    EXPECT_EQ(action->text(), row.text);
    EXPECT_EQ(action->statusTip(), row.tip);
    EXPECT_TRUE(action->shortcut().isEmpty());
  }
  {
    // This recorder ends with the block, so the one made further down starts with an empty list.
    // The prompts are numbered in the order of the triggers: 0 for the voice, 1 for translating, 2
    // for colouring.
    ScriptedPrompts prompts;
    window.action("clip.isolateVoice")->trigger();
    window.action("timeline.translateCaptions")->trigger();
    window.action("timeline.colourKeyWords")->trigger();
    ASSERT_EQ(prompts.prompts().size(), 3);
    EXPECT_EQ(prompts.prompts()[0].objectName, "selectFirst");
    EXPECT_EQ(prompts.prompts()[1].headline, "There are no captions to translate.");
    EXPECT_EQ(prompts.prompts()[1].detail,
              QString::fromUtf8("Make some first: Timeline \u203A Auto Captions, or add a subtitle track and type them."));
    EXPECT_EQ(prompts.prompts()[2].headline, "There are no captions to colour.");
  }
  // With the shipped table (no digests) a project with captions hears that this copy cannot translate.
  addTracks(*window.document(), {captionTrack("Subtitles", "en", threeCaptions())});
  ScriptedPrompts prompts;
  window.action("timeline.translateCaptions")->trigger();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].headline, "Translation is not in this copy");
  EXPECT_EQ(prompts.prompts()[0].detail, "This copy of Kadrelino was built without translation.");
  // The refusal comes before the dialog is built, so no driver is needed for this trigger.
  EXPECT_FALSE(window.findChild<TranslateCaptionsDialog*>());
}

TEST_F(MainWindowTranslate, DownloadsOnceThenAddsTheTranslatedTrack) {
  // The three files of each stand-in direction are served; the models folder starts empty.
  test::ModelFileServer server;
  // Writes the test models into the folder and names the local server as their source. The loop
  // below then moves each file from the folder to the server, which leaves the models known but
  // not installed.
  ASSERT_TRUE(test::installTranslationStandIns(models.path(), {}, server.baseUrl()));
  for (const char* direction : {"en-de", "de-en", "ja-en"}) {
    const QDir folder(QDir(models.path()).filePath(QStringLiteral("translate-") + direction));
    for (const char* path : {"onnx/encoder_model_quantized.onnx", "onnx/decoder_model_quantized.onnx", "tokenizer.json"}) {
      // On disk the files lie flat, while the server keeps the sub-folder:
      // translate-en-de/encoder_model_quantized.onnx is served as
      // opus-mt-en-de/onnx/encoder_model_quantized.onnx. The bytes are read before the file is
      // removed, so both sides hold the same content.
      QFile file(folder.filePath(QFileInfo(path).fileName()));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      server.route(QByteArray("opus-mt-") + direction + "/" + path, {file.readAll()});
      file.close();
      ASSERT_TRUE(file.remove());
    }
  }
  MainWindow window;
  ProjectDocument& document = *window.document();
  // The track to translate is second on purpose: a command that took the first track would hide
  // Intro instead, and the checks below would show it.
  addTracks(document, {captionTrack("Intro", "de", {caption(0, 5, "Hallo")}),
                       captionTrack("Subtitles", "en", threeCaptions())});
  const int steps = document.history().count();
  const QDir enDe(QDir(models.path()).filePath("translate-en-de"));
  {
    // Not Now: nothing fetched, nothing changed.
    ScriptedPrompts prompts;
    // The answer is queued before the trigger, because the question comes while trigger() is still
    // running, after the driver has pressed Translate.
    prompts.answer("Not Now");
    DialogDriver driver(window, "Subtitles", "en", "de");
    window.action("timeline.translateCaptions")->trigger();
    EXPECT_TRUE(driver.seen());
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].headline, "Download the translation model?");
    EXPECT_EQ(prompts.prompts()[0].detail,
              "English to German needs 1 MB of models, downloaded once from 127.0.0.1. After that it runs on this "
              "computer, without internet. Download now?");
    EXPECT_EQ(prompts.prompts()[0].buttons, (QStringList{"Download", "Not Now"}));
    EXPECT_TRUE(enDe.entryList(QDir::Files).isEmpty());
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(document.history().count(), steps);
  }
  {
    // Cancelling the dialog does nothing either.
    ScriptedPrompts prompts;
    // With accept false the driver rejects the dialog. No answer is queued, since the download
    // question must not come up at all.
    DialogDriver driver(window, "Subtitles", "en", "de", false);
    window.action("timeline.translateCaptions")->trigger();
    EXPECT_TRUE(driver.seen());
    EXPECT_TRUE(prompts.prompts().isEmpty());
  }
  ScriptedPrompts prompts;
  prompts.answer("Download");
  const QString picture = QDir(qEnvironmentVariable("KD_TEST_BINARY_DIR")).filePath("translate_captions_dialog.png");
  DialogDriver driver(window, "Subtitles", "en", "de", true, picture);
  window.action("timeline.translateCaptions")->trigger();
  ASSERT_EQ(prompts.prompts().size(), 1) << qPrintable(prompts.prompts().back().detail);
  // Nine files are on the server, three for each direction, but only the three for English to
  // German are fetched. The count also shows that the two earlier attempts asked the server for
  // nothing.
  EXPECT_EQ(server.requests(), 3);
  EXPECT_EQ(enDe.entryList(QDir::Files).size(), 3);
  EXPECT_TRUE(translationModelInstalled({"en", "de"}));

  const Sequence& sequence = document.sequence();
  // The two tracks from the set-up keep their places and the translated one follows them. Only the
  // chosen track is hidden; Intro stays as it was.
  ASSERT_EQ(sequence.subtitleTracks.size(), 3u);
  EXPECT_EQ(sequence.subtitleTracks[0].name, "Intro");
  EXPECT_FALSE(sequence.subtitleTracks[0].hidden);
  EXPECT_TRUE(sequence.subtitleTracks[1].hidden);
  const SubtitleTrack& made = sequence.subtitleTracks[2];
  EXPECT_EQ(made.name, "Subtitles (German)");
  EXPECT_EQ(made.language, "de");
  EXPECT_FALSE(made.hidden);
  ASSERT_EQ(made.items.size(), 3u);
  EXPECT_EQ(made.items[0].text, "Hallo Welt.");
  EXPECT_EQ(made.items[0].madeBy, "translation");
  // The translation replaces the text and keeps the timing, so the third caption still starts at
  // 40.
  EXPECT_EQ(made.items[2].start, 40);
  // Adding the new track and hiding the original are one step, so the single undo below reverses
  // both.
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), "Translate Captions");
  EXPECT_EQ(window.statusBar()->currentMessage(),
            "The captions are in German now, on a track of their own. The original track is hidden.");
  document.undo();
  // The tracks are read from the document again, because the undo takes away the track that `made`
  // refers to.
  ASSERT_EQ(document.sequence().subtitleTracks.size(), 2u);
  EXPECT_FALSE(document.sequence().subtitleTracks[1].hidden);
}

class MainWindowTranslateJob : public MainWindowTranslate {
 protected:
  // The base set-up comes first, since it checks the folder the models are written to. Here the
  // files stay on disk, so the command goes from the dialog to the job without a download
  // question.
  void SetUp() override {
    MainWindowTranslate::SetUp();
    ASSERT_TRUE(test::installTranslationStandIns(models.path()));
  }
  // Holds the next job until `during` has run on the GUI thread.
  void holdJob(std::function<void()> during) {
    held = false;
    release = false;
    setCaptionTranslationHoldForTesting([this] {
      held = true;
      while (!release) QThread::msleep(5);
    });
    auto* timer = new QTimer(&guard);
    timer->setInterval(10);
    // `during` on one pass of the command's waiting loop, the release on a later one, so the loop has
    // read what `during` did (a cancel, for one) before the job goes on.
    auto done = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, &guard, [this, timer, during, done] {
      if (!held) return;
      if (!*done) {
        *done = true;
        during();
        return;
      }
      timer->stop();
      release = true;
    });
    timer->start();
  }
  // Atomic because the job writes `held` and reads `release` while the timer on the GUI thread
  // does the opposite.
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  // Parent and context of the timers from holdJob. It is declared after the flags, so it is
  // destroyed before them and takes the timers along.
  QObject guard;
};

TEST_F(MainWindowTranslateJob, CancelAndFailureDuringTheJob) {
  MainWindow window;
  ProjectDocument& document = *window.document();
  addTracks(document, {captionTrack("Subtitles", "en", threeCaptions())});
  const int steps = document.history().count();
  {
    // Cancel while the job runs: no message, no change.
    ScriptedPrompts prompts;
    // If the progress dialog is missing, the ASSERT leaves only this lambda. The next timer tick
    // still releases the job, so the test fails without hanging.
    holdJob([&window] {
      auto* progress = window.findChild<QProgressDialog*>();
      ASSERT_TRUE(progress);
      progress->cancel();
    });
    DialogDriver driver(window, "Subtitles", "en", "de");
    window.action("timeline.translateCaptions")->trigger();
    // Shows that the job had really started. Without it, a command that stopped before translating
    // would pass the two checks below as well.
    EXPECT_TRUE(held);
    EXPECT_TRUE(prompts.prompts().isEmpty());
    EXPECT_EQ(document.history().count(), steps);
  }
  {
    // A model that does not run: the warning with its text.
    ASSERT_TRUE(test::installTranslationStandIns(models.path(), "extra-input"));
    ScriptedPrompts prompts;
    DialogDriver driver(window, "Subtitles", "en", "de");
    window.action("timeline.translateCaptions")->trigger();
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].headline, "The captions were not translated");
    EXPECT_EQ(prompts.prompts()[0].detail, "The translation model did not run: unexpected decoder input");
    EXPECT_EQ(document.history().count(), steps);
  }
  // A decoder that ends at once: the track is added, the empty sentences are counted.
  ASSERT_TRUE(test::installTranslationStandIns(models.path(), "ends-at-once"));
  ScriptedPrompts prompts;
  DialogDriver driver(window, "Subtitles", "en", "de");
  window.action("timeline.translateCaptions")->trigger();
  EXPECT_TRUE(prompts.prompts().isEmpty());
  // Each of the three captions is one sentence and each comes back empty, hence the 3. This is
  // reported in the status bar and not as a warning.
  EXPECT_EQ(window.statusBar()->currentMessage(),
            "The captions are in German now, on a track of their own. The original track is hidden. 3 sentences came "
            "back empty and have no captions.");
}

TEST_F(MainWindowTranslateJob, TheChosenTrackIsFoundByItsId) {
  MainWindow window;
  ProjectDocument& document = *window.document();
  addTracks(document, {captionTrack("Subtitles", "en", threeCaptions())});
  {
    // A track put before the chosen one meanwhile: the chosen one is still the one copied and hidden.
    ScriptedPrompts prompts;
    // Inserting at the front moves the chosen track from index 0 to 1 while its text is being
    // translated. A command that had kept the index would hide "Other" instead.
    holdJob([&document] {
      (void)document.edit("Another", [](Sequence& s) {
        s.subtitleTracks.insert(s.subtitleTracks.begin(), captionTrack("Other", "de", {caption(0, 5, "Hallo")}));
        return true;
      });
    });
    DialogDriver driver(window, "Subtitles", "en", "de");
    window.action("timeline.translateCaptions")->trigger();
    EXPECT_TRUE(prompts.prompts().isEmpty());
    const Sequence& s = document.sequence();
    ASSERT_EQ(s.subtitleTracks.size(), 3u);
    EXPECT_EQ(s.subtitleTracks[0].name, "Other");
    EXPECT_FALSE(s.subtitleTracks[0].hidden);
    EXPECT_EQ(s.subtitleTracks[1].name, "Subtitles");
    EXPECT_TRUE(s.subtitleTracks[1].hidden);
    EXPECT_EQ(s.subtitleTracks[2].name, "Subtitles (German)");
  }
  // The chosen track removed meanwhile: the warning, no step.
  const int steps = document.history().count();
  ScriptedPrompts prompts;
  // Index 2 is "Subtitles (German)", the track chosen below. This second call sets `release` back
  // to false; otherwise the job would not wait, and the track could be removed too late.
  holdJob([&document] {
    (void)document.edit("Remove", [](Sequence& s) {
      s.subtitleTracks.erase(s.subtitleTracks.begin() + 2);
      return true;
    });
  });
  DialogDriver driver(window, "Subtitles (German)", "de", "en");
  window.action("timeline.translateCaptions")->trigger();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].headline, "The captions were not translated");
  EXPECT_EQ(prompts.prompts()[0].detail, "The subtitle track was removed while it was being translated.");
  EXPECT_EQ(document.history().count(), steps + 1);  // only the removal
  EXPECT_EQ(document.sequence().subtitleTracks.size(), 2u);
}

TEST_F(MainWindowTranslate, ColourKeyWords) {
  MainWindow window;
  ProjectDocument& document = *window.document();
  QAction* colour = window.action("timeline.colourKeyWords");
  // The key is set to a word the command would not pick from this text: it picks "johannes" for
  // the same sentence further down. If the command touched the locked track, the key would change.
  SubtitleTrack locked = captionTrack("Locked", "en", {caption(0, 50, "We met Johannes yesterday")});
  locked.locked = true;
  locked.items[0].key = {"yesterday"};
  addTracks(document, {locked});
  {
    ScriptedPrompts prompts;
    colour->trigger();
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].headline, "There are no captions to colour.");
  }
  // The same sentence on a hidden track. Hidden tracks are coloured and locked ones are not, so
  // this track alone is enough for the command to have work.
  SubtitleTrack hidden = captionTrack("Hidden", "en", {caption(0, 50, "We met Johannes yesterday")});
  hidden.hidden = true;
  addTracks(document, {hidden});
  const int steps = document.history().count();
  colour->trigger();
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(document.history().undoText(), "Colour Key Words");
  EXPECT_EQ(document.sequence().subtitleTracks[0].items[0].key, QStringList{"yesterday"});
  // The key is stored in lower case although the caption has "Johannes". The message counts one
  // word, so the key on the locked track is left out.
  EXPECT_EQ(document.sequence().subtitleTracks[1].items[0].key, QStringList{"johannes"});
  EXPECT_EQ(window.statusBar()->currentMessage(), "1 key word is coloured. Change them in a subtitle's inspector.");
  // Cleared so that the same text, checked again below, can only come from the second trigger.
  // That run changes no key and adds no history step, but it still reports the total.
  window.statusBar()->clearMessage();
  colour->trigger();
  EXPECT_EQ(document.history().count(), steps + 1);
  EXPECT_EQ(window.statusBar()->currentMessage(), "1 key word is coloured. Change them in a subtitle's inspector.");

  // Nothing stands out; then a listed word, and one undo gives every key back.
  addTracks(document, {captionTrack("Plain", "en", {caption(100, 150, "we asked kadi"), caption(200, 250, "and then")})});
  colour->trigger();
  EXPECT_EQ(window.statusBar()->currentMessage(), "1 key word is coloured. Change them in a subtitle's inspector.");
  EXPECT_TRUE(document.sequence().subtitleTracks[2].items[0].key.isEmpty());
  // The listed word has a capital and a trailing comma, yet "kadi" in the caption is picked. The
  // total becomes 2: "johannes" on the hidden track and "kadi" here.
  QSettings().setValue("speech/words", "Kadi,");
  const int before = document.history().count();
  colour->trigger();
  EXPECT_EQ(document.history().count(), before + 1);
  EXPECT_EQ(document.sequence().subtitleTracks[2].items[0].key, QStringList{"kadi"});
  EXPECT_EQ(window.statusBar()->currentMessage(), "2 key words are coloured. Change them in a subtitle's inspector.");
  // The undo takes back only what the last run changed: "kadi" goes, while "johannes" from the
  // earlier run stays.
  document.undo();
  EXPECT_TRUE(document.sequence().subtitleTracks[2].items[0].key.isEmpty());
  EXPECT_EQ(document.sequence().subtitleTracks[1].items[0].key, QStringList{"johannes"});

  // A new window has a document of its own. The listed word is still in the settings, so this
  // caption contains neither that word nor a name or number.
  MainWindow plain;
  addTracks(*plain.document(), {captionTrack("Plain", "en", {caption(0, 50, "and then we")})});
  plain.action("timeline.colourKeyWords")->trigger();
  EXPECT_EQ(plain.statusBar()->currentMessage(),
            "No word in the captions stands out: no number, name or word you listed.");
}

}  // namespace
}  // namespace kd
