// The settings dialog's frame and its General, Folders, Editing, Storage and Performance pages on the
// offscreen platform: navigation, what OK writes and calls, what Cancel keeps, the pages' widgets.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QUrl>

#include "app/core/shared_settings.h"
#include "support/test_support.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/kit/desktop_services.h"

namespace kd {
namespace {

using test::SettingsCase;

TEST_F(SettingsCase, FiveNavigationButtonsAndPageBoundsWithoutAi) {
  SettingsDialog dialog({});
  for (int index = 0; index < 5; ++index)
    EXPECT_NE(dialog.findChild<SettingsNavButton*>(QStringLiteral("settingsNav%1").arg(index)), nullptr);
  EXPECT_EQ(dialog.findChild<SettingsNavButton*>(QStringLiteral("settingsNav5")), nullptr);
  EXPECT_EQ(dialog.pageCount(), 5);
  // One below the range, one just past it and one further: showPage() ignores them and the first
  // page stays current.
  for (int index : {-1, 5, 6}) {
    dialog.showPage(index);
    EXPECT_EQ(dialog.currentPage(), 0) << index;
  }
  dialog.showPage(3);
  EXPECT_EQ(dialog.currentPage(), 3);
  EXPECT_TRUE(dialog.findChild<SettingsNavButton*>(QStringLiteral("settingsNav3"))->isChecked());
  // Navigation works both ways: showPage() checks the matching button, and clicking a button
  // changes the page.
  QTest::mouseClick(dialog.findChild<SettingsNavButton*>(QStringLiteral("settingsNav1")), Qt::LeftButton);
  EXPECT_EQ(dialog.currentPage(), 1);
}

TEST_F(SettingsCase, OkWithNothingChangedCallsOnlyApplied) {
  QAction snap;
  snap.setCheckable(true);
  snap.setChecked(true);
  int triggered = 0, applied = 0, autosave = 0, language = 0;
  // triggered is emitted when an action is activated, not by setChecked(), so the counter sees
  // only activations made by the dialog.
  QObject::connect(&snap, &QAction::triggered, [&] { ++triggered; });
  SettingsHost host;
  // The action is checked and its box starts from the same state, so OK finds no difference to
  // pass on.
  host.findAction = [&](const QString& id) { return id == QLatin1String("timeline.snap") ? &snap : nullptr; };
  host.applied = [&] { ++applied; };
  host.setAutosaveMinutes = [&](int) { ++autosave; };
  host.setLanguage = [&](const QString&) { ++language; };
  SettingsDialog dialog(host);
  pressOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(triggered, 0);
  EXPECT_EQ(autosave, 0);
  EXPECT_EQ(language, 0);
  // Provider and model settings must not appear in the store merely because OK was pressed.
  for (const QString& key : QSettings().allKeys()) EXPECT_FALSE(key.startsWith(QLatin1String("ai/"))) << key.toStdString();
}

TEST_F(SettingsCase, StoredValuesTheChoicesDoNotOfferStayOnOk) {
  // Neither 7 minutes nor the language "xx" is a regular choice. The dialog must show them as
  // extra entries; falling back to another entry would change the setting on OK.
  QSettings().setValue(QStringLiteral("autosave/minutes"), 7);
  QSettings().setValue(QStringLiteral("ui/language"), QStringLiteral("xx"));
  int autosave = 0, language = 0;
  SettingsHost host;
  host.setAutosaveMinutes = [&](int) { ++autosave; };
  host.setLanguage = [&](const QString&) { ++language; };
  SettingsDialog dialog(host);
  auto combos = dialog.findChildren<QComboBox*>();
  bool sawSeven = false, sawCode = false;
  for (QComboBox* box : combos) {
    sawSeven = sawSeven || box->currentText() == QLatin1String("Every 7 minutes");
    sawCode = sawCode || box->currentText() == QLatin1String("xx");
  }
  EXPECT_TRUE(sawSeven);
  EXPECT_TRUE(sawCode);
  // The shown choices equal the stored values, so neither callback may run.
  pressOk(dialog);
  EXPECT_EQ(autosave, 0);
  EXPECT_EQ(language, 0);
}

TEST_F(SettingsCase, CancelAndEscapeKeepEverySetting) {
  QSettings().setValue(QStringLiteral("cache/renderGb"), 20);
  QSettings().setValue(QStringLiteral("editing/titleSeconds"), 7.5);
  const QVariantMap before = allSettings();
  // Each way of closing gets a fresh dialog. The second round also relies on the first having kept
  // the settings, as both compare with the same snapshot.
  for (bool escape : {false, true}) {
    SettingsDialog dialog({});
    dialog.show();
    // The editors are moved off their values first, for instance the title length from 7.5 to 2.0,
    // so that a stray write would show in the comparison.
    for (QDoubleSpinBox* editor : dialog.findChildren<QDoubleSpinBox*>()) editor->setValue(2.0);
    for (QSpinBox* editor : dialog.findChildren<QSpinBox*>()) editor->setValue(editor->minimum() + 1);
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) box->setChecked(!box->isChecked());
    if (escape)
      QTest::keyClick(&dialog, Qt::Key_Escape);
    else
      QTest::mouseClick(buttonWithText(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(allSettings(), before) << escape;
  }
}

TEST_F(SettingsCase, AppliedSeesTheNewValuesAndTheLanguageComesAfterIt) {
  QStringList order;
  int renderSeen = 0;
  double titleSeen = 0;
  SettingsHost host;
  // The settings are read inside the callback, which proves they were written before applied() ran
  // and not merely by the time OK returned.
  host.applied = [&] {
    order << QStringLiteral("applied");
    renderSeen = renderCacheGbSetting();
    titleSeen = editingDefaultSeconds(EditingDefault::Title);
  };
  host.setLanguage = [&](const QString& code) { order << code; };
  SettingsDialog dialog(host);
  for (QSpinBox* editor : dialog.findChildren<QSpinBox*>())
    if (editor->suffix() == QLatin1String(" GB")) editor->setValue(42);
  // Relies on the order in which the length editors are created: the second one is the title
  // length. Adding an editor before it breaks this test.
  dialog.findChildren<QDoubleSpinBox*>().at(1)->setValue(8.0);
  for (QComboBox* box : dialog.findChildren<QComboBox*>()) {
    // The language box is the one that has "de" as item data; findData() gives -1 for the others,
    // which stay as they are.
    const int german = box->findData(QStringLiteral("de"));
    if (german >= 0) box->setCurrentIndex(german);
  }
  pressOk(dialog);
  EXPECT_EQ(renderSeen, 42);
  EXPECT_DOUBLE_EQ(titleSeen, 8.0);
  // The language callback comes second, when the other settings have already been applied.
  EXPECT_EQ(order, QStringList({QStringLiteral("applied"), QStringLiteral("de")}));
}

TEST_F(SettingsCase, ActionSwitchesTriggerOnlyWhereTheyDisagree) {
  QAction snap, proxies;
  for (QAction* action : {&snap, &proxies}) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  int snapTriggered = 0, proxyTriggered = 0;
  QObject::connect(&snap, &QAction::triggered, [&] { ++snapTriggered; });
  QObject::connect(&proxies, &QAction::triggered, [&] { ++proxyTriggered; });
  SettingsHost host;
  // Any other id yields null, so the third box below has no action behind it and must be disabled
  // and unchecked.
  host.findAction = [&](const QString& id) -> QAction* {
    if (id == QLatin1String("timeline.snap")) return &snap;
    if (id == QLatin1String("play.useProxies")) return &proxies;
    return nullptr;
  };
  SettingsDialog dialog(host);
  QCheckBox* snapping = boxWithText(&dialog, QStringLiteral("Snapping"));
  QCheckBox* useProxies = boxWithText(&dialog, QStringLiteral("Use proxies for the preview"));
  QCheckBox* unknown = boxWithText(&dialog, QStringLiteral("Render heavy parts by itself"));
  ASSERT_TRUE(snapping && useProxies && unknown);
  EXPECT_TRUE(snapping->isEnabled() && snapping->isChecked());
  EXPECT_FALSE(unknown->isEnabled() || unknown->isChecked());
  snapping->setChecked(false);
  useProxies->setChecked(false);
  // setChecked() changes the state without emitting triggered. Box and action now agree, so OK
  // must leave the action alone; comparing with the state at opening would trigger it and switch
  // proxies back on.
  proxies.setChecked(false);  // toggled elsewhere to agree with the box
  pressOk(dialog);
  // The snapping box is off while its action is still on, so OK triggers the action once, and that
  // flips it to off.
  EXPECT_EQ(snapTriggered, 1);
  EXPECT_FALSE(snap.isChecked());
  EXPECT_EQ(proxyTriggered, 0);

  // With no findAction callback at all, the switches must behave as they do for an unknown id.
  SettingsDialog without({});
  QCheckBox* lone = boxWithText(&without, QStringLiteral("Snapping"));
  ASSERT_NE(lone, nullptr);
  EXPECT_FALSE(lone->isEnabled() || lone->isChecked());
}

TEST_F(SettingsCase, GeneralPageAutosaveAndTour) {
  // Starts at -1 because "Off" is reported as 0, which must be distinguishable from no call.
  int minutes = -1, tours = 0;
  SettingsHost host;
  host.setAutosaveMinutes = [&](int value) { minutes = value; };
  host.offerTour = [&] { ++tours; };
  {
    SettingsDialog dialog(host);
    QComboBox* autosave = nullptr;
    // The autosave box is the one with an "Off" entry. With nothing stored it shows 3 minutes.
    for (QComboBox* box : dialog.findChildren<QComboBox*>())
      if (box->findText(QStringLiteral("Off")) >= 0) autosave = box;
    ASSERT_NE(autosave, nullptr);
    EXPECT_EQ(autosave->currentText(), QStringLiteral("Every 3 minutes"));
    autosave->setCurrentIndex(autosave->findText(QStringLiteral("Off")));
    pressOk(dialog);
    EXPECT_EQ(minutes, 0);
  }
  // Drops what the first dialog wrote, so the check for ui/showSplash at the end concerns the
  // second dialog alone.
  QSettings().clear();
  SettingsDialog dialog(host);
  boxWithText(&dialog, QStringLiteral("Show the Kadrelino picture while starting"))->setChecked(false);
  // Starting the tour closes the dialog like Cancel: the tour is offered once and the changed
  // splash box is not saved.
  QTest::mouseClick(child<QPushButton>(&dialog, "settingsTour"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(tours, 1);
  EXPECT_FALSE(QSettings().contains(QStringLiteral("ui/showSplash")));
}

TEST_F(SettingsCase, EditingResetAndFolderBackToUsual) {
  // All five kinds get a stored length, so the reset has a key to remove for each.
  for (int kind = 0; kind < 5; ++kind) setEditingDefaultSeconds(EditingDefault(kind), 9.0);
  const QString custom = test::scratchDir() + QStringLiteral("/projects-here");
  setFolderSetting(FolderKind::Projects, custom);
  // Makes sure the key exists beforehand; otherwise its absence at the end would prove nothing.
  ASSERT_TRUE(QSettings().contains(QStringLiteral("folders/projects")));
  SettingsDialog dialog({});
  QLineEdit* projects = nullptr;
  // The row is found by its content, which is shown with the platform's own separators, so the
  // path is converted before comparing.
  for (QLineEdit* field : dialog.findChildren<QLineEdit*>())
    if (field->text() == QDir::toNativeSeparators(custom)) projects = field;
  ASSERT_NE(projects, nullptr);
  QTest::mouseClick(child<QPushButton>(&dialog, "settingsLengthsReset"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(&dialog, "settingsFoldersReset"), Qt::LeftButton);
  // The reset fills in the usual folder at once, before OK is pressed.
  EXPECT_EQ(projects->text(), QDir::toNativeSeparators(QDir::cleanPath(defaultFolderPath(FolderKind::Projects))));
  pressOk(dialog);
  // Values equal to the usual ones are removed on OK, not stored as copies, so the keys themselves
  // must be gone.
  for (int kind = 0; kind < 5; ++kind)
    EXPECT_FALSE(QSettings().contains(editingDefaultKey(EditingDefault(kind)))) << kind;
  EXPECT_FALSE(QSettings().contains(QStringLiteral("folders/projects")));
}

TEST_F(SettingsCase, OpenOnAMissingFolderShowsItsNearestParent) {
  // Neither "gone" nor "deeper" exists, so the search has to climb two levels to reach the scratch
  // folder.
  const QString missing = test::scratchDir() + QStringLiteral("/gone/deeper");
  setFolderSetting(FolderKind::Exports, missing);
  QList<QUrl> opened;
  // The recorder takes the URLs the dialog wants opened. It refers to the local list, so it is
  // cleared again before the test ends.
  setDesktopRecorder([&](const QUrl& url) { opened << url; });
  SettingsDialog dialog({});
  // The folder rows come in kind order: projects, exports, pictures, recordings.
  QList<QPushButton*> opens;
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == QLatin1String("Open")) opens << button;
  ASSERT_GE(opens.size(), 2);
  // Index 1 is the exports row, the folder set above. It depends on the row order and on no
  // earlier button being labelled "Open".
  QPushButton* open = opens[1];
  QTest::mouseClick(open, Qt::LeftButton);
  setDesktopRecorder({});
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toLocalFile(), QDir(test::scratchDir()).absolutePath());
}

TEST_F(SettingsCase, StorageRowsSizesAndEmptyButtons) {
  // The decimal sign in the sizes follows the default locale, so it is fixed for the comparison
  // and set back to C at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  qint64 first = 1536;
  SettingsHost host;
  // Each entry ends with a function that gives the size and one that empties the cache. The first
  // pair shares a variable, so emptying changes the next size read; the last entry has no emptying
  // function.
  host.cacheKinds = {
      {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("first"), [&] { return first; }, [&] { first = 0; }},
      {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("second"), [] { return qint64(10) << 30; }, [] {}},
      {QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("third"), [] { return qint64(0); }, [] {}},
      {QStringLiteral("d"), QStringLiteral("D"), QStringLiteral("fourth"), [] { return qint64(2048); }, {}},
  };
  SettingsDialog dialog(host);
  QStringList sizes;
  // The size labels are told from the others by their alignment alone.
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->alignment() == (Qt::AlignRight | Qt::AlignVCenter)) sizes << label->text();
  // Sizes are divided by 1024 per step: 1536 / 1024 gives 1.50 KiB and 10 << 30 bytes gives 10.00
  // GiB. Zero is shown as a word.
  EXPECT_EQ(sizes, QStringList({QStringLiteral("1.50 KiB"), QStringLiteral("10.00 GiB"), QStringLiteral("empty"),
                                QStringLiteral("2.00 KiB")}));
  QList<QPushButton*> empties;
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == QLatin1String("Empty")) empties << button;
  ASSERT_EQ(empties.size(), 4);
  EXPECT_TRUE(empties[0]->isEnabled());
  EXPECT_TRUE(empties[1]->isEnabled());
  // A button needs both something to empty and a way to do it: the third cache has size 0, the
  // fourth has 2048 bytes but no function.
  EXPECT_FALSE(empties[2]->isEnabled());
  EXPECT_FALSE(empties[3]->isEnabled());
  QTest::mouseClick(empties[0], Qt::LeftButton);
  EXPECT_EQ(first, 0);
  // The size is read again after emptying, and at 0 the button turns itself off.
  EXPECT_FALSE(empties[0]->isEnabled());
  QLocale::setDefault(QLocale::c());
}

TEST_F(SettingsCase, PerformancePageDelayNoteAndDiagnostics) {
  SettingsDialog dialog({});
  auto* delay = child<QSpinBox>(&dialog, "settingsSoundDelay");
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->value(), 0);
  // One step is 10 and the upper limit is 500. From 495 a full step would give 505, so the value
  // stops at 500, and a further step leaves it there.
  delay->stepUp();
  EXPECT_EQ(delay->value(), 10);
  delay->setValue(495);
  delay->stepUp();
  EXPECT_EQ(delay->value(), 500);
  delay->stepUp();
  EXPECT_EQ(delay->value(), 500);
  // Without an openDiagnostics callback the button has nothing to call and is disabled.
  EXPECT_FALSE(child<QPushButton>(&dialog, "settingsDiagnostics")->isEnabled());
  // The heading belongs to the preview status, so it must be missing when the host gives none.
  for (QLabel* label : dialog.findChildren<QLabel*>()) EXPECT_NE(label->text(), QStringLiteral("Right now"));

  int diagnostics = 0;
  SettingsHost host;
  host.openDiagnostics = [&] { ++diagnostics; };
  host.previewStatus = QStringLiteral("Preview: original files");
  SettingsDialog with(host);
  // Performance is the last of the five pages, index 4; it is shown so that the button can be
  // clicked.
  with.showPage(4);
  with.show();
  QTest::mouseClick(child<QPushButton>(&with, "settingsDiagnostics"), Qt::LeftButton);
  EXPECT_EQ(diagnostics, 1);
  int headings = 0;
  // Each comparison adds 0 or 1, so this counts the headings and would also notice a doubled one.
  for (QLabel* label : with.findChildren<QLabel*>()) headings += label->text() == QLatin1String("Right now");
  EXPECT_EQ(headings, 1);
}

}  // namespace
}  // namespace kd
