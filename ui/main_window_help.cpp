// The Help commands the window carries out itself: the beginners' tour, emptying the thumbnail cache,
// and which release What's New shows.

#include <QAction>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "media/thumbnail_cache.h"
#include "ui/main_window.h"
#include "update/update_source.h"

namespace kd {

QString MainWindow::whatsNewVersion(const QStringList& versions, const QString& running) {
  const update::Version own = update::parseVersion(running);
  for (const QString& version : versions)
    if (!(update::parseVersion(version) > own)) return version;
  return {};
}

void MainWindow::bindHelpActions() {
  // The tour makes its own offer; asked for from the menu it comes whether or not it was offered.
  bindAction(QStringLiteral("help.tutorial"), [this]() { Q_EMIT firstVideoTourDue(); });
  bindAction(QStringLiteral("help.clearCache"), [this]() {
    thumbnailCache_->clear();
    Log::user(kd::tr("Thumbnail cache cleared."));
  });
}

}  // namespace kd
