// Timeline > Split Screen & PiP: the split-screen layouts, the two options that shape the next split
// screen, and the picture-in-picture positions, applied to the selected clips.

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "smart/layouts/picture_in_picture.h"
#include "smart/layouts/split_screen.h"
#include "ui/kit/vector_icons.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"

namespace kd {

namespace {

// Builds the layout menu and carries out its entries. Each split layout and each corner gets an
// action whose lambda keeps its own value and calls splitScreenCommand() or
// pictureInPictureCommand(). The two checkable entries only store a setting and leave the clips
// alone. Both commands get their clips from selectedVideoClips() and pass the ids to a function
// that works on the document and hands back an error text for the status bar.
constexpr int kLayoutMessageMs = 5000;

// Fixed in every language, so shortcuts and states stored under the ids survive a change of language.
QString pipActionKey(PipCorner corner) {
  switch (corner) {
    case PipCorner::TopLeft: return QStringLiteral("topleft");
    case PipCorner::TopRight: return QStringLiteral("topright");
    case PipCorner::BottomLeft: return QStringLiteral("bottomleft");
    case PipCorner::BottomRight: return QStringLiteral("bottomright");
    case PipCorner::Centre: return QStringLiteral("centre");
  }
  // Reached only by a value outside the listed corners; the action id would then end after its
  // prefix.
  return {};
}

}  // namespace

void MainWindow::addLayoutActions() {
  // The doubled ampersand shows as a plain "&", while the single one marks the shortcut letter P.
  layoutMenu_ = new QMenu(kd::tr("Split Screen && &PiP"), this);
  layoutMenu_->setObjectName(QStringLiteral("layoutMenu"));
  layoutMenu_->setIcon(icon(69));
  const QSize iconSize(28, 18);
  layoutMenu_->addSection(kd::tr("Split screen (select 2 - 4 clips)"));
  for (const SplitLayout layout : allSplitLayouts()) {
    // The layout is captured by value because the loop variable is gone by the time the action is
    // triggered.
    QAction* entry = addAction(QStringLiteral("layout.split.") + splitLayoutId(layout), splitLayoutName(layout), {},
                               [this, layout]() { splitScreenCommand(layout); },
                               kd::tr("Stacks the selected clips and shows them side by side in panes"));
    entry->setIcon(splitLayoutIcon(layout, iconSize));
    layoutMenu_->addAction(entry);
  }
  // The callback is empty on purpose: the toggled signal connected below does the work, as it
  // carries the new state.
  QAction* gap = addAction(QStringLiteral("layout.splitGap"), kd::tr("Gap Between Panes"), {}, []() {},
                           kd::tr("Leaves a thin gap between the panes of the next split screen"));
  gap->setCheckable(true);
  // Set before the connection is made, so loading the stored state does not write it straight
  // back. The rounded entry below keeps the same order.
  gap->setChecked(splitGapSetting());
  connect(gap, &QAction::toggled, this, [](bool on) { setSplitGapSetting(on); });
  layoutMenu_->addAction(gap);
  QAction* rounded = addAction(QStringLiteral("layout.splitRounded"), kd::tr("Rounded Panes with Border"), {}, []() {},
                               kd::tr("Gives the panes of the next split screen rounded corners, a border and a shadow"));
  rounded->setCheckable(true);
  rounded->setChecked(splitRoundedSetting());
  connect(rounded, &QAction::toggled, this, [](bool on) { setSplitRoundedSetting(on); });
  layoutMenu_->addAction(rounded);
  layoutMenu_->addSection(kd::tr("Picture in picture"));
  for (const PipCorner corner : allPipCorners()) {
    QAction* entry = addAction(QStringLiteral("layout.pip.") + pipActionKey(corner), kd::tr("PiP ") + pipCornerName(corner),
                               {}, [this, corner]() { pictureInPictureCommand(corner); },
                               kd::tr("Shrinks the selected clip into a framed window over the clips below"));
    entry->setIcon(pipCornerIcon(corner, iconSize));
    layoutMenu_->addAction(entry);
  }
}

// The ids come out by track and then by place within the track, not in the order of clicking,
// since the selection is a set. Clips on audio tracks and clips of a kind other than Media are
// left out.
QStringList MainWindow::selectedVideoClips() const {
  QStringList ids;
  const QSet<QString>& selection = document_->selection();
  for (const Track& track : document_->sequence().videoTracks)
    for (const Clip& clip : track.clips)
      if (clip.kind == ClipKind::Media && selection.contains(clip.id)) ids.append(clip.id);
  return ids;
}

void MainWindow::splitScreenCommand(SplitLayout layout) {
  QString error;
  if (applySplitScreen(document_, selectedVideoClips(), layout, &error)) {
    statusBar()->showMessage(kd::tr("Split screen \"%1\": the clips are stacked on the tracks above and cropped to "
                                    "their panes. Move or resize them in the viewer.")
                                 .arg(splitLayoutName(layout)),
                             kLayoutMessageMs);
    return;
  }
  // The general hint is used only when applySplitScreen() refused without giving a reason.
  statusBar()->showMessage(error.isEmpty() ? kd::tr("Select 2 to 4 video clips first.") : error, kLayoutMessageMs);
}

void MainWindow::pictureInPictureCommand(PipCorner corner) {
  const QStringList ids = selectedVideoClips();
  // Counted after filtering: a video clip selected together with its sound on an audio track still
  // counts as one.
  if (ids.size() != 1) {
    requireSelection(this, kd::tr("Select one video clip on an upper track for picture-in-picture."));
    return;
  }
  QString error;
  // Success shows no message; only a refusal is reported.
  if (!applyPictureInPicture(document_, ids.first(), corner, &error)) statusBar()->showMessage(error, kLayoutMessageMs);
}

}  // namespace kd
