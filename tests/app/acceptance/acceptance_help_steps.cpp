// Steps 13 and 14 of the acceptance run: updates and plugins, then the Help menu's tour, problem report
// and About window.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include "acceptance_steps.h"
#include "app/startup_checks.h"
#include "model/document/project_document.h"
#include "plugins/plugin_test_support.h"
#include "plugins/ui/plugins_dialog.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "ui/kit/message_box.h"
#include "ui/kit/prompt_seam.h"
#include "ui/library/card_grid.h"
#include "ui/library/effects_browser.h"
#include "ui/main_window.h"
#include "ui/report/report_server.h"
#include "update/ui/update_dialog.h"
#include "update/ui/update_flow.h"
#include "update/update_fixture.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

// Renders one frame of the project as it stands at the call, at 160x90. The decoder pool is made
// anew each time, so two calls share no decoded pictures, and it is declared before the context
// because the context keeps a pointer to it.
QImage renderedAt(qint64 frame) {
  DecoderPool pool;
  RenderContext context{&pool};
  return renderFrame(context, A::document().project(), frame, QSize(160, 90), 1, nullptr, RenderOptions{});
}

}  // namespace

// A fatal assertion only returns from this function, so a failure in the update part also leaves
// out the plugin part. The edits made here stay in the shared window's document.
void updatesAndPlugins() {
  MainWindow& window = A::window();
  // Help > Check for Updates against the signed update information served on this computer (the
  // program's start wires the updater to its source; here the source is the local server).
  UpdateServer updates;
  // Nothing below can work without the server, so this ends the function instead of just recording
  // a failure.
  ASSERT_TRUE(updates.started());
  update::Source source = updates.source();
  std::unique_ptr<UpdateFlow> flow = setUpUpdateFlow(window, source, update::InstallKind::AppImage, false);
  ASSERT_TRUE(flow);
  updates.publish(updates.document(QStringLiteral("1.4.7"), {{QStringLiteral("notes"), QJsonArray{QStringLiteral("Captions follow cuts")}}}));
  {
    ScriptedPrompts prompts;
    ASSERT_TRUE(choose(window, QStringLiteral("help.checkUpdates")));
    // The dialog pointer is tested first because the flow has none until the check has been
    // answered. The wait gives up after 15 seconds.
    ASSERT_TRUE(waitFor([&] { return flow->dialog() && flow->dialog()->isVisible(); }, 15000));
    EXPECT_EQ(flow->dialog()->titleText(), QStringLiteral("A new Kadrelino is ready"));
    // Either the version number or the published note is enough, so the label may show one without
    // the other.
    EXPECT_TRUE(flow->dialog()->findChild<QLabel*>(QStringLiteral("updateNotes"))->text().contains(QStringLiteral("1.4.7")) ||
                flow->dialog()->findChild<QLabel*>(QStringLiteral("updateNotes"))->text().contains(QStringLiteral("Captions follow cuts")));
    keepWidgetPicture(flow->dialog(), QStringLiteral("13a_update_offered"));
    QTest::mouseClick(flow->dialog()->findChild<QPushButton*>(QStringLiteral("updateLater")), Qt::LeftButton);
    // The offer has to be gone from the flow before the next round, which ends by expecting that
    // no dialog exists.
    ASSERT_TRUE(waitFor([&] { return flow->dialog() == nullptr; }, 5000));
  }
  {
    // One flipped byte in the signature: refused, with the reason.
    const QByteArray document = QJsonDocument(updates.document(QStringLiteral("1.4.8"))).toJson();
    // The bytes signed here are the very bytes published below, so the flipped signature byte is
    // the only mismatch.
    QByteArray signature = updates.key.sign(document);
    // XOR with 0x10 flips one bit and so can never leave the byte as it was: 0x41 becomes 0x51,
    // for instance. The length stays the same.
    signature[signature.size() - 3] = char(signature.at(signature.size() - 3) ^ 0x10);
    updates.publishBytes(document, signature);
    ScriptedPrompts prompts;
    ASSERT_TRUE(choose(window, QStringLiteral("help.checkUpdates")));
    // A refusal is reported through a prompt and not the update dialog, so the wait is for the
    // first recorded prompt.
    ASSERT_TRUE(waitFor([&] { return !prompts.prompts().isEmpty(); }, 15000));
    EXPECT_EQ(prompts.prompts().last().kind, int(MessageKind::Warning));
    EXPECT_EQ(prompts.prompts().last().headline, QStringLiteral("Kadrelino could not check for updates"));
    EXPECT_EQ(prompts.prompts().last().detail, QStringLiteral("The update information is not signed by Kadrelino."));
    EXPECT_EQ(flow->dialog(), nullptr);
  }
  flow.reset();

  // Help > Plugins...: the signed plugin in use, the tampered copy refused (both were in the plugin
  // folder at start).
  ASSERT_TRUE(A::pluginsPlaced_) << "the signed test plugin was not placed in the plugin folder";
  // Set inside the callback. If the dialog never came up, the expectations in there would not run
  // at all, and this flag is what turns that into a failure.
  bool listed = false;
  {
    // The driver has to exist before the menu command is chosen, since the dialog is examined and
    // closed from inside this callback. The property on the dialog makes a repeated call for the
    // same one return at once.
    ModalDriver driver([&](QWidget* modal) {
      auto* dialog = qobject_cast<PluginsDialog*>(modal);
      if (!dialog || dialog->property("looked").toBool()) return;
      dialog->setProperty("looked", true);
      listed = true;
      EXPECT_TRUE(dialog->rowIds().contains(QStringLiteral("test.fx"))) << dialog->rowIds().join(' ').toStdString();
      EXPECT_TRUE(dialog->stateText(QStringLiteral("test.fx")).startsWith(QStringLiteral("In use")));
      bool refused = false;
      // The tampered copy is found by its state text, so the test does not depend on the id it is
      // listed under.
      for (const QString& id : dialog->rowIds())
        if (dialog->stateText(id).contains(QStringLiteral("changed after Kadrelino signed it"))) refused = true;
      EXPECT_TRUE(refused) << dialog->rowIds().join(' ').toStdString();
      keepWidgetPicture(dialog, QStringLiteral("13b_plugins_dialog"));
      dialog->reject();
    });
    ASSERT_TRUE(choose(window, QStringLiteral("help.plugins")));
  }
  EXPECT_TRUE(listed);

  // The plugin's Invert effect, double-clicked on the Effects page with a clip selected, renders.
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  ASSERT_FALSE(A::clipsOf(talkId).empty());
  // A copy, not a pointer into the document: the id and start are still needed after the effect
  // has been added, when the old pointer may no longer hold. The front clip is the earliest one,
  // as clipsOf sorts by start.
  const Clip target = *A::clipsOf(talkId).front();
  const qint64 frame = target.start + 5;
  // Taken before the effect is applied, to compare with the same frame afterwards.
  const QImage plain = renderedAt(frame);
  A::clickClip(target.id, Qt::AltModifier);
  auto* effects = window.findChild<EffectsBrowser*>(QStringLiteral("library.effectsPage"));
  ASSERT_NE(effects, nullptr);
  window.showLibraryPage(QStringLiteral("effects"));
  ASSERT_TRUE(waitFor([&] { return effects->isVisible(); }, 2000));
  effects->searchField()->setFocus();
  QTest::keyClicks(effects->searchField(), QStringLiteral("Invert"));
  // Looked up once the search text is in, so the index belongs to the filtered list. The match is
  // by effect type, not by the card's label.
  const QModelIndex card = effects->indexOfEffect(QStringLiteral("plugin.test.fx.invert"));
  ASSERT_TRUE(card.isValid());
  // Scrolling comes before visualRect, whose result is in viewport coordinates and changes with
  // the scroll position.
  effects->grid()->scrollTo(card);
  const QPoint at = effects->grid()->visualRect(card).center();
  QTest::mouseClick(effects->grid()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(effects->grid()->viewport(), Qt::LeftButton, {}, at);
  // Fetched again by id, so the effects read are those of the document after the edit.
  const Clip* applied = A::document().sequence().findClip(target.id);
  ASSERT_NE(applied, nullptr);
  bool hasInvert = false;
  for (const EffectInstance& effect : applied->effects) hasInvert |= effect.type == QStringLiteral("plugin.test.fx.invert");
  ASSERT_TRUE(hasInvert);
  const QImage inverted = renderedAt(frame);
  // The centre pixel of the 160x90 picture, read at the same spot in both renders.
  const QRgb a = plain.pixel(80, 45);
  const QRgb b = inverted.pixel(80, 45);
  // Inverting turns a value v into 255 - v, so each channel's pair should add up to 255: 200 and
  // 55, say. The margin of 6 allows for rounding, so 200 and 58 still pass.
  EXPECT_NEAR(qRed(a) + qRed(b), 255, 6);
  EXPECT_NEAR(qGreen(a) + qGreen(b), 255, 6);
  EXPECT_NEAR(qBlue(a) + qBlue(b), 255, 6);
  keepPicture(window, QStringLiteral("13c_plugin_effect"));
}

// Both dialogs are worked from callbacks while they are open, and each callback reports through a
// flag checked after its dialog has closed.
void helpReportAndAbout() {
  MainWindow& window = A::window();
  // Help > Report a Problem sends the report, with the log, to the endpoint on this computer.
  ReportServer endpoint;
  endpoint.answer(R"({"success":true})");
  qputenv("KADRELINO_REPORT_URL", endpoint.address().toString().toUtf8());
  bool thanked = false;
  {
    ModalDriver driver([&](QWidget* modal) {
      // The mark is set before any work, since the wait for the thanks further down may let the
      // callback run again. A second pass would send a second report and break the count of one
      // request.
      if (modal->windowTitle() != QStringLiteral("Report a Problem") || modal->property("sent").toBool()) return;
      modal->setProperty("sent", true);
      auto* message = modal->findChild<QPlainTextEdit*>(QStringLiteral("reportMessage"));
      message->setFocus();
      QTest::keyClicks(message, QStringLiteral("The short was made and published."));
      // The end of the log goes along only when the user ticks it.
      auto* withLog = modal->findChild<QCheckBox*>(QStringLiteral("reportWithLog"));
      // The click goes near the left edge because a check box reacts only over its box and text.
      // The default point, the widget's centre, can fall in the empty space of a wide one.
      if (withLog && !withLog->isChecked()) QTest::mouseClick(withLog, Qt::LeftButton, {}, QPoint(8, withLog->height() / 2));
      EXPECT_TRUE(withLog && withLog->isChecked());
      keepWidgetPicture(modal, QStringLiteral("14e_report_dialog"));
      QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("reportSend")), Qt::LeftButton);
      auto* done = modal->findChild<QLabel*>(QStringLiteral("reportDone"));
      // The label is already in the dialog and only becomes visible later. Whether or not it shows
      // within 20 seconds, the dialog is closed next and the result is checked outside.
      thanked = waitFor([done] { return done->isVisible(); }, 20000);
      qobject_cast<QDialog*>(modal)->accept();
    });
    ASSERT_TRUE(choose(window, QStringLiteral("help.report")));
  }
  qunsetenv("KADRELINO_REPORT_URL");
  EXPECT_TRUE(thanked);
  // Fatal, because the first request is read right after. A body that is not JSON gives an empty
  // object, and the expectations on its fields then fail.
  ASSERT_EQ(endpoint.requests().size(), 1);
  const QJsonObject sent = QJsonDocument::fromJson(endpoint.requests().at(0).body).object();
  EXPECT_EQ(sent.value(QStringLiteral("message")).toString(), QStringLiteral("The short was made and published."));
  EXPECT_EQ(sent.value(QStringLiteral("kind")).toString(), QStringLiteral("problem"));
  // The log's end, with this session's work in it.
  const QString log = sent.value(QStringLiteral("log")).toString();
  EXPECT_TRUE(log.contains(QStringLiteral("Imported "))) << log.right(400).toStdString();

  // Help > About: the version and the credits.
  bool about = false;
  {
    ModalDriver driver([&](QWidget* modal) {
      // The class name is compared as a QByteArray so that the text is compared and not two
      // pointers. It includes the namespace.
      if (modal->metaObject()->className() != QByteArray("kd::AboutDialog") || modal->property("looked").toBool()) return;
      modal->setProperty("looked", true);
      about = true;
      auto* version = modal->findChild<QLabel*>(QStringLiteral("aboutVersion"));
      EXPECT_TRUE(version && version->text().startsWith(QStringLiteral("Version ")));
      keepWidgetPicture(modal, QStringLiteral("14f_about"));
      // The credits: the licenses page names the libraries the program stands on.
      auto* tabs = modal->findChild<QTabWidget*>();
      ASSERT_NE(tabs, nullptr);
      tabs->setCurrentIndex(1);
      QString text;
      // Text is gathered from labels, text browsers and item views alike, so the check holds
      // whichever of them the page uses. From views, only the first column of the top-level rows
      // is read, and a view without a model adds nothing.
      for (QLabel* label : tabs->currentWidget()->findChildren<QLabel*>()) text += label->text();
      for (QTextBrowser* browser : tabs->currentWidget()->findChildren<QTextBrowser*>()) text += browser->toPlainText();
      for (QAbstractItemView* view : tabs->currentWidget()->findChildren<QAbstractItemView*>())
        for (int row = 0; view->model() && row < view->model()->rowCount(); ++row)
          text += view->model()->index(row, 0).data().toString();
      EXPECT_TRUE(text.contains(QStringLiteral("FFmpeg"))) << text.left(300).toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("whisper"), Qt::CaseInsensitive)) << text.left(300).toStdString();
      keepWidgetPicture(modal, QStringLiteral("14g_credits"));
      qobject_cast<QDialog*>(modal)->reject();
    });
    ASSERT_TRUE(choose(window, QStringLiteral("help.about")));
  }
  EXPECT_TRUE(about);
}

}  // namespace kd::test::acceptance
