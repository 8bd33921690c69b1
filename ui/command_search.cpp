/*
 * Shows a popup that finds and runs commands by typed words. The constructor fills entries_ once,
 * from the menus of a widget and from extra entries, and filter() then scores them on each change
 * of the text. The rows it builds carry an index into entries_, which activate() uses to find the
 * command, remember it in the settings and run it after the popup has closed. The keyboard focus
 * stays in the search field, and an event filter passes the navigation keys to the list.
 */
#include "ui/command_search.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/translation.h"
#include "ui/action_keys.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Holds the object names of the commands used last, newest first.
const QString kRecentKey = QStringLiteral("commandSearch/recent");
constexpr int kRecentLimit = 5;
const QString kPathSeparator = QStringLiteral(" \u203a ");

// Rows the path and shortcut columns are sized by: measuring every listed row on each keystroke took
// most of its time, and the first rows are the ones a person reads.
constexpr int kSizedRows = 40;

// Gives further search words for an action's object name, so that "cut" finds timeline.split. They
// go through the translation; names without a row get an empty string.
QString keywordsFor(const QString& id) {
  struct Row {
    const char* id;
    const char* words;
  };
  static const Row rows[] = {{"view.effects", "filter filters looks color colour"},
                             {"clip.autoEnhance", "color colour correct brightness"},
                             {"clip.matchColor", "colour grade"},
                             {"play.useProxies", "faster smoother slow stutter lag"},
                             {"timeline.renderPreview", "faster smoother slow stutter lag"},
                             {"timeline.autoCaptions", "subtitles transcribe speech"},
                             {"timeline.split", "cut"},
                             {"file.export", "save video render finish mp4"}};
  for (const Row& row : rows)
    if (id == QLatin1String(row.id)) return kd::tr(row.words);
  return {};
}

// True for an empty word list, which is how an empty query lists every action. Words match
// anywhere in the text, so "port" finds "Export".
bool containsAll(const QString& text, const QStringList& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
}

}  // namespace

CommandSearch::CommandSearch(QWidget* actionSource, std::vector<Extra> extras, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
  setObjectName(QStringLiteral("commandSearch"));
  // Closing also deletes the popup, so whoever creates it must not use its pointer after that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  searchEdit_ = new QLineEdit(this);
  searchEdit_->setObjectName(QStringLiteral("commandSearchEdit"));
  searchEdit_->setPlaceholderText(kd::tr("Type what you want to do, for example Short, Subtitles or Export"));
  layout->addWidget(searchEdit_);
  resultList_ = new QTreeWidget(this);
  resultList_->setObjectName(QStringLiteral("commandSearchResults"));
  resultList_->setColumnCount(3);
  resultList_->setHeaderHidden(true);
  resultList_->setRootIsDecorated(false);
  resultList_->setUniformRowHeights(true);
  // Clicking a row must not take the focus from the search field, where all keys are handled.
  resultList_->setFocusPolicy(Qt::NoFocus);
  resultList_->header()->setStretchLastSection(false);
  resultList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  resultList_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  resultList_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  resultList_->header()->setResizeContentsPrecision(kSizedRows);
  layout->addWidget(resultList_, 100);
  emptyLabel_ = new QLabel(this);
  emptyLabel_->setObjectName(QStringLiteral("commandSearchEmpty"));
  emptyLabel_->setWordWrap(true);
  // The label repeats what the user typed, which must not be read as markup.
  emptyLabel_->setTextFormat(Qt::PlainText);
  emptyLabel_->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(emptyLabel_);
  tellButton_ = new QPushButton(kd::tr("Tell the developer what you were looking for..."), this);
  tellButton_->setObjectName(QStringLiteral("commandSearchTell"));
  tellButton_->setProperty("role", QStringLiteral("chip"));
  tellButton_->setCursor(Qt::PointingHandCursor);
  tellButton_->setToolTip(
      kd::tr("Opens Give Feedback with these words in it. Nothing is sent before you press Send feedback."));
  layout->addWidget(tellButton_, 0, Qt::AlignLeft);
  // While the list is shown, its factor of 100 leaves this stretch almost nothing. With the list
  // hidden, it keeps the label and the button at the top.
  layout->addStretch(1);

  connect(searchEdit_, &QLineEdit::textChanged, this, &CommandSearch::filter);
  connect(resultList_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { activate(item); });
  connect(tellButton_, &QPushButton::clicked, this, [this]() {
    // Taken before close(), as the popup is on its way to deletion afterwards.
    const QString words = searchEdit_->text().simplified();
    close();
    Q_EMIT missing(words);
  });
  searchEdit_->installEventFilter(this);

  if (actionSource) collectActions(actionSource->actions(), QString());
  for (Extra& extra : extras)
    entries_.push_back({nullptr, extra.label, extra.path, extra.keywords, std::move(extra.run)});
  filter(QString());

  if (parent) {
    // At least 20 pixels stay free on each side: a parent 500 wide gives 460, one 1000 wide gives
    // the full 620 with 190 on either side.
    const int width = std::min(parent->width() - 40, 620);
    const int height = std::min(parent->height() - 120, 420);
    resize(width, height);
    move(parent->mapToGlobal(QPoint((parent->width() - width) / 2, 56)));
  }
  show();
  searchEdit_->setFocus(Qt::OtherFocusReason);
}

// Walks the menus depth first and passes the labels on the way down as the path. Disabled actions
// are kept, since their state is only looked at when the rows are built.
void CommandSearch::collectActions(const QList<QAction*>& actions, const QString& path) {
  for (QAction* action : actions) {
    // A hidden menu is skipped with everything in it.
    if (action->isSeparator() || !action->isVisible() || action->text().isEmpty() ||
        action->objectName() == QLatin1String("help.findCommand"))
      continue;
    const QString label = plainActionText(action->text());
    if (QMenu* menu = action->menu()) {
      collectActions(menu->actions(), path.isEmpty() ? label : path + kPathSeparator + label);
      continue;
    }
    // An action that sits in several menus is listed once, under the path found first.
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [action](const Entry& entry) { return entry.action == action; });
    if (known) continue;
    entries_.push_back({action, label, path, keywordsFor(action->objectName()), {}});
  }
}

void CommandSearch::filter(const QString& text) {
  const QString query = text.simplified();
  const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Read for an empty query only; once words are typed, no entry counts as recent.
  const QStringList recent = words.isEmpty() ? QSettings().value(kRecentKey).toStringList() : QStringList();

  std::vector<std::pair<int, size_t>> results;  // score, entry index
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const int recentIndex = entry.action ? int(recent.indexOf(entry.action->objectName())) : -1;
    // An action without an object name cannot be told from others in the stored list, so it never
    // counts as recent.
    if (entry.action && recentIndex >= 0 && !entry.action->objectName().isEmpty()) {
      // With five remembered commands the scores run from -5 for the newest to -1, ahead of every
      // normal match.
      results.emplace_back(recentIndex - kRecentLimit, i);
    } else if (!entry.action && words.isEmpty()) {
      // Extra entries appear only once something is typed.
      continue;
    } else if (containsAll(entry.label, words)) {
      // For "exp", "Export" scores 0 and "Re-export" 1. An empty query is a prefix of every label,
      // so all other actions get 0.
      results.emplace_back(entry.label.startsWith(query, Qt::CaseInsensitive) ? 0 : 1, i);
    } else if (containsAll(entry.label + QLatin1Char(' ') + entry.path, words)) {
      // The words may be spread over label and menu path; a match that also needs the keywords
      // ranks last.
      results.emplace_back(2, i);
    } else if (containsAll(entry.label + QLatin1Char(' ') + entry.path + QLatin1Char(' ') + entry.keywords, words)) {
      results.emplace_back(3, i);
    }
  }
  // Stable, so entries with equal scores keep the order of the menus.
  std::stable_sort(results.begin(), results.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  resultList_->clear();
  const QBrush dim(theme()[SecondaryTextColor]);
  QTreeWidgetItem* firstEnabled = nullptr;
  // The rows are made apart and handed over at once: one insertion for the view and its column
  // widths to follow, not one per row.
  QList<QTreeWidgetItem*> rows;
  rows.reserve(qsizetype(results.size()));
  for (const auto& [score, index] : results) {
    const Entry& entry = entries_[index];
    auto* row = new QTreeWidgetItem;
    rows.append(row);
    row->setText(0, entry.label);
    if (entry.action) row->setToolTip(0, entry.action->statusTip());
    // The index refers to entries_, not to the row's place in the sorted list.
    row->setData(0, Qt::UserRole, qulonglong(index));
    row->setText(1, score < 0 ? kd::tr("Recently used") + QStringLiteral("  \u00b7  ") + entry.path : entry.path);
    row->setText(2, entry.action ? shortcutText(entry.action->shortcut()) : QString());
    row->setForeground(1, dim);
    row->setForeground(2, dim);
    // Disabled commands stay visible but are passed over when the first selectable row is chosen.
    if (entry.action && !entry.action->isEnabled())
      row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
    else if (!firstEnabled)
      firstEnabled = row;
  }
  resultList_->addTopLevelItems(rows);
  // Makes Enter run the best match at once. If no row is enabled this is null, which activate()
  // ignores.
  resultList_->setCurrentItem(firstEnabled);
  emptyLabel_->setText(
      kd::tr("Kadrelino has nothing called \"%1\". Try a single word, for example Short, Subtitles or Export.")
          .arg(query));
  const bool none = results.empty();
  emptyLabel_->setVisible(none);
  tellButton_->setVisible(none);
  resultList_->setVisible(!none);
}

void CommandSearch::activate(QTreeWidgetItem* item) {
  if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
  const size_t index = size_t(item->data(0, Qt::UserRole).toULongLong());
  if (index >= entries_.size()) return;
  // Copied, because the popup and its entries do not outlast close() for long; the parent is
  // fetched before it for the same reason.
  const Entry entry = entries_[index];
  if (entry.action && !entry.action->objectName().isEmpty()) {
    QSettings settings;
    QStringList recent = settings.value(kRecentKey).toStringList();
    // Removed before being put in front, so a repeated command moves up instead of filling two
    // places.
    recent.removeAll(entry.action->objectName());
    recent.prepend(entry.action->objectName());
    while (recent.size() > kRecentLimit) recent.removeLast();
    settings.setValue(kRecentKey, recent);
  }
  QWidget* context = parentWidget();
  close();
  if (entry.action) {
    QAction* action = entry.action;
    // Runs from the event loop, after this handler has returned. With the action as context, the
    // call is dropped if the action is destroyed first.
    QTimer::singleShot(0, action, [action]() { action->trigger(); });
  } else if (entry.run && context) {
    // The parent serves as context here, so without one an extra entry does not run.
    QTimer::singleShot(0, context, entry.run);
  }
}

bool CommandSearch::eventFilter(QObject* watched, QEvent* event) {
  if (watched != searchEdit_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      activate(resultList_->currentItem());
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // The list moves its current row, and returning true keeps the key from the search field.
      QApplication::sendEvent(resultList_, event);
      return true;
    default:
      // Everything else goes on to the search field as ordinary typing.
      return false;
  }
}

}  // namespace kd

#include "moc_command_search.cpp"
