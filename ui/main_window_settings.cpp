// The window's settings commands: the settings dialog with the record of hooks, caches and folders it
// gets from the window, and the keyboard shortcuts dialog whose keys the window applies and stores.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QStandardPaths>

#include "ai/connection/ai_bridge.h"
#include "app/core/log.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "media/proxy_manager.h"
#include "media/thumbnail_cache.h"
#include "media/waveform_cache.h"
#include "playback/playback_controller.h"
#include "model/io/autosave.h"
#include "playback/render_cache.h"
#include "ui/action_keys.h"
#include "ui/main_window.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/shortcuts_dialog.h"

namespace kd {

// Connects the settings and shortcuts dialogs to the window. makeSettingsHost fills a record of
// callbacks, cache rows, folders and status texts, and openSettingsPage builds a new one for each
// opening, so the texts are those of that moment. The callbacks capture the window or objects it
// uses, and they prefer a menu action where one exists. Clearing the proxies needs an order of its
// own: jobs are cancelled, playback is paused and its decoders released before files are removed,
// and the picture and status are refreshed afterwards.
void MainWindow::deleteAllProxyFiles() {
  proxyManager_->cancelAll();
  playback_->pause();
  // No proxy file may be open while it is removed.
  playback_->releaseDecoders();
  // Only regular files directly in the folder go, never through a link: the folder may hold one that
  // points anywhere.
  const QFileInfo folder(proxyManager_->proxyFolder());
  if (folder.isDir() && !folder.isSymLink()) {
    const QDir dir(folder.absoluteFilePath());
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
      if (file.isFile() && !file.isSymLink()) QFile::remove(file.absoluteFilePath());
  }
  playback_->refresh();
  refreshPreviewStatus();
}

SettingsHost MainWindow::makeSettingsHost() {
  SettingsHost host;
  host.findAction = [this](const QString& id) { return action(id); };
  // The entry is looked up by object name, so 5 minutes looks for "autosave.5". Triggering it
  // takes the same path as choosing it in the menu; a value with no entry is set directly.
  host.setAutosaveMinutes = [this](int minutes) {
    if (auto* entry = findChild<QAction*>(QStringLiteral("autosave.%1").arg(minutes)))
      entry->activate(QAction::Trigger);
    else
      setAutosaveMinutes(minutes);
  };
  host.setLanguage = [this](const QString& code) {
    if (auto* entry = findChild<QAction*>(QStringLiteral("language.") + code))
      entry->activate(QAction::Trigger);
    else
      switchLanguage(code);
  };
  host.offerTour = [this]() { offerTutorial(); };
  if (QAction* diagnostics = action(QStringLiteral("help.diagnostics")))
    host.openDiagnostics = [diagnostics]() { diagnostics->activate(QAction::Trigger); };
  host.applied = [this]() {
    // The setting is in gigabytes and a shift by 30 makes it bytes: 2 becomes 2147483648. It is
    // widened to 64 bits first, because that already exceeds a 32-bit int.
    RenderCache::instance()->setLimit(qint64(renderCacheGbSetting()) << 30);
    applyAiConnection();
    refreshAiChat();
  };

  ThumbnailCache* thumbnails = thumbnailCache_;
  WaveformCache* waveforms = waveformCache_;
  ProxyManager* proxies = proxyManager_;
  // Each row holds an id, a title, an explanation, a function for the size and one that clears the
  // cache. The proxies are cleared through deleteAllProxyFiles and not by the manager alone, since
  // playback may hold such files open.
  host.cacheKinds = {
      {QStringLiteral("thumbnails"), kd::tr("Thumbnails"), kd::tr("The small pictures of clips in the library and on the timeline."),
       [thumbnails]() { return thumbnails->diskUsage(); }, [thumbnails]() { thumbnails->clear(); }},
      {QStringLiteral("waveforms"), kd::tr("Waveforms"), kd::tr("The drawn sound of clips on the timeline."),
       [waveforms]() { return waveforms->diskUsage(); }, [waveforms]() { waveforms->clear(); }},
      {QStringLiteral("proxies"), kd::tr("Proxies"),
       kd::tr("Smaller copies of large videos for a smooth preview. Making them again takes a while."),
       [proxies]() { return proxies->diskUsage(); }, [this]() { deleteAllProxyFiles(); }},
      {QStringLiteral("render"), kd::tr("Render files"), kd::tr("The parts \"Render Preview\" made, of all projects."),
       []() { return RenderCache::instance()->totalBytes(); },
       [this]() {
         // The menu command is preferred, so clearing here does what the Timeline menu does; the
         // cache is emptied directly when that action does not exist.
         if (QAction* remove = action(QStringLiteral("timeline.deleteRenderFiles")))
           remove->activate(QAction::Trigger);
         else
           RenderCache::instance()->deleteAll();
       }},
  };
  host.folders = {
      {kd::tr("Backups"), kd::tr("Autosaved copies of projects that were not saved yet."), untitledAutosaveDir()},
      {kd::tr("Cache"), kd::tr("Thumbnails, waveforms, proxies and render files."),
       QStandardPaths::writableLocation(QStandardPaths::CacheLocation)},
      {kd::tr("Logs"), kd::tr("What Kadrelino wrote down while running; useful when you report a problem."),
       Log::filePath().isEmpty()
           ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs")
           : QFileInfo(Log::filePath()).absolutePath()},
  };
  if (previewLabel_) host.previewStatus = previewLabel_->text();
  // The AI status stays empty unless the bridge is listening.
  if (aiBridge_ && aiBridge_->isListening())
    host.aiStatus = aiBridge_->connectionCount() > 0 ? kd::tr("An AI program is connected right now.")
                                                     : kd::tr("No AI program is connected right now.");
  return host;
}

void MainWindow::openSettingsPage(int page) {
  SettingsDialog dialog(makeSettingsHost(), this);
  dialog.showPage(page);
  dialog.exec();
}

void MainWindow::openSettings() { openSettingsPage(0); }

void MainWindow::editShortcuts() {
  QList<QAction*> registered;
  for (const QString& id : actionIds_)
    if (QAction* found = action(id)) registered.append(found);
  ShortcutsDialog dialog(menuBar_, registered, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The keys are read back after the dialog was accepted, so cancelling leaves the stored
  // shortcuts as they were. Ids without an action are skipped in both passes.
  QHash<QString, QKeySequence> keys;
  for (const QString& id : actionIds_)
    if (QAction* found = action(id)) keys.insert(id, dialog.shortcutFor(found));
  storeShortcuts(keys);
}

}  // namespace kd
