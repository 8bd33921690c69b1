// Items of the built-in library put on the timeline: a sound (made into a WAV file and imported the
// first time) and a sticker. Each is one undo step; failures go to the status bar, never into a box.

#include <QFileInfo>
#include <QStatusBar>
#include <cmath>

#include "app/core/translation.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "model/new_clips.h"
#include "model/ops/place_media.h"
#include "playback/playback_controller.h"
#include "render/titles/element_catalogue.h"
#include "ui/library/media_bin_panel.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/library/templates/add_template.h"
#include "ui/library/templates/template_catalogue.h"
#include "ui/main_window.h"

namespace kd {
namespace {

// Places library items by first settling what to add, then changing the document, and last
// adjusting selection, status bar or playhead from the result. A sound needs its WAV file and its
// media item before placeSound can open the edit that makes the clip; a sticker is built from its
// catalogue element inside the edit; a template takes the media selected in the bin and leaves the
// placing to ops::addTemplate. The methods return the ids of what they added, and an empty result
// tells the caller that the command failed.
constexpr int kAddedMessageMs = 4000;
constexpr int kFailureMessageMs = 6000;
constexpr int kTemplateMessageMs = 10000;

// Spans are half-open, so clips may touch: a clip at 50 with duration 50 ends at 100 and leaves a
// span starting at 100 free, while one starting at 99 collides. A locked track counts as occupied
// even when it is empty.
bool spanIsFree(const Track& track, qint64 start, qint64 end) {
  if (track.locked) return false;
  for (const Clip& clip : track.clips)
    if (clip.start < end && start < clip.start + clip.duration) return false;
  return true;
}

// The requested audio track when it is free over the span, else the first free one, else a new one.
int freeAudioTrack(Sequence& sequence, int requested, qint64 start, qint64 end) {
  // A negative or too large request is no error; it just falls through to the search from the
  // first track on.
  const int count = int(sequence.audioTracks.size());
  if (requested >= 0 && requested < count && spanIsFree(sequence.audioTracks[size_t(requested)], start, end))
    return requested;
  for (int i = 0; i < count; ++i)
    if (spanIsFree(sequence.audioTracks[size_t(i)], start, end)) return i;
  // This runs inside the caller's edit, so the new track belongs to the same change as the clip
  // put on it.
  sequence.addTrack(TrackKind::Audio);
  return int(sequence.audioTracks.size()) - 1;
}

}  // namespace

QString MainWindow::addSound(const QString& soundId, qint64 frame, int audioTrack) {
  return placeSound(soundId, frame, audioTrack, kd::tr("Add Sound"));
}

QString MainWindow::placeSound(const QString& soundId, qint64 frame, int audioTrack, const QString& undoLabel) {
  QString error;
  const QString path = materializeSound(soundId, soundsFolder(), &error);
  if (path.isEmpty()) {
    statusBar()->showMessage(error, kFailureMessageMs);
    return {};
  }
  // The sound's file is imported once; later uses take the item already in the library.
  QString mediaId;
  // QFileInfo compares the files rather than the spelling of their paths, so a differently written
  // path to the same file still matches and no second library item is made.
  for (const MediaItem& item : document_->project().media)
    if (QFileInfo(item.path) == QFileInfo(path)) mediaId = item.id;
  if (mediaId.isEmpty()) {
    const ImportOutcome outcome = checkImportFile(path);
    if (!outcome.ok) {
      statusBar()->showMessage(outcome.error, kFailureMessageMs);
      return {};
    }
    // The item must be in the library before the edit, because the clip refers to it. It stays
    // there if the placement then fails.
    document_->addMedia(outcome.item);
    mediaId = outcome.item.id;
  }
  const MediaItem* found = document_->project().findMedia(mediaId);
  if (!found) return {};
  // A copy, so that the edit and the message after it do not depend on a pointer into the
  // project's media list.
  const MediaItem media = *found;

  QString clipId;
  const bool placed = document_->edit(undoLabel, [&](Sequence& sequence) {
    const qint64 start = std::max<qint64>(0, frame);
    // The free track is searched for exactly this length. It has to match the length placeMedia
    // gives the clip, since a longer clip placed in overwrite mode could reach into a neighbour.
    const qint64 length = media.defaultClipLength(sequence.frameRate);
    const int track = freeAudioTrack(sequence, audioTrack, start, start + length);
    const QStringList ids = ops::placeMedia(sequence, media, start, 0, track, nullptr, ops::kPlaceOverwrite);
    if (ids.isEmpty()) return false;
    clipId = ids.first();
    return true;
  });
  if (!placed || clipId.isEmpty()) return {};
  document_->setSelection({clipId});
  statusBar()->showMessage(kd::tr("Added the sound \"%1\".").arg(media.name), kAddedMessageMs);
  return clipId;
}

QString MainWindow::addSticker(const QString& elementId, qint64 frame, int videoTrack) {
  const ElementDefinition* element = findElement(elementId);
  if (!element) return {};
  const Sequence& current = document_->sequence();
  const double fps = double(current.frameRate.num) / double(std::max(1, current.frameRate.den));
  // Four seconds, or six for an element that fills the frame: at 25 fps that is 100 or 150 frames,
  // and at 30000/1001 four seconds are 119.88, rounded to 120. The lower bound keeps the clip at
  // least one frame long.
  const qint64 length = std::max<qint64>(1, std::lround(fps * (element->fullFrame ? 6.0 : 4.0)));
  const int lastVideo = std::max(0, int(current.videoTracks.size()) - 1);
  // From a browser or the command search the sticker goes above the film, never onto V1.
  const int track = videoTrack < 0 ? 1 : std::min(videoTrack, lastVideo);
  const qint64 start = std::max<qint64>(0, frame);
  const QString name = element->name;
  const QString text = element->defaultText.isEmpty() ? QString() : translate(element->defaultText);

  QString clipId;
  QString error;
  const bool added = document_->edit(kd::tr("Add Sticker"), [&](Sequence& sequence) {
    clipId = ops::addStickerClip(sequence, track, start, length, elementId, name, text, &error);
    return !clipId.isEmpty();
  });
  if (!added || clipId.isEmpty()) {
    if (!error.isEmpty()) statusBar()->showMessage(error, kFailureMessageMs);
    return {};
  }
  document_->setSelection({clipId});
  if (const Clip* clip = document_->sequence().findClip(clipId)) {
    // Half a second in, where the sticker's animation has come in.
    const qint64 end = clip->start + clip->duration;
    // At 25 fps half a second rounds from 12.5 to 13 frames, so a sticker over frames 100 to 199
    // is shown at 113. A playhead from 113 to 199 stays where it is; at 105 or 200 it moves to
    // 113. The limit of end - 1 keeps very short clips in view.
    const qint64 shown = std::min(clip->start + std::lround(fps * 0.5), end - 1);
    const qint64 playhead = playheadFrame();
    if (playhead < shown || playhead >= end) seek(shown);
  }
  return clipId;
}

QStringList MainWindow::addTemplate(const QString& templateId, qint64 frame) {
  // Copies of the selected items that have a picture and whose file is present, in selection
  // order. The list may be empty, also when there is no media bin.
  std::vector<MediaItem> picks;
  for (const QString& id : mediaBin_ ? mediaBin_->selectedMediaIds() : QStringList())
    if (const MediaItem* item = document_->project().findMedia(id);
        item && item->info.type != MediaType::Audio && !item->missing)
      picks.push_back(*item);
  QString error;
  const QStringList ids = ops::addTemplate(*document_, templateId, frame, picks, &error);
  if (ids.isEmpty()) {
    statusBar()->showMessage(error.isEmpty() ? kd::tr("The template could not be added.") : error, kFailureMessageMs);
    return {};
  }
  document_->setSelection({});
  const TemplateInfo* info = findTemplate(templateId);
  const QString name = info ? info->name : templateId;
  bool emptySlots = false;
  // The ids are looked up in the changed document, and a single placeholder element is enough to
  // choose the message about dropping clips.
  for (const QString& id : ids)
    if (const Clip* clip = document_->sequence().findClip(id);
        clip && clip->kind == ClipKind::Element && clip->element.id == QLatin1String("slot"))
      emptySlots = true;
  statusBar()->showMessage(
      emptySlots ? kd::tr("%1 added. Drag your clips from the Media library onto the \"Drop your clip here\" "
                          "placeholders; edit the words in the inspector.")
                       .arg(name)
                 : kd::tr("%1 added. Click a title to change its words in the inspector.").arg(name),
      kTemplateMessageMs);
  // The new template comes into view unless the playhead already stands at its start.
  const Sequence& sequence = document_->sequence();
  // The fraction is cut off, so 30000/1001 gives a tolerance of 29 frames.
  const qint64 second = qint64(double(sequence.frameRate.num) / double(sequence.frameRate.den));
  const qint64 playhead = playheadFrame();
  // With the playhead at 100 and 25 fps, a template starting at 100 to 125 leaves the playhead
  // alone; one at 99 or 126 moves it to the template's start.
  if (frame < playhead || frame > playhead + second) playback_->seek(frame);
  return ids;
}

}  // namespace kd
