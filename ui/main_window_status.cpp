// What the window tells without dialogs: the title with its unsaved-changes dot, the file and clip
// counts, the preview line and the autosave line, and the autosave timer behind that line.

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "media/proxy_manager.h"
#include "model/io/autosave.h"
#include "ui/kit/theme.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"

namespace kd {

using window::kAutosavesKept;

// Stores the value as given, so a zero or negative number is remembered as autosave switched off.
// Starting a timer that already runs restarts its interval: with 5 minutes the next autosave comes
// 300000 ms after this call. The product has to fit an int, which holds up to 35791 minutes.
void MainWindow::setAutosaveMinutes(int minutes) {
  QSettings().setValue(QStringLiteral("autosave/minutes"), minutes);
  if (minutes < 1) {
    autosaveTimer_.stop();
    return;
  }
  autosaveTimer_.start(minutes * 60000);
}

void MainWindow::autosaveNow() {
  // With nothing unsaved, the status line keeps its earlier message.
  if (!document_->isModified()) return;
  // The snapshot is written on the autosave thread: a large project's text never holds up the window.
  writeAutosaveInBackground(document_->wholeProjectShared(), autosaveDirFor(document_->folderPath()),
                            kAutosavesKept, this, [this](bool written, const QString& error) {
    // This runs once the write has ended and touches a label, so it has to be called on the
    // window's thread. The time shown is that of the finished write.
    if (written) {
      saveStatusLabel_->setText(kd::tr("Autosaved %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"))));
    } else {
      qWarning("autosave: %s", qUtf8Printable(error));
      saveStatusLabel_->setText(error.isEmpty() ? kd::tr("Autosave failed") : kd::tr("Autosave failed: %1").arg(error));
    }
  });
}

void MainWindow::refreshTitle() {
  const QString name = document_->displayName();
  const bool modified = document_->isModified();
  // Qt turns the [*] into its modified mark according to setWindowModified, so translations must
  // keep it.
  setWindowTitle(kd::tr("%1[*] - Kadrelino").arg(name));
  setWindowModified(modified);
  if (projectTitleLabel_) {
    // The dot is added as HTML, so the name is escaped first; otherwise an angle bracket in it
    // could be read as a tag.
    QString title = name.toHtmlEscaped();
    if (modified)
      title += QStringLiteral(" <span style=\"color:%1\">&#9679;</span>").arg(theme()[AccentColor].name());
    projectTitleLabel_->setText(title);
    projectTitleLabel_->setToolTip(modified ? kd::tr("Unsaved changes") : QString());
  }
  if (countsLabel_) {
    const qint64 files = qint64(document_->project().media.size());
    const qint64 clips = document_->sequence().clipCount();
    const QString filesText = files == 1 ? kd::tr("1 file") : kd::tr("%1 files").arg(files);
    const QString clipsText = clips == 1 ? kd::tr("1 clip") : kd::tr("%1 clips").arg(clips);
    countsLabel_->setText(filesText + QStringLiteral("  ·  ") + clipsText);
  }
}

void MainWindow::refreshPreviewStatus() {
  if (!previewLabel_) return;
  const QAction* proxies = action(QStringLiteral("play.useProxies"));
  // A stored proxy path is not enough: a file deleted from disk does not count, so this looks at
  // the disk for items with a path.
  int withProxy = 0;
  for (const MediaItem& item : document_->project().media)
    if (!item.proxyPath.isEmpty() && QFileInfo::exists(item.proxyPath)) ++withProxy;
  QString text;
  if (withProxy == 0 || !proxies || !proxies->isChecked())
    text = kd::tr("Preview: original files");
  else if (withProxy == 1)
    text = kd::tr("Preview: proxy for 1 file");
  else
    text = kd::tr("Preview: proxies for %1 files").arg(withProxy);
  text += decodeBackends_.isEmpty() ? kd::tr("  ·  decoded by the processor")
                                    : kd::tr("  ·  decoded by the graphics card (%1)").arg(decodeBackends_);
  // Counted apart from the finished proxies, so this part also shows while the preview uses
  // original files.
  qint64 making = 0;
  for (const MediaItem& item : document_->project().media)
    if (proxyManager_->isGenerating(item.id)) ++making;
  if (making > 0) text += kd::tr("  ·  creating %1 proxy").arg(making);
  previewLabel_->setText(text);
}

}  // namespace kd
