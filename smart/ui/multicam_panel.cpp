/*
 * Shows a picture from each camera of the multicam clip under the playhead and cuts between them.
 * refresh copies that clip's ids, position and current camera into members and raises stale_ when
 * they change. A timer then lets requestThumbnails start one decode at a time on a single worker
 * thread, and thumbnailsDecoded takes the images and repaints. Painting, clicks and the decode
 * size all use gridLayout, so they agree on where a tile is. Clicks and digit keys end in
 * switchToAngle, which edits the document.
 */
#include "smart/ui/multicam_panel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "model/document/project_document.h"
#include "model/multicam/multicam_angles.h"
#include "playback/playback_controller.h"
#include "smart/multicam_switching.h"

namespace kd {
namespace {

// About 15 checks a second, which is also the upper limit for decodes started by the timer.
constexpr int kThumbnailTickMs = 66;
constexpr int kGridLeft = 8;
// The tiles are painted by the panel itself, outside the layout, so this offset has to keep them
// below the header row.
constexpr int kGridTop = 44;
constexpr int kTileGap = 6;
constexpr int kLabelStrip = 20;
const QColor kCurrentFrame(0xe0, 0xa3, 0x3a);
const QColor kOtherFrame(0x46, 0x48, 0x50);
const QColor kTileFill(0x0e, 0x0f, 0x12);
const QColor kNoPicture(0x96, 0x96, 0xa0);

}  // namespace

// These four are defaulted here because destroying the slot's decoder needs the complete
// VideoDecoder type, which this file includes.
AngleDecoderSlot::AngleDecoderSlot() = default;
AngleDecoderSlot::~AngleDecoderSlot() = default;
AngleDecoderSlot::AngleDecoderSlot(AngleDecoderSlot&&) noexcept = default;
AngleDecoderSlot& AngleDecoderSlot::operator=(AngleDecoderSlot&&) noexcept = default;

// Gives one entry per video track in track order, so the index is the camera number; a camera with
// nothing to show gets an empty entry instead of being left out. The position is in frames of the
// nested sequence.
std::vector<std::optional<AngleSource>> angleSources(const Project& project, const Sequence& nested,
                                                     qint64 position) {
  std::vector<std::optional<AngleSource>> sources;
  sources.reserve(nested.videoTracks.size());
  for (const Track& track : nested.videoTracks) {
    std::optional<AngleSource> source;
    const Clip* clip = track.clipAt(position);
    const MediaItem* media = clip && clip->kind == ClipKind::Media ? project.findMedia(clip->mediaId) : nullptr;
    if (media && !media->missing && media->info.hasVideo) {
      // A proxy that is recorded but no longer on disk falls back to the original file.
      const bool proxy = !media->proxyPath.isEmpty() && QFileInfo::exists(media->proxyPath);
      source = AngleSource{proxy ? media->proxyPath : media->path, clip->sourceTimeAt(position, nested.frameRate)};
    }
    sources.push_back(std::move(source));
  }
  return sources;
}

// Runs on the worker thread. Each camera keeps its decoder open between calls as long as its path
// stays the same, which saves reopening the file for each picture. A camera without a source, or
// whose file does not open, gets a null image.
std::vector<QImage> decodeAngleFrames(const std::shared_ptr<AngleDecoderCache>& cache,
                                      const std::vector<std::optional<AngleSource>>& sources, QSize maxSize) {
  cache->resize(sources.size());
  std::vector<QImage> images(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i]) continue;
    AngleDecoderSlot& slot = (*cache)[i];
    if (!slot.decoder || slot.path != sources[i]->path) {
      slot.decoder = std::make_unique<VideoDecoder>();
      slot.path = sources[i]->path;
      if (!slot.decoder->open(slot.path, nullptr, false)) {
        // An empty slot makes the next call try to open the file again.
        slot.decoder.reset();
        continue;
      }
    }
    images[i] = slot.decoder->frameAtTime(sources[i]->timeUs, maxSize, 0);
  }
  return images;
}

MulticamPanel::MulticamPanel(ProjectDocument* document, PlaybackController* playback, QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), cache_(std::make_shared<AngleDecoderCache>()) {
  setObjectName(QStringLiteral("multicamPanel"));
  // The digit keys reach the panel only when it has the focus, which a click gives it.
  setFocusPolicy(Qt::ClickFocus);
  setMinimumSize(240, 180);
  // One thread, so two decodes never use the cached decoders at the same time.
  pool_.setMaxThreadCount(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(kd::tr("Multicam"), this);
  title->setProperty("role", QStringLiteral("section"));
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(new QLabel(kd::tr("Sound from"), this));
  sound_ = new QComboBox(this);
  sound_->setObjectName(QStringLiteral("multicamSound"));
  // Filled only once a multicam clip comes under the playhead: it grows with its camera names.
  sound_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  sound_->setToolTip(kd::tr("Which camera's sound the multicam clip plays, or every camera's at once"));
  header->addWidget(sound_);
  layout->addLayout(header);
  hint_ = new QLabel(kd::tr("Select the clips of your cameras and choose Timeline > Multicam > Create Multicam Clip. "
                        "Then put the playhead on it: every camera shows here. Click one, or press 1-9, to cut to "
                        "it - also while playing."),
                     this);
  hint_->setObjectName(QStringLiteral("multicamHint"));
  hint_->setWordWrap(true);
  hint_->setProperty("role", QStringLiteral("muted"));
  hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(hint_);
  layout->addStretch(1);

  connect(playback_, &PlaybackController::positionChanged, this, [this] { refresh(); });
  connect(document_, &ProjectDocument::sequenceChanged, this, [this] { refresh(); });
  connect(document_, &ProjectDocument::compoundLevelChanged, this, [this] { refresh(); });
  // activated fires only when the user picks an entry. With currentIndexChanged, the index set by
  // refresh would itself edit the document.
  connect(sound_, &QComboBox::activated, this, [this](int index) { chooseSound(index); });
  connect(&timer_, &QTimer::timeout, this, [this] { requestThumbnails(); });
  connect(&watcher_, &QFutureWatcherBase::finished, this, [this] { thumbnailsDecoded(); });
  timer_.setInterval(kThumbnailTickMs);
  timer_.start();
  refresh();
}

// Stops the timer so that no new decode is requested, then waits for the one still running.
MulticamPanel::~MulticamPanel() {
  timer_.stop();
  watcher_.waitForFinished();
  pool_.waitForDone();
}

// Brings the members in line with the playhead and the document. Called on each change of either,
// so it only marks thumbnails as stale and leaves decoding to the timer.
void MulticamPanel::refresh() {
  const qint64 playhead = playback_->currentFrame;
  const Sequence& sequence = document_->sequence();
  const Clip* found = nullptr;
  const Track* foundTrack = nullptr;
  const Sequence* nested = nullptr;
  // Searches from the last video track to the first. Hidden tracks and clips that are not multicam
  // are passed over, so a multicam clip below them is still found.
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend() && !found; ++track) {
    if (track->hidden) continue;
    const Clip* clip = track->clipAt(playhead);
    if (!clip) continue;
    if (const Sequence* multicam = sequence.multicamSequenceOf(*clip)) {
      found = clip;
      foundTrack = &*track;
      nested = multicam;
    }
  }

  QString clipId;
  QString nestedId;
  int count = 0;
  int current = 0;
  qint64 position = 0;
  if (found) {
    count = int(nested->videoTracks.size());
    // An angle of 5 with 3 cameras gives 2; with no cameras count - 1 is -1 and the result is 0.
    // std::clamp would not allow such reversed bounds.
    current = std::max(0, std::min(found->angle, count - 1));
    // With the playhead at 130, a clip starting at 100 and a source in point at frame 40, the
    // nested position is 70.
    position = sequence.frameAtSourceIn(*found) + (playhead - found->start);
    clipId = found->id;
    nestedId = found->compound;
  }
  // Must be compared before the members are overwritten below.
  const bool changed = clipId != clipId_ || position != position_ || count != cameraCount_ ||
                       current != currentCamera_ || nestedId != nestedId_;
  clipId_ = clipId;
  trackId_ = found ? foundTrack->id : QString();
  nestedId_ = nestedId;
  cameraCount_ = count;
  currentCamera_ = current;
  position_ = position;
  hint_->setVisible(!found);

  QStringList labels;
  for (int i = 0; i < count; ++i) labels.append(multicamAngleLabel(*nested, i));
  // Refilling only on a real change keeps the combo box steady during playback. The old pictures
  // go as well, since they may belong to other cameras.
  if (labels != labels_) {
    labels_ = labels;
    thumbnails_.clear();
    sound_->clear();
    for (const QString& label : labels_) sound_->addItem(label);
    // This extra entry sits at index count, which chooseSound turns into angle -1.
    if (count > 0) sound_->addItem(kd::tr("Every camera"));
  }

  sound_->setEnabled(false);
  if (found) {
    // The first audio track with a piece of the same nested sequence under the playhead decides
    // what is shown; without one the box stays disabled.
    for (const Track& track : sequence.audioTracks) {
      const Clip* piece = track.clipAt(playhead);
      if (!piece || piece->kind != ClipKind::Compound || piece->compound.isEmpty() || piece->compound != nestedId_)
        continue;
      // With 3 cameras, angle -1 selects index 3 and an angle of 5 selects index 2.
      sound_->setCurrentIndex(piece->angle == -1 ? count : std::min(piece->angle, count - 1));
      sound_->setEnabled(true);
      break;
    }
  }
  if (changed) {
    stale_ = true;
    update();
  }
}

// Refreshes first, so the check and the edit use the clip that is under the playhead now. Returns
// true without an edit if the camera is already showing, false if there is no such camera or the
// edit changed nothing.
bool MulticamPanel::switchToAngle(int angle) {
  refresh();
  if (clipId_.isEmpty() || angle < 0 || angle >= cameraCount_) return false;
  if (angle == currentCamera_) return true;
  // Copied because a sequenceChanged signal runs refresh, which overwrites trackId_.
  const QString trackId = trackId_;
  const qint64 playhead = playback_->currentFrame;
  const bool switched = document_->edit(kd::tr("Switch to Angle %1").arg(angle + 1), [&](Sequence& sequence) {
    return !ops::switchAngleAt(sequence, trackId, playhead, angle).isEmpty();
  });
  if (switched) Q_EMIT angleSwitched(angle);
  refresh();
  return switched;
}

// Applies to the nested sequence by id, copied for the same reason as the track id in
// switchToAngle.
void MulticamPanel::chooseSound(int index) {
  const int angle = index == cameraCount_ ? -1 : index;
  const QString nestedId = nestedId_;
  (void)document_->edit(kd::tr("Multicam Sound"), [&](Sequence& sequence) {
    return ops::setMulticamSound(sequence, nestedId, angle) > 0;
  });
}

// If a decode is still running, stale_ stays set and a later tick tries again with the newest
// position. Slow decoding therefore skips positions instead of queueing them.
void MulticamPanel::requestThumbnails() {
  if (!isVisible() || !stale_ || clipId_.isEmpty() || watcher_.isRunning()) return;
  const Sequence& sequence = document_->sequence();
  const Track* track = nullptr;
  // Looked up again by id, because the pointers found in refresh may no longer be valid after an
  // edit.
  const Clip* clip = sequence.findClipAndTrack(clipId_, &track);
  const Sequence* nested = clip ? sequence.multicamSequenceOf(*clip) : nullptr;
  if (!nested) return;
  // Cleared before the decode starts, so a change that comes in meanwhile raises it again and is
  // not lost.
  stale_ = false;
  // The model is read here on the GUI thread; the worker gets only paths and times.
  std::vector<std::optional<AngleSource>> sources = angleSources(document_->project(), *nested, position_);
  const QSize size = tileSize();
  std::shared_ptr<AngleDecoderCache> cache = cache_;
  watcher_.setFuture(QtConcurrent::run(&pool_, [cache, sources = std::move(sources), size] {
    return decodeAngleFrames(cache, sources, size);
  }));
}

void MulticamPanel::thumbnailsDecoded() {
  thumbnails_ = watcher_.result();
  update();
}

// Tries each number of columns and keeps the one with the widest tile; on a tie the smaller number
// stays. Four 16:9 cameras in 640 x 360 give widths of about 93, 232, 204 and 151 for 1 to 4
// columns, so 2 columns win with pictures of 232 x 130. The returned rectangle includes the label
// strip below the picture.
QRect MulticamPanel::gridLayout(int angle) const {
  const int n = cameraCount_;
  if (angle < 0 || angle >= n) return {};
  const Sequence& sequence = document_->sequence();
  // In real numbers: an integer ratio is 0 for every portrait picture.
  double aspect = double(sequence.width) / double(std::max(1, sequence.height));
  if (!(aspect > 0.0)) aspect = 16.0 / 9.0;
  const double W = width();
  const double H = height();
  double best = 0.0;
  int columns = 1;
  for (int c = 1; c <= n; ++c) {
    // Rounds up: 5 cameras in 3 columns need 2 rows.
    const int r = (n + c - 1) / c;
    const double byHeight = ((H - 46.0 - 6.0 * r) / r - kLabelStrip) * aspect;
    const double byWidth = (W - 10.0 - 6.0 * c) / c;
    const double candidate = std::min(byHeight, byWidth);
    if (candidate > best) {
      best = candidate;
      columns = c;
    }
  }
  // In a panel too small for any tile best stays 0, and the width is held at 1.
  const int w = std::max(1, int(best));
  const int h = int(w / aspect);
  const int column = angle % columns;
  const int row = angle / columns;
  return {kGridLeft + column * (w + kTileGap), kGridTop + row * (h + kTileGap + kLabelStrip), w, h + kLabelStrip};
}

// All tiles are the same size, so the first one stands for the rest. Measured in device pixels
// without the label strip: 232 x 130 at a ratio of 2 asks for 464 x 260.
QSize MulticamPanel::tileSize() const {
  const QRect tile = gridLayout(0);
  const double ratio = devicePixelRatioF();
  const int w = std::max(16, tile.width());
  const int h = std::max(9, tile.height() - kLabelStrip);
  return {int(std::lround(w * ratio)), int(std::lround(h * ratio))};
}

void MulticamPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The label strip belongs to the tile. A click on a tile is accepted even when the switch fails.
  for (int i = 0; i < cameraCount_; ++i) {
    if (gridLayout(i).contains(at)) {
      switchToAngle(i);
      event->accept();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

void MulticamPanel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Key 1 means camera 0. A digit without a camera, such as 7 with three cameras, goes on to the
  // base class.
  if (key >= Qt::Key_1 && key <= Qt::Key_9 && switchToAngle(key - Qt::Key_1)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MulticamPanel::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (cameraCount_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  QFont font = this->font();
  font.setPointSize(9);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  for (int i = 0; i < cameraCount_; ++i) {
    const QRect tile = gridLayout(i);
    const QRect picture = tile.adjusted(0, 0, 0, -kLabelStrip);
    painter.fillRect(picture, kTileFill);
    // After refresh has cleared the thumbnails there are fewer images than cameras until the next
    // decode is done.
    const QImage image = i < int(thumbnails_.size()) ? thumbnails_[std::size_t(i)] : QImage();
    if (image.isNull()) {
      painter.setPen(kNoPicture);
      painter.drawText(picture, Qt::AlignCenter, kd::tr("no picture here"));
    } else {
      const QSizeF scaled = (QSizeF(image.size()) / image.devicePixelRatio()).scaled(picture.size(), Qt::KeepAspectRatio);
      // QRect::center gives a whole pixel: for 5 pixels from 0 it is 2, and the added half gives
      // the true middle, 2.5.
      const QPointF centre = QPointF(picture.center()) + QPointF(0.5, 0.5);
      painter.drawImage(QRectF(centre - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image,
                        QRectF(image.rect()));
    }
    const bool current = i == currentCamera_;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(current ? kCurrentFrame : kOtherFrame, current ? 3 : 1, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    // drawRect with a QRect draws its right and bottom edges one pixel further out, hence the
    // smaller size.
    painter.drawRect(QRect(picture.topLeft(), picture.size() - QSize(1, 1)));
    painter.setPen(current ? kCurrentFrame : palette().color(QPalette::WindowText));
    const QString text = QStringLiteral("%1  %2").arg(i + 1).arg(labels_.value(i));
    const QRect labelRect(QPoint(tile.left() + 2, picture.bottom() + 1), QPoint(tile.right() - 2, picture.bottom() + 20));
    // Track and clip names come from the project: drawn as plain text, elided.
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, tile.width() - 4));
  }
}

// Only marks the pictures as stale, so dragging the edge does not start a decode for each event;
// the timer picks up the last size.
void MulticamPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stale_ = true;
}

// No pictures are requested while the panel is hidden, so it asks for them right away instead of
// waiting for the next tick.
void MulticamPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
  stale_ = true;
  requestThumbnails();
}

}  // namespace kd

#include "moc_multicam_panel.cpp"
