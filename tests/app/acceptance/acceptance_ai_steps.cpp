// Step 10 of the acceptance run: the AI chat asked to shorten the pauses, against a fake model service
// on this computer speaking the OpenAI-compatible stream format.

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTest>

#include "acceptance_steps.h"
#include "ai/chat/providers.h"
#include "ai/chat/ui/ai_chat_panel.h"
#include "model/document/project_document.h"
#include "support/fake_model_server.h"
#include "ui/settings/settings_dialog.h"
#include "ui/main_window.h"

namespace kd::test::acceptance {

using A = Acceptance;

void aiChatShortensThePauses() {
  MainWindow& window = A::window();
  // Has to live to the end: the panel sends its requests here, and the address typed below comes
  // from its base.
  FakeModelServer server;
  const QJsonObject call = FakeModelServer::openAiToolCall(
      0, QStringLiteral("call_pauses"), QStringLiteral("shorten_pauses"),
      QStringLiteral(R"({"longer_than_seconds":1.0,"keep_seconds":0.3})"));
  // Two answers, handed out in turn. The first request gets the start of a text and then the tool
  // call in one stream, so the panel has to run the tool and ask again; the second request, sent
  // after the tool ran, gets the closing text.
  server.routeInTurn("POST", "/v1/chat/completions",
                     {FakeModelServer::openAiStream({FakeModelServer::openAiText({QStringLiteral("On it.")}).value(0), call}),
                      FakeModelServer::openAiStream(FakeModelServer::openAiText({QStringLiteral("The pauses are shorter now.")}))});
  auto* panel = window.findChild<AiChatPanel*>();
  ASSERT_NE(panel, nullptr) << "the AI dock is missing";
  bool clicked = false;
  for (QTabBar* tabs : window.findChildren<QTabBar*>())
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i) == QStringLiteral("AI")) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        clicked = true;
      }
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }, 2000));
  // No service yet: the panel's "Enter a Key..." opens the AI page of the settings, where the user
  // picks an address of their own (the fake service) and a model.
  auto* enterKey = panel->findChild<QPushButton*>(QStringLiteral("aiOpenSettings"));
  ASSERT_NE(enterKey, nullptr);
  ASSERT_TRUE(enterKey->isVisible());
  // Set only after the three fields were found and filled, so the check behind the block tells an
  // untouched dialog from a filled one.
  bool configured = false;
  {
    ModalDriver driver([&](QWidget* modal) {
      auto* dialog = qobject_cast<SettingsDialog*>(modal);
      // The driver may hand over the same dialog more than once; the property makes sure it is
      // filled and confirmed one time.
      if (!dialog || dialog->property("answered").toBool()) return;
      dialog->setProperty("answered", true);
      auto* provider = dialog->findChild<QComboBox*>(QStringLiteral("settingsChatProvider"));
      auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("settingsChatAddress"));
      auto* model = dialog->findChild<QComboBox*>(QStringLiteral("settingsChatModel"));
      if (!provider || !address || !model) return;
      provider->setCurrentIndex(provider->findData(QStringLiteral("other")));
      address->setFocus();
      // Typing adds to what stands in the field, so the old text is selected first and replaced.
      address->selectAll();
      QTest::keyClicks(address, server.base() + QStringLiteral("/v1"));
      model->setFocus();
      model->lineEdit()->selectAll();
      QTest::keyClicks(model->lineEdit(), QStringLiteral("m"));
      keepWidgetPicture(dialog, QStringLiteral("10a_ai_settings"));
      configured = true;
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(enterKey, Qt::LeftButton);
  }
  ASSERT_TRUE(configured);
  EXPECT_EQ(ai::currentProvider(), QStringLiteral("other"));
  EXPECT_EQ(ai::providerAddress(QStringLiteral("other")), server.base() + QStringLiteral("/v1"));
  auto* input = panel->findChild<QPlainTextEdit*>(QStringLiteral("aiInput"));
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->isEnabled());
  // Ask Before Changes, ticked in the panel.
  auto* askFirst = panel->findChild<QCheckBox*>(QStringLiteral("aiAskFirst"));
  ASSERT_NE(askFirst, nullptr);
  // Clicked near the left edge, where the box itself is: the widget can be wider than its label,
  // and its centre would then miss.
  if (!askFirst->isChecked()) QTest::mouseClick(askFirst, Qt::LeftButton, {}, QPoint(8, askFirst->height() / 2));
  ASSERT_TRUE(askFirst->isChecked());
  // Taken before the request, as the yardstick for the checks during the approval, after it and
  // after the undo.
  const int steps = A::document().history().index();
  const qint64 before = A::sequence().duration();
  input->setFocus();
  QTest::keyClicks(input, QStringLiteral("Please shorten the long pauses"));
  QTest::keyClick(input, Qt::Key_Return);

  // The tool call waits on its approval card; nothing changed yet.
  ASSERT_TRUE(waitFor([&] { return panel->findChild<QFrame*>(QStringLiteral("aiApproval")) != nullptr; }, 15000));
  EXPECT_EQ(A::document().history().index(), steps);
  keepPicture(window, QStringLiteral("10b_ai_approval_card"));
  QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("aiApprove")), Qt::LeftButton);
  // Both signs are needed: the second request shows that the panel went back to the service after
  // the tool, the button that there is a change to take back.
  ASSERT_TRUE(waitFor([&] {
    return server.count("/v1/chat/completions") == 2 && panel->findChild<QPushButton*>(QStringLiteral("aiUndo"));
  }, 15000));
  // However many pauses were shortened, the call makes one undo step.
  EXPECT_EQ(A::document().history().index(), steps + 1);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("AI: Shorten Pauses"));
  EXPECT_LT(A::sequence().duration(), before);
  keepPicture(window, QStringLiteral("10c_ai_answered"));

  // The panel's own undo takes the answer's change back.
  auto* undo = panel->findChild<QPushButton*>(QStringLiteral("aiUndo"));
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_EQ(undo->text(), QStringLiteral("Taken Back"));
  // Back at the old index, so the change was undone and no counter-edit was added as a new step.
  EXPECT_EQ(A::document().history().index(), steps);
  EXPECT_EQ(A::sequence().duration(), before);
  keepPicture(window, QStringLiteral("10d_ai_taken_back"));
  // Drops the provider, address and model typed above: the server is gone when this function
  // returns, while the settings outlive it.
  QSettings().remove(QStringLiteral("ai"));
}

}  // namespace kd::test::acceptance
