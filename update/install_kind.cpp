/*
 * Tells how the running copy was installed from marker files around the program's folder and one
 * environment variable; the first test that holds decides, so their order matters.
 */
#include "update/install_kind.h"

#include <QDir>
#include <QFileInfo>

namespace kd::update {

InstallKind detectInstallKind(const QString& programFolder) {
  const QDir folder(programFolder);
  if (QFileInfo::exists(folder.filePath(QStringLiteral("../AppxManifest.xml"))))
    return InstallKind::StorePackage;
  if (!qEnvironmentVariableIsEmpty("APPIMAGE")) return InstallKind::AppImage;
  // Uninstall.exe alone decides nothing: without the licence text in the program's folder the copy
  // is Other.
  if (QFileInfo::exists(folder.filePath(QStringLiteral("LICENSE.txt")))) {
    return QFileInfo::exists(folder.filePath(QStringLiteral("../Uninstall.exe")))
               ? InstallKind::Installed
               : InstallKind::UnpackedFolder;
  }
  return InstallKind::Other;
}

QString installKindName(InstallKind kind) {
  switch (kind) {
    case InstallKind::Installed:
      return QStringLiteral("installed");
    case InstallKind::UnpackedFolder:
      return QStringLiteral("unpacked folder");
    case InstallKind::AppImage:
      return QStringLiteral("AppImage");
    case InstallKind::Other:
      return QStringLiteral("other");
    case InstallKind::StorePackage:
      return QStringLiteral("store package");
  }
  // Reached only by a value outside the enumeration; leaving default out of the switch lets the
  // compiler warn about an unhandled kind.
  return QStringLiteral("other");
}

}  // namespace kd::update
