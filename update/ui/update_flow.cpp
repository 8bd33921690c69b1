/*
 * Carries an update from the check to the restart by reacting to the signals of the service it
 * owns and of the one offer dialog it keeps in dialog_. An offer opens the dialog, whose signals
 * start or cancel a download or open the download page, and a finished download leads to
 * install(). That step records three settings keys, starts the new AppImage and quits;
 * finishInstalledUpdate() in the next run reads and clears those keys. Dialog and window are held
 * in QPointers and tested before a method is called on them, since either may be gone when a
 * signal or timer arrives.
 */
#include "update/ui/update_flow.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/message_box.h"
#include "update/release_notes.h"
#include "update/ui/update_dialog.h"
#include "update/ui/whats_new.h"
#include "update/ui/whats_new_dialog.h"
#include "update/update_service.h"
#include "update/updated_appimage.h"

namespace kd {
namespace {

const QString kInstallingKey = QStringLiteral("update/installing");
const QString kNotesKey = QStringLiteral("update/notes");
const QString kPreviousKey = QStringLiteral("update/previous");
constexpr int kInstallDelayMs = 1600;

// A local static is built at first use, so the order of static initialisation does not matter; the
// reference lets setQuitFunction() replace it.
std::function<void()>& quitFunction() {
  static std::function<void()> quit = []() { QCoreApplication::quit(); };
  return quit;
}

}  // namespace

UpdateFlow::UpdateFlow(QWidget* window, update::Source source, update::InstallKind kind, QObject* parent)
    : QObject(parent), window_(window), source_(std::move(source)), kind_(kind) {
  setObjectName(QStringLiteral("updateFlow"));
  service_ = new UpdateService(source_, this);
  connect(service_, &UpdateService::offered, this, &UpdateFlow::onOffered);
  connect(service_, &UpdateService::upToDate, this, [this]() {
    // A quiet check that finds nothing says nothing. The dialog opened here is not kept in
    // dialog_, so it does not hold up later checks.
    if (!interactive_) return;
    UpdateDialog* answer = openWhatsNewDialog(source_.running, {}, window_);
    answer->setAttribute(Qt::WA_DeleteOnClose);
    answer->open();
  });
  connect(service_, &UpdateService::checkFailed, this, [this](const QString& reason) {
    qInfo("update: check failed: %s", qUtf8Printable(reason));
    if (interactive_) informUser(window_, MessageKind::Warning, kd::tr("Kadrelino could not check for updates"), reason);
  });
  connect(service_, &UpdateService::downloadProgress, this, [this](qint64 received, qint64 total) {
    if (dialog_) dialog_->setProgress(received, total);
  });
  connect(service_, &UpdateService::downloaded, this, [this](const QString& path) {
    if (!dialog_) return;
    dialog_->showInstalling();
    // The flow is the timer's context object, so one destroyed during the delay is not called.
    QTimer::singleShot(kInstallDelayMs, this, [this, path]() { install(path); });
  });
  connect(service_, &UpdateService::filesDownloaded, this, [this](const QString&, const QList<update::FileEntry>&) {
    // The flow never asks for a small update (installed copies get the download page).
    if (dialog_) dialog_->showFailed(kd::tr("Updates install themselves on Windows only."));
  });
  connect(service_, &UpdateService::downloadFailed, this, [this](const QString& reason) {
    if (!dialog_) return;
    // The service reports a cancel as a failed download too; cancelled_ tells the user's own
    // cancel apart.
    if (cancelled_)
      dialog_->showOffer();
    else
      dialog_->showFailed(reason);
  });
}

UpdateFlow::~UpdateFlow() = default;

QUrl UpdateFlow::downloadPage() {
  return QUrl(QStringLiteral("https://") + productDomain() + QStringLiteral("/#download"));
}

void UpdateFlow::setQuitFunction(std::function<void()> quit) {
  // An empty function restores the default, as calling an empty std::function would throw.
  quitFunction() = quit ? std::move(quit) : std::function<void()>([]() { QCoreApplication::quit(); });
}

void UpdateFlow::checkNow() {
  startCheck(false);
}

void UpdateFlow::checkFromMenu() {
  startCheck(true);
}

void UpdateFlow::startCheck(bool interactive) {
  if (dialog_) {
    if (interactive) dialog_->raise();
    return;
  }
  qInfo("update: check %s (%s, running %s, %s)", interactive ? "asked for by the user" : "at start",
        qUtf8Printable(update::installKindName(kind_)), qUtf8Printable(update::versionText(source_.running)),
        qUtf8Printable(source_.manifestUrl.toString()));
  // A menu check while a quiet one runs is answered by the running one, as if asked for.
  interactive_ = interactive || (interactive_ && service_->isChecking());
  // interactive_ has to be set before this call: an unacceptable address makes check() emit
  // checkFailed before it returns, and the handler reads the flag.
  service_->check();
}

void UpdateFlow::onOffered(const update::Manifest& manifest, update::Offer offer) {
  if (dialog_) return;
  manifest_ = manifest;
  Log::user(kd::tr("Kadrelino %1 is available.").arg(update::versionText(manifest.version)));
  // Only an AppImage is put in place here; every other copy is sent to the download page.
  update::InstallKind shown = kind_;
  // shown is the kind the dialog is built for, and an AppImage without a usable download in the
  // manifest is treated like an unpacked folder; kind_ keeps the real kind for
  // setRunsAsAppImage().
  if (kind_ != update::InstallKind::AppImage || !manifest.appimage.url.isValid() || manifest.appimage.url.isEmpty())
    shown = update::InstallKind::UnpackedFolder;
  auto* dialog = new UpdateDialog(manifest, source_.running, offer == update::Offer::Mandatory, shown, window_);
  dialog->setRunsAsAppImage(kind_ == update::InstallKind::AppImage);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  connect(dialog, &UpdateDialog::updateRequested, this, &UpdateFlow::startUpdate);
  connect(service_, &UpdateService::pictureFetched, dialog, &UpdateDialog::setTourPicture, Qt::UniqueConnection);
  if (dialog->releaseTour()) service_->fetchPictures(manifest, currentLanguage() == QLatin1String("de"));
  connect(dialog, &UpdateDialog::cancelRequested, this, [this]() {
    // Set before cancel(), whose abort can deliver downloadFailed before it returns.
    cancelled_ = true;
    service_->cancel();
  });
  connect(dialog, &UpdateDialog::postponed, dialog, &UpdateDialog::dismiss);
  connect(dialog, &UpdateDialog::quitRequested, this, [this]() {
    if (window_) window_->close();
  });
  connect(dialog, &UpdateDialog::downloadPageRequested, this, &UpdateFlow::openDownloadPage);
  dialog->open();
}

void UpdateFlow::startUpdate() {
  if (!dialog_ || service_->isDownloading() || service_->hasSmallUpdate()) return;
  if (kind_ != update::InstallKind::AppImage) return;  // its dialog offers the download page instead
  // Cleared for the new attempt; otherwise an earlier cancel would turn a real failure into a
  // silent return to the offer.
  cancelled_ = false;
  dialog_->showDownloading();
  service_->downloadAppImage(manifest_, qEnvironmentVariable("APPIMAGE"));
}

void UpdateFlow::openDownloadPage() {
  const QUrl page = downloadPage();
  if (!openWebAddress(page)) {
    informUser(dialog_ ? static_cast<QWidget*>(dialog_.data()) : window_.data(), MessageKind::Warning,
               kd::tr("The download page could not be opened."), page.toString());
    return;
  }
  // A mandatory offer closes the main window once the page is open; an optional one just goes
  // away.
  if (dialog_ && dialog_->isMandatory()) {
    if (window_) window_->close();
    return;
  }
  if (dialog_) dialog_->dismiss();
}

void UpdateFlow::install(const QString& path) {
  // Closing comes first because the window may refuse; then nothing is recorded or started and the
  // offer comes back.
  if (!window_ || !window_->close()) {
    if (dialog_) dialog_->showOffer();
    return;
  }
  QSettings settings;
  const QString previous = qEnvironmentVariable("APPIMAGE");
  settings.setValue(kInstallingKey, update::versionText(manifest_.version));
  settings.setValue(kNotesKey, update::noteLinesToShow(manifest_, source_.running));
  settings.setValue(kPreviousKey, previous);
  // Written out before the new AppImage starts, because its finishInstalledUpdate() reads these
  // keys. If the start fails they are removed again, and the program still quits, its window being
  // closed already.
  settings.sync();
  QString error;
  if (!update::startUpdatedAppImage(path, previous, &error)) {
    qWarning("update: %s", qUtf8Printable(error));
    settings.remove(kInstallingKey);
    settings.remove(kNotesKey);
    settings.remove(kPreviousKey);
    settings.sync();
  }
  quitFunction()();
}

void UpdateFlow::finishInstalledUpdate() {
  QSettings settings;
  const QString installed = settings.value(kInstallingKey).toString();
  const QStringList notes = settings.value(kNotesKey).toStringList();
  const QString previous = settings.value(kPreviousKey).toString();
  // The keys go before anything is decided, so a record is used for one start at most.
  settings.remove(kInstallingKey);
  settings.remove(kNotesKey);
  settings.remove(kPreviousKey);
  update::removeStagingFolder();
  const std::optional<update::Version> version = update::parseVersion(installed);
  // The replaced AppImage is removed only when the recorded version is the one running: with 2.1.0
  // recorded and 2.0.9 started, it stays and the ordinary what's-new rules apply.
  if (!installed.isEmpty() && version && *version == source_.running) {
    Log::user(kd::tr("Kadrelino was updated to %1.").arg(installed));
    // The new version runs, so the one it replaced can go now.
    update::removePreviousAppImage(previous, qEnvironmentVariable("APPIMAGE"));
    showWhatsNewOnce(window_, source_.running, installed, notes);
    return;
  }
  showWhatsNewOnce(window_, source_.running, QString(), QStringList());
}

}  // namespace kd

#include "moc_update_flow.cpp"
