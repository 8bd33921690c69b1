#pragma once

// The teleprompter: a floating window at the top of the screen whose text moves up past a reading line
// at a set number of words a minute, so the whole text passes in the time its words take to say; it
// waits while the recording is paused. Its text and speed are settings, the text written in the
// "Teleprompter Text" dialog.
//
// Thread: GUI thread.

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScreen;

namespace kd {

class Teleprompter : public QWidget {
  Q_OBJECT
 public:
  explicit Teleprompter(QWidget* parent = nullptr);

  // Trimmed into the window, counted and shown from the top.
  void setText(const QString& text);
  // Clamped to 60..240; a change is shown and announced.
  void setWordsPerMinute(int wpm);
  void setRunning(bool running);
  // Centred at the top of the screen's available area, half its width and a third of its height.
  void showOnScreen(QScreen* screen);

  int wordsPerMinute() const { return wordsPerMinute_; }
  int words() const { return words_; }
  bool isRunning() const { return running_; }
  double offset() const { return offset_; }
  // Where the offset stops: the top of the last line, which then stands at the reading line.
  double scrollEnd();
  // One scrolling step of that many milliseconds (the timer's step, reachable by tests).
  void advance(qint64 elapsedMs);

 Q_SIGNALS:
  void wordsPerMinuteChanged(int wpm);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void step();
  void updateSpeedControls();
  double readingLine() const;

  QTextDocument document_;
  int words_ = 0;
  int wordsPerMinute_ = 130;
  double offset_ = 0;
  bool running_ = false;
  QTimer timer_;
  QElapsedTimer stepClock_;
  QLabel* speedLabel_;
  QPushButton* slower_;
  QPushButton* faster_;
  QPoint dragOffset_;
};

// Parts of the text between runs of white space.
int countWords(const QString& text);
QString prompterText();
int prompterWordsPerMinute();
void setPrompterWordsPerMinute(int wpm);
// The text dialog, modal; true when the user chose "Use This Text" (the text is then stored as written).
bool editTeleprompterText(QWidget* parent);

}  // namespace kd
