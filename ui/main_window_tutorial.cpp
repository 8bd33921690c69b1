// The first-video tour: made once with the window, offered from Help and once after the first start.

#include <QApplication>
#include <QTimer>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "ui/main_window.h"
#include "ui/tutorial/tutorial.h"

namespace kd {
namespace {
constexpr int kFirstOfferDelayMs = 1500;
}  // namespace

void MainWindow::createTutorial() {
  TutorialContext context;
  context.window = this;
  context.document = document_;
  context.playback = playback_;
  context.library = libraryPanel_;
  context.timeline = timelineView_;
  context.exportAction = action(QStringLiteral("file.export"));
  tutorial_ = new Tutorial(context, this);
}

void MainWindow::offerTutorial() {
  if (tutorial_) tutorial_->offer();
}

void MainWindow::offerFirstVideoTour() {
  if (tutorialWasOffered()) return;
  QTimer::singleShot(kFirstOfferDelayMs, this, [this]() {
    // A dialog in the way or a library already in use: offer it at a later start instead.
    if (QApplication::activeModalWidget() || !document_->project().media.empty() || tutorialWasOffered()) return;
    markTutorialOffered();
    offerTutorial();
  });
}

}  // namespace kd
