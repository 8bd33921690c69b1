#pragma once

// The popup in which the user finds a command by typing: every visible menu command of the window and
// the extra things its opener hands in (effects, transitions, titles ...), ranked against the words
// typed; Enter runs the chosen one. With an empty field it lists the menu commands, the five used most
// recently first. It deletes itself when it closes.
//
// Thread: GUI thread.

#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kd {

class CommandSearch : public QFrame {
  Q_OBJECT
 public:
  // A searchable thing handed in by the opener; run must not be empty.
  struct Extra {
    QString label;
    QString path;
    QString keywords;
    std::function<void()> run;
  };
  struct Entry {
    QAction* action = nullptr;  // null for an extra
    QString label;
    QString path;
    QString keywords;
    std::function<void()> run;
  };

  // Collects the actions of actionSource (the menu bar) and the extras, lists them for the empty text,
  // places itself over parent, shows itself and focuses the search field.
  CommandSearch(QWidget* actionSource, std::vector<Extra> extras, QWidget* parent);

  // Ranks the entries against text and fills the list again.
  void filter(const QString& text);
  // Runs the command of the row (nothing for a null or disabled row), after the popup closed.
  void activate(QTreeWidgetItem* item);

  const std::vector<Entry>& entries() const { return entries_; }

 Q_SIGNALS:
  // The user asked to tell the developer what was not found; words = the search text, simplified.
  void missing(const QString& words);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void collectActions(const QList<QAction*>& actions, const QString& path);

  QLineEdit* searchEdit_ = nullptr;
  QTreeWidget* resultList_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QPushButton* tellButton_ = nullptr;
  std::vector<Entry> entries_;
};

}  // namespace kd
