/*
 * Turns the project's media list into searched, filtered and sorted rows. rebuild makes them all
 * anew: it refreshes the cached search texts, filters and orders pointers to the items, then keeps
 * only the ids. Later reads therefore look the item up in the document again and give nothing when
 * it is gone. The setters rebuild at once, while document changes are queued and merged into one
 * rebuild. News about thumbnails and proxies leaves the rows alone and only emits dataChanged for
 * the roles concerned.
 */
#include "ui/library/media_bin_model.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QTextDocument>
#include <algorithm>

#include "app/core/translation.h"
#include "media/media_drag.h"
#include "media/proxy_manager.h"
#include "media/thumbnail_cache.h"
#include "model/document/project_document.h"
#include "model/time_base.h"

namespace kd {

namespace {

const QString kDot = QStringLiteral("  \u00B7  ");

// Rates such as 0/1 or 25/0 count as unknown, and the lines below then leave out the fps part.
bool hasRate(const FrameRate& rate) {
  return rate.num > 0 && rate.den > 0;
}

// Values 1 to 3 test the type, 4 and 5 a flag whatever the type. Any other value, 0 included, lets
// everything pass.
bool passesType(const MediaItem& item, int filter) {
  switch (filter) {
    case 1: return item.info.type == MediaType::Video;
    case 2: return item.info.type == MediaType::Audio;
    case 3: return item.info.type == MediaType::Image;
    case 4: return item.favorite;
    case 5: return item.missing;
    default: return true;
  }
}

// What can be searched, such as "1920x1080" or a codec name. A field added here must also go into
// SearchKey and its comparison in refreshSearchKeys, or the cached text goes stale when that field
// changes.
QString searchableText(const MediaItem& item, const QString& typeLabel) {
  const MediaInfo& info = item.info;
  return item.name + QLatin1Char(' ') + item.path + QLatin1Char(' ') + info.videoCodec + QLatin1Char(' ') +
         info.audioCodec + QLatin1Char(' ') + typeLabel + QStringLiteral(" %1x%2").arg(info.width).arg(info.height);
}

bool hasSurrogates(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// Case-insensitive matching folds each UTF-16 unit on its own; outside surrogate pairs, folding
// both texts first and matching exactly finds the same.
QString foldedUnits(const QString& text) {
  QString folded = text;
  for (QChar& c : folded) c = c.toCaseFolded();
  return folded;
}

// Counts other than 1 and 2 are written as numbers: 6 gives "6 ch".
QString channelText(int channels) {
  if (channels == 1) return QStringLiteral("Mono");
  if (channels == 2) return QStringLiteral("Stereo");
  return QStringLiteral("%1 ch").arg(channels);
}

QString detailLine(const MediaItem& item) {
  const MediaInfo& info = item.info;
  // Three significant digits without trailing zeros: 44100 gives "44.1", 48000 gives "48".
  if (info.type == MediaType::Audio)
    return QStringLiteral("%1 kHz  \u00B7  %2")
        .arg(info.audioSampleRate / 1000.0, 0, 'g', 3)
        .arg(channelText(info.audioChannels));
  QString line = QStringLiteral("%1\u00D7%2").arg(info.width).arg(info.height);
  if (info.type == MediaType::Image) {
    line += kd::tr("  \u00B7  Image");
  } else {
    if (hasRate(info.frameRate)) line += kDot + kd::tr("%1 fps").arg(frameRateLabel(info.frameRate));
    if (info.hdr) line += kDot + QStringLiteral("HDR");
  }
  return line;
}

}  // namespace

QString mediaInfoLine(const MediaItem& item) {
  const MediaInfo& info = item.info;
  // Collected as a list and joined at the end, so a missing part leaves no stray dot. The tests
  // look at the streams as well as the type: a video without sound has no audio part, an image no
  // duration.
  QStringList parts;
  if (info.type != MediaType::Image) parts << formatDuration(info.durationUs);
  if (info.hasVideo) parts << QStringLiteral("%1x%2").arg(info.width).arg(info.height);
  if (info.type == MediaType::Video && hasRate(info.frameRate))
    parts << kd::tr("%1 fps").arg(frameRateLabel(info.frameRate));
  if (info.hasVideo) parts << info.videoCodec.toUpper();
  if (info.hdr) parts << QStringLiteral("HDR");
  if (info.hasAudio) parts << QStringLiteral("%1 %2ch").arg(info.audioCodec.toUpper()).arg(info.audioChannels);
  // Other values, the empty one included, add nothing.
  if (item.madeBy == QLatin1String("voice_from_text"))
    parts << kd::tr("made by Voice from Text");
  else if (item.madeBy == QLatin1String("voice_from_text_clip"))
    parts << kd::tr("made by Voice from Text in a clip's voice");
  else if (item.madeBy == QLatin1String("voice_isolated"))
    parts << kd::tr("made by Isolate Voice");
  return parts.join(kDot);
}

MediaBinModel::MediaBinModel(ProjectDocument* document, ThumbnailCache* thumbnails, QObject* parent)
    : QAbstractListModel(parent), document_(document), thumbnails_(thumbnails) {
  connect(document_, &ProjectDocument::mediaChanged, this, &MediaBinModel::scheduleRebuild);
  // The cache may be null; the picture roles then return empty images. The document is used
  // without a test and must exist.
  if (thumbnails_) connect(thumbnails_, &ThumbnailCache::thumbnailReady, this, &MediaBinModel::thumbnailArrived);
  rebuild();
}

MediaBinModel::~MediaBinModel() = default;

void MediaBinModel::setProxyManager(ProxyManager* proxies) {
  // The old manager is cut off first, so its signals no longer reach this model after a
  // replacement. Null is allowed and leaves the model without a manager.
  if (proxies_) disconnect(proxies_, nullptr, this, nullptr);
  proxies_ = proxies;
  if (!proxies_) return;
  // The progress value is dropped because proxyBadge asks the manager for it when the view
  // repaints.
  connect(proxies_, &ProxyManager::progressChanged, this, [this](const QString& id, double) { proxyProgressed(id); });
  connect(proxies_, &ProxyManager::activeChanged, this, &MediaBinModel::proxiesChanged);
}

void MediaBinModel::setSearchText(const QString& text) {
  searchText_ = text.trimmed();
  rebuild();
}

void MediaBinModel::setSortMode(int mode) {
  sortMode_ = mode;
  rebuild();
}

void MediaBinModel::setTypeFilter(int filter) {
  typeFilter_ = filter;
  rebuild();
}

// No value shows every folder; an empty string is a real filter that keeps only items in no
// folder.
void MediaBinModel::setFolderFilter(const std::optional<QString>& folder) {
  folderFilter_ = folder;
  rebuild();
}

// Brings the cached search texts up to date and returns whether the count or a name differs from
// the previous call. Keys belong to positions, so removing the first of several items shifts the
// rest, and the keys that no longer match are rebuilt.
bool MediaBinModel::refreshSearchKeys(const std::vector<MediaItem>& media) {
  bool namesChanged = searchKeys_.size() != media.size();
  searchKeys_.resize(media.size());
  // The type labels are translated: looked up once per rebuild, so a new language reaches the keys.
  QString labels[3];
  const auto labelOf = [&](int type) {
    // The array holds types 0 to 2; anything else is looked up directly instead of indexing
    // outside it.
    if (type < 0 || type > 2) return mediaTypeLabel(type);
    if (labels[type].isNull()) labels[type] = mediaTypeLabel(type);
    return labels[type];
  };
  for (std::size_t i = 0; i < media.size(); ++i) {
    const MediaItem& item = media[i];
    const MediaInfo& info = item.info;
    const QString typeLabel = labelOf(int(info.type));
    SearchKey& key = searchKeys_[i];
    // Has to come before the key is overwritten below, since the old name is gone after that.
    if (key.name != item.name) namesChanged = true;
    // A null text marks a key that resize() has just added. A filled one is not null, because the
    // separators are always in it.
    if (!key.text.isNull() && key.name == item.name && key.path == item.path && key.videoCodec == info.videoCodec &&
        key.audioCodec == info.audioCodec && key.typeLabel == typeLabel && key.width == info.width &&
        key.height == info.height)
      continue;
    key = SearchKey{item.name, item.path, info.videoCodec, info.audioCodec, typeLabel, info.width, info.height,
                    searchableText(item, typeLabel), QString()};
    // Where the text has surrogates, folded stays null, and rebuild takes that as the sign to use
    // the slower comparison.
    if (!hasSurrogates(key.text)) key.folded = foldedUnits(key.text);
  }
  return namesChanged;
}

void MediaBinModel::rebuild() {
  // Cleared at the start, so a change reported from here on queues another rebuild instead of
  // being lost.
  rebuildPending_ = false;
  // A full reset: views drop their indexes, so nothing may hold on to a row number across it.
  beginResetModel();
  const std::vector<MediaItem>& media = document_->project().media;
  // All words must occur, in any order and anywhere in the text: "mp4 beach" finds a path ending
  // in "beach.mp4".
  const QStringList words = searchText_.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const bool namesChanged = refreshSearchKeys(media);
  QStringList foldedWords;
  bool foldedSearch = true;
  for (const QString& word : words) {
    // One word with surrogates sends the whole search down the case-insensitive path, since both
    // texts have to be folded in the same way.
    foldedSearch = foldedSearch && !hasSurrogates(word);
    foldedWords << foldedUnits(word);
  }
  const auto passes = [&](std::size_t i) {
    const MediaItem& item = media[i];
    // The cheap tests run first, so text is searched only for items that pass the type and the
    // folder.
    if (!passesType(item, typeFilter_)) return false;
    if (folderFilter_ && item.folder != *folderFilter_) return false;
    if (words.isEmpty()) return true;
    const SearchKey& key = searchKeys_[i];
    if (foldedSearch && !key.folded.isNull())
      return std::all_of(foldedWords.begin(), foldedWords.end(),
                         [&](const QString& word) { return key.folded.contains(word); });
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return key.text.contains(word, Qt::CaseInsensitive); });
  };
  // These pointers lead into the project's vector and are good only during this call, which is why
  // ids are stored at the end.
  std::vector<const MediaItem*> kept;
  kept.reserve(media.size());
  if (sortMode_ == 0) {
    // By name: the items sorted once (stable), kept until a name, the count or the locale changes;
    // the rows passing in that order are what a stable sort of them gives.
    const QString locale = QLocale().name();
    if (namesChanged || nameOrder_.size() != media.size() || nameOrderLocale_ != locale) {
      nameOrder_.resize(media.size());
      // Positions rather than pointers, because this order is kept between rebuilds and the vector
      // may move its items.
      for (std::size_t i = 0; i < media.size(); ++i) nameOrder_[i] = int(i);
      std::stable_sort(nameOrder_.begin(), nameOrder_.end(), [&](int a, int b) {
        return QString::localeAwareCompare(media[std::size_t(a)].name, media[std::size_t(b)].name) < 0;
      });
      nameOrderLocale_ = locale;
    }
    for (const int i : nameOrder_)
      if (passes(std::size_t(i))) kept.push_back(&media[std::size_t(i)]);
  } else {
    // Starts from the library's order; the stable sorts below keep it among equal items, so two
    // clips of the same length stay in import order.
    for (std::size_t i = 0; i < media.size(); ++i)
      if (passes(i)) kept.push_back(&media[i]);
  }
  switch (sortMode_) {
    case 0:
      break;
    case 2:
      std::stable_sort(kept.begin(), kept.end(), [](const MediaItem* a, const MediaItem* b) {
        // Longest first; mode 4 likewise puts the largest file first, while mode 3 follows the
        // numeric order of the types.
        return a->info.durationUs > b->info.durationUs;
      });
      break;
    case 3:
      std::stable_sort(kept.begin(), kept.end(), [](const MediaItem* a, const MediaItem* b) {
        return int(a->info.type) < int(b->info.type);
      });
      break;
    case 4:
      std::stable_sort(kept.begin(), kept.end(), [](const MediaItem* a, const MediaItem* b) {
        return a->fileSize > b->fileSize;
      });
      break;
    default:
      // Newest first: the library keeps import order, so the newest item stands last there.
      std::reverse(kept.begin(), kept.end());
      break;
  }
  rows_.clear();
  rows_.reserve(qsizetype(kept.size()));
  for (const MediaItem* item : kept) rows_.append(item->id);
  endResetModel();
}

void MediaBinModel::scheduleRebuild() {
  // Several changes before the event loop runs again cost one rebuild: five signals in a row queue
  // a single call. Until it runs the rows may name items that are already gone.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(this, &MediaBinModel::rebuild, Qt::QueuedConnection);
}

// Null for a row out of range and for an id the project no longer has, as can happen between a
// removal and the queued rebuild. The pointer should not be kept across an edit of the media.
const MediaItem* MediaBinModel::mediaAt(int row) const {
  if (row < 0 || row >= rows_.size()) return nullptr;
  return document_->project().findMedia(rows_.at(row));
}

QString MediaBinModel::idAt(int row) const {
  if (row < 0 || row >= rows_.size()) return {};
  return rows_.at(row);
}

// -1 also for an item that exists but is filtered out.
int MediaBinModel::rowOf(const QString& mediaId) const {
  return int(rows_.indexOf(mediaId));
}

QString MediaBinModel::proxyBadge(const MediaItem& item) const {
  // A running job wins over a finished proxy, so making a new one shows its progress. The
  // percentage is cut, not rounded: 0.999 shows as 99, and values not above 0 show as 0.
  if (proxies_ && proxies_->isGenerating(item.id)) {
    const double progress = proxies_->progress(item.id);
    return kd::tr("PROXY %1%").arg(progress > 0 ? int(progress * 100) : 0);
  }
  // The disk is asked on each call, so a proxy deleted outside the program loses its badge at the
  // next repaint.
  if (!item.proxyPath.isEmpty() && QFileInfo::exists(item.proxyPath))
    return kd::tr("PROXY %1p").arg(item.proxyHeight);
  return {};
}

int MediaBinModel::rowCount(const QModelIndex& parent) const {
  // A flat list: items have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MediaBinModel::data(const QModelIndex& index, int role) const {
  const MediaItem* item = index.isValid() ? mediaAt(index.row()) : nullptr;
  if (!item) return {};
  const MediaInfo& info = item->info;
  switch (role) {
    case Qt::DisplayRole: return item->name;
    case Qt::DecorationRole: return thumbnails_ ? thumbnails_->thumbnail(*item) : QImage();
    case Qt::ToolTipRole:
      // Names and paths come from outside, and tooltips that look like markup are shown as rich
      // text: the text is turned into escaped rich text first.
      return Qt::convertFromPlainText(
          QStringLiteral("%1\n%2\n%3%4")
              .arg(item->name, mediaInfoLine(*item), QDir::toNativeSeparators(item->path),
                   item->missing ? kd::tr("\nMEDIA OFFLINE - use Relink Media to locate it") : QString()),
          Qt::WhiteSpaceNormal);
    case Qt::AccessibleTextRole: return QStringLiteral("%1, %2").arg(item->name, mediaInfoLine(*item));
    case IdRole: return item->id;
    case InfoRole: return mediaInfoLine(*item);
    case DurationRole:
      return info.type == MediaType::Image ? QStringLiteral("Still") : formatDuration(info.durationUs);
    case OfflineRole: return item->missing;
    case FavoriteRole: return item->favorite;
    case TypeRole: return int(info.type);
    case ProxyBadgeRole: return proxyBadge(*item);
    case FilmstripRole:
      // Only videos have a strip; other types get an empty image without asking the cache.
      return info.type == MediaType::Video && thumbnails_ ? thumbnails_->filmstrip(*item) : QImage();
    case DetailRole: return detailLine(*item);
    default: return {};
  }
}

QStringList MediaBinModel::mimeTypes() const {
  return {QString::fromLatin1(kMediaIdsMimeType)};
}

QMimeData* MediaBinModel::mimeData(const QModelIndexList& indexes) const {
  QModelIndexList sorted = indexes;
  // A selection arrives in no particular order; sorting by row makes the dragged ids follow the
  // order seen in the bin.
  std::sort(sorted.begin(), sorted.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList ids;
  for (const QModelIndex& index : sorted) ids << idAt(index.row());
  // Qt's drag code takes ownership of the returned object.
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMediaIdsMimeType), encodeMediaIds(ids));
  return data;
}

Qt::DropActions MediaBinModel::supportedDragActions() const {
  // Copy only, so a drop elsewhere does not ask the bin to remove its rows.
  return Qt::CopyAction;
}

Qt::ItemFlags MediaBinModel::flags(const QModelIndex& index) const {
  return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

void MediaBinModel::thumbnailArrived(const QString& key) {
  const Project& project = document_->project();
  // Goes through all rows without stopping at a match, since two items may share a fingerprint and
  // both need the repaint.
  for (int row = 0; row < rows_.size(); ++row) {
    const MediaItem* item = project.findMedia(rows_.at(row));
    if (!item) continue;
    // A filmstrip's key is the fingerprint plus "-strip"; cards scrub through it, so they repaint too.
    if (item->fingerprint == key || ThumbnailCache::filmstripKey(item->fingerprint) == key) {
      const QModelIndex at = index(row);
      // Names just the role that changed, so a view can tell a new thumbnail from a new filmstrip.
      Q_EMIT dataChanged(at, at, {item->fingerprint == key ? Qt::DecorationRole : int(FilmstripRole)});
    }
  }
}

void MediaBinModel::proxyProgressed(const QString& mediaId) {
  const int row = rowOf(mediaId);
  // Proxies of items hidden by a filter progress too; they have no row to repaint.
  if (row < 0) return;
  const QModelIndex at = index(row);
  Q_EMIT dataChanged(at, at, {ProxyBadgeRole});
}

void MediaBinModel::proxiesChanged() {
  // Without rows the last index would be row -1, which is not a valid end for the range. The
  // signal names no item, so every badge is refreshed.
  if (rows_.isEmpty()) return;
  Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {ProxyBadgeRole});
}

}  // namespace kd

#include "moc_media_bin_model.cpp"
