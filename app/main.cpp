#include <QApplication>

#include "app/log.h"
#include "app/translation.h"
#include "app/version.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationVersion(QString::fromLatin1(kd::kVersion));
  qInfo("Kadrelino %s starting", kd::kVersion);
  return 0;
}
