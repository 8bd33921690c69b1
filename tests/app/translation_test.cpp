/*
 * Checks the choice of plural form, the lookup of texts in a language table and the recording of
 * the texts asked for. The language and the recording are global state, so each test that changes
 * them puts them back at its end.
 */
#include <gtest/gtest.h>

#include "app/translation.h"

namespace kd {
namespace {

struct PluralCase {
  const char* code;
  qint64 n;
  int form;
};

TEST(Translation, PluralRules) {
  // Polish has three forms: 22 takes form 1 like 2, while 12 and 112 take form 2 like 5. Negative
  // numbers do not follow their absolute value: -2 gives 2 although 2 gives 1.
  const PluralCase cases[] = {
      {"pl", 1, 0},  {"pl", 2, 1},  {"pl", 5, 2}, {"pl", 12, 2}, {"pl", 22, 1}, {"pl", 112, 2},
      {"pl", 0, 2},  {"pl", -2, 2}, {"fr", 0, 0}, {"fr", 1, 0},  {"fr", 2, 1},  {"fr", -1, 1},
      {"pt", 1, 0},  {"en", 0, 1},  {"en", 1, 0}, {"de", 2, 1},  {"pseudo", 1, 0},
  };
  for (const PluralCase& c : cases)
    EXPECT_EQ(pluralForm(QString::fromLatin1(c.code), c.n), c.form) << c.code << " " << c.n;
}

TEST(Translation, TableAndPseudo) {
  ASSERT_FALSE(setLanguageTable(QStringLiteral("de"), "[1, 2]"));
  EXPECT_EQ(currentLanguage(), QStringLiteral("en"));

  // The list under the plural text starts at form 1: the number 2 has form 1 and takes the first
  // entry, 5 has form 2 and takes the second. Form 0 has no translation here, so the English
  // singular comes back. An empty translation counts as none.
  ASSERT_TRUE(setLanguageTable(QStringLiteral("pl"),
                               R"({"Ready": "Gotowe", "%1 clips": ["%1 klipy", "%1 klipów"], "Empty": ""})"));
  EXPECT_EQ(tr("Ready"), QStringLiteral("Gotowe"));
  EXPECT_EQ(tr("Empty"), QStringLiteral("Empty"));
  EXPECT_EQ(trN("%1 clip", "%1 clips", 1), QStringLiteral("%1 clip"));
  EXPECT_EQ(trN("%1 clip", "%1 clips", 2), QStringLiteral("%1 klipy"));
  EXPECT_EQ(trN("%1 clip", "%1 clips", 5), QString::fromUtf8("%1 klipów"));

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
  // The order is by character code, so capitals come before small letters: A, B, a.
  EXPECT_TRUE(asked.indexOf(QStringLiteral("A")) < asked.indexOf(QStringLiteral("B")));
  EXPECT_TRUE(asked.indexOf(QStringLiteral("B")) < asked.indexOf(QStringLiteral("a")));
  EXPECT_EQ(asked.count(QStringLiteral("B")), 1);
}

}  // namespace
}  // namespace kd
