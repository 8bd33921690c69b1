#pragma once

// UI text translation: every user-visible text is English in the code and passes through kd::tr.
// The table is built once at start-up, before any worker thread exists, and read without a lock
// afterwards; tr and trN may be called from any thread.

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTranslator>

class QCoreApplication;

namespace kd {

struct Language {
  QString code;
  QString name;
};

// Translated text of an English source text (UTF-8; null counts as empty).
QString tr(const char* source);

// Singular or plural form by the active language's plural rule; the count is not inserted.
QString trN(const char* singular, const char* plural, qint64 n);

QString translate(const QString& source);

// 0 singular, 1 plural, 2 the third (Polish "many") form.
int pluralForm(const QString& code, qint64 n);

QList<Language> languages();
QString currentLanguage();
QString languageForLocale(const QString& choice, const QLocale& system);

// Bytes of ":/lang/<code>.json"; empty when there is no such resource.
QByteArray readLanguageFile(const QString& code);

// Installs a language table; false (and nothing changed) when json is not a JSON object.
bool setLanguageTable(const QString& code, const QByteArray& json);

// Start-up choice of the language; returns the code finally used.
QString installTranslations(QCoreApplication* application);

QString languageSetting();
void setLanguageSetting(const QString& choice);

void recordAskedTexts(bool on);
QStringList askedTexts();
QByteArray askedTextsJson();

void installQtTexts(QObject* application);

// Answers nine of Qt's own contexts from the program's table, so that buttons of message
// boxes and dialogs speak the same words as the rest of the program.
class QtTexts : public QTranslator {
  Q_OBJECT
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override;
};

}  // namespace kd
