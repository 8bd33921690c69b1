/*
 * Source texts in English are the keys of a table loaded once at start-up, and a text without an
 * entry is shown as it is. installTranslations picks the language, fills the table through
 * setLanguageTable, sets the default locale and then installs translators for Qt's own texts, the
 * last of which looks into the same table. tr and trN both go through translate, which can also
 * record the texts asked for or wrap them in marks for the "pseudo" language. The table has to be
 * complete before other threads start, because lookups take no lock.
 */
#include "app/core/translation.h"

#include <QCoreApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QSet>
#include <QSettings>
#include <mutex>

namespace kd {
namespace {

const QString kLanguageKey = QStringLiteral("ui/language");
const QChar kPseudoOpen(0x00AB);
const QChar kPseudoClose(0x00BB);

struct LanguageState {
  QString code = QStringLiteral("en");
  // Written only before worker threads exist; read without a lock afterwards.
  QHash<QString, QString> table;
  // Holds the third plural form by plural source text; it is filled only from entries that give
  // two forms.
  QHash<QString, QString> manyForms;
  bool pseudo = false;
  bool recordAsked = false;
  std::mutex askedMutex;
  QSet<QString> asked;  // guarded by askedMutex
};

LanguageState& state() {
  static LanguageState s;
  return s;
}

}  // namespace

QString translate(const QString& source) {
  LanguageState& s = state();
  // Recorded before any lookup, so the list also holds texts without a translation. With recording
  // off, no lock is taken.
  if (s.recordAsked && !source.isEmpty()) {
    std::lock_guard<std::mutex> lock(s.askedMutex);
    s.asked.insert(source);
  }
  if (s.pseudo) {
    // A text that already has the opening mark is returned unchanged, so translating a result
    // again does not wrap it twice.
    if (source.isEmpty() || source.startsWith(kPseudoOpen)) return source;
    return kPseudoOpen + source + kPseudoClose;
  }
  const auto it = s.table.constFind(source);
  if (it != s.table.constEnd()) return it.value();
  return source;
}

QString tr(const char* source) {
  return translate(source ? QString::fromUtf8(source) : QString());
}

// Returns 0 for the singular, 1 for the plural and 2 for the Polish "many" form. French and
// Portuguese use the singular for 0 as well; the unsigned cast turns a negative number into a huge
// one, hence plural.
int pluralForm(const QString& code, qint64 n) {
  if (code == QLatin1String("fr") || code == QLatin1String("pt")) return static_cast<quint64>(n) > 1 ? 1 : 0;
  if (code == QLatin1String("pl")) {
    if (n == 1) return 0;
    const qint64 mod10 = n % 10;
    const qint64 mod100 = n % 100;
    // The teens are an exception: 3 and 22 give form 1, but 12 ends in 2 and still gives form 2,
    // as do 5 and 21.
    if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) return 1;
    return 2;
  }
  return n == 1 ? 0 : 1;
}

// Only chooses the text; n is not put into it, so a placeholder is left for the caller to fill.
QString trN(const char* singular, const char* plural, qint64 n) {
  LanguageState& s = state();
  const int form = pluralForm(s.code, n);
  if (form == 0) return tr(singular);
  if (form == 2 && !s.manyForms.isEmpty()) {
    const QString source = plural ? QString::fromUtf8(plural) : QString();
    const auto it = s.manyForms.constFind(source);
    if (it != s.manyForms.constEnd()) {
      translate(source);  // keeps the asked-texts record complete
      return it.value();
    }
  }
  // Also the way out for form 2 when no separate text exists, so Polish then shows its form 1
  // text.
  return tr(plural);
}

QList<Language> languages() {
  return {
      {QStringLiteral("en"), QStringLiteral("English")},
      {QStringLiteral("de"), QStringLiteral("Deutsch")},
      {QStringLiteral("es"), QString::fromUtf8("Español")},
      {QStringLiteral("fr"), QString::fromUtf8("Français")},
      {QStringLiteral("it"), QStringLiteral("Italiano")},
      {QStringLiteral("pl"), QStringLiteral("Polski")},
      {QStringLiteral("pt"), QString::fromUtf8("Português (Brasil)")},
  };
}

QString currentLanguage() {
  return state().code;
}

static bool isOffered(const QString& code) {
  for (const Language& l : languages())
    if (l.code == code) return true;
  return false;
}

QString languageForLocale(const QString& choice, const QLocale& system) {
  if (isOffered(choice)) return choice;
  // Reduces the locale to its language: "de_AT" becomes "de". A choice such as "system" is not in
  // the list and so ends up here.
  const QString base = system.name().section(QLatin1Char('_'), 0, 0);
  if (isOffered(base)) return base;
  return QStringLiteral("en");
}

QByteArray readLanguageFile(const QString& code) {
  QFile file(QStringLiteral(":/lang/%1.json").arg(code));
  // An empty result is no JSON object, so setLanguageTable turns a missing file into a plain
  // false.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool setLanguageTable(const QString& code, const QByteArray& json) {
  LanguageState& s = state();
  s.pseudo = (code == QLatin1String("pseudo"));
  if (s.pseudo || code == QLatin1String("en")) {
    s.table.clear();
    s.manyForms.clear();
    s.code = code;
    return true;
  }
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) return false;
  // Filled apart and moved into place at the end, so unreadable JSON leaves the texts and the
  // language code as they were.
  QHash<QString, QString> table;
  QHash<QString, QString> many;
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue value = it.value();
    if (value.isString()) {
      // Empty translations are skipped, so the English source appears instead of a blank label.
      if (!value.toString().isEmpty()) table.insert(it.key(), value.toString());
    } else if (value.isArray()) {
      // An array carries plural forms: "files": ["pliki", "plików"] puts the first into the table,
      // used for 3, and the second into the many forms, used for 5.
      const QJsonArray forms = value.toArray();
      if (!forms.isEmpty() && forms.at(0).isString() && !forms.at(0).toString().isEmpty())
        table.insert(it.key(), forms.at(0).toString());
      if (forms.size() == 2 && forms.at(1).isString() && !forms.at(1).toString().isEmpty())
        many.insert(it.key(), forms.at(1).toString());
    }
  }
  s.table = std::move(table);
  s.manyForms = std::move(many);
  s.code = code;
  return true;
}

QString languageSetting() {
  return QSettings().value(kLanguageKey, QStringLiteral("system")).toString();
}

void setLanguageSetting(const QString& choice) {
  QSettings().setValue(kLanguageKey, choice);
}

QString installTranslations(QCoreApplication* application) {
  const QString choice =
      qEnvironmentVariableIsSet("KD_LANGUAGE") ? qEnvironmentVariable("KD_LANGUAGE") : languageSetting();
  // Returns early: the pseudo language has no locale and no Qt translation files.
  if (choice == QLatin1String("pseudo")) {
    setLanguageTable(QStringLiteral("pseudo"), {});
    return QStringLiteral("pseudo");
  }
  QString code = languageForLocale(choice, QLocale::system());
  // English needs no loading, as the state starts out with it and an empty table.
  if (code != QLatin1String("en") && !setLanguageTable(code, readLanguageFile(code))) {
    qWarning("language: the texts for '%s' could not be read; using English", code.toUtf8().constData());
    code = QStringLiteral("en");
  }
  // Set for English too, so numbers and dates follow the interface language rather than the
  // system's.
  QLocale::setDefault(QLocale(code));
  if (code == QLatin1String("en")) return code;

  auto* translator = new QTranslator(application);
  // The folder beside the program is tried first, so translations shipped with it win over those
  // of the installed Qt.
  const QStringList folders = {
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../translations")),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
  };
  bool loaded = false;
  for (const QString& folder : folders) {
    if (translator->load(QLocale(code), QStringLiteral("qt"), QStringLiteral("_"), folder) ||
        translator->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
      loaded = true;
      break;
    }
  }
  if (!loaded)
    qInfo("language: Qt's own texts for '%s' were not found (%s)", code.toUtf8().constData(),
          folders.join(QStringLiteral(", ")).toUtf8().constData());
  // Qt asks the most recently installed translator first, so the program's own wording takes
  // precedence over Qt's files.
  installQtTexts(application);
  return code;
}

void recordAskedTexts(bool on) {
  state().recordAsked = on;
}

QStringList askedTexts() {
  LanguageState& s = state();
  QStringList list;
  {
    std::lock_guard<std::mutex> lock(s.askedMutex);
    // Copied under the lock and sorted after it, so threads asking for texts are not held up.
    list = QStringList(s.asked.begin(), s.asked.end());
  }
  list.sort(Qt::CaseSensitive);
  return list;
}

QByteArray askedTextsJson() {
  return QJsonDocument(QJsonArray::fromStringList(askedTexts())).toJson(QJsonDocument::Indented);
}

void installQtTexts(QObject* application) {
  QCoreApplication::installTranslator(new QtTexts(application));
}

QString QtTexts::translate(const char* context, const char* sourceText, const char*, int) const {
  static const char* const kContexts[] = {"QPlatformTheme", "QDialogButtonBox",   "QMessageBox",
                                          "QLineEdit",      "QWidgetTextControl", "QAbstractSpinBox",
                                          "QScrollBar",     "QColorDialog",       "QInputDialog"};
  // An empty result tells Qt to ask the next translator, so every refusal here leaves the text to
  // Qt's own files.
  if (!context || !sourceText) return {};
  bool known = false;
  for (const char* c : kContexts)
    if (qstrcmp(c, context) == 0) known = true;
  if (!known || currentLanguage() == QLatin1String("en")) return {};
  const QString source = QString::fromUtf8(sourceText);
  // The namespace is needed: a bare translate would mean this member function.
  const QString t = kd::translate(source);
  if (t == source) return {};
  return t;
}

bool QtTexts::isEmpty() const {
  // A QTranslator without a loaded file counts as empty; this one takes its texts from the table
  // and must say otherwise.
  return false;
}

}  // namespace kd

#include "moc_translation.cpp"
