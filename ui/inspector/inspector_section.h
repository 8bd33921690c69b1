#pragma once

// The collapsible, titled group inspector pages are made of: a header (chevron, title, and widgets a
// page adds at its right end) over a body of rows. A click anywhere on the header opens or closes it;
// the open state is remembered per title across runs under "inspector/sections/<key>", the key being
// made from the English title so that the UI language never changes it.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace kd {

class Section : public QWidget {
  Q_OBJECT
 public:
  // title: English source text (shown translated); expandedByDefault when nothing is remembered.
  Section(const QString& title, QWidget* parent, bool expandedByDefault);

  // The body; its QVBoxLayout receives the rows.
  QWidget* body() const { return bodyWidget_; }
  // Appends a widget at the right end of the header.
  void addHeaderWidget(QWidget* widget);
  bool isExpanded() const;
  // Opens or closes this section only; the remembered state is not written.
  void setExpanded(bool open);
  QToolButton* toggleButton() const { return toggleButton_; }
  QWidget* header() const { return header_; }
  const QString& settingsKey() const { return settingsKey_; }

  // The settings key of a title: "inspector/sections/" and a form of the title that cannot nest
  // settings groups (titles carry mask and effect names with "/" or "\").
  static QString settingsKeyFor(const QString& title);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString settingsKey_;
  QToolButton* toggleButton_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* bodyWidget_ = nullptr;
};

}  // namespace kd
