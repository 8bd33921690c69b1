// The next start in a fresh process: loads the plugin folders it is given (none given: the program's
// two folders) the way start-up does, with "plugins/disabled" from the settings, and prints every entry,
// the plugins' log lines and the plugin effects in the catalogue.
//
// plugin_load_child [--program <folder>] [folders...]

#include <QCoreApplication>
#include <QSettings>
#include <QTextStream>

#include "app/core/log.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "render/effect_catalogue.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Kadrelino"));
  QCoreApplication::setApplicationName(QStringLiteral("Kadrelino"));
  QStringList arguments = QCoreApplication::arguments().mid(1);
  QString program;
  if (arguments.size() >= 2 && arguments[0] == QStringLiteral("--program")) {
    program = arguments[1];
    arguments = arguments.mid(2);
  }
  if (arguments.isEmpty()) arguments = kd::pluginFolders();

  QTextStream out(stdout);
  QObject::connect(kd::Log::instance(), &kd::Log::userMessage,
                   [&out](const QString& text) { out << "log\t" << text << "\n"; });
  const QStringList disabledList = QSettings().value(QStringLiteral("plugins/disabled")).toStringList();
  kd::PluginRegistry::instance().loadAll(arguments, QSet<QString>(disabledList.begin(), disabledList.end()), program);

  const QString separator = QStringLiteral(",");
  for (const kd::PluginEntry& entry : kd::PluginRegistry::instance().entries()) {
    QStringList effects;
    for (const kd::PluginEffectSummary& effect : entry.effects) effects << effect.category + QLatin1Char(':') + effect.name;
    out << "entry\t"
        << QStringList{entry.id, QString::number(entry.status), entry.name, entry.version, entry.statusText,
                       effects.join(separator), entry.transitionNames.join(separator),
                       entry.letterAnimationNames.join(separator), entry.titleNames.join(separator)}
               .join(QLatin1Char('|'))
        << "\n";
  }
  for (const kd::EffectDefinition& definition : kd::effectCatalogue())
    if (definition.id.startsWith(QStringLiteral("plugin."))) out << "effect\t" << definition.id << "\n";
  out.flush();
  return 0;
}
