/*
 * Covers the path of a text from its English source to the shown translation: choice of language,
 * table lookup, plural form and fallback to English. The active table, the recording of asked
 * texts and the default locale are shared by the process, so the tests that change the language
 * return to English at the end. Other checks read the built-in tables themselves and compare their
 * keys and placeholders.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "app/core/translation.h"

namespace kd {
namespace {

struct PluralCase {
  const char* code;
  qint64 n;
  int form;
};

TEST(Translation, PluralRules) {
  // Polish needs the last two digits as well as the last one: 2 and 22 take form 1, but 12 and 112
  // take form 2. French counts 0 as singular, English does not, and negative numbers are never
  // singular here.
  const PluralCase cases[] = {
      {"pl", 1, 0}, {"pl", 2, 1},  {"pl", 5, 2}, {"pl", 12, 2}, {"pl", 22, 1},    {"pl", 112, 2},
      {"pl", 0, 2}, {"pl", -2, 2}, {"fr", 0, 0}, {"fr", 1, 0},  {"fr", 2, 1},     {"fr", -1, 1},
      {"pt", 1, 0}, {"en", 0, 1},  {"en", 1, 0}, {"de", 2, 1},  {"pseudo", 1, 0},
  };
  for (const PluralCase& c : cases)
    EXPECT_EQ(pluralForm(QString::fromLatin1(c.code), c.n), c.form) << c.code << " " << c.n;
}

TEST(Translation, TableAndPseudo) {
  // Valid JSON that is not an object is refused, and the language in use stays as it was.
  ASSERT_FALSE(setLanguageTable(QStringLiteral("de"), "[1, 2]"));
  EXPECT_EQ(currentLanguage(), QStringLiteral("en"));

  ASSERT_TRUE(setLanguageTable(QStringLiteral("pl"),
                               R"({"Ready": "Gotowe", "%1 clips": ["%1 klipy", "%1 klipów"], "Empty": ""})"));
  EXPECT_EQ(tr("Ready"), QStringLiteral("Gotowe"));
  // An empty translation counts as missing, so the English text is shown instead of nothing.
  EXPECT_EQ(tr("Empty"), QStringLiteral("Empty"));
  // The table has no "%1 clip", so the singular comes back in English. The list under the plural
  // text starts at form 1: a count of 2 picks its first entry and 5 its second.
  EXPECT_EQ(trN("%1 clip", "%1 clips", 1), QStringLiteral("%1 clip"));
  EXPECT_EQ(trN("%1 clip", "%1 clips", 2), QStringLiteral("%1 klipy"));
  EXPECT_EQ(trN("%1 clip", "%1 clips", 5), QString::fromUtf8("%1 klipów"));

  // The pseudo language needs no table: it wraps each text in marks, leaves an already wrapped
  // text alone so marks do not double, and keeps an empty text empty.
  ASSERT_TRUE(setLanguageTable(QStringLiteral("pseudo"), {}));
  EXPECT_EQ(tr("Ready"), QString::fromUtf8("«Ready»"));
  EXPECT_EQ(tr("«Ready»"), QString::fromUtf8("«Ready»"));
  EXPECT_EQ(tr(""), QString());
  setLanguageTable(QStringLiteral("en"), {});
}

TEST(Translation, AskedTextsSortedOnce) {
  recordAskedTexts(true);
  tr("B");
  tr("a");
  tr("A");
  tr("B");
  recordAskedTexts(false);
  const QStringList asked = askedTexts();
  // The order is case-sensitive, with capitals first: A, B, a. An alphabetical order that ignored
  // case would put "a" before "B".
  EXPECT_TRUE(asked.indexOf(QStringLiteral("A")) < asked.indexOf(QStringLiteral("B")));
  EXPECT_TRUE(asked.indexOf(QStringLiteral("B")) < asked.indexOf(QStringLiteral("a")));
  EXPECT_EQ(asked.count(QStringLiteral("B")), 1);
}

// Returns a set, so a translation may reorder or repeat placeholders: "%1 of %2" and "%2: %1"
// compare equal.
QSet<QString> placeholders(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("%\\d+"));
  QSet<QString> found;
  for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) found.insert(match.captured());
  return found;
}

// The six tables are compiled in, hold the same texts, and keep every placeholder of the English
// text: a translation without its %1 would lose the value QString::arg puts there.
TEST(Translation, TablesAreCompleteAndKeepPlaceholders) {
  QSet<QString> germanKeys;
  for (const char* code : {"de", "es", "fr", "it", "pl", "pt"}) {
    SCOPED_TRACE(code);
    const QJsonDocument doc = QJsonDocument::fromJson(readLanguageFile(QString::fromLatin1(code)));
    ASSERT_TRUE(doc.isObject());
    const QJsonObject table = doc.object();
    ASSERT_FALSE(table.isEmpty());
    const QStringList keyList = table.keys();
    const QSet<QString> keys(keyList.begin(), keyList.end());
    // German comes first in the loop and becomes the reference that the other five are compared
    // with.
    if (germanKeys.isEmpty()) germanKeys = keys;
    EXPECT_EQ(keys, germanKeys);
    for (auto it = table.begin(); it != table.end(); ++it) {
      QStringList forms;
      // A value is either one string or a list of plural forms. toArray on a string gives an empty
      // array, so just one of these two steps adds anything; a value of another type leaves the
      // list empty and fails below.
      if (it.value().isString()) forms << it.value().toString();
      for (const QJsonValue& form : it.value().toArray()) forms << form.toString();
      ASSERT_FALSE(forms.isEmpty()) << it.key().toStdString();
      for (const QString& form : forms) {
        EXPECT_FALSE(form.isEmpty()) << it.key().toStdString();
        EXPECT_EQ(placeholders(form), placeholders(it.key()))
            << it.key().toStdString() << " -> " << form.toStdString();
      }
    }
  }
  EXPECT_TRUE(readLanguageFile(QStringLiteral("nl")).isEmpty());
}

TEST(Translation, InstallFollowsTheEnvironmentAndAnswersQtTexts) {
  qputenv("KD_LANGUAGE", "de");
  EXPECT_EQ(installTranslations(qApp), QStringLiteral("de"));
  EXPECT_EQ(tr("Ready"), QStringLiteral("Bereit"));
  // Installing also changes the default locale, which is why the end of this test sets it back.
  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  // Contexts outside the nine stay with Qt's own files.
  QtTexts texts;
  // A null result tells Qt that this translator has no answer, so it goes on to the others; an
  // empty but non-null string would be taken as the translation.
  EXPECT_TRUE(texts.translate("QFileDialog", "Cancel").isNull());
  EXPECT_EQ(texts.translate("QMessageBox", "Show Details..."), QStringLiteral("Details anzeigen..."));

  // Set but empty still wins over the setting, and then follows the (English) system locale.
  // installTranslations runs once per process; start each further round from English.
  setLanguageTable(QStringLiteral("en"), {});
  // Stored before the round with the empty variable, to show that it is passed over there, and
  // then used by the last round once the variable is gone.
  setLanguageSetting(QStringLiteral("fr"));
  qputenv("KD_LANGUAGE", "");
  EXPECT_EQ(installTranslations(qApp), QStringLiteral("en"));
  EXPECT_EQ(tr("Ready"), QStringLiteral("Ready"));
  EXPECT_TRUE(texts.translate("QMessageBox", "Show Details...").isNull());

  qunsetenv("KD_LANGUAGE");
  EXPECT_EQ(installTranslations(qApp), QStringLiteral("fr"));
  EXPECT_EQ(tr("Ready"), QString::fromUtf8("Prêt"));

  setLanguageSetting(QStringLiteral("system"));
  setLanguageTable(QStringLiteral("en"), {});
  QLocale::setDefault(QLocale(QLocale::English));
}

}  // namespace
}  // namespace kd
