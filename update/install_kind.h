#pragma once

// How this copy of the program was installed, which decides how it can be updated.
//
// Thread: any. No failure.

#include <QString>

namespace kd::update {

// The numbers are fixed.
enum class InstallKind { Installed = 0, UnpackedFolder = 1, AppImage = 2, Other = 3, StorePackage = 4 };

// From the program's folder: StorePackage when "../AppxManifest.xml" exists, else AppImage when the
// environment variable APPIMAGE is not empty, else, when "LICENSE.txt" is in the folder, Installed if
// "../Uninstall.exe" exists and UnpackedFolder if not, else Other (a build folder, a distribution's
// package).
InstallKind detectInstallKind(const QString& programFolder);

// "installed", "unpacked folder", "AppImage", "other", "store package": for log lines.
QString installKindName(InstallKind kind);

}  // namespace kd::update
