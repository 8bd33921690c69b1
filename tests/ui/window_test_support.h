#pragma once

// Helpers of the window tests: waiting on the event loop, answering the next modal box by the text
// of one of its buttons, fresh settings per test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "support/test_support.h"
#include "ui/prompts.h"

namespace kd::test {

// Runs the event loop until done() holds or timeoutMs passed; returns done().
template <typename Done>
bool waitFor(Done done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

// What a scripted answer saw.
struct SeenBox {
  int count = 0;
  QString headline;  // the box's text (rich text with the headline)
  QString detail;
  QString detailedText;
  QStringList buttons;
};

// Answers every modal message box that comes up while it lives: clicks the button whose text is
// `answer` (or the escape button when there is none) and records what the box said.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QString answer) : answer_(std::move(answer)), seen_(std::make_shared<SeenBox>()) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this]() { answerIfShown(); });
    timer_.start();
  }
  const SeenBox& seen() const { return *seen_; }

 private:
  void answerIfShown() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    seen_->count += 1;
    seen_->headline = box->text();
    seen_->detail = box->informativeText();
    seen_->detailedText = box->detailedText();
    seen_->buttons.clear();
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      seen_->buttons.append(button->text());
      if (button->text() == answer_) chosen = button;
    }
    if (chosen)
      chosen->click();
    else
      box->reject();
  }
  QString answer_;
  std::shared_ptr<SeenBox> seen_;
  QTimer timer_;
};

// Every file chooser answered with `files` while it lives.
class FileAnswer {
 public:
  explicit FileAnswer(QStringList files) {
    setFileChoiceHook([files](FileChoice, const QString&) { return files; });
  }
  ~FileAnswer() { setFileChoiceHook({}); }
};

// Fresh settings for each test.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    QSettings().sync();
  }
};

}  // namespace kd::test
