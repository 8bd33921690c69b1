#pragma once

// Shared pieces of the settings dialog tests: a clean settings store per case, KADRELINO_AI set or
// not, and the widgets by object name.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QTest>

#include "ui/settings/settings_dialog.h"

namespace kd::test {

class SettingsCase : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    qunsetenv("KADRELINO_AI");
  }
  void TearDown() override {
    QSettings().clear();
    qunsetenv("KADRELINO_AI");
  }

  // Every key and value of the settings store.
  static QVariantMap allSettings() {
    QSettings settings;
    QVariantMap values;
    for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
    return values;
  }

  template <typename Widget>
  static Widget* child(QWidget* dialog, const char* name) {
    auto* found = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  static QPushButton* buttonWithText(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == text) return button;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }

  static QCheckBox* boxWithText(QWidget* dialog, const QString& text) {
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
      if (box->text() == text) return box;
    ADD_FAILURE() << "no check box " << text.toStdString();
    return nullptr;
  }

  static void pressOk(SettingsDialog& dialog) {
    QPushButton* ok = buttonWithText(&dialog, QStringLiteral("OK"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  }
};

}  // namespace kd::test
