#pragma once

// The update flow: checks for a newer version at start or when the user asks, and (once the updater
// is built) downloads, verifies and installs it. So far it makes no network request: a check is logged,
// and a check the user asked for tells them that this version cannot look for updates.
//
// Thread: GUI thread. main owns it and destroys it after the event loop, before the main window.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "update/install_kind.h"
#include "update/update_source.h"

class QMessageBox;

namespace kd {

class UpdateFlow : public QObject {
  Q_OBJECT
 public:
  // window is the main window (dialogs are shown over it, it is not owned); kind is never Other or
  // StorePackage (main maps both to UnpackedFolder).
  UpdateFlow(QWidget* window, update::Source source, update::InstallKind kind);
  ~UpdateFlow() override;

  const update::Source& source() const { return source_; }
  update::InstallKind installKind() const { return kind_; }
  QWidget* window() const { return window_; }

  // Starts a check that the user did not ask for, unless the update dialog is open.
  void checkNow();

  int checksStarted() const { return checksStarted_; }

 public Q_SLOTS:
  // Like checkNow, but asked for by the user.
  void checkOnRequest();

 Q_SIGNALS:
  void checkStarted(bool askedByUser);

 private:
  void startCheck(bool askedByUser);

  QPointer<QWidget> window_;
  update::Source source_;
  update::InstallKind kind_;
  QPointer<QMessageBox> dialog_;
  int checksStarted_ = 0;
};

}  // namespace kd
