#pragma once

// The Plugins window (Help > Plugins...): every plugin file found at start as a card with its name,
// version, author, description, a coloured state line and the items it brings; a switch per plugin
// for the next start, Remove for the plugins installed in the window's folder, "Install a Plugin...",
// "Get Plugins", "Open Plugin Folder" and, after a change, "Restart now". Nothing here changes the
// running editor: plugins load at start, so every change takes effect at the next start.
//
// Thread: GUI thread.

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "plugins/plugin_entries.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kd {

class PluginsDialog : public QDialog {
  Q_OBJECT
 public:
  struct Row {
    PluginEntry entry;
    bool installedNow = false;  // installed while this window is open
    bool removed = false;       // removed while this window is open
  };

  // `pluginFolder` empty: the user's plugin folder. The rows are the registry's entries.
  explicit PluginsDialog(QWidget* parent = nullptr, const QString& pluginFolder = QString());
  ~PluginsDialog() override;

  void rebuildList();
  // Installs one plugin file and updates the list; false (with the error in the status line) on failure.
  bool installFile(const QString& path);
  QWidget* buildRow(const Row& row);

  // Tests: the rows, replacing the registry's, then the list rebuilt.
  void setRows(const QList<Row>& rows);

  QWidget* rowWidget(const QString& id) const;
  QAbstractButton* enableSwitch(const QString& id) const;
  QString stateText(const QString& id) const;
  QPushButton* removeButton(const QString& id) const;
  QStringList itemLines(const QString& id) const;
  QStringList rowIds() const;
  void showRestartBar();
  bool isRestartBarShown() const;
  QString statusText() const;
  const QString& pluginFolder() const { return pluginFolder_; }

  // The maker's plugin page, opened by both "Get Plugins" buttons.
  static QString pluginPageAddress();

 Q_SIGNALS:
  void restartRequested();

 private:
  // The heading and the warning that plugins are programs.
  void addIntroduction(QVBoxLayout* layout);
  // The scrolling list the plugin cards go in.
  void addPluginList(QVBoxLayout* layout);
  // The status line and the bar offering a restart after a change.
  void addStatusAndRestartBar(QVBoxLayout* layout);
  // Install, Get Plugins, Open Plugin Folder and Close.
  void addButtonRow(QVBoxLayout* layout);
  QHBoxLayout* buildRowHeader(const Row& row, QWidget* card);
  QPushButton* itemsToggle(const PluginEntry& entry, QWidget* panel, QWidget* card);
  void chooseAndInstall();
  void openPluginFolder();
  void removeRow(const QString& id, const QString& filePath);
  void showStatus(const QString& text, int themeColour);
  bool isRemovable(const Row& row) const;

  QString pluginFolder_;
  QList<Row> rows_;
  QSet<QString> expandedIds_;
  QVBoxLayout* listLayout_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* restartBar_ = nullptr;
};

}  // namespace kd
