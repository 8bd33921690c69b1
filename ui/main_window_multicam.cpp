// The Multicam commands: Create Multicam Clip and Sync Sound to Picture, both lined up by their sound
// in a background job behind a window-modal progress dialog; Cut by Who Speaks with its dialog; and
// the camera shortcuts Alt+1-9 that cut through the Multicam panel. Each change is one undo step.
// The runs share the automatic edits' guard (main_window_reframe.cpp): one analysis at a time.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "smart/multicam_clip.h"
#include "smart/multicam_switching.h"
#include "smart/sound_placement.h"
#include "smart/speaker_turns.h"
#include "smart/ui/multicam_panel.h"
#include "ui/kit/form_rows.h"
#include "ui/main_window.h"
#include "ui/multicam_commands.h"
#include "ui/require_selection.h"

namespace kd {
namespace {

constexpr int kMulticamMessageMs = 10000;
constexpr int kSyncMessageMs = 8000;
// Least confidence at which syncSoundToPicture moves a sound; 0.3 itself passes. makeMulticamClip
// does not use it: there a camera counts as matched as soon as it has an offset.
constexpr double kClearMatch = 0.3;

// Holds a replacement for syncBySound in one static, handed out by reference so that
// setSoundSyncForTesting can assign to it. runSoundSync reads it on a pool thread without a lock,
// so it has to be set before a run starts.
MainWindow::SoundSyncRunner& soundSyncRunner() {
  static MainWindow::SoundSyncRunner runner;
  return runner;
}

// The same arrangement for the speaker analysis: written through this reference by
// setSpeakerAnalysisForTesting, read on the pool thread by runSpeakerAnalysis.
MainWindow::SpeakerAnalysisRunner& speakerAnalysisRunner() {
  static MainWindow::SpeakerAnalysisRunner runner;
  return runner;
}

// Goes to the replacement when one is set and to syncBySound otherwise. Both get the same
// arguments, so a replacement also receives the progress callback and is told through its return
// value when to stop.
SoundSyncResult runSoundSync(const std::vector<SoundSyncInput>& inputs, const std::function<bool(int, int)>& progress) {
  if (const MainWindow::SoundSyncRunner& runner = soundSyncRunner()) return runner(inputs, progress);
  return syncBySound(inputs, progress);
}

SpeakerAnalysis runSpeakerAnalysis(const Project& project, const std::vector<Sequence>& sounds, qint64 first,
                                   qint64 end, const std::function<bool(double)>& progress) {
  if (const MainWindow::SpeakerAnalysisRunner& runner = speakerAnalysisRunner())
    return runner(project, sounds, first, end, progress);
  return analyzeSpeakers(project, sounds, first, end, progress);
}

// The media item's path when it holds sound that can be decoded; empty otherwise.
QString usableSoundPath(const Project& project, const QString& mediaId) {
  const MediaItem* media = project.findMedia(mediaId);
  // An unknown id, a missing file and media without sound all give the same empty path. Callers
  // still add an entry for it, which keeps the positions in their input lists lined up with the
  // clips.
  return media && !media->missing && media->info.hasAudio ? media->path : QString();
}

// Runs its function when the scope ends: the runs release the guard on every way out.
struct AtScopeEnd {
  // Called without a check when the scope ends, so it must hold a function. The object is meant to
  // stay where it is built: a copy would run the function a second time.
  std::function<void()> run;
  ~AtScopeEnd() { run(); }
};

bool isMulticamPiece(const Clip& clip, const QString& compoundId) {
  // The test for an empty id keeps a compound clip whose own id is empty from matching when there
  // is no multicam clip to compare with.
  return clip.kind == ClipKind::Compound && !compoundId.isEmpty() && clip.compound == compoundId;
}

// `camera` counts from 0 and must be a valid index into the nested video tracks; the text shows it
// from 1, so index 0 reads "Camera 1". The number is filled in before the name, so a clip name
// that contains something like %1 is left as it is.
QString cameraItemText(const Sequence& nested, int camera) {
  const auto& clips = nested.videoTracks[std::size_t(camera)].clips;
  return clips.empty() ? tr("Camera %1").arg(camera + 1)
                       : tr("Camera %1: %2").arg(camera + 1).arg(clips.front().name);
}

// Track and clip names end up in these labels. Plain text keeps a name that looks like markup from
// being rendered as rich text, which QLabel's automatic format would do.
QLabel* speakerRowLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The background sound sync, its progress counted in recordings and stopped by the cancel flag.
QFuture<SoundSyncResult> startSoundSync(const std::vector<SoundSyncInput>& inputs,
                                        const std::shared_ptr<std::atomic<qint64>>& progress,
                                        const std::shared_ptr<std::atomic_bool>& cancel) {
  // Everything is captured by value: the job has its own copy of the inputs, and the shared
  // pointers keep the counter and the cancel flag alive for as long as the job needs them.
  return QtConcurrent::run(QThreadPool::globalInstance(), [inputs, progress, cancel] {
    // The second argument, the total, is ignored because the caller gives the total to
    // waitForAutoEditJob itself. Returning false once the flag is set is what asks the sync to
    // stop.
    return runSoundSync(inputs, [progress, cancel](int done, int) {
      progress->exchange(done);
      return !cancel->load();
    });
  });
}

// Each camera clip's sound to sync and its start on the timeline, in the cameras' order.
void cameraSyncInputs(const Project& project, const QStringList& cameraIds, std::vector<SoundSyncInput>& inputs,
                      std::vector<qint64>& starts) {
  // Appends one entry per camera to both lists, also for a camera without usable sound, so index i
  // means the same camera in `cameraIds`, `inputs`, `starts` and later in the result's offsets.
  const Sequence& sequence = project.sequence;
  for (const QString& id : cameraIds) {
    // Used without a null check: the ids must come from the same project, as they do when
    // multicamCameraClips picked them from the snapshot passed here.
    const Clip* clip = sequence.findClip(id);
    const SourceSpan range = clip->sourceRange(sequence.frameRate);
    inputs.push_back({usableSoundPath(project, clip->mediaId), range.start, range.length});
    starts.push_back(clip->start);
  }
}

// Where each camera starts: matched ones by their offset from the reference camera, the others where
// they are (their numbers, from 1, go to `unsynced`).
std::vector<MulticamCamera> syncedCameras(const SoundSyncResult& result, const QStringList& cameraIds,
                                          const std::vector<qint64>& starts, const FrameRate& rate,
                                          QStringList& unsynced) {
  // Offsets are relative to the reference camera, so its timeline start turns them into timeline
  // times. At 25 frames per second a reference at frame 100 starts at 4,000,000 µs, and a camera
  // with an offset of -500,000 µs then starts at 3,500,000 µs.
  const qint64 refStartUs = result.reference >= 0 && result.reference < int(starts.size())
                                ? framesToMicroseconds(rate, starts[std::size_t(result.reference)])
                                : 0;
  std::vector<MulticamCamera> cameras;
  for (int i = 0; i < int(cameraIds.size()); ++i) {
    // Without a reference no offset has a meaning, so every camera falls through to the unmatched
    // branch. The size check covers a result that holds fewer offsets than there are cameras.
    const bool matched = result.reference >= 0 && i < int(result.offsets.size()) && result.offsets[std::size_t(i)];
    if (matched) {
      cameras.push_back({cameraIds[i], refStartUs + result.offsets[std::size_t(i)]->offsetUs});
    } else {
      // The start is converted from frames because matched and unmatched cameras go into one list,
      // which is in microseconds.
      cameras.push_back({cameraIds[i], framesToMicroseconds(rate, starts[std::size_t(i)])});
      unsynced.append(QString::number(i + 1));
    }
  }
  return cameras;
}

// How the n cameras were synced, for the status message.
QString multicamSyncSummary(const QStringList& unsynced, bool hasReference, int n) {
  // A matched reference is not in `unsynced`, so with a reference the sync failed as a whole once
  // the n - 1 others are listed. With three cameras and camera 1 as reference, "2, 3" gives the
  // not-synced text, while "3" alone gives "except camera 3".
  const bool noneSynced = unsynced.size() >= (hasReference ? n - 1 : n);
  return unsynced.isEmpty() ? kd::tr("synced by their sound")
         : noneSynced       ? kd::tr("not synced: their sound did not match, so they keep their places")
                            : kd::tr("synced by their sound, except camera %1 (kept in its place)")
                            .arg(unsynced.join(QStringLiteral(", ")));
}

// The first selected video or multicam clip, the picture to sync to; null when there is none.
const Clip* selectedSyncPicture(const Project& project, const QSet<QString>& selected) {
  // Searches the tracks in their stored order and the clips within each, so with several
  // candidates selected the first track wins. The returned pointer points into `project` and is
  // valid only while that project is.
  const Sequence& sequence = project.sequence;
  for (const Track& track : sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (!selected.contains(clip.id)) continue;
      // Media is looked up for plain media clips only; a multicam clip leaves this null and
      // qualifies through the second half of the test below. A still image fails both halves.
      const MediaItem* media = clip.kind == ClipKind::Media ? project.findMedia(clip.mediaId) : nullptr;
      if ((media && media->info.type == MediaType::Video) || sequence.multicamSequenceOf(clip)) return &clip;
    }
  }
  return nullptr;
}

// The selected sound files on audio tracks, except the picture's own linked sound.
std::vector<const Clip*> selectedSyncSounds(const Project& project, const QSet<QString>& selected,
                                            const Clip* picture) {
  // The order found here, by track and then by clip, carries through to the sync inputs and to the
  // order in which the sounds are placed. The pointers point into `project`.
  std::vector<const Clip*> sounds;
  for (const Track& track : project.sequence.audioTracks) {
    for (const Clip& clip : track.clips) {
      if (!selected.contains(clip.id) || clip.kind != ClipKind::Media) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || media->info.type != MediaType::Audio) continue;
      // The empty check matters: two clips without a link both have an empty id, and comparing
      // those alone would drop the unlinked sounds of an unlinked picture.
      if (picture && !clip.linkId.isEmpty() && clip.linkId == picture->linkId) continue;
      sounds.push_back(&clip);
    }
  }
  return sounds;
}

// The picture's own sound to sync by: a multicam clip's camera sound under it (*anchor: frames from
// the clip's start to where that sound plays; an empty input when it has none), else its media's.
SoundSyncInput pictureSyncInput(const Project& project, const Clip& picture, qint64* anchor) {
  // Writes `*anchor` only when a multicam clip has a sound piece, so the caller must set it to 0
  // first. If the clip starts at frame 100 and its sound piece at frame 130, the anchor becomes
  // 30, which syncSoundToPicture later adds to the offset it found.
  const Sequence& sequence = project.sequence;
  if (sequence.multicamSequenceOf(picture)) {
    if (const std::optional<PieceSound> own = multicamPieceSound(sequence, picture)) {
      *anchor = own->timelineStart - picture.start;
      return {usableSoundPath(project, own->mediaId), own->sourceStartUs, own->sourceLengthUs};
    }
    // An empty input rather than no input: the picture has to stay the first entry of the list,
    // because the sounds are counted from the second.
    return {};
  }
  const SourceSpan range = picture.sourceRange(sequence.frameRate);
  return {usableSoundPath(project, picture.mediaId), range.start, range.length};
}

// The status message after Sync Sound to Picture placed `placed` sounds.
QString soundSyncMessage(int placed, const QStringList& unmatched, const QString& error) {
  // Tells a full success from a partial one by the names in `unmatched`. When nothing was placed,
  // an error from placing a sound is more exact than the general no-match text and is shown
  // instead.
  if (placed > 0 && unmatched.isEmpty())
    return kd::tr("Synced. The camera's own sound is switched off; switch it on on its clip if you want both.");
  if (placed > 0)
    return kd::tr("Synced %1; no clear match for %2.").arg(placed).arg(unmatched.join(QStringLiteral(", ")));
  return !error.isEmpty() ? error : kd::tr("No clear match: the sound does not seem to be of the same moment.");
}

// The background listening to the chosen voices over the range, its progress in thousandths.
QFuture<SpeakerAnalysis> startSpeakerAnalysis(const std::shared_ptr<const Project>& snapshot,
                                              const std::vector<Sequence>& sounds, qint64 rangeStart, qint64 rangeEnd,
                                              const std::shared_ptr<std::atomic<qint64>>& progress,
                                              const std::shared_ptr<std::atomic_bool>& cancel) {
  // The snapshot's shared pointer is captured along with the rest, so the project that the
  // analysis reads by reference lives until the job is done, whatever happens to the open
  // document.
  return QtConcurrent::run(QThreadPool::globalInstance(), [snapshot, sounds, rangeStart, rangeEnd, progress, cancel] {
    return runSpeakerAnalysis(*snapshot, sounds, rangeStart, rangeEnd, [progress, cancel](double fraction) {
      // A fraction of 0.25 is stored as 250; cutByWhoSpeaks passes 1000 as the total to match.
      progress->exchange(qint64(1000.0 * fraction));
      return !cancel->load();
    });
  });
}

// The multicam clip's frames, and the part of them between In and Out (inOutCutsIn when that part is
// smaller than the whole and not empty).
struct SpeakerCutSpan {
  // Both pairs are half-open: the frame at `end` or `overlapEnd` no longer belongs to the range.
  // The overlap may be used only when `inOutCutsIn` is true, since it can be reversed when In and
  // Out lie outside the clip.
  qint64 first = 0;
  qint64 end = 0;
  qint64 overlapStart = 0;
  qint64 overlapEnd = 0;
  bool inOutCutsIn = false;
};

SpeakerCutSpan speakerCutSpan(const Sequence& main, const QString& clipId) {
  SpeakerCutSpan span;
  std::tie(span.first, span.end) = main.multicamSpan(clipId);
  span.overlapStart = span.first;
  span.overlapEnd = span.end;
  // In and Out count only when In is set, not negative, and Out lies after it. Otherwise the
  // overlap stays the whole clip and `inOutCutsIn` stays false.
  if (main.inPoint >= 0 && main.outPoint > main.inPoint) {
    span.overlapStart = std::max(main.inPoint, span.first);
    span.overlapEnd = std::min(main.outPoint, span.end);
    // For a clip over frames 100 to 500, In 200 and Out 800 give 200 to 500 and the flag is set.
    // In 50 and Out 600 give the whole clip again, and In 600 and Out 700 give the empty 600 to
    // 500; in both cases the flag stays false.
    if (span.overlapStart < span.overlapEnd)
      span.inOutCutsIn = span.overlapStart > span.first || span.overlapEnd < span.end;
  }
  return span;
}

// True when every sound piece of the multicam clip already plays (none follows the picture's camera).
bool allMulticamSoundsPlay(const Sequence& main, const QString& compoundId) {
  // An angle of -1 marks a piece that plays whichever camera is shown, the same value
  // cutByWhoSpeaks gives to setMulticamSound. A multicam clip without sound pieces gives true, so
  // there is nothing to offer for it.
  bool allSoundsPlay = true;
  for (const Track& track : main.audioTracks)
    for (const Clip& piece : track.clips)
      if (isMulticamPiece(piece, compoundId) && piece.angle != -1) allSoundsPlay = false;
  return allSoundsPlay;
}

// The Cut by Who Speaks dialog's controls, read when it closes.
struct SpeakerCutControls {
  // One row per voice, in the order of the voices: row v is always read together with voices[v].
  // The widgets here belong to the dialog, so the pointers must not be used after it is destroyed.
  std::vector<QComboBox*> voiceRows;
  QComboBox* wide = nullptr;
  QDoubleSpinBox* shortest = nullptr;
  QComboBox* range = nullptr;
  QCheckBox* everySound = nullptr;
  QLabel* everySoundLabel = nullptr;
  QLabel* summary = nullptr;
  QPushButton* ok = nullptr;
};

// The warning box shown instead of the explanation when no sound can tell who speaks.
QFrame* speakerNoVoicesBox(QDialog& dialog) {
  return makeWarningBox(QStringLiteral("speakerNoVoices"),
                        kd::tr("There is no sound here to tell who speaks: no camera of this multicam clip "
                               "recorded sound, and no audio track plays while it runs. Put each person's "
                               "microphone recording on an audio track under it first."),
                        &dialog);
}

// The heading, then what the command does, or the warning when there are no voices.
void addSpeakerCutIntroduction(QDialog& dialog, QVBoxLayout* layout, bool haveVoices) {
  auto* heading = new QLabel(kd::tr("Cut by Who Speaks"), &dialog);
  heading->setProperty("role", QStringLiteral("dialogHeading"));
  layout->addWidget(heading);
  if (haveVoices) {
    auto* explanation = new QLabel(
        kd::tr("Kadrelino listens to the voices and shows the camera of whoever is talking: someone who talks for a "
               "second or longer is shown, a short \"yes\" in between does not cut. Choose for each sound the camera "
               "that shows its person. It works best when every person has a microphone of their own."),
        &dialog);
    explanation->setWordWrap(true);
    explanation->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(explanation);
  } else {
    layout->addWidget(speakerNoVoicesBox(dialog));
  }
}

// A voice's row label: the camera whose sound it is, or its track with the first clip heard there.
QString speakerVoiceLabel(const Sequence& main, const SpeakerVoice& voice, const QString& compoundId,
                          const SpeakerCutSpan& span) {
  // Stays empty when the voice has no camera sound and its track is not found. With a track, the
  // track's name alone is the fallback if no other clip overlaps the multicam clip.
  QString label;
  if (voice.cameraSound >= 0) {
    label = kd::tr("Sound of camera %1").arg(voice.cameraSound + 1);
  } else if (const Track* track = main.findTrack(voice.trackId)) {
    label = track->name;
    for (const Clip& heard : track->clips) {
      // Two half-open ranges overlap when each starts before the other ends, so a clip that ends
      // exactly where the multicam clip starts is not counted. The multicam clip's own sound
      // pieces on the same track are passed over, since they do not name the voice.
      if (heard.start < span.end && heard.end() > span.first && !isMulticamPiece(heard, compoundId)) {
        // Both names go into one arg call, which fills the places in a single pass; with two
        // chained calls a track name containing %2 would be filled with the clip's name.
        label = kd::tr("%1: %2").arg(track->name, heard.name);
        break;
      }
    }
  }
  return label;
}

// One camera choice per voice; with a track's voice among them, every row starts at nobody.
std::vector<QComboBox*> addSpeakerVoiceRows(QDialog& dialog, QFormLayout* form, const Sequence& main,
                                            const Sequence& nested, const QString& compoundId,
                                            const SpeakerCutSpan& span, const std::vector<SpeakerVoice>& voices) {
  const int n = int(nested.videoTracks.size());
  // A negative cameraSound means the voice comes from an audio track, and nothing in it tells
  // which camera shows that person.
  const bool anyTrackVoice =
      std::any_of(voices.begin(), voices.end(), [](const SpeakerVoice& voice) { return voice.cameraSound < 0; });
  std::vector<QComboBox*> voiceRows;
  for (std::size_t v = 0; v < voices.size(); ++v) {
    const SpeakerVoice& voice = voices[v];
    auto* cameras = new QComboBox(&dialog);
    cameras->setObjectName(QStringLiteral("speakerVoice%1").arg(v + 1));
    cameras->setToolTip(kd::tr("The camera that shows the person heard on this sound"));
    // Cameras are added first and in order, so for them the item's index equals its data; "Nobody
    // on camera" follows at index n with -1 as its data.
    for (int c = 0; c < n; ++c) cameras->addItem(cameraItemText(nested, c), c);
    cameras->addItem(kd::tr("Nobody on camera"), -1);
    // With camera sounds only, each row starts at the camera that recorded the sound: sound 1 of
    // three cameras selects index 1. The upper bound n sends a number beyond the last camera to
    // "Nobody on camera" instead of out of the list.
    cameras->setCurrentIndex(anyTrackVoice ? n : std::clamp(voice.cameraSound, 0, n));
    form->addRow(speakerRowLabel(speakerVoiceLabel(main, voice, compoundId, span), &dialog), cameras);
    voiceRows.push_back(cameras);
  }
  return voiceRows;
}

// The wide shot, the shortest shot, the range and the every-sound choice.
void addSpeakerOptionRows(QDialog& dialog, QFormLayout* form, const Sequence& main, const Sequence& nested,
                          const SpeakerCutSpan& span, SpeakerCutControls& controls) {
  const int n = int(nested.videoTracks.size());
  auto* wide = new QComboBox(&dialog);
  wide->setObjectName(QStringLiteral("speakerWide"));
  wide->setToolTip(kd::tr("Shown while two talk at once, or answer each other too quickly for a shot each"));
  // "None" comes first here, so camera c sits at index c + 1. The choice must therefore be read
  // from the item's data, as cutByWhoSpeaks does, not from its index.
  wide->addItem(kd::tr("None"), -1);
  for (int c = 0; c < n; ++c) wide->addItem(cameraItemText(nested, c), c);
  form->addRow(speakerRowLabel(kd::tr("Wide shot of everyone"), &dialog), wide);
  auto* shortest = new QDoubleSpinBox(&dialog);
  shortest->setObjectName(QStringLiteral("speakerShortest"));
  shortest->setToolTip(kd::tr("No shot is shorter: a cut that comes sooner waits"));
  shortest->setRange(1.0, 10.0);
  shortest->setDecimals(1);
  shortest->setSingleStep(0.5);
  shortest->setSuffix(kd::tr(" s"));
  shortest->setValue(2.0);
  form->addRow(speakerRowLabel(kd::tr("Shortest shot"), &dialog), shortest);
  auto* range = new QComboBox(&dialog);
  range->setObjectName(QStringLiteral("speakerRange"));
  range->setToolTip(kd::tr("Set In and Out on the timeline to cut only a part"));
  // The length is worked out from frames at the sequence's rate: 250 frames at 25 per second show
  // as ten seconds.
  range->addItem(kd::tr("The whole multicam clip (%1)")
                     .arg(formatDurationSeconds(framesToMicroseconds(main.frameRate, span.end - span.first))));
  // The second item exists only when In and Out really shorten the range, and it is then
  // preselected. cutByWhoSpeaks relies on index 1 meaning this item, so another item must not be
  // put before it.
  if (span.inOutCutsIn) {
    range->addItem(
        kd::tr("Between In and Out (%1)")
            .arg(formatDurationSeconds(framesToMicroseconds(main.frameRate, span.overlapEnd - span.overlapStart))));
    range->setCurrentIndex(1);
  }
  // With a single item there is nothing to choose, so the box only shows the length.
  range->setEnabled(span.inOutCutsIn);
  form->addRow(speakerRowLabel(kd::tr("Range"), &dialog), range);
  auto* everySound = new QCheckBox(kd::tr("Play the sound of every camera (each recorded its own person)"), &dialog);
  everySound->setObjectName(QStringLiteral("speakerEverySound"));
  // Ticked from the start, even when the row is hidden; a hidden tick must not count, which is why
  // cutByWhoSpeaks also asks whether the box is hidden.
  everySound->setChecked(true);
  QLabel* everySoundLabel = speakerRowLabel(kd::tr("Sound"), &dialog);
  form->addRow(everySoundLabel, everySound);
  controls.wide = wide;
  controls.shortest = shortest;
  controls.range = range;
  controls.everySound = everySound;
  // The label is kept beside the check box so that updateSpeakerCutSummary can hide both; hiding
  // one would leave half a row in the form.
  controls.everySoundLabel = everySoundLabel;
}

// The whole dialog, from the heading to Cut by Who Speaks and Cancel.
SpeakerCutControls buildSpeakerCutDialog(QDialog& dialog, const Sequence& main, const Sequence& nested,
                                         const QString& compoundId, const SpeakerCutSpan& span,
                                         const std::vector<SpeakerVoice>& voices) {
  // Builds the widgets only. The caller connects the voice rows and calls updateSpeakerCutSummary
  // once, which sets the summary, the sound row and the OK button to match the first choices.
  SpeakerCutControls controls;
  dialog.setObjectName(QStringLiteral("speakerCutDialog"));
  dialog.setWindowTitle(kd::tr("Cut by Who Speaks"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(12);
  addSpeakerCutIntroduction(dialog, layout, !voices.empty());

  auto* form = new QFormLayout;
  form->setVerticalSpacing(10);
  controls.voiceRows = addSpeakerVoiceRows(dialog, form, main, nested, compoundId, span, voices);
  addSpeakerOptionRows(dialog, form, main, nested, span, controls);
  layout->addLayout(form);
  controls.summary = new QLabel(&dialog);
  controls.summary->setObjectName(QStringLiteral("speakerSummary"));
  controls.summary->setProperty("role", QStringLiteral("resultLine"));
  controls.summary->setWordWrap(true);
  layout->addWidget(controls.summary);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  controls.ok = buttons->button(QDialogButtonBox::Ok);
  controls.ok->setText(kd::tr("Cut by Who Speaks"));
  controls.ok->setProperty("primary", true);
  // A style sheet rule that depends on a property is not applied again when the property changes,
  // so the style is taken off and put back for "primary" to show.
  controls.ok->style()->unpolish(controls.ok);
  controls.ok->style()->polish(controls.ok);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return controls;
}

// The summary line, the every-sound row (only with two camera sounds chosen that do not all play
// yet) and the OK button (at least one voice chosen) after a voice's camera changed.
void updateSpeakerCutSummary(const SpeakerCutControls& controls, const std::vector<SpeakerVoice>& voices,
                             bool allSoundsPlay) {
  // Counts the rows whose camera is not "Nobody" (-1), and among them those whose voice is a
  // camera's own sound. Two camera sounds and one microphone, all assigned, give 3 and 2.
  int chosen = 0;
  int chosenCameraSounds = 0;
  for (std::size_t v = 0; v < controls.voiceRows.size(); ++v) {
    if (controls.voiceRows[v]->currentData().toInt() < 0) continue;
    ++chosen;
    if (voices[v].cameraSound >= 0) ++chosenCameraSounds;
  }
  const bool showSound = chosenCameraSounds >= 2 && !allSoundsPlay;
  controls.everySound->setVisible(showSound);
  controls.everySoundLabel->setVisible(showSound);
  controls.ok->setEnabled(chosen >= 1);
  // Without voices the warning box has already said why, and OK is off because nothing can be
  // chosen, so the line stays blank.
  if (voices.empty())
    controls.summary->clear();
  else if (chosen >= 1)
    controls.summary->setText(kd::tr("Listens to %1, then cuts. One step to undo.")
                                  .arg(kd::trN("%1 voice", "%1 voices", chosen).arg(chosen)));
  else
    controls.summary->setText(kd::tr("Choose the camera of at least one voice."));
}

}  // namespace

// Gives the cameras their numbers: the position in the returned list is the camera's index from
// then on. Clips that are not selected, not plain media, or whose media is unknown, a still or
// without picture are left out.
QStringList multicamCameraClips(const Project& project, const QSet<QString>& selection) {
  std::vector<std::tuple<int, qint64, QString>> cameras;
  const Sequence& sequence = project.sequence;
  for (int t = 0; t < int(sequence.videoTracks.size()); ++t) {
    for (const Clip& clip : sequence.videoTracks[std::size_t(t)].clips) {
      if (!selection.contains(clip.id) || clip.kind != ClipKind::Media) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || !media->info.hasVideo || media->info.type != MediaType::Video) continue;
      cameras.emplace_back(t, clip.start, clip.id);
    }
  }
  // Tuples compare by track, then start, then id. Clips at frames 50 and 10 on the first track and
  // one at frame 0 on the second come out as 10, 50, 0; the id only settles a tie, so the order
  // does not depend on the selection's.
  std::sort(cameras.begin(), cameras.end());
  QStringList ids;
  for (const auto& camera : cameras) ids.append(std::get<2>(camera));
  return ids;
}

// A selected multicam clip wins wherever the playhead is, even on a hidden track. Without one, the
// clip under the playhead is used; the result is empty when neither exists.
QString speakerCutClip(const Sequence& sequence, const QSet<QString>& selection, qint64 playhead) {
  for (const Track& track : sequence.videoTracks)
    for (const Clip& clip : track.clips)
      if (selection.contains(clip.id) && sequence.multicamSequenceOf(clip)) return clip.id;
  // Goes from the last video track to the first and skips hidden ones. An ordinary clip under the
  // playhead does not end the search; the tracks before it are still tried.
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend(); ++track) {
    if (track->hidden) continue;
    const Clip* clip = track->clipAt(playhead);
    if (clip && sequence.multicamSequenceOf(*clip)) return clip->id;
  }
  return {};
}

// Passing a runner that tests false brings back the real sync.
void MainWindow::setSoundSyncForTesting(SoundSyncRunner runner) { soundSyncRunner() = std::move(runner); }

void MainWindow::setSpeakerAnalysisForTesting(SpeakerAnalysisRunner runner) {
  speakerAnalysisRunner() = std::move(runner);
}

void MainWindow::addMulticamActions() {
  addAction(QStringLiteral("timeline.makeMulticam"), kd::tr("Create &Multicam Clip"), {}, [this] { makeMulticamClip(); },
            kd::tr("Syncs the selected camera clips by their sound and packs them into one clip; cut between the "
                   "cameras in the Multicam panel"));
  addAction(QStringLiteral("timeline.cutBySpeaker"), kd::tr("Cut by &Who Speaks..."), {}, [this] { cutByWhoSpeaks(); },
            kd::tr("Cuts the multicam clip to the camera of whoever is talking, heard on each person's microphone or "
                   "camera"));
  addAction(QStringLiteral("timeline.syncSound"), kd::tr("Sync Sound to &Picture"), {}, [this] { syncSoundToPicture(); },
            kd::tr("Moves the selected sound recording (an external microphone) to where it lines up with the "
                   "selected video's own sound"));
  for (int camera = 1; camera <= 9; ++camera) {
    // The number is captured by value, since the loop variable is gone when the shortcut fires.
    // Cameras are shown from 1 but the panel counts from 0, so Alt+1 asks for angle 0.
    addAction(QStringLiteral("multicam.angle%1").arg(camera), kd::tr("Cut to Camera %1").arg(camera),
              QKeySequence(QStringLiteral("Alt+%1").arg(camera)), [this, camera] {
                // The panel may not have been created yet. That case and a switch the panel turns
                // down both end in the message below.
                if (multicamPanel_ && multicamPanel_->switchToAngle(camera - 1)) return;
                statusBar()->showMessage(kd::tr("Put the playhead on a multicam clip with a camera %1.").arg(camera),
                                         kMulticamMessageMs);
              });
  }
}

MulticamPanel* MainWindow::createMulticamPanel() {
  // Keeps the pointer that the camera shortcuts test and use; the window is the panel's parent.
  multicamPanel_ = new MulticamPanel(document_, playback_, this);
  return multicamPanel_;
}

// Takes the selected cameras from a snapshot, syncs them in the background, then makes one edit
// from the computed starts. Returns the id of the new picture clip, or an empty string when the
// run is refused, cancelled or fails.
QString MainWindow::makeMulticamClip() {
  if (!beginAutoEdit()) return {};
  // Must come after beginAutoEdit has succeeded: when that is refused the guard belongs to another
  // run, and ending it here would release that one.
  const AtScopeEnd release{[this] { endAutoEdit(); }};
  playback_->pause();
  // The whole run reads this one state of the project. The shared pointer also keeps `sequence`
  // valid while the job runs.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const Sequence& sequence = snapshot->sequence;
  const QStringList cameraIds = multicamCameraClips(*snapshot, document_->selection());
  if (cameraIds.size() < 2) {
    requireSelection(this, kd::tr("Select the video clips of two or more cameras first."));
    return {};
  }
  std::vector<SoundSyncInput> inputs;
  std::vector<qint64> starts;
  cameraSyncInputs(*snapshot, cameraIds, inputs, starts);
  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  QFutureWatcher<SoundSyncResult> watcher;
  watcher.setFuture(startSoundSync(inputs, progress, cancel));
  const bool finished = waitForAutoEditJob(watcher, kd::tr("Syncing the cameras by their sound..."),
                                           QStringLiteral("multicamProgress"), kd::tr("Create Multicam Clip"),
                                           *progress, qint64(cameraIds.size()));
  // result() waits until the job has delivered its result, so after a cancel the function does not
  // go on, and release the guard, while the sync is still working.
  const SoundSyncResult result = watcher.result();
  // Both are checked: the wait can end early on this side, and the sync can report that it was
  // stopped.
  if (!finished || result.cancelled) {
    statusBar()->showMessage(kd::tr("Multicam cancelled; nothing was changed."), kMulticamMessageMs);
    return {};
  }

  QStringList unsynced;
  const std::vector<MulticamCamera> cameras = syncedCameras(result, cameraIds, starts, sequence.frameRate, unsynced);
  // Counts the multicam sequences already in the project, not the pieces on the timeline: with two
  // of them the new one is called "Multicam 3", however often those two have been cut.
  const int multicams = int(std::count_if(sequence.compounds.begin(), sequence.compounds.end(),
                                          [](const Sequence& nested) { return nested.multicam; }));
  const QString name = kd::tr("Multicam %1").arg(multicams + 1);

  // Declared outside the edit because the function passed to it fills them in and the code after
  // it reads them.
  std::optional<MulticamCreated> created;
  QString error;
  (void)document_->edit(kd::tr("Create Multicam Clip"), [&](Sequence& edited) {
    created = ops::createMulticamClip(edited, cameras, name, &error);
    return created.has_value();
  });
  if (!created) {
    statusBar()->showMessage(error, kMulticamMessageMs);
    return {};
  }
  // The picture and its sound are selected together; a multicam clip made without sound has an
  // empty sound id, which must not get into the selection.
  QSet<QString> selection{created->pictureClipId};
  if (!created->soundClipId.isEmpty()) selection.insert(created->soundClipId);
  document_->setSelection(selection);
  // Looked up in the live document: the snapshot was taken before the edit and does not know the
  // new clip.
  if (const Clip* picture = document_->sequence().findClip(created->pictureClipId)) playback_->seek(picture->start);
  if (auto* dock = findChild<QDockWidget*>(QStringLiteral("dock.multicam"))) {
    dock->show();
    dock->raise();
  }
  const int n = int(cameraIds.size());
  statusBar()->showMessage(kd::tr("%1: %2 cameras, %3. Click a camera in the Multicam panel (or Alt+1-9) to cut to it.")
                               .arg(name)
                               .arg(n)
                               .arg(multicamSyncSummary(unsynced, result.reference >= 0, n)),
                           kMulticamMessageMs);
  return created->pictureClipId;
}

// The picture's own sound is the reference and stays put; each selected sound with a clear match
// is moved to it in one edit. Returns true when at least one sound was placed.
bool MainWindow::syncSoundToPicture() {
  if (!beginAutoEdit()) return false;
  const AtScopeEnd release{[this] { endAutoEdit(); }};
  playback_->pause();
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const Sequence& sequence = snapshot->sequence;
  const QSet<QString>& selected = document_->selection();
  const Clip* picture = selectedSyncPicture(*snapshot, selected);
  const std::vector<const Clip*> sounds = selectedSyncSounds(*snapshot, selected, picture);
  if (!picture || sounds.empty()) {
    requireSelection(this, kd::tr("Select a video clip or a multicam clip and the sound recorded with it (a sound "
                                  "file on an audio track)."));
    return false;
  }

  std::vector<SoundSyncInput> inputs;
  qint64 anchor = 0;
  // The picture goes in first and so is entry 0; the sounds follow from entry 1. The reference
  // check and the loop in the edit both depend on this order.
  inputs.push_back(pictureSyncInput(*snapshot, *picture, &anchor));
  for (const Clip* sound : sounds) {
    const SourceSpan range = sound->sourceRange(sequence.frameRate);
    inputs.push_back({usableSoundPath(*snapshot, sound->mediaId), range.start, range.length});
  }
  // Ids and names are copied because the edit works on another sequence than the snapshot, where
  // the clips have to be found again by id.
  const QString pictureId = picture->id;
  std::vector<std::pair<QString, QString>> soundClips;  // id, name
  for (const Clip* sound : sounds) soundClips.emplace_back(sound->id, sound->name);

  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  QFutureWatcher<SoundSyncResult> watcher;
  watcher.setFuture(startSoundSync(inputs, progress, cancel));
  const bool finished = waitForAutoEditJob(watcher, kd::tr("Listening for the same sounds..."),
                                           QStringLiteral("syncSoundProgress"), kd::tr("Sync Sound to Picture"),
                                           *progress, qint64(inputs.size()));
  const SoundSyncResult result = watcher.result();
  if (!finished || result.cancelled) {
    statusBar()->showMessage(kd::tr("Sync cancelled; nothing was changed."), kSyncMessageMs);
    return false;
  }
  // The offsets are measured from the reference. If it is not the picture, entry 0, they say
  // nothing about where the sounds belong under it.
  if (result.reference != 0) {
    statusBar()->showMessage(kd::tr("The video has no sound of its own to sync by."), kSyncMessageMs);
    return false;
  }

  const FrameRate rate = sequence.frameRate;
  int placed = 0;
  QStringList unmatched;
  QString error;
  (void)document_->edit(kd::tr("Sync Sound to Picture"), [&](Sequence& edited) {
    // Count and names are started afresh on each call of this function, so they describe its last
    // call alone.
    placed = 0;
    unmatched.clear();
    for (std::size_t j = 0; j < soundClips.size(); ++j) {
      // Entry 0 is the picture, so sound j has its offset at j + 1.
      const std::size_t entry = j + 1;
      // The offset must be inside the list, present and confident enough. A sound that fails is
      // left where it is and only named in the message, without stopping the others.
      const bool clear = entry < result.offsets.size() && result.offsets[entry] &&
                         result.offsets[entry]->confidence >= kClearMatch;
      if (!clear) {
        unmatched.append(soundClips[j].second);
        continue;
      }
      // The rate is divided as doubles, since 30000/1001 in whole numbers would be 29. At that
      // rate 2,000,000 µs are 59.94 frames, rounded to 60; with an anchor of 30 the sound goes 90
      // frames after the picture's start. Negative offsets, a sound that began earlier, work the
      // same way.
      const double frames = double(result.offsets[entry]->offsetUs) * (double(rate.num) / double(rate.den)) / 1e6;
      const qint64 offsetFrames = qint64(std::llround(frames));
      if (ops::placeSoundOnPicture(edited, pictureId, soundClips[j].first, anchor + offsetFrames, true, &error))
        ++placed;
    }
    // One placed sound is enough to report the edit as done, even if others had no match.
    return placed > 0;
  });
  statusBar()->showMessage(soundSyncMessage(placed, unmatched, error), kSyncMessageMs);
  return placed > 0;
}

// Finds the multicam clip, asks in the dialog which camera belongs to which voice, measures those
// voices in the background, and turns the levels into cuts made in one edit. The guard is held
// while the dialog is open too, so no other automatic edit starts meanwhile.
void MainWindow::cutByWhoSpeaks() {
  if (!beginAutoEdit()) return;
  const AtScopeEnd release{[this] { endAutoEdit(); }};
  playback_->pause();
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const Sequence& main = snapshot->sequence;
  const QString clipId = speakerCutClip(main, document_->selection(), playback_->currentFrame);
  const Track* clipTrack = nullptr;
  // `clipTrack` is filled in by the lookup and stays null when no clip was found; both it and the
  // nested sequence are needed below.
  const Clip* clip = clipId.isEmpty() ? nullptr : main.findClipAndTrack(clipId, &clipTrack);
  const Sequence* nested = clip ? main.multicamSequenceOf(*clip) : nullptr;
  if (!nested || !clipTrack) {
    requireSelection(this, kd::tr("Select a multicam clip, or put the playhead on one."));
    return;
  }
  const QString trackId = clipTrack->id;
  const QString compoundId = clip->compound;
  const SpeakerCutSpan span = speakerCutSpan(main, clipId);
  const std::vector<SpeakerVoice> voices = speakerVoices(*snapshot, compoundId, span.first, span.end);
  const bool allSoundsPlay = allMulticamSoundsPlay(main, compoundId);

  QDialog dialog(this);
  const SpeakerCutControls controls = buildSpeakerCutDialog(dialog, main, *nested, compoundId, span, voices);
  // Captures by reference, which holds because the dialog, the controls and the voices all live
  // until this function returns.
  const auto updateSummary = [&] { updateSpeakerCutSummary(controls, voices, allSoundsPlay); };
  for (QComboBox* row : controls.voiceRows)
    connect(row, &QComboBox::currentIndexChanged, &dialog, [&](int) { updateSummary(); });
  // The rows got their first choices before they were connected, so no signal has set the summary
  // and the OK button yet.
  updateSummary();
  if (dialog.exec() != QDialog::Accepted) return;

  // Index 1 exists only when In and Out cut into the clip, so the overlap is never used when it is
  // empty.
  const qint64 rangeStart = controls.range->currentIndex() == 1 ? span.overlapStart : span.first;
  const qint64 rangeEnd = controls.range->currentIndex() == 1 ? span.overlapEnd : span.end;
  SpeakerCutOptions options;
  options.wideCamera = controls.wide->currentData().toInt();
  options.shortestShotSeconds = controls.shortest->value();
  std::vector<Sequence> sounds;
  // The chosen cameras and the sounds to hear are added together, so entry i of one belongs to
  // entry i of the other. Three voices set to camera 0, nobody and camera 2 give cameras {0, 2}
  // and two sequences; the silent middle row leaves no gap.
  for (std::size_t v = 0; v < controls.voiceRows.size(); ++v) {
    const int camera = controls.voiceRows[v]->currentData().toInt();
    if (camera < 0) continue;
    options.voiceCameras.push_back(camera);
    sounds.push_back(speakerVoiceSequence(main, trackId, compoundId, rangeStart, rangeEnd, voices[v]));
  }
  // isHidden tells whether the row itself was switched off. isVisible would not do here: the
  // dialog has closed, so it is false for every widget in it.
  const bool playEverySound = !controls.everySound->isHidden() && controls.everySound->isChecked();

  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  QFutureWatcher<SpeakerAnalysis> watcher;
  watcher.setFuture(startSpeakerAnalysis(snapshot, sounds, rangeStart, rangeEnd, progress, cancel));
  const bool finished = waitForAutoEditJob(watcher, kd::tr("Listening to who speaks when..."),
                                           QStringLiteral("speakerProgress"), kd::tr("Cut by Who Speaks"), *progress,
                                           1000);
  const SpeakerAnalysis analysis = watcher.result();
  if (!finished || analysis.cancelled) {
    statusBar()->showMessage(kd::tr("Cut by who speaks cancelled; nothing was changed."), kMulticamMessageMs);
    return;
  }
  // Uses the same range and frame rate as the analysis, so that the measured levels and the cuts
  // refer to the same frames.
  const std::vector<AngleCut> cuts = speakerTurnCuts(analysis.levels, options, rangeStart, rangeEnd, main.frameRate);
  if (cuts.empty()) {
    statusBar()->showMessage(kd::tr("Nobody talks for a second or longer there, so nothing was cut. Check that each "
                                    "voice is set to the camera that shows its person."),
                             kMulticamMessageMs);
    return;
  }
  // Starts at -1, the value for failure, so the run also counts as failed if the function below is
  // not called. Zero is a success.
  int count = -1;
  QString error;
  (void)document_->edit(kd::tr("Cut by Who Speaks"), [&](Sequence& edited) {
    count = ops::applyAngleCuts(edited, trackId, compoundId, rangeStart, rangeEnd, cuts, &error);
    // Runs only after the cuts went through, and inside the same edit, so one undo takes back both
    // the cuts and the change of sound.
    if (count >= 0 && playEverySound) ops::setMulticamSound(edited, compoundId, -1);
    return count >= 0;
  });
  if (count < 0) {
    statusBar()->showMessage(error, kMulticamMessageMs);
    return;
  }
  // Puts the playhead at the start of the range that was cut, which is In rather than the clip's
  // start when only that part was chosen.
  playback_->seek(rangeStart);
  statusBar()->showMessage(kd::trN("Cut by who speaks: %1 cut between cameras. One step to undo.",
                                   "Cut by who speaks: %1 cuts between cameras. One step to undo.", count)
                               .arg(count),
                           kMulticamMessageMs);
}

}  // namespace kd
