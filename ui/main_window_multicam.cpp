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
#include "ui/main_window.h"
#include "ui/multicam_commands.h"
#include "ui/require_selection.h"

namespace kd {
namespace {

constexpr int kMulticamMessageMs = 10000;
constexpr int kSyncMessageMs = 8000;
constexpr double kClearMatch = 0.3;

MainWindow::SoundSyncRunner& soundSyncRunner() {
  static MainWindow::SoundSyncRunner runner;
  return runner;
}

MainWindow::SpeakerAnalysisRunner& speakerAnalysisRunner() {
  static MainWindow::SpeakerAnalysisRunner runner;
  return runner;
}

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
  return media && !media->missing && media->info.hasAudio ? media->path : QString();
}

// Runs its function when the scope ends: the runs release the guard on every way out.
struct AtScopeEnd {
  std::function<void()> run;
  ~AtScopeEnd() { run(); }
};

bool isMulticamPiece(const Clip& clip, const QString& compoundId) {
  return clip.kind == ClipKind::Compound && !compoundId.isEmpty() && clip.compound == compoundId;
}

QString cameraItemText(const Sequence& nested, int camera) {
  const auto& clips = nested.videoTracks[std::size_t(camera)].clips;
  return clips.empty() ? tr("Camera %1").arg(camera + 1)
                       : tr("Camera %1: %2").arg(camera + 1).arg(clips.front().name);
}

QLabel* speakerRowLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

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
  std::sort(cameras.begin(), cameras.end());
  QStringList ids;
  for (const auto& camera : cameras) ids.append(std::get<2>(camera));
  return ids;
}

QString speakerCutClip(const Sequence& sequence, const QSet<QString>& selection, qint64 playhead) {
  for (const Track& track : sequence.videoTracks)
    for (const Clip& clip : track.clips)
      if (selection.contains(clip.id) && sequence.multicamSequenceOf(clip)) return clip.id;
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend(); ++track) {
    if (track->hidden) continue;
    const Clip* clip = track->clipAt(playhead);
    if (clip && sequence.multicamSequenceOf(*clip)) return clip->id;
  }
  return {};
}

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
    addAction(QStringLiteral("multicam.angle%1").arg(camera), kd::tr("Cut to Camera %1").arg(camera),
              QKeySequence(QStringLiteral("Alt+%1").arg(camera)), [this, camera] {
                if (multicamPanel_ && multicamPanel_->switchToAngle(camera - 1)) return;
                statusBar()->showMessage(kd::tr("Put the playhead on a multicam clip with a camera %1.").arg(camera),
                                         kMulticamMessageMs);
              });
  }
}

MulticamPanel* MainWindow::createMulticamPanel() {
  multicamPanel_ = new MulticamPanel(document_, playback_, this);
  return multicamPanel_;
}

QString MainWindow::makeMulticamClip() {
  if (!beginAutoEdit()) return {};
  const AtScopeEnd release{[this] { endAutoEdit(); }};
  playback_->pause();
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const Sequence& sequence = snapshot->sequence;
  const QStringList cameraIds = multicamCameraClips(*snapshot, document_->selection());
  if (cameraIds.size() < 2) {
    requireSelection(this, kd::tr("Select the video clips of two or more cameras first."));
    return {};
  }
  std::vector<SoundSyncInput> inputs;
  std::vector<qint64> starts;
  for (const QString& id : cameraIds) {
    const Clip* clip = sequence.findClip(id);
    const SourceSpan range = clip->sourceRange(sequence.frameRate);
    inputs.push_back({usableSoundPath(*snapshot, clip->mediaId), range.start, range.length});
    starts.push_back(clip->start);
  }
  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  QFutureWatcher<SoundSyncResult> watcher;
  watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [inputs, progress, cancel] {
    return runSoundSync(inputs, [progress, cancel](int done, int) {
      progress->exchange(done);
      return !cancel->load();
    });
  }));
  const bool finished = waitForAutoEditJob(watcher, kd::tr("Syncing the cameras by their sound..."),
                                           QStringLiteral("multicamProgress"), kd::tr("Create Multicam Clip"),
                                           *progress, qint64(cameraIds.size()));
  const SoundSyncResult result = watcher.result();
  if (!finished || result.cancelled) {
    statusBar()->showMessage(kd::tr("Multicam cancelled; nothing was changed."), kMulticamMessageMs);
    return {};
  }

  const qint64 refStartUs = result.reference >= 0 && result.reference < int(starts.size())
                                ? framesToMicroseconds(sequence.frameRate, starts[std::size_t(result.reference)])
                                : 0;
  std::vector<MulticamCamera> cameras;
  QStringList unsynced;
  for (int i = 0; i < int(cameraIds.size()); ++i) {
    const bool matched = result.reference >= 0 && i < int(result.offsets.size()) && result.offsets[std::size_t(i)];
    if (matched) {
      cameras.push_back({cameraIds[i], refStartUs + result.offsets[std::size_t(i)]->offsetUs});
    } else {
      cameras.push_back({cameraIds[i], framesToMicroseconds(sequence.frameRate, starts[std::size_t(i)])});
      unsynced.append(QString::number(i + 1));
    }
  }
  const int multicams = int(std::count_if(sequence.compounds.begin(), sequence.compounds.end(),
                                          [](const Sequence& nested) { return nested.multicam; }));
  const QString name = kd::tr("Multicam %1").arg(multicams + 1);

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
  QSet<QString> selection{created->pictureClipId};
  if (!created->soundClipId.isEmpty()) selection.insert(created->soundClipId);
  document_->setSelection(selection);
  if (const Clip* picture = document_->sequence().findClip(created->pictureClipId)) playback_->seek(picture->start);
  if (auto* dock = findChild<QDockWidget*>(QStringLiteral("dock.multicam"))) {
    dock->show();
    dock->raise();
  }
  const int n = int(cameraIds.size());
  const bool noneSynced = unsynced.size() >= (result.reference >= 0 ? n - 1 : n);
  const QString summary = unsynced.isEmpty() ? kd::tr("synced by their sound")
                          : noneSynced
                              ? kd::tr("not synced: their sound did not match, so they keep their places")
                              : kd::tr("synced by their sound, except camera %1 (kept in its place)")
                                    .arg(unsynced.join(QStringLiteral(", ")));
  statusBar()->showMessage(kd::tr("%1: %2 cameras, %3. Click a camera in the Multicam panel (or Alt+1-9) to cut to it.")
                               .arg(name)
                               .arg(n)
                               .arg(summary),
                           kMulticamMessageMs);
  return created->pictureClipId;
}

bool MainWindow::syncSoundToPicture() {
  if (!beginAutoEdit()) return false;
  const AtScopeEnd release{[this] { endAutoEdit(); }};
  playback_->pause();
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const Sequence& sequence = snapshot->sequence;
  const QSet<QString>& selected = document_->selection();
  const Clip* picture = nullptr;
  for (const Track& track : sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (!selected.contains(clip.id)) continue;
      const MediaItem* media = clip.kind == ClipKind::Media ? snapshot->findMedia(clip.mediaId) : nullptr;
      if ((media && media->info.type == MediaType::Video) || sequence.multicamSequenceOf(clip)) {
        picture = &clip;
        break;
      }
    }
    if (picture) break;
  }
  std::vector<const Clip*> sounds;
  for (const Track& track : sequence.audioTracks) {
    for (const Clip& clip : track.clips) {
      if (!selected.contains(clip.id) || clip.kind != ClipKind::Media) continue;
      const MediaItem* media = snapshot->findMedia(clip.mediaId);
      if (!media || media->info.type != MediaType::Audio) continue;
      if (picture && !clip.linkId.isEmpty() && clip.linkId == picture->linkId) continue;
      sounds.push_back(&clip);
    }
  }
  if (!picture || sounds.empty()) {
    requireSelection(this, kd::tr("Select a video clip or a multicam clip and the sound recorded with it (a sound "
                                  "file on an audio track)."));
    return false;
  }

  std::vector<SoundSyncInput> inputs;
  qint64 anchor = 0;
  if (sequence.multicamSequenceOf(*picture)) {
    if (const std::optional<PieceSound> own = multicamPieceSound(sequence, *picture)) {
      inputs.push_back({usableSoundPath(*snapshot, own->mediaId), own->sourceStartUs, own->sourceLengthUs});
      anchor = own->timelineStart - picture->start;
    } else {
      inputs.push_back({});
    }
  } else {
    const SourceSpan range = picture->sourceRange(sequence.frameRate);
    inputs.push_back({usableSoundPath(*snapshot, picture->mediaId), range.start, range.length});
  }
  for (const Clip* sound : sounds) {
    const SourceSpan range = sound->sourceRange(sequence.frameRate);
    inputs.push_back({usableSoundPath(*snapshot, sound->mediaId), range.start, range.length});
  }
  const QString pictureId = picture->id;
  std::vector<std::pair<QString, QString>> soundClips;  // id, name
  for (const Clip* sound : sounds) soundClips.emplace_back(sound->id, sound->name);

  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  QFutureWatcher<SoundSyncResult> watcher;
  watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [inputs, progress, cancel] {
    return runSoundSync(inputs, [progress, cancel](int done, int) {
      progress->exchange(done);
      return !cancel->load();
    });
  }));
  const bool finished = waitForAutoEditJob(watcher, kd::tr("Listening for the same sounds..."),
                                           QStringLiteral("syncSoundProgress"), kd::tr("Sync Sound to Picture"),
                                           *progress, qint64(inputs.size()));
  const SoundSyncResult result = watcher.result();
  if (!finished || result.cancelled) {
    statusBar()->showMessage(kd::tr("Sync cancelled; nothing was changed."), kSyncMessageMs);
    return false;
  }
  if (result.reference != 0) {
    statusBar()->showMessage(kd::tr("The video has no sound of its own to sync by."), kSyncMessageMs);
    return false;
  }

  const FrameRate rate = sequence.frameRate;
  int placed = 0;
  QStringList unmatched;
  QString error;
  (void)document_->edit(kd::tr("Sync Sound to Picture"), [&](Sequence& edited) {
    placed = 0;
    unmatched.clear();
    for (std::size_t j = 0; j < soundClips.size(); ++j) {
      const std::size_t entry = j + 1;
      const bool clear = entry < result.offsets.size() && result.offsets[entry] &&
                         result.offsets[entry]->confidence >= kClearMatch;
      if (!clear) {
        unmatched.append(soundClips[j].second);
        continue;
      }
      const double frames = double(result.offsets[entry]->offsetUs) * (double(rate.num) / double(rate.den)) / 1e6;
      const qint64 offsetFrames = qint64(std::llround(frames));
      if (ops::placeSoundOnPicture(edited, pictureId, soundClips[j].first, anchor + offsetFrames, true, &error))
        ++placed;
    }
    return placed > 0;
  });
  if (placed > 0 && unmatched.isEmpty()) {
    statusBar()->showMessage(
        kd::tr("Synced. The camera's own sound is switched off; switch it on on its clip if you want both."),
        kSyncMessageMs);
    return true;
  }
  if (placed > 0) {
    statusBar()->showMessage(
        kd::tr("Synced %1; no clear match for %2.").arg(placed).arg(unmatched.join(QStringLiteral(", "))),
        kSyncMessageMs);
    return true;
  }
  statusBar()->showMessage(
      !error.isEmpty() ? error : kd::tr("No clear match: the sound does not seem to be of the same moment."),
      kSyncMessageMs);
  return false;
}

void MainWindow::cutByWhoSpeaks() {
  if (!beginAutoEdit()) return;
  const AtScopeEnd release{[this] { endAutoEdit(); }};
  playback_->pause();
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const Sequence& main = snapshot->sequence;
  const QString clipId = speakerCutClip(main, document_->selection(), playback_->currentFrame);
  const Track* clipTrack = nullptr;
  const Clip* clip = clipId.isEmpty() ? nullptr : main.findClipAndTrack(clipId, &clipTrack);
  const Sequence* nested = clip ? main.multicamSequenceOf(*clip) : nullptr;
  if (!nested || !clipTrack) {
    requireSelection(this, kd::tr("Select a multicam clip, or put the playhead on one."));
    return;
  }
  const QString trackId = clipTrack->id;
  const QString compoundId = clip->compound;
  const auto [first, end] = main.multicamSpan(clipId);
  bool inOutCutsIn = false;
  qint64 overlapStart = first;
  qint64 overlapEnd = end;
  if (main.inPoint >= 0 && main.outPoint > main.inPoint) {
    overlapStart = std::max(main.inPoint, first);
    overlapEnd = std::min(main.outPoint, end);
    if (overlapStart < overlapEnd) inOutCutsIn = overlapStart > first || overlapEnd < end;
  }
  const std::vector<SpeakerVoice> voices = speakerVoices(*snapshot, compoundId, first, end);
  const int n = int(nested->videoTracks.size());
  bool allSoundsPlay = true;
  for (const Track& track : main.audioTracks)
    for (const Clip& piece : track.clips)
      if (isMulticamPiece(piece, compoundId) && piece.angle != -1) allSoundsPlay = false;

  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("speakerCutDialog"));
  dialog.setWindowTitle(kd::tr("Cut by Who Speaks"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(12);
  auto* heading = new QLabel(kd::tr("Cut by Who Speaks"), &dialog);
  heading->setProperty("role", QStringLiteral("dialogHeading"));
  layout->addWidget(heading);
  if (!voices.empty()) {
    auto* explanation = new QLabel(
        kd::tr("Kadrelino listens to the voices and shows the camera of whoever is talking: someone who talks for a "
               "second or longer is shown, a short \"yes\" in between does not cut. Choose for each sound the camera "
               "that shows its person. It works best when every person has a microphone of their own."),
        &dialog);
    explanation->setWordWrap(true);
    explanation->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(explanation);
  } else {
    auto* box = new QFrame(&dialog);
    box->setObjectName(QStringLiteral("speakerNoVoices"));
    box->setProperty("role", QStringLiteral("stateBox"));
    box->setProperty("state", QStringLiteral("warning"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* dot = new QLabel(box);
    dot->setFixedSize(10, 10);
    dot->setProperty("role", QStringLiteral("stateDot"));
    dot->setProperty("state", QStringLiteral("warning"));
    row->addWidget(dot, 0, Qt::AlignTop);
    auto* text = new QLabel(kd::tr("There is no sound here to tell who speaks: no camera of this multicam clip "
                                   "recorded sound, and no audio track plays while it runs. Put each person's "
                                   "microphone recording on an audio track under it first."),
                            box);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    layout->addWidget(box);
  }

  auto* form = new QFormLayout;
  form->setVerticalSpacing(10);
  const bool anyTrackVoice =
      std::any_of(voices.begin(), voices.end(), [](const SpeakerVoice& voice) { return voice.cameraSound < 0; });
  std::vector<QComboBox*> voiceRows;
  for (std::size_t v = 0; v < voices.size(); ++v) {
    const SpeakerVoice& voice = voices[v];
    auto* cameras = new QComboBox(&dialog);
    cameras->setObjectName(QStringLiteral("speakerVoice%1").arg(v + 1));
    cameras->setToolTip(kd::tr("The camera that shows the person heard on this sound"));
    for (int c = 0; c < n; ++c) cameras->addItem(cameraItemText(*nested, c), c);
    cameras->addItem(kd::tr("Nobody on camera"), -1);
    cameras->setCurrentIndex(anyTrackVoice ? n : std::clamp(voice.cameraSound, 0, n));
    QString label;
    if (voice.cameraSound >= 0) {
      label = kd::tr("Sound of camera %1").arg(voice.cameraSound + 1);
    } else if (const Track* track = main.findTrack(voice.trackId)) {
      label = track->name;
      for (const Clip& heard : track->clips) {
        if (heard.start < end && heard.end() > first && !isMulticamPiece(heard, compoundId)) {
          label = kd::tr("%1: %2").arg(track->name, heard.name);
          break;
        }
      }
    }
    form->addRow(speakerRowLabel(label, &dialog), cameras);
    voiceRows.push_back(cameras);
  }
  auto* wide = new QComboBox(&dialog);
  wide->setObjectName(QStringLiteral("speakerWide"));
  wide->setToolTip(kd::tr("Shown while two talk at once, or answer each other too quickly for a shot each"));
  wide->addItem(kd::tr("None"), -1);
  for (int c = 0; c < n; ++c) wide->addItem(cameraItemText(*nested, c), c);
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
  range->addItem(kd::tr("The whole multicam clip (%1)")
                     .arg(formatDurationSeconds(framesToMicroseconds(main.frameRate, end - first))));
  if (inOutCutsIn) {
    range->addItem(kd::tr("Between In and Out (%1)")
                       .arg(formatDurationSeconds(framesToMicroseconds(main.frameRate, overlapEnd - overlapStart))));
    range->setCurrentIndex(1);
  }
  range->setEnabled(inOutCutsIn);
  form->addRow(speakerRowLabel(kd::tr("Range"), &dialog), range);
  auto* everySound = new QCheckBox(kd::tr("Play the sound of every camera (each recorded its own person)"), &dialog);
  everySound->setObjectName(QStringLiteral("speakerEverySound"));
  everySound->setChecked(true);
  QLabel* everySoundLabel = speakerRowLabel(kd::tr("Sound"), &dialog);
  form->addRow(everySoundLabel, everySound);
  layout->addLayout(form);
  auto* summary = new QLabel(&dialog);
  summary->setObjectName(QStringLiteral("speakerSummary"));
  summary->setProperty("role", QStringLiteral("resultLine"));
  summary->setWordWrap(true);
  layout->addWidget(summary);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(kd::tr("Cut by Who Speaks"));
  ok->setProperty("primary", true);
  ok->style()->unpolish(ok);
  ok->style()->polish(ok);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  const auto updateSummary = [&] {
    int chosen = 0;
    int chosenCameraSounds = 0;
    for (std::size_t v = 0; v < voiceRows.size(); ++v) {
      if (voiceRows[v]->currentData().toInt() < 0) continue;
      ++chosen;
      if (voices[v].cameraSound >= 0) ++chosenCameraSounds;
    }
    const bool showSound = chosenCameraSounds >= 2 && !allSoundsPlay;
    everySound->setVisible(showSound);
    everySoundLabel->setVisible(showSound);
    ok->setEnabled(chosen >= 1);
    if (voices.empty())
      summary->clear();
    else if (chosen >= 1)
      summary->setText(kd::tr("Listens to %1, then cuts. One step to undo.")
                           .arg(kd::trN("%1 voice", "%1 voices", chosen).arg(chosen)));
    else
      summary->setText(kd::tr("Choose the camera of at least one voice."));
  };
  for (QComboBox* row : voiceRows) connect(row, &QComboBox::currentIndexChanged, &dialog, [&](int) { updateSummary(); });
  updateSummary();
  if (dialog.exec() != QDialog::Accepted) return;

  const qint64 rangeStart = range->currentIndex() == 1 ? overlapStart : first;
  const qint64 rangeEnd = range->currentIndex() == 1 ? overlapEnd : end;
  SpeakerCutOptions options;
  options.wideCamera = wide->currentData().toInt();
  options.shortestShotSeconds = shortest->value();
  std::vector<Sequence> sounds;
  for (std::size_t v = 0; v < voiceRows.size(); ++v) {
    const int camera = voiceRows[v]->currentData().toInt();
    if (camera < 0) continue;
    options.voiceCameras.push_back(camera);
    sounds.push_back(speakerVoiceSequence(main, trackId, compoundId, rangeStart, rangeEnd, voices[v]));
  }
  const bool playEverySound = !everySound->isHidden() && everySound->isChecked();

  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  QFutureWatcher<SpeakerAnalysis> watcher;
  watcher.setFuture(
      QtConcurrent::run(QThreadPool::globalInstance(), [snapshot, sounds, rangeStart, rangeEnd, progress, cancel] {
        return runSpeakerAnalysis(*snapshot, sounds, rangeStart, rangeEnd, [progress, cancel](double fraction) {
          progress->exchange(qint64(1000.0 * fraction));
          return !cancel->load();
        });
      }));
  const bool finished = waitForAutoEditJob(watcher, kd::tr("Listening to who speaks when..."),
                                           QStringLiteral("speakerProgress"), kd::tr("Cut by Who Speaks"), *progress,
                                           1000);
  const SpeakerAnalysis analysis = watcher.result();
  if (!finished || analysis.cancelled) {
    statusBar()->showMessage(kd::tr("Cut by who speaks cancelled; nothing was changed."), kMulticamMessageMs);
    return;
  }
  const std::vector<AngleCut> cuts = speakerTurnCuts(analysis.levels, options, rangeStart, rangeEnd, main.frameRate);
  if (cuts.empty()) {
    statusBar()->showMessage(kd::tr("Nobody talks for a second or longer there, so nothing was cut. Check that each "
                                    "voice is set to the camera that shows its person."),
                             kMulticamMessageMs);
    return;
  }
  int count = -1;
  QString error;
  (void)document_->edit(kd::tr("Cut by Who Speaks"), [&](Sequence& edited) {
    count = ops::applyAngleCuts(edited, trackId, compoundId, rangeStart, rangeEnd, cuts, &error);
    if (count >= 0 && playEverySound) ops::setMulticamSound(edited, compoundId, -1);
    return count >= 0;
  });
  if (count < 0) {
    statusBar()->showMessage(error, kMulticamMessageMs);
    return;
  }
  playback_->seek(rangeStart);
  statusBar()->showMessage(kd::trN("Cut by who speaks: %1 cut between cameras. One step to undo.",
                                   "Cut by who speaks: %1 cuts between cameras. One step to undo.", count)
                               .arg(count),
                           kMulticamMessageMs);
}

}  // namespace kd
