#pragma once

// The keyboard shortcuts dialog: every command of the window grouped by the menus of the menu bar,
// with a key editor beside each, a search by name or key, a check that no key answers two commands
// and a button that puts the default keys back. It only collects pending keys; the caller applies
// and stores them after Accepted (shortcutFor).
//
// Thread: GUI thread. One modal run; the actions are not owned and must outlive the dialog.

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QSet>
#include <QString>

class QAction;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kd {

// An action's text without "&" markers and "..." ("Save Project &As..." gives "Save Project As").
QString plainCommandText(const QString& text);

// The actions of menu and, recursively, of its sub-menus.
QSet<QAction*> collectMenuActions(const QMenu* menu);

class ShortcutsDialog : public QDialog {
  Q_OBJECT
 public:
  // menuBar: read for its menus (may be null); actions in the order they are listed.
  ShortcutsDialog(QWidget* menuBar, const QList<QAction*>& actions, QWidget* parent = nullptr);
  ~ShortcutsDialog() override;

  // The pending key of action; its own shortcut when it is not listed.
  QKeySequence shortcutFor(QAction* action) const;
  // Every editor gets its action's "defaultShortcut".
  void restoreDefaults();
  // Shows the rows whose name, group title or key matches text.
  void applyFilter(const QString& text);
  // The first key given to two commands, as a message; empty when there is none.
  QString clashText() const;
  // Shows clashText() and allows OK only without a clash.
  void updateClash();

 private:
  void addGroup(const QString& title, const QSet<QAction*>& members);
  QKeySequenceEdit* makeEditor(QAction* action);

  QList<QAction*> actions_;
  QHash<QAction*, QKeySequenceEdit*> editors_;
  QHash<QAction*, QTreeWidgetItem*> rows_;
  QSet<QAction*> placed_;
  QLineEdit* search_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* noMatch_ = nullptr;
  QLabel* clash_ = nullptr;
  QPushButton* ok_ = nullptr;
  QObject* singleCombination_ = nullptr;  // the key filter every editor shares
};

}  // namespace kd
