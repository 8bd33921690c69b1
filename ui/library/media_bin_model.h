#pragma once

// The list model behind the media bin: one row per media item of the open project that passes the
// type filter, the folder filter and the search text, in the chosen sort order. It answers every text
// and picture a media card or list row shows, keeps the rows fresh when the media library, thumbnails
// or proxy jobs change, and is the drag source of media onto the timeline (media/media_drag.h). It
// never changes the project; it holds media ids, never pointers into the media list, and looks each id
// up again on every request. No widgets: it is tested without a widget tree.
//
// Thread: GUI thread only, like the document, the thumbnail cache and the proxy manager it reads.

#include <QAbstractListModel>
#include <QImage>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/media_item.h"

namespace kd {

class ProjectDocument;
class ProxyManager;
class ThumbnailCache;

// The one-line technical description of an item: duration, size, rate, codecs, HDR and how it was
// made, joined by "  ·  ".
QString mediaInfoLine(const MediaItem& item);

class MediaBinModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    IdRole = Qt::UserRole + 1,  // 257 QString
    InfoRole,                   // 258 QString, mediaInfoLine
    DurationRole,               // 259 QString, "Still" for images
    OfflineRole,                // 260 bool
    FavoriteRole,               // 261 bool
    TypeRole,                   // 262 int, 0 video 1 audio 2 image
    ProxyBadgeRole,             // 263 QString, "PROXY 37%" / "PROXY 540p" / empty
    FilmstripRole,              // 264 QImage, videos only
    DetailRole,                 // 265 QString, the short line under a card's name
  };

  // Sort modes (the sort box's indexes): 0 name, 1 newest first (the default), 2 duration, 3 type,
  // 4 size. Type filters (the chips' ids): 0 all, 1 video, 2 audio, 3 images, 4 favourites, 5 missing.
  MediaBinModel(ProjectDocument* document, ThumbnailCache* thumbnails, QObject* parent = nullptr);
  ~MediaBinModel() override;

  void setProxyManager(ProxyManager* proxies);

  // Stored trimmed; every part between spaces must occur, case-insensitively.
  void setSearchText(const QString& text);
  QString searchText() const { return searchText_; }
  void setSortMode(int mode);
  int sortMode() const { return sortMode_; }
  void setTypeFilter(int filter);
  int typeFilter() const { return typeFilter_; }
  // Unset: every folder; an empty name: only media in no folder; a name: only that folder (exact).
  void setFolderFilter(const std::optional<QString>& folder);
  const std::optional<QString>& folderFilter() const { return folderFilter_; }

  // Row look-ups: null / empty / -1 when out of range or gone.
  const MediaItem* mediaAt(int row) const;
  QString idAt(int row) const;
  int rowOf(const QString& mediaId) const;

  // "PROXY %1%" while a job runs, "PROXY %1p" while the proxy file exists, otherwise empty.
  QString proxyBadge(const MediaItem& item) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 public Q_SLOTS:
  // Recomputes the rows as one model reset.
  void rebuild();
  // One queued rebuild for any number of calls before the event loop turns.
  void scheduleRebuild();

 private:
  void thumbnailArrived(const QString& key);
  void proxyProgressed(const QString& mediaId);
  void proxiesChanged();

  // What a rebuild keeps for the next one, checked against the items every time: an item's search
  // text in its parts, that text and its case-folded form (empty when the text holds surrogate
  // pairs, which are matched the slow way).
  struct SearchKey {
    QString name, path, videoCodec, audioCodec, typeLabel;
    int width = 0, height = 0;
    QString text, folded;
  };
  // Brings searchKeys_ up to the items; returns whether any item's name or the item count changed.
  bool refreshSearchKeys(const std::vector<MediaItem>& media);

  ProjectDocument* document_;
  ThumbnailCache* thumbnails_;
  std::vector<SearchKey> searchKeys_;
  // Indexes of the items sorted by name (stable), with the locale it was sorted in; empty: to be made.
  std::vector<int> nameOrder_;
  QString nameOrderLocale_;
  ProxyManager* proxies_ = nullptr;
  QStringList rows_;
  QString searchText_;
  int sortMode_ = 1;
  int typeFilter_ = 0;
  std::optional<QString> folderFilter_;
  bool rebuildPending_ = false;
};

}  // namespace kd
