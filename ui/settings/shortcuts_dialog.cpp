/*
 * Builds one key editor per action and leaves every change pending in those editors; no action is
 * modified here. The constructor places the actions menu by menu and then gathers the remaining
 * ones, with placed_ keeping an action that sits in two menus from getting two rows. After that,
 * each edit runs the clash check, which shows the message and switches OK on or off. Filtering
 * only hides rows, so hidden ones keep their pending keys and still take part in the check.
 */
#include "ui/settings/shortcuts_dialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr int kKeyColumnWidth = 190;

// The portable form does not vary with platform or language, so it serves for comparing keys and
// as the hash key; messages use the native form.
QString portable(const QKeySequence& key) { return key.toString(QKeySequence::PortableText); }

// The property may hold a QKeySequence or its text. An action without the property yields an empty
// sequence, which restoreDefaults() then puts into the editor as "no key".
QKeySequence defaultKey(const QAction* action) {
  const QVariant value = action->property("defaultShortcut");
  if (value.canConvert<QKeySequence>()) return value.value<QKeySequence>();
  return QKeySequence(value.toString());
}

// Holds one key combination per editor (the editor itself records up to four): a key press that
// would add a second combination starts the capture afresh, so the last combination pressed stays.
class SingleCombination : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Runs before the editor sees the key press and returns false, so the editor still records the
  // key itself. After Ctrl+K, pressing Ctrl+L first clears the editor, leaving Ctrl+L instead of
  // "Ctrl+K, Ctrl+L".
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* editor = qobject_cast<QKeySequenceEdit*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Holding down Ctrl arrives as a key press of its own. Clearing on it would lose the old key
    // before a new one is complete.
    const bool modifierOnly = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
                              key == Qt::Key_Meta || key == Qt::Key_AltGr;
    // Tab and Shift+Tab move between the editors, so passing through must not wipe a key.
    const bool focusKey = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (editor && !modifierOnly && !focusKey && !editor->keySequence().isEmpty()) editor->clear();
    return false;
  }
};

}  // namespace

// A doubled "&&" stands for a visible ampersand, so it is parked as U+0001 while the single
// markers are removed. "Cut && &Paste..." becomes "Cut & Paste".
QString plainCommandText(const QString& text) {
  QString plain = text;
  plain.replace(QStringLiteral("&&"), QString(QChar(0x0001)));
  plain.remove(QLatin1Char('&'));
  plain.replace(QChar(0x0001), QLatin1Char('&'));
  plain.remove(QStringLiteral("..."));
  plain.remove(QChar(0x2026));
  return plain.trimmed();
}

// An entry that opens a sub-menu is replaced by that sub-menu's contents and is not itself a
// command. A null menu gives an empty set.
QSet<QAction*> collectMenuActions(const QMenu* menu) {
  QSet<QAction*> found;
  if (!menu) return found;
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu()) {
      found.unite(collectMenuActions(sub));
    } else if (!action->isSeparator()) {
      found.insert(action);
    }
  }
  return found;
}

// The key filter is created in the initializer list because makeEditor() installs it on every
// editor while the groups are being built.
ShortcutsDialog::ShortcutsDialog(QWidget* menuBar, const QList<QAction*>& actions, QWidget* parent)
    : QDialog(parent), actions_(actions), singleCombination_(new SingleCombination(this)) {
  setWindowTitle(kd::tr("Keyboard Shortcuts"));
  setObjectName(QStringLiteral("shortcutsDialog"));
  resize(620, 680);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(8);

  auto* heading = new QLabel(kd::tr("Keyboard shortcuts"), this);
  heading->setFont(displayFont(600, 21));
  heading->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme()[ThemeRole::text].name()));
  layout->addWidget(heading);
  auto* intro = new QLabel(kd::tr("Click a key to change it, then press the new one. It applies when you click OK and "
                                  "stays for next time."),
                           this);
  intro->setWordWrap(true);
  intro->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(intro);
  layout->addSpacing(6);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("shortcutSearch"));
  search_->setPlaceholderText(kd::tr("Find a command or a key, e.g. \"split\" or \"Ctrl+S\""));
  search_->setClearButtonEnabled(true);
  layout->addWidget(search_);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("shortcutList"));
  list_->setColumnCount(2);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setIndentation(0);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  list_->header()->resizeSection(1, kKeyColumnWidth);
  layout->addWidget(list_, 1);

  noMatch_ = new QLabel(kd::tr("No command has that name or key."), this);
  noMatch_->setProperty("role", QStringLiteral("muted"));
  noMatch_->hide();
  layout->addWidget(noMatch_);

  // Menus are taken from left to right, so an action found in several of them is listed under the
  // first. Entries of the bar without a menu are passed over here.
  if (menuBar) {
    for (QAction* top : menuBar->actions())
      if (QMenu* menu = top->menu()) addGroup(plainCommandText(top->text()), collectMenuActions(menu));
  }
  // Must follow the menu groups: what they did not place is exactly what belongs under "Other
  // keys".
  QSet<QAction*> rest;
  for (QAction* action : actions_)
    if (!placed_.contains(action)) rest.insert(action);
  addGroup(kd::tr("Other keys"), rest);
  // Groups start collapsed and the list draws no arrows to open them, so they are all opened here.
  list_->expandAll();

  clash_ = new QLabel(this);
  clash_->setObjectName(QStringLiteral("shortcutClash"));
  clash_->setWordWrap(true);
  clash_->setStyleSheet(
      QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(theme()[ThemeRole::error].name()));
  clash_->hide();
  layout->addWidget(clash_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(kd::tr("OK"));
  ok_->setProperty("primary", true);
  buttons->button(QDialogButtonBox::Cancel)->setText(kd::tr("Cancel"));
  // The reset role triggers neither accepted nor rejected, so the dialog stays open and the
  // restored keys are still pending.
  QPushButton* restore = buttons->addButton(kd::tr("Restore Defaults"), QDialogButtonBox::ResetRole);
  restore->setObjectName(QStringLiteral("shortcutRestore"));
  layout->addWidget(buttons);
  connect(restore, &QPushButton::clicked, this, &ShortcutsDialog::restoreDefaults);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(search_, &QLineEdit::textChanged, this, &ShortcutsDialog::applyFilter);
  // Checks the keys the actions arrived with, so a clash that already exists is shown, and OK
  // disabled, from the start.
  updateClash();
}

ShortcutsDialog::~ShortcutsDialog() = default;

// Takes only the first combination of the action's shortcut, in line with the one-combination rule
// of the key filter. An action without a shortcut starts with an empty editor.
QKeySequenceEdit* ShortcutsDialog::makeEditor(QAction* action) {
  auto* editor = new QKeySequenceEdit(action->shortcut().isEmpty() ? QKeySequence() : QKeySequence(action->shortcut()[0]),
                                      list_);
  editor->setClearButtonEnabled(true);
  if (auto* field = editor->findChild<QLineEdit*>()) field->setPlaceholderText(kd::tr("Press a key"));
  editor->installEventFilter(singleCombination_);
  // Connected after the starting key is set, so filling the editor does not trigger a check.
  connect(editor, &QKeySequenceEdit::keySequenceChanged, this, &ShortcutsDialog::updateClash);
  return editor;
}

// Walks actions_ rather than members because a QSet has no fixed order; the rows keep the caller's
// order. The title item is made at the first match, so a group with nothing to show leaves no
// empty heading.
void ShortcutsDialog::addGroup(const QString& title, const QSet<QAction*>& members) {
  QTreeWidgetItem* group = nullptr;
  for (QAction* action : actions_) {
    if (placed_.contains(action) || !members.contains(action)) continue;
    if (!group) {
      group = new QTreeWidgetItem(list_, {title});
      group->setFirstColumnSpanned(true);
      QFont bold = font();
      bold.setWeight(QFont::DemiBold);
      group->setFont(0, bold);
      group->setForeground(0, theme()[ThemeRole::accent]);
      group->setFlags(Qt::ItemIsEnabled);
    }
    auto* row = new QTreeWidgetItem(group, {plainCommandText(action->text())});
    row->setToolTip(0, action->toolTip());
    row->setFlags(Qt::ItemIsEnabled);
    QKeySequenceEdit* editor = makeEditor(action);
    // The row must already belong to the tree at this point, which its constructor saw to by way
    // of group. The list then owns the editor.
    list_->setItemWidget(row, 1, editor);
    editors_.insert(action, editor);
    rows_.insert(action, row);
    placed_.insert(action);
  }
}

// An empty result for a listed action means that its key was removed, not that it is unchanged. A
// null action also gives an empty sequence.
QKeySequence ShortcutsDialog::shortcutFor(QAction* action) const {
  if (QKeySequenceEdit* editor = editors_.value(action)) return editor->keySequence();
  return action ? action->shortcut() : QKeySequence();
}

// Each editor that changes already triggers a check, and halfway through two actions may briefly
// share a key. The last call judges the finished state.
void ShortcutsDialog::restoreDefaults() {
  for (QAction* action : actions_)
    if (QKeySequenceEdit* editor = editors_.value(action)) editor->setKeySequence(defaultKey(action));
  updateClash();
}

void ShortcutsDialog::applyFilter(const QString& text) {
  const QString needle = text.trimmed();
  // The search text is also read as a key, so spelling and order do not matter: "shift+ctrl+s"
  // becomes "Ctrl+Shift+S" and finds that key, although the typed text is not contained in it.
  const QString keyText = portable(QKeySequence::fromString(needle, QKeySequence::NativeText));
  bool anyShown = false;
  for (int index = 0; index < list_->topLevelItemCount(); ++index) {
    QTreeWidgetItem* group = list_->topLevelItem(index);
    // A match in the group title shows all of the group's rows.
    const bool groupMatches = group->text(0).contains(needle, Qt::CaseInsensitive);
    bool groupShown = false;
    for (int child = 0; child < group->childCount(); ++child) {
      QTreeWidgetItem* row = group->child(child);
      // Searches the pending key in the editor, not the shortcut the action still has.
      const auto* editor = qobject_cast<QKeySequenceEdit*>(list_->itemWidget(row, 1));
      const QKeySequence key = editor ? editor->keySequence() : QKeySequence();
      const bool shown = needle.isEmpty() || groupMatches || row->text(0).contains(needle, Qt::CaseInsensitive) ||
                         (!key.isEmpty() && key.toString(QKeySequence::NativeText).contains(needle, Qt::CaseInsensitive)) ||
                         (!keyText.isEmpty() && keyText == portable(key));
      row->setHidden(!shown);
      groupShown = groupShown || shown;
    }
    group->setHidden(!groupShown);
    anyShown = anyShown || groupShown;
  }
  noMatch_->setVisible(!anyShown);
}

// Goes through the actions in list order and remembers who first claimed each key, so the message
// names the earlier command first. Only the first clash is reported; the next one appears once it
// is resolved.
QString ShortcutsDialog::clashText() const {
  QHash<QString, QAction*> seen;
  for (QAction* action : actions_) {
    const QKeySequence pending = shortcutFor(action);
    if (pending.isEmpty()) continue;
    // A second key answers too while the first is the default one, so it can clash as well.
    QList<QKeySequence> active{pending};
    const QKeySequence second = action->property("secondShortcut").value<QKeySequence>();
    // With Del as default and Backspace as second key, both are claimed while Del is pending. Once
    // Del is replaced by X, only X is claimed and Backspace is free for another command.
    if (!second.isEmpty() && pending == defaultKey(action)) active.append(second);
    for (const QKeySequence& key : active) {
      QAction* first = seen.value(portable(key));
      // The same action meeting its own key again, for instance as its second key, is not a clash.
      if (first && first != action)
        return kd::tr("%1 is given to both \"%2\" and \"%3\". Give one of them another key.")
            .arg(key.toString(QKeySequence::NativeText), plainCommandText(first->text()), plainCommandText(action->text()));
      seen.insert(portable(key), action);
    }
  }
  return {};
}

void ShortcutsDialog::updateClash() {
  // Both pointers stay null until the constructor has made the label and the buttons, so a call
  // before that does nothing.
  if (!clash_ || !ok_) return;
  const QString message = clashText();
  clash_->setText(message);
  clash_->setVisible(!message.isEmpty());
  ok_->setEnabled(message.isEmpty());
}

}  // namespace kd

#include "moc_shortcuts_dialog.cpp"
