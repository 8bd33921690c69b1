/*
 * Uploads the listed videos one after another through a single YouTubeUpload. start() puts failed
 * items back to waiting, and startNext() takes the first waiting item; each finished or failed
 * signal records the result and calls startNext() again, until none waits. currentIndex_ is the
 * item being uploaded, or -1 when idle, and must follow its item when the list changes. Views
 * learn of changes through changed(), and of the end of a run through finished().
 */
#include "publish/youtube_queue.h"

#include <QFileInfo>
#include <algorithm>

#include "app/core/translation.h"

namespace kd {
namespace {

constexpr qsizetype kQueuedTitleLimit = 100;

// Also rejects -1, the idle value of currentIndex_, so current() returns null between runs.
bool validIndex(const std::vector<YouTubeQueueItem>& items, int index) {
  return index >= 0 && index < int(items.size());
}

}  // namespace

YouTubeQueue::YouTubeQueue(YouTubeAccount* account, QObject* parent)
    : QObject(parent), upload_(new YouTubeUpload(account, this)) {
  connect(upload_, &YouTubeUpload::progress, this, [this](qint64 sent, qint64 total) {
    if (YouTubeQueueItem* item = current()) {
      item->sent = sent;
      item->total = total;
      Q_EMIT changed();
    }
  });
  connect(upload_, &YouTubeUpload::finished, this, [this](const QString& videoId) {
    if (YouTubeQueueItem* item = current()) {
      item->state = YouTubeQueueItem::Uploaded;
      item->videoId = videoId;
    }
    startNext();
  });
  connect(upload_, &YouTubeUpload::failed, this, [this](const QString& why) {
    if (YouTubeQueueItem* item = current()) {
      // One failure does not end the run: the item leaves the uploading state and startNext()
      // moves on to the next waiting one.
      item->state = YouTubeQueueItem::Failed;
      item->error = why;
    }
    startNext();
  });
}

YouTubeQueue::~YouTubeQueue() = default;

YouTubeQueueItem* YouTubeQueue::current() {
  return validIndex(items_, currentIndex_) ? &items_[size_t(currentIndex_)] : nullptr;
}

void YouTubeQueue::add(const QString& filePath) {
  const QFileInfo info(filePath);
  YouTubeQueueItem item;
  item.filePath = filePath;
  // Only the last suffix is removed, so "trip.day1.mp4" gives "trip.day1".
  item.video.title = info.completeBaseName().left(kQueuedTitleLimit);
  item.total = info.size();
  items_.push_back(std::move(item));
  Q_EMIT changed();
}

void YouTubeQueue::setVideo(int index, const YouTubeVideo& video) {
  if (!validIndex(items_, index)) return;
  items_[size_t(index)].video = video;
  Q_EMIT changed();
}

void YouTubeQueue::remove(int index) {
  // The item being uploaded cannot be removed; cancel() has to come first.
  if (!validIndex(items_, index) || index == currentIndex_) return;
  items_.erase(items_.begin() + index);
  // Keeps the index on the same item: with item 2 uploading, removing item 0 makes it item 1.
  if (currentIndex_ > index) --currentIndex_;
  Q_EMIT changed();
}

int YouTubeQueue::pendingCount() const {
  return int(std::count_if(items_.begin(), items_.end(), [](const YouTubeQueueItem& item) {
    return item.state == YouTubeQueueItem::Waiting || item.state == YouTubeQueueItem::Failed;
  }));
}

QString YouTubeQueue::firstProblem() const {
  for (const YouTubeQueueItem& item : items_) {
    if (item.state == YouTubeQueueItem::Uploading || item.state == YouTubeQueueItem::Uploaded) continue;
    const QString problem = checkYouTubeVideo(item.video);
    if (!problem.isEmpty()) return kd::tr("%1: %2").arg(QFileInfo(item.filePath).fileName(), problem);
  }
  return {};
}

void YouTubeQueue::start() {
  if (currentIndex_ != -1) return;
  for (YouTubeQueueItem& item : items_)
    if (item.state == YouTubeQueueItem::Failed) {
      // Done only here, so an item that fails during a run is not tried again until the next
      // start().
      item.state = YouTubeQueueItem::Waiting;
      item.error.clear();
      item.sent = 0;
    }
  startNext();
}

void YouTubeQueue::startNext() {
  const auto waiting = std::find_if(items_.begin(), items_.end(), [](const YouTubeQueueItem& item) {
    return item.state == YouTubeQueueItem::Waiting;
  });
  if (waiting == items_.end()) {
    // Set before the signals, so a handler already sees an idle queue and may call start().
    currentIndex_ = -1;
    Q_EMIT changed();
    int uploaded = 0;
    int failed = 0;
    // Counts the whole list, so videos uploaded in an earlier run and still listed are included.
    for (const YouTubeQueueItem& item : items_) {
      uploaded += item.state == YouTubeQueueItem::Uploaded ? 1 : 0;
      failed += item.state == YouTubeQueueItem::Failed ? 1 : 0;
    }
    Q_EMIT finished(uploaded, failed);
    return;
  }
  currentIndex_ = int(waiting - items_.begin());
  waiting->state = YouTubeQueueItem::Uploading;
  // Copied before changed() is emitted, because a handler that adds or removes items can
  // invalidate the iterator.
  const QString path = waiting->filePath;
  const YouTubeVideo video = waiting->video;
  Q_EMIT changed();
  upload_->start(path, video);
}

void YouTubeQueue::cancel() {
  if (currentIndex_ == -1) return;
  upload_->cancel();
  if (YouTubeQueueItem* item = current()) {
    // Goes back to waiting, not failed, so the next start() uploads it again, with its progress
    // shown from zero.
    item->state = YouTubeQueueItem::Waiting;
    item->sent = 0;
  }
  currentIndex_ = -1;
  Q_EMIT changed();
}

}  // namespace kd

#include "moc_youtube_queue.cpp"
