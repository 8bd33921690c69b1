// transcribe with a stand-in for the speech recognition (the real decoding of files made by the
// ffmpeg tool runs) and a verified stand-in model file: one recognition per file, the follow-up's
// one step, a stop during the second of three files, missing and deleted files.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_dispatch.h"
#include "live_tools.h"
#include "ml/speech/fake_recogniser.h"
#include "ml/speech/speech_models.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "tool_fixture.h"

namespace kd {
namespace {

QString transcribeKey(const char* text) { return QLatin1String(text); }

// Raises the call's stop flag during its second recognition.
class StoppingRecogniser : public SpeechRecogniser {
 public:
  // The answer hangs on the number of the call, not on the sound: the first gives one English
  // word, the second raises the flag and reports back through cancelled, and later ones would give
  // the word again.
  SpeechResult recognize(const std::vector<float>&, const SpeechOptions&, const SpeechProgress&,
                         const std::atomic<bool>* cancel) override {
    SpeechResult result;
    if (++calls == 2) {
      stop->store(true);
      // Read back through the pointer the tool passed in, so the result counts as cancelled only
      // if the tool handed down the same flag that stop holds.
      result.cancelled = cancel && cancel->load();
      return result;
    }
    result.ok = true;
    result.language = QStringLiteral("en");
    result.words = {{QStringLiteral("hello"), 0, 400000, 1.0}};
    return result;
  }
  int calls = 0;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

class TranscribeTool : public ::testing::Test {
 protected:
  // Made once for the suite, as each file costs a run of ffmpeg. The sound is a 2 s tone at 16000
  // Hz without any speech; the words in the tests come from the recognisers put in place.
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    for (const char* name : {"talk.wav", "second.wav", "third.wav"})
      ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=300:duration=2", "-ar", "16000",
                                   root_->filePath(QLatin1String(name))}));
  }
  static void TearDownTestSuite() { delete root_; }
  void SetUp() override { setCpuFeaturesForTesting(CpuFeatures{true, true, true, true}); }
  // Undoes what SetUp and installModel changed for the process: model table, environment variable,
  // CPU flags. Left in place they would reach the tests that run after, and the variable would
  // name a directory deleted with the fixture.
  void TearDown() override {
    setSpeechModelsForTesting({});
    qunsetenv("KADRELINO_WHISPER_MODELS");
    setCpuFeaturesForTesting(std::nullopt);
  }
  // A model file of a few bytes as the only, verified, row of the table.
  void installModel() {
    const QByteArray body("stand-in speech model");
    QFile file(models.filePath(QStringLiteral("ggml-tiny.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    // Hash and size are worked out from the very bytes written above, so the body can change
    // without touching this row. The file name has to stay the one written above.
    setSpeechModelsForTesting({{QStringLiteral("tiny"), QStringLiteral("Tiny"), QStringLiteral("ggml-tiny.bin"), 1, {},
                                QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()),
                                body.size()}});
    qputenv("KADRELINO_WHISPER_MODELS", QFile::encodeName(models.path()));
    // Shows that row, file and directory fit together, so that a later refusal is not taken for a
    // fault of the tool.
    ASSERT_FALSE(installedSpeechModelFile().isEmpty());
  }
  static MediaItem recording(const char* name) {
    // Starts from the video item and turns it into 2 s of sound. The name has to be one of the
    // three files SetUpTestSuite makes, since the path points into their directory; the id stays
    // "media-" plus the name.
    MediaItem item = test::interviewItem(QLatin1String(name));
    item.path = root_->filePath(QLatin1String(name));
    item.info.type = MediaType::Audio;
    item.info.hasVideo = false;
    item.info.durationUs = 2'000'000;
    return item;
  }
  // The recordings on A1 one after another, the first of them twice.
  static Project recordings(const std::vector<MediaItem>& items) {
    Project project = makeNewProject();
    qint64 at = 0;
    for (const MediaItem& item : items) {
      project.media.push_back(item);
      for (int copy = 0; copy < (at == 0 ? 2 : 1); ++copy) {
        Clip clip;
        clip.id = QStringLiteral("clip-%1-%2").arg(item.name).arg(copy);
        clip.mediaId = item.id;
        clip.start = at;
        // In frames: 60 at 30 a second are the 2 s of the recording.
        clip.duration = 60;
        project.sequence.audioTracks[0].clips.push_back(clip);
        at += 60;
      }
    }
    return project;
  }
  // Shared by the suite, while models is new for each test, so a model file installed by one test
  // is not there for the next.
  static QTemporaryDir* root_;
  QTemporaryDir models;
};
QTemporaryDir* TranscribeTool::root_ = nullptr;

TEST_F(TranscribeTool, OneRecognitionPerFileAndOneStepForTheWords) {
  test::LiveTools tools(recordings({recording("talk.wav")}));
  // Has to come before installModel: with a model in place the same call would get past this
  // refusal.
  tools.refused("transcribe", {},
                QStringLiteral("No speech model is downloaded yet. The user downloads one once: Timeline > Auto "
                               "Captions, then Download. Nothing is uploaded: the speech is recognised on this "
                               "computer."));
  installModel();
  test::InstalledFake installed;
  // The recogniser reports English although German is asked for below. That tells the two apart:
  // the options get the trimmed, lower-case "de", while the media item stores the language that
  // was reported.
  installed.fake->language = QStringLiteral("en");
  installed.fake->words = {{QStringLiteral("one"), 0, 300000, 0.9},
                           {QStringLiteral("two"), 400000, 700000, 0.9},
                           {QStringLiteral("three"), 800000, 1100000, 0.9}};
  tools.edit("transcribe", {{transcribeKey("language"), QStringLiteral(" DE ")}}, QStringLiteral("AI: Transcribe"),
             QStringLiteral("{\"done\":\"Wrote down 3 words. get_transcript reads them; add_captions shows them.\"}"));
  EXPECT_EQ(installed.fake->calls.load(), 1) << "one recognition for the file of both clips";
  EXPECT_EQ(installed.fake->lastOptions.language, QStringLiteral("de"));
  EXPECT_EQ(installed.fake->lastOptions.beamSize, 5);
  EXPECT_EQ(tools.document.project().media[0].words.size(), 3u);
  EXPECT_EQ(tools.document.project().media[0].language, QStringLiteral("en"));
  tools.refused("transcribe", {}, QStringLiteral("Everything on the timeline is written down already: get_transcript reads it."));
  tools.refused("transcribe", {{transcribeKey("file"), QStringLiteral("nothing.wav")}},
                QStringLiteral("There is no file with sound called \"nothing.wav\" in the library. list_media names them."));
  test::LiveTools silent(makeNewProject());
  silent.refused("transcribe", {}, QStringLiteral("Nothing on the timeline has sound to write down."));
}

TEST_F(TranscribeTool, ACompoundClipOpenedBeforeTheFollowUpGetsTheCompoundAnswerAndNothingChanges) {
  installModel();
  test::InstalledFake installed;
  installed.fake->language = QStringLiteral("en");
  installed.fake->words = {{QStringLiteral("one"), 0, 300000, 0.9}};
  test::LiveTools tools(recordings({recording("talk.wav")}));
  const Project before = tools.document.project();
  const ai::ToolResult result = test::withACompoundOpenedBeforeTheFollowUp(tools, "transcribe", {});
  EXPECT_TRUE(result.isError);
  EXPECT_EQ(result.text, ai::compoundRefusal());
  EXPECT_EQ(installed.fake->calls.load(), 1) << "the recognition ran; only its storing was refused";
  EXPECT_EQ(tools.document.history().index(), 0);
  EXPECT_TRUE(tools.document.project().media[0].words.empty());
  EXPECT_EQ(tools.document.project().media.size(), before.media.size());
}

TEST_F(TranscribeTool, AStopDuringTheSecondOfThreeFilesStoresNothing) {
  installModel();
  auto stopping = std::make_shared<StoppingRecogniser>();
  const std::shared_ptr<SpeechRecogniser> previous = installSpeechRecogniser(stopping);
  test::LiveTools tools(recordings({recording("talk.wav"), recording("second.wav"), recording("third.wav")}));
  ai::ToolContext context = ai::makeToolContext(tools.host);
  context.stopFlag = stopping->stop;
  // Called directly and not through the dispatcher, so the result can be checked before a
  // follow-up runs. An empty followUp means the words of the first file have no way into the
  // document.
  const ai::ToolResult result = ai::transcribe({}, context);
  installSpeechRecogniser(previous);
  EXPECT_EQ(result.text, QStringLiteral("Stopped."));
  EXPECT_FALSE(result.followUp);
  // Two calls: the third file is not started once the flag is up.
  EXPECT_EQ(stopping->calls, 2);
  EXPECT_EQ(tools.document.history().index(), 0);
}

TEST_F(TranscribeTool, MissingAndDeletedFiles) {
  installModel();
  test::InstalledFake installed;
  installed.fake->words = {{QStringLiteral("hello"), 0, 300000, 1.0}};
  // second.wav does exist on the disk; the flag on the item alone makes it count as missing, while
  // talk.wav is written down in the same call.
  MediaItem gone = recording("second.wav");
  gone.missing = true;
  test::LiveTools tools(recordings({recording("talk.wav"), gone}));
  const QJsonObject answer = tools.edit("transcribe", {}, QStringLiteral("AI: Transcribe"));
  EXPECT_EQ(answer[transcribeKey("not_written_down")].toString(), QStringLiteral("second.wav is missing on the disk"));

  // The file was taken out of the library before the follow-up ran.
  const int steps = tools.document.history().index();
  // No item has the id "deleted", as the ids here begin with "media-". Calling the follow-up by
  // hand with it gives the state after a removal without removing anything.
  const ai::ToolResult late = ai::finishTranscribe({{QStringLiteral("deleted"), QStringLiteral("en"), {}}}, {},
                                                   ai::makeToolContext(tools.host));
  EXPECT_EQ(late.text, QStringLiteral("The files were taken out of the library meanwhile: nothing was written down."));
  EXPECT_EQ(tools.document.history().index(), steps);
}

}  // namespace
}  // namespace kd
