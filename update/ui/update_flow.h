#pragma once

// The update flow: ties the update service to the user. It runs the quiet check at start and the
// check asked for from Help > Check for Updates, shows an offer in the update dialog, downloads an
// accepted AppImage update, closes the window, starts the new AppImage and quits. Every other copy
// is sent to the download page. At the next start it finishes the update: the recorded keys and the
// staging folder go, the previous AppImage is removed, and what is new is shown once.
//
// Thread: GUI thread. Start-up owns it and destroys it after the event loop, before the main window.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "update/install_kind.h"
#include "update/manifest.h"
#include "update/ui/update_dialog.h"
#include "update/update_source.h"

namespace kd {

class UpdateService;

class UpdateFlow : public QObject {
  Q_OBJECT
 public:
  // window is the main window (dialogs are shown over it, it is not owned); kind is Installed,
  // UnpackedFolder or AppImage (start-up maps Other and StorePackage to UnpackedFolder).
  UpdateFlow(QWidget* window, update::Source source, update::InstallKind kind, QObject* parent = nullptr);
  ~UpdateFlow() override;

  const update::Source& source() const { return source_; }
  update::InstallKind installKind() const { return kind_; }
  QWidget* window() const { return window_; }
  UpdateService& service() const { return *service_; }
  // The offer dialog while it is open.
  UpdateDialog* dialog() const { return dialog_; }

  // A quiet check (start-up); nothing while the offer dialog is open.
  void checkNow();
  // A check the user asked for: it always answers, with the offer, "up to date" or the reason.
  void checkFromMenu();
  // At start: consumes what the install step recorded, removes the staging folder and the previous
  // AppImage, and shows what is new once.
  void finishInstalledUpdate();

  // The download page: "https://<product domain>/#download".
  static QUrl downloadPage();
  // Tests: what the install step calls to end the program (QCoreApplication::quit by default).
  static void setQuitFunction(std::function<void()> quit);

 private:
  void startCheck(bool interactive);
  void onOffered(const update::Manifest& manifest, update::Offer offer);
  void startUpdate();
  void openDownloadPage();
  void install(const QString& path);

  QPointer<QWidget> window_;
  update::Source source_;
  update::InstallKind kind_;
  UpdateService* service_ = nullptr;
  QPointer<UpdateDialog> dialog_;
  update::Manifest manifest_;
  bool interactive_ = false;
  bool cancelled_ = false;
};

}  // namespace kd
