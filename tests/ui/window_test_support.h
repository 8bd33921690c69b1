#pragma once

// Helpers of the window tests: waiting on the event loop, answering the next modal box by the text
// of one of its buttons, fresh settings per test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "support/test_support.h"
#include "support/wait_for.h"
#include "ui/kit/prompt_seam.h"

namespace kd::test {

// What a scripted answer saw.
struct SeenBox {
  int count = 0;
  QString headline;  // plain
  QString detail;
  QStringList buttons;
};

// The answers the helpers below give through the prompt seam while they live.
struct PromptScript {
  bool answersBoxes = false;
  QString boxAnswer;
  bool answersFiles = false;
  QStringList files;
  SeenBox seen;
  int users = 0;
  static PromptScript& instance() {
    static PromptScript script;
    return script;
  }
  void use() {
    if (users++ > 0) return;
    setPromptResponder([](const Prompt& prompt) {
      PromptScript& script = instance();
      PromptAnswer answer;
      if (prompt.type == PromptType::Message) {
        script.seen.count += 1;
        script.seen.headline = prompt.headline;
        script.seen.detail = prompt.detail;
        script.seen.buttons = prompt.buttons;
        if (script.answersBoxes) answer.button = script.boxAnswer;
      } else if (script.answersFiles) {
        answer.paths = script.files;
      }
      return answer;
    });
  }
  void release() {
    if (--users == 0) setPromptResponder({});
  }
};

// Answers every message box that comes up while it lives by clicking the button whose text is
// `answer` (a text no button has dismisses the box), and records what the box said. File dialogs
// are cancelled unless a FileAnswer lives too.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QString answer) {
    PromptScript& script = PromptScript::instance();
    script.use();
    script.answersBoxes = true;
    script.boxAnswer = std::move(answer);
    script.seen = SeenBox();
  }
  ~BoxAnswerer() {
    PromptScript::instance().answersBoxes = false;
    PromptScript::instance().release();
  }
  const SeenBox& seen() const { return PromptScript::instance().seen; }
};

// Every file dialog answered with `files` while it lives (message boxes are dismissed unless a
// BoxAnswerer lives too).
class FileAnswer {
 public:
  explicit FileAnswer(QStringList files) {
    PromptScript& script = PromptScript::instance();
    script.use();
    script.answersFiles = true;
    script.files = std::move(files);
  }
  ~FileAnswer() {
    PromptScript::instance().answersFiles = false;
    PromptScript::instance().release();
  }
};

// A person's double-click: press, release, the double-click press, release (QTest's mouseDClick on a
// widget sends only the third).
inline void doubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Fresh settings for each test.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    QSettings().sync();
  }
};

// A file in the test's folder of the build, where pictures and files kept for a look go.
inline QString artefactPath(const QString& name) {
  return QDir(qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath())).filePath(name);
}

}  // namespace kd::test
