#pragma once

// The words of the first-video tour. TutorialBubble is the step's speech bubble beside its target, with
// a pointer towards it, the step count and a progress strip, optional key caps, an optional field for
// the user's own words, and "End tour" and "Skip this step". TutorialCard is the large card of the
// phases without a target (the offer, the compare and the end). Neither positions itself.
//
// Thread: GUI thread.

#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

namespace kd {

class TutorialBubble : public QWidget {
  Q_OBJECT
 public:
  explicit TutorialBubble(QWidget* parent);

  void setStep(const QString& title, const QString& text, int number, int count, const QStringList& keys);
  // Shows the words field with the title's words; nothing is emitted for them.
  void showWords(const QString& words, const QString& placeholder, const QString& confirmText);
  void hideWords();
  // The side of the bubble the pointer leaves from and its position along that side; none: no pointer.
  void setPointer(std::optional<Qt::Edge> side, int position);
  std::optional<Qt::Edge> pointerSide() const { return side_; }

 Q_SIGNALS:
  void endRequested();
  void skipStepRequested();
  void wordsChanged(const QString& words);
  void wordsConfirmed(const QString& words);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void confirmWords();
  void updateConfirm();

  QLabel* title_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* stepLabel_ = nullptr;
  QWidget* keyRow_ = nullptr;
  QHBoxLayout* keyLayout_ = nullptr;
  QWidget* wordsRow_ = nullptr;
  QLineEdit* words_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* skip_ = nullptr;
  QString initialWords_;
  std::optional<Qt::Edge> side_;
  int pointerPosition_ = 0;
  int number_ = 1;
  int count_ = 1;
};

class TutorialCard : public QWidget {
  Q_OBJECT
 public:
  explicit TutorialCard(QWidget* parent);

  // An empty secondary text hides that button. current: the chapter reached (chapters.size() = all).
  void setContent(const QString& title, const QString& text, const QString& primary, const QString& secondary,
                  const QStringList& chapters, int current);

 Q_SIGNALS:
  void primaryClicked();
  void secondaryClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_ = nullptr;
  QLabel* text_ = nullptr;
  QWidget* strip_ = nullptr;
  QPushButton* primary_ = nullptr;
  QPushButton* secondary_ = nullptr;
  QStringList chapters_;
  int current_ = 0;
};

}  // namespace kd
