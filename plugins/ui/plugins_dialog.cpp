/*
 * Shows the plugins as cards and lets the user install and remove plugin files. The constructor
 * lays out the fixed parts first, then copies the registry's entries into rows_, which is the
 * state behind the list from then on. An install or a removal changes the plugin files through the
 * plugin helpers, updates rows_, reports in the status line and reveals the restart bar;
 * rebuildList then throws the cards away and makes new ones from rows_. The lookups near the end
 * read the cards themselves, found by object name and the "pluginId" property, so they answer for
 * the last rebuild.
 */
#include "plugins/ui/plugins_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "plugins/plugin_files.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "plugins/ui/plugin_widgets.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Auto-default is switched off because a push button inside a QDialog has it on by default, and
// Enter would then press a button the user never chose.
QPushButton* primaryButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setProperty("primary", true);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

QLabel* pluginMutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this QLabel guesses the format, and text that looks like markup would be rendered
  // instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", QStringLiteral("muted"));
  label->setWordWrap(true);
  return label;
}

QPushButton* pluginLinkButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoDefault(false);
  // The colours are read from the theme once, when the button is made, and stay fixed in its style
  // sheet. The two-argument arg() fills %1 and %2 in one pass.
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 0; color: %1; "
                                       "text-align: left; }QPushButton:hover { color: %2; }")
                            .arg(theme()[ThemeRole::text].name(), theme()[ThemeRole::accent].name()));
  return button;
}

// themeColour is an index into theme(), such as ThemeRole::error, not an RGB value.
QString pluginLabelColour(int themeColour) {
  return QStringLiteral("QLabel { color: %1; }").arg(theme()[themeColour].name());
}

QString PluginsDialog::pluginPageAddress() {
  return QStringLiteral("https://%1/plugins/").arg(productDomain());
}

// pluginFolder_ is settled here once: installs go into it, "Open Plugin Folder" shows it, and
// isRemovable compares against it. The four add... calls stack their parts from top to bottom and
// must come before rebuildList, which needs listLayout_.
PluginsDialog::PluginsDialog(QWidget* parent, const QString& pluginFolder)
    : QDialog(parent), pluginFolder_(pluginFolder.isEmpty() ? userPluginFolder() : pluginFolder) {
  setObjectName(QStringLiteral("pluginsDialog"));
  // The kd:: prefix matters inside this class: a plain tr() would resolve to QObject's own member
  // instead.
  setWindowTitle(kd::tr("Plugins"));
  resize(760, 660);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 18);
  layout->setSpacing(0);

  addIntroduction(layout);
  addPluginList(layout);
  addStatusAndRestartBar(layout);
  addButtonRow(layout);

  // Each row holds a copy of its entry with both change flags off, so the list is a snapshot taken
  // when the window opens.
  for (const PluginEntry& entry : PluginRegistry::instance().entries()) rows_.append(Row{entry, false, false});
  rebuildList();
}

PluginsDialog::~PluginsDialog() = default;

void PluginsDialog::addIntroduction(QVBoxLayout* layout) {
  auto* heading = new QLabel(kd::tr("Plugins"), this);
  heading->setFont(displayFont(600, 21));
  heading->setStyleSheet(pluginLabelColour(ThemeRole::text));
  layout->addWidget(heading);
  layout->addSpacing(4);
  QLabel* intro = pluginMutedLabel(kd::tr("Plugins add effects, transitions and titles to Kadrelino. They are programs "
                                          "that run inside it, so install only plugins from people you trust."),
                                   this);
  intro->setStyleSheet(
      QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(theme()[ThemeRole::textMuted].name()));
  layout->addWidget(intro);
  layout->addSpacing(14);
}

void PluginsDialog::addPluginList(QVBoxLayout* layout) {
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // The selectors name only the scroll area and the list widget, so the cards inside keep their
  // own backgrounds.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#pluginsList { background: transparent; }"));
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("pluginsList"));
  listLayout_ = new QVBoxLayout(list);
  listLayout_->setContentsMargins(0, 0, 14, 0);
  listLayout_->setSpacing(10);
  scroll->setWidget(list);
  // The stretch factor gives the list the spare height; the status line, restart bar and buttons
  // keep their natural size.
  layout->addWidget(scroll, 1);
  layout->addSpacing(10);
}

void PluginsDialog::addStatusAndRestartBar(QVBoxLayout* layout) {
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("pluginsStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  // Hidden means there is no message: statusText goes by this, not by the label's text.
  status_->hide();
  layout->addWidget(status_);
  layout->addSpacing(6);

  restartBar_ = new QWidget(this);
  restartBar_->setObjectName(QStringLiteral("pluginsRestartBar"));
  // Lets the style draw the background of a plain QWidget, so that the fill and border set below
  // appear.
  restartBar_->setAttribute(Qt::WA_StyledBackground);
  restartBar_->setStyleSheet(QStringLiteral("QWidget#pluginsRestartBar { background: %1; border: 1px solid %2; "
                                            "border-radius: 8px; }QLabel { background: transparent; }")
                                 .arg(theme()[ThemeRole::raised].name(), theme()[ThemeRole::lineStrong].name()));
  auto* barLayout = new QHBoxLayout(restartBar_);
  barLayout->setContentsMargins(14, 8, 8, 8);
  barLayout->addWidget(new QLabel(kd::tr("The changes take effect the next time Kadrelino starts."), restartBar_), 1);
  QPushButton* restart = primaryButton(kd::tr("Restart now"), QStringLiteral("pluginsRestart"), restartBar_);
  // Signal to signal: the window restarts nothing itself, it passes the wish on to whoever listens
  // to restartRequested.
  connect(restart, &QPushButton::clicked, this, &PluginsDialog::restartRequested);
  barLayout->addWidget(restart);
  restartBar_->hide();
  layout->addWidget(restartBar_);
  layout->addSpacing(12);
}

void PluginsDialog::addButtonRow(QVBoxLayout* layout) {
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  QPushButton* install = primaryButton(kd::tr("Install a Plugin..."), QStringLiteral("pluginsInstall"), this);
  install->setMinimumHeight(30);
  connect(install, &QPushButton::clicked, this, &PluginsDialog::chooseAndInstall);
  buttons->addWidget(install);
  buttons->addSpacing(14);
  QPushButton* get = pluginLinkButton(kd::tr("Get Plugins"), this);
  get->setObjectName(QStringLiteral("pluginsGet"));
  get->setToolTip(plainToolTip(kd::tr("Opens the plugin page of %1 in your browser.").arg(productDomain())));
  // The lambda needs no capture because pluginPageAddress is static; `this` is only the context
  // that ends the connection together with the window.
  connect(get, &QPushButton::clicked, this, [] { openWebAddress(QUrl(pluginPageAddress())); });
  buttons->addWidget(get);
  buttons->addSpacing(14);
  QPushButton* folderButton = pluginLinkButton(kd::tr("Open Plugin Folder"), this);
  folderButton->setObjectName(QStringLiteral("pluginsOpenFolder"));
  folderButton->setToolTip(plainToolTip(QDir::toNativeSeparators(pluginFolder_)));
  connect(folderButton, &QPushButton::clicked, this, &PluginsDialog::openPluginFolder);
  buttons->addWidget(folderButton);
  buttons->addStretch(1);
  auto* close = new QPushButton(kd::tr("Close"), this);
  close->setObjectName(QStringLiteral("pluginsClose"));
  close->setAutoDefault(false);
  close->setMinimumHeight(30);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

void PluginsDialog::setRows(const QList<Row>& rows) {
  rows_ = rows;
  rebuildList();
}

// Deletes the cards at once, not with deleteLater, so it must not run inside a signal handler of a
// widget on a card. Pointers obtained earlier from rowWidget, enableSwitch or removeButton dangle
// afterwards.
void PluginsDialog::rebuildList() {
  // takeAt hands the item over to the caller, so both it and its widget are deleted here. The
  // closing stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = listLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const Row& row : rows_) listLayout_->addWidget(buildRow(row), 0);
  // A removed plugin stays in rows_ with its flag set, so removing the last one does not bring up
  // this card; it appears only when there are no rows at all.
  if (rows_.isEmpty()) {
    auto* none = new QFrame(this);
    none->setObjectName(QStringLiteral("pluginsNone"));
    none->setStyleSheet(QStringLiteral("QFrame#pluginsNone { background: %1; border: 1px solid %2; border-radius: 10px; "
                                       "}QLabel { background: transparent; border: none; }")
                            .arg(theme()[ThemeRole::panel].name(), theme()[ThemeRole::line].name()));
    auto* noneLayout = new QVBoxLayout(none);
    noneLayout->setContentsMargins(20, 18, 20, 18);
    noneLayout->setSpacing(8);
    auto* title = new QLabel(kd::tr("No plugins yet"), none);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 15px; font-weight: 600; }"));
    noneLayout->addWidget(title);
    noneLayout->addWidget(pluginMutedLabel(
        kd::tr("Plugins to download are on the plugin page of %1. Install a downloaded plugin here with "
               "\"Install a Plugin...\".")
            .arg(productDomain()),
        none));
    noneLayout->addSpacing(4);
    QPushButton* get = primaryButton(kd::tr("Get Plugins"), QStringLiteral("pluginsGetFromEmpty"), none);
    connect(get, &QPushButton::clicked, this, [] { openWebAddress(QUrl(pluginPageAddress())); });
    noneLayout->addWidget(get, 0, Qt::AlignLeft);
    listLayout_->addWidget(none);
  }
  // Takes up the space below, so that a few cards sit at the top at their own height. The next
  // rebuild takes it out with the rest.
  listLayout_->addStretch(1);
}

void PluginsDialog::showStatus(const QString& text, int themeColour) {
  // One label serves errors and successes, so the colour is set anew with every message.
  status_->setStyleSheet(pluginLabelColour(themeColour));
  status_->setText(text);
  status_->show();
}

// An empty path from installPlugin means failure: rows_ and the restart bar stay as they were and
// the error goes to the status line. On success `inspected` describes the plugin and supplies the
// new row.
bool PluginsDialog::installFile(const QString& path) {
  QString error;
  PluginEntry inspected;
  const QString installed = installPlugin(path, &error, pluginFolder_, &inspected);
  if (installed.isEmpty()) {
    showStatus(error, ThemeRole::error);
    return false;
  }
  // The row comes from the checked copy that was installed: inspecting the installed path again would
  // run the plugin once more.
  inspected.filePath = installed;
  // A row with the same id is overwritten in place, so the card keeps its position. With rows a,
  // b, c and b marked removed, installing b again leaves the order a, b, c and gives b
  // installedNow true and removed false. An unknown id is appended at the end.
  const Row fresh{inspected, true, false};
  bool replaced = false;
  for (Row& row : rows_) {
    if (row.entry.id != inspected.id) continue;
    row = fresh;
    replaced = true;
  }
  if (!replaced) rows_.append(fresh);
  // A direct rebuild works here because the Install button sits below the list and is not deleted
  // by it.
  rebuildList();
  // A plugin that reports no name is announced by its file name, so the message never starts
  // blank.
  const QString name = inspected.name.isEmpty() ? QFileInfo(installed).fileName() : kd::translate(inspected.name);
  showStatus(kd::tr("%1 is installed.").arg(name), ThemeRole::success);
  showRestartBar();
  return true;
}

void PluginsDialog::chooseAndInstall() {
  const QString path =
      askOpenFileName(this, kd::tr("Install a Plugin"), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                      kd::tr("Kadrelino plugins (%1)").arg(QStringLiteral("*.so")));
  // The path is empty when the user cancels; the list and status line then stay untouched.
  if (!path.isEmpty()) installFile(path);
}

void PluginsDialog::openPluginFolder() {
  // The folder may not exist before the first install. mkpath creates it with its parents and does
  // nothing harmful when it is there already.
  QDir().mkpath(pluginFolder_);
  revealInFileManager(pluginFolder_);
}

// Allows removal only for a file lying directly in pluginFolder_. With /home/u/plugins as the
// folder, /home/u/plugins/a.so qualifies, while /home/u/plugins/sub/a.so does not, since its
// parent differs. Symbolic links in the folder paths are resolved before the comparison.
bool PluginsDialog::isRemovable(const Row& row) const {
  if (row.removed || row.entry.filePath.isEmpty()) return false;
  // Compared as canonical paths, with case: only files in this window's own folder may go.
  const QString folder = QFileInfo(QFileInfo(row.entry.filePath).absolutePath()).canonicalFilePath();
  const QString own = QFileInfo(pluginFolder_).canonicalFilePath();
  // canonicalFilePath returns an empty string for a path that does not exist; without the first
  // test two missing folders would count as equal.
  return !folder.isEmpty() && folder == own;
}

// Matches id and path together, because the same id can occur in more than one file, and asks
// isRemovable again at the moment of the click. At most one row is handled.
void PluginsDialog::removeRow(const QString& id, const QString& filePath) {
  for (Row& row : rows_) {
    if (row.entry.id != id || row.entry.filePath != filePath || !isRemovable(row)) continue;
    QString error;
    if (removePlugin(row.entry.filePath, &error)) {
      // The row is only marked, not taken out, so its card can still show what happened. If the
      // file could not be removed, the row keeps its state and the error is shown.
      row.removed = true;
      status_->hide();
      showRestartBar();
    } else {
      showStatus(error, ThemeRole::error);
    }
    break;
  }
  // The clicked button belongs to a row the rebuild deletes.
  QMetaObject::invokeMethod(this, &PluginsDialog::rebuildList, Qt::QueuedConnection);
}

// Searches the whole widget tree below the window and returns the first card with this id, or
// null. The lookups below build on it and pass a missing card on as null or an empty result.
QWidget* PluginsDialog::rowWidget(const QString& id) const {
  for (QWidget* widget : findChildren<QWidget*>(QStringLiteral("pluginRow")))
    if (widget->property("pluginId").toString() == id) return widget;
  return nullptr;
}

QAbstractButton* PluginsDialog::enableSwitch(const QString& id) const {
  QWidget* row = rowWidget(id);
  return row ? row->findChild<QAbstractButton*>(QStringLiteral("pluginEnabled")) : nullptr;
}

QString PluginsDialog::stateText(const QString& id) const {
  QWidget* row = rowWidget(id);
  QLabel* label = row ? row->findChild<QLabel*>(QStringLiteral("pluginState")) : nullptr;
  return label ? label->text() : QString();
}

QPushButton* PluginsDialog::removeButton(const QString& id) const {
  QWidget* row = rowWidget(id);
  return row ? row->findChild<QPushButton*>(QStringLiteral("pluginRemove")) : nullptr;
}

QStringList PluginsDialog::itemLines(const QString& id) const {
  QStringList lines;
  QWidget* row = rowWidget(id);
  if (!row) return lines;
  // Only labels carrying the "effectLine" property count as items, and the property's value is
  // returned, not the text on display.
  for (QLabel* label : row->findChildren<QLabel*>())
    if (label->property("effectLine").isValid()) lines << label->property("effectLine").toString();
  return lines;
}

QStringList PluginsDialog::rowIds() const {
  QStringList ids;
  for (QWidget* widget : findChildren<QWidget*>(QStringLiteral("pluginRow"))) ids << widget->property("pluginId").toString();
  return ids;
}

void PluginsDialog::showRestartBar() {
  restartBar_->show();
}

bool PluginsDialog::isRestartBarShown() const {
  // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
  // window is not on screen.
  return !restartBar_->isHidden();
}

QString PluginsDialog::statusText() const {
  // removeRow hides the label without clearing it, so the old text must not be reported while it
  // is hidden.
  return status_->isHidden() ? QString() : status_->text();
}

}  // namespace kd

#include "moc_plugins_dialog.cpp"
