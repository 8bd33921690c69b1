#pragma once

// The media bin: the project's imported files as a grid of cards or a list, with Import and New
// Project buttons, search, type chips, sorting, a folder box, a proxy hint bar, an empty state and a
// summary line. Files dropped from the desktop are offered for import; cards are dragged onto the
// timeline (payload: media/media_drag.h), double-clicked or "+"-clicked to be added at the playhead.
// The right-click menu toggles favourites, files media into folders and removes unused media.
//
// The panel never imports, adds clips, relinks or makes proxies itself: it emits a request and the
// main window acts. It changes the project only through ProjectDocument::editMedia and removeMedia.
// GUI thread only.

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QToolButton;

namespace kd {

class MediaBinModel;
class MediaCardDelegate;
class ProjectDocument;
class ProxyManager;
class ThumbnailCache;

class MediaBinPanel : public QWidget {
  Q_OBJECT
 public:
  MediaBinPanel(ProjectDocument* document, ThumbnailCache* thumbnails, QWidget* parent = nullptr);
  ~MediaBinPanel() override;

  // Called once by the main window; until then the "Proxy" menu is disabled.
  void setProxyManager(ProxyManager* proxies);
  // Ids of the selected rows, in row order.
  QStringList selectedMediaIds() const;
  // Shows the proxy hint bar for these heavy files; an empty list hides it.
  void suggestProxies(const QStringList& mediaIds);
  void setThumbnailMode(bool on);
  bool thumbnailMode() const { return thumbnailMode_; }
  void refreshSummary();
  void refreshFolders();

  // The media edits of the context menu, each one undo step.
  void toggleFavorite(const QStringList& mediaIds);
  // An empty folder name takes the media out of their folders.
  void moveToFolder(const QStringList& mediaIds, const QString& folder);
  void removeMedia(const QStringList& mediaIds);
  // Builds and runs the right-click menu at pos (view viewport coordinates).
  void showContextMenu(const QPoint& pos);

  MediaBinModel* model() const { return model_; }
  QListView* view() const { return view_; }
  MediaCardDelegate* delegate() const { return delegate_; }

 Q_SIGNALS:
  void importRequested(const QStringList& paths);
  void newProjectRequested();
  void importDialogRequested();
  void addToTimelineRequested(const QStringList& mediaIds);
  void partRequested(const QString& mediaId);
  void relinkRequested();
  void proxyRequested(const QStringList& mediaIds, int height);
  void proxyCancelRequested(const QStringList& mediaIds);
  void proxyDeleteRequested(const QStringList& mediaIds);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildWidgets();
  // The parts of buildWidgets, top to bottom.
  QFrame* buildHeader();
  QHBoxLayout* buildSearchRow();
  QHBoxLayout* buildFilterRow();
  void buildProxyHint();
  void buildView();
  void buildEmptyState();
  void wire();
  void adjustGrid();
  void placeEmptyState();
  void updateNewProjectStyle();
  void fixHintHeight();
  void hoverAt(QPoint pos);
  bool acceptDrag(QDropEvent* event);
  bool takeDrop(QDropEvent* event);
  QString summaryOfOne(const QString& mediaId) const;
  // The context menu's Move to Folder and Proxy submenus for the media ids.
  void addFolderMenu(QMenu& menu, const QStringList& ids);
  void addProxyMenu(QMenu& menu, const QStringList& ids);

  ProjectDocument* document_;
  ThumbnailCache* thumbnails_;
  ProxyManager* proxies_ = nullptr;
  MediaBinModel* model_ = nullptr;
  QListView* view_ = nullptr;
  MediaCardDelegate* delegate_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* importButton_ = nullptr;
  QToolButton* newProjectButton_ = nullptr;
  QButtonGroup* chips_ = nullptr;
  QComboBox* sortBox_ = nullptr;
  QComboBox* folderBox_ = nullptr;
  QToolButton* thumbnailButton_ = nullptr;
  QToolButton* listButton_ = nullptr;
  QLabel* summary_ = nullptr;
  QWidget* emptyState_ = nullptr;
  QLabel* emptyIcon_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QFrame* hintBar_ = nullptr;
  QLabel* hintLabel_ = nullptr;
  QStringList heavyIds_;
  bool thumbnailMode_ = true;
};

}  // namespace kd
