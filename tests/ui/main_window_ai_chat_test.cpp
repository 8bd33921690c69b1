// The AI chat in the real window: the dock and its absence without KADRELINO_AI, the place a step
// names, the settings it opens, and a request end to end against a fake model service: the
// service's tool call waits on the approval card, makes one "AI: ..." step, and the panel takes it
// back. Under an X server the conversation is kept as a picture.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QSignalSpy>
#include <QTest>

#include "ai/chat/chosen_model.h"
#include "ai/chat/providers.h"
#include "ai/chat/ui/ai_chat_panel.h"
#include "media/media_probe.h"
#include "model/document/project_document.h"
#include "model/ops/place_media.h"
#include "playback/playback_controller.h"
#include "support/fake_model_server.h"
#include "ui/kit/theme.h"
#include "ui/main_window.h"
#include "ui/settings/settings_dialog.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::FakeModelServer;
using test::waitFor;

// Drives the AI chat inside a real MainWindow, from picking a provider to taking an edit back.
// SetUp sets KADRELINO_AI before a test builds its window, because the dock, the panel and the
// chosen model exist only in a window built while it is set. Tests that send a request first route
// the fake server's replies and store provider, address and model, then build the window and work
// its widgets by object name. Those choices live in application-wide settings, so what one test
// stores reaches the next unless it is removed.
class AiChatWindow : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    // Requests must go straight to the fake server; a proxy set up on the machine could swallow
    // them.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    qputenv("KADRELINO_AI", "1");
  }
  // The variable belongs to the whole process, so a later test would inherit it. Unsetting it
  // twice, as the first test does, is harmless.
  void TearDown() override { qunsetenv("KADRELINO_AI"); }

  // A 30 fps project with a 10 s clip on V1 and A1, made by the ffmpeg tool.
  static Project clipProject(FrameRate rate = {30, 1}) {
    // The clip is encoded once and kept in the scratch folder; later calls that find the file skip
    // ffmpeg.
    const QString file = test::scratchDir() + QStringLiteral("/ten_seconds.mp4");
    if (!QFileInfo::exists(file)) {
      // EXPECT rather than ASSERT, here and below: a fatal assertion returns without a value,
      // which a function returning a Project cannot do.
      EXPECT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=10", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                   "aac", "-shortest", file}));
    }
    Project project = makeNewProject();
    // This is the sequence's rate only; the file stays at 30 fps. With 30000/1001 the same 10 s
    // span 299.7 sequence frames instead of 300.
    project.sequence.frameRate = rate;
    MediaItem item;
    item.id = QStringLiteral("clip");
    item.name = QStringLiteral("ten_seconds.mp4");
    item.path = file;
    const ProbeResult probe = probeMedia(file);
    EXPECT_TRUE(probe.ok);
    item.info = probe.info;
    project.media.push_back(item);
    QString error;
    // An empty result means nothing was placed; the reason is then in error.
    EXPECT_FALSE(ops::placeMedia(project.sequence, item, 0, 0, 0, &error).isEmpty()) << error.toStdString();
    return project;
  }
};

using test::artefactPath;

TEST_F(AiChatWindow, TheDockHoldsTheChatBesideTheAssistant) {
  {
    // The inner block destroys this window before the variable is cleared, so the two windows
    // never exist together.
    MainWindow window;
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock.ai"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "AI");
    ASSERT_NE(dock->widget(), nullptr);
    EXPECT_EQ(dock->widget()->objectName(), "aiChat");
    auto* assist = window.findChild<QDockWidget*>(QStringLiteral("dock.assist"));
    EXPECT_TRUE(window.tabifiedDockWidgets(assist).contains(dock));
    EXPECT_NE(window.findChild<ChosenModel*>(), nullptr);
  }
  // The second window is built without the variable. Looking for the dock, the model and the panel
  // shows that none of them is created, not merely that they are hidden.
  qunsetenv("KADRELINO_AI");
  MainWindow plain;
  EXPECT_EQ(plain.findChild<QDockWidget*>(QStringLiteral("dock.ai")), nullptr);
  EXPECT_EQ(plain.findChild<ChosenModel*>(), nullptr);
  EXPECT_EQ(plain.findChild<AiChatPanel*>(), nullptr);
}

TEST_F(AiChatWindow, APlaceMovesThePlayheadInsideTheSequence) {
  MainWindow window;
  // A fractional rate makes the rounding visible: 2.0 s * 30000/1001 = 59.94, and the playhead
  // must land on 59, the frame showing at that moment, not on 60.
  window.document()->replaceProject(clipProject({30000, 1001}), QString());
  auto* panel = window.findChild<AiChatPanel*>();
  Q_EMIT panel->placeRequested(2.0);
  EXPECT_EQ(window.playback()->currentFrame, 59);
  // A time before the start gives frame 0 and not a negative frame.
  Q_EMIT panel->placeRequested(-3);
  EXPECT_EQ(window.playback()->currentFrame, 0);
  Q_EMIT panel->placeRequested(1e12);  // clamped to the end of the 10 s clip
  // The clip ends near 299.7 frames. The range 295 to 300 leaves room for the encoded length and
  // for stopping on the last frame or just after it.
  EXPECT_LE(window.playback()->currentFrame, 300);
  EXPECT_GE(window.playback()->currentFrame, 295);
}

TEST_F(AiChatWindow, EnterAKeyOpensTheAiPageAndTheHeaderFollows) {
  MainWindow window;
  auto* panel = window.findChild<AiChatPanel*>();
  auto* chosen = window.findChild<ChosenModel*>();
  QSignalSpy learned(chosen, &ChosenModel::learned);
  bool opened = false;
  // Queued before the click because the click does not return until the settings dialog closes.
  // The timer fires in the dialog's own event loop, fills it in and presses OK. An ASSERT in here
  // leaves only the lambda, not the test.
  QTimer::singleShot(0, &window, [&] {
    auto* dialog = window.findChild<SettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* provider = dialog->findChild<QComboBox*>(QStringLiteral("settingsChatProvider"));
    ASSERT_NE(provider, nullptr);
    // isVisibleTo is false for a widget on a page that is not the current one, so this tells
    // whether the dialog opened on the AI page.
    opened = provider->isVisibleTo(dialog);
    // Picked by the stored id, so the wording or order of the list can change. It comes before the
    // key, which is kept per provider.
    provider->setCurrentIndex(provider->findData(QStringLiteral("openai")));
    dialog->findChild<QLineEdit*>(QStringLiteral("settingsChatKey"))->setText(QStringLiteral("sk-test"));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  panel->findChild<QPushButton*>(QStringLiteral("aiOpenSettings"))->click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(ai::currentProvider(), "openai");
  bool label = false;
  // The header label is found by its text, which joins the provider's name and its model. No model
  // is picked in this test.
  for (QLabel* l : panel->findChildren<QLabel*>()) label |= l->text() == "OpenAI (gpt-4o)";
  EXPECT_TRUE(label);
  EXPECT_GE(learned.count(), 1);
  EXPECT_TRUE(panel->findChild<QPlainTextEdit*>(QStringLiteral("aiInput"))->isEnabled());
  // Clears the stored key so that later tests do not find a provider with a key.
  ai::setApiKey(QStringLiteral("openai"), {});
}

TEST_F(AiChatWindow, ARequestCutsAfterApprovalAndIsTakenBack) {
  FakeModelServer server;  // /api/version answers with the plain 404 page: not an Ollama server
  // The id "call_a" must come back in the second request, where it ties the tool's answer to this
  // call.
  QJsonObject call = FakeModelServer::openAiToolCall(0, "call_a", "split_clip", R"({"seconds":2})");
  // The replies are used in order. The first request gets the text "Done" in two pieces followed
  // by the tool call; the second, sent once the tool has run, gets the closing sentence.
  server.routeInTurn("POST", "/v1/chat/completions",
                     {FakeModelServer::openAiStream({FakeModelServer::openAiText({"Do", "ne"}).value(0),
                                                     FakeModelServer::openAiText({"Do", "ne"}).value(1), call}),
                      FakeModelServer::openAiStream(FakeModelServer::openAiText({"Cut at 0:02."}))});
  ai::setCurrentProvider(QStringLiteral("other"));
  // The address ends in /v1 and the chat adds /chat/completions, which together make the routed
  // path.
  ai::setProviderAddress(QStringLiteral("other"), server.base() + QStringLiteral("/v1"));
  ai::setProviderModel(QStringLiteral("other"), QStringLiteral("m"));
  // With this on, an edit waits for the approval card. The check box in the panel must show the
  // same value.
  QSettings().setValue(QStringLiteral("ai/askFirst"), true);

  if (QGuiApplication::platformName() != QLatin1String("offscreen")) applyTheme(qApp);
  MainWindow window;
  window.document()->replaceProject(clipProject(), QString());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The condition is never true, so this is a plain 200 ms pause that lets the window settle
  // before it is used.
  waitFor([] { return false; }, 200);
  // As a person would: the View menu lists the dock, and a click on its tab brings it to the front.
  bool listed = false;
  for (QAction* entry : window.findChild<QMenu*>(QStringLiteral("viewMenu"))->actions()) listed |= entry->text() == "AI";
  EXPECT_TRUE(listed);
  auto* panel = window.findChild<AiChatPanel*>();
  bool clicked = false;
  // The tab bar of tabbed docks is made by QMainWindow, so it is looked for by the tab's text
  // instead of an object name.
  for (QTabBar* tabs : window.findChildren<QTabBar*>())
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i) == "AI") {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        clicked = true;
      }
  ASSERT_TRUE(clicked);
  // A dock behind another tab is hidden, so a visible panel proves that the click brought it to
  // the front.
  ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }, 2000));
  auto* input = panel->findChild<QPlainTextEdit*>(QStringLiteral("aiInput"));
  ASSERT_TRUE(input->isEnabled());
  EXPECT_TRUE(panel->findChild<QCheckBox*>(QStringLiteral("aiAskFirst"))->isChecked());
  input->setFocus();
  QTest::keyClicks(input, QStringLiteral("Cut at 0:02"));
  QTest::keyClick(input, Qt::Key_Return);

  ASSERT_TRUE(waitFor([&] { return panel->findChild<QFrame*>(QStringLiteral("aiApproval")) != nullptr; }, 10000));
  // The call has arrived but is not approved, so the document must still have no step.
  EXPECT_EQ(window.document()->history().index(), 0);
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    waitFor([] { return false; }, 300);
    // The screen size is part of the name, so runs on screens of different sizes do not overwrite
    // each other's pictures.
    EXPECT_TRUE(window.grab().save(artefactPath(QStringLiteral("ai_chat_approval_%1x%2.png")
                                                    .arg(window.screen()->size().width())
                                                    .arg(window.screen()->size().height()))));
  }
  panel->findChild<QPushButton*>(QStringLiteral("aiApprove"))->click();
  // Both conditions are needed: the second request shows that the tool's answer was sent, and the
  // button shows that the panel has registered a change it can take back.
  ASSERT_TRUE(waitFor([&] { return server.count("/v1/chat/completions") == 2 && panel->findChild<QPushButton*>(QStringLiteral("aiUndo")); }, 10000));

  const Sequence& sequence = window.document()->sequence();
  ASSERT_EQ(sequence.videoTracks.front().clips.size(), 2u);
  // 2 s at 30 fps is frame 60, where the right half of the split begins.
  EXPECT_EQ(sequence.videoTracks.front().clips.at(1).start, 60);
  EXPECT_EQ(window.document()->history().index(), 1);
  EXPECT_EQ(window.document()->history().undoText(), "AI: Split at 00:00:02:00");
  // Each step has a button that leads to its place; the dynamic property "role" tells it from the
  // panel's other buttons.
  bool row = false;
  for (QPushButton* button : panel->findChildren<QPushButton*>())
    row |= button->property("role").toString() == "aiPlace" && button->text() == "Cut at 0:02.0";
  EXPECT_TRUE(row);
  // The second request carries the split's answer back as a tool message.
  const QJsonArray messages = server.requestsTo("/v1/chat/completions").last().json().value("messages").toArray();
  EXPECT_EQ(messages.last().toObject().value("role").toString(), "tool");
  EXPECT_EQ(messages.last().toObject().value("tool_call_id").toString(), "call_a");
  // Waited for separately, because the server can count the second request before its reply has
  // been streamed and shown.
  ASSERT_TRUE(waitFor([&] {
    for (QLabel* label : panel->findChildren<QLabel*>())
      if (label->text() == "Cut at 0:02.") return true;
    return false;
  }, 5000));

  auto* undo = panel->findChild<QPushButton*>(QStringLiteral("aiUndo"));
  EXPECT_EQ(undo->text(), "Undo This Change");
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(artefactPath(QStringLiteral("ai_chat_%1x%2.png")
                                                    .arg(window.screen()->size().width())
                                                    .arg(window.screen()->size().height()))));
  }
  undo->click();
  // The same button stays and changes its text, so the pointer is still good after the click.
  EXPECT_EQ(undo->text(), "Taken Back");
  // Taking back moves the history to index 0 and joins the clip again, leaving one on the track.
  EXPECT_EQ(window.document()->history().index(), 0);
  EXPECT_EQ(window.document()->sequence().videoTracks.front().clips.size(), 1u);
  // Removes the whole "ai" group: provider, address, model and the approval choice.
  QSettings().remove(QStringLiteral("ai"));
}

TEST_F(AiChatWindow, ClosingTheWindowDuringARequestIsSafe) {
  FakeModelServer server;
  test::FakeRoute silent = FakeModelServer::openAiStream(FakeModelServer::openAiText({"Think"}));
  // Without its last chunk, and with an ending that hangs, the reply never completes, so the
  // request is still running when the window goes.
  silent.chunks.removeLast();
  silent.ending = test::FakeRoute::Ending::Hang;
  server.route("POST", "/v1/chat/completions", silent);
  ai::setCurrentProvider(QStringLiteral("other"));
  ai::setProviderAddress(QStringLiteral("other"), server.base() + QStringLiteral("/v1"));
  ai::setProviderModel(QStringLiteral("other"), QStringLiteral("m"));
  // Held by pointer so that the test decides when the window dies, while the server is still
  // alive.
  auto window = std::make_unique<MainWindow>();
  auto* panel = window->findChild<AiChatPanel*>();
  panel->findChild<QPlainTextEdit*>(QStringLiteral("aiInput"))->setPlainText(QStringLiteral("Think long"));
  panel->findChild<QPushButton*>(QStringLiteral("aiSend"))->click();
  ASSERT_TRUE(waitFor([&] { return server.count("/v1/chat/completions") == 1; }, 10000));
  // Makes sure the window is destroyed during a request and not after one.
  EXPECT_TRUE(panel->agent()->busy());
  window.reset();  // the chosen model goes before the panel: the stop must not reach it
  QSettings().remove(QStringLiteral("ai"));
}

}  // namespace
}  // namespace kd
