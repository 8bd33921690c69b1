// Context menus (clips, empty lanes, headers, transitions, subtitles, keyframe columns), double
// clicks, the leave event and the marker editor.

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/easing.h"
#include "model/ops/linked_clips.h"
#include "model/ops/subtitle_ops.h"
#include "model/ops/transition_kinds.h"
#include "model/ops/transitions.h"
#include "model/time_base.h"
#include "ui/kit/form_rows.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

namespace {
// Builds the context menu for whatever lies under the cursor, handles double clicks and runs the
// marker dialog. A right click is resolved by hitTest and offered to showItemMenu first; what that
// declines goes on to the header, clip or lane menu. Menu actions keep ids and frames instead of
// pointers into the sequence, because they run later, when the user picks an entry. Their edits
// therefore look the target up again inside document->edit and return false when it is gone or its
// track is locked. Greying out an entry is a hint for the user; the check inside the edit is what
// protects a locked track.
QPoint rounded(const QPointF& p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

// The name goes through kd::tr for display, while the value is the text stored in Marker::color.
struct MarkerColour {
  const char* name;
  const char* value;
};
// The order here is the order in the marker dialog's list. Values are matched as exact text, so
// changing one makes markers saved with the old value show up as "Custom".
constexpr MarkerColour kMarkerColours[] = {{"Amber", "#e0a33a"}, {"Red", "#d9534f"},    {"Green", "#5fb87a"},
                                           {"Blue", "#5a8fd6"},  {"Violet", "#9b7fd1"}, {"White", "#e6e8eb"}};

// Length in frames, rounded: 25/1 gives 50 and 30000/1001 gives 59.94, so 60. The max keeps a zero
// denominator from dividing by zero.
qint64 twoSeconds(const Sequence& seq) { return std::lround(2.0 * seq.frameRate.num / std::max(1, seq.frameRate.den)); }
}  // namespace

// --- Context menus ---

void TimelineView::contextMenuEvent(QContextMenuEvent* event) {
  // A right click during a drag drops it without a commit. This comes before hitTest and before a
  // menu opens, since menu.exec runs its own event loop and the drag state must not live on
  // through it.
  if (dragMode != None) {
    endDrag();
    QToolTip::hideText();
  }
  viewport()->unsetCursor();
  const QPoint p = event->pos();
  const QPoint g = event->globalPos();
  const HitResult hit = hitTest(p);
  // Has to come before the zone 6 case below: an empty spot on a subtitle lane is zone 6 too and
  // gets its own menu.
  if (showItemMenu(hit, g)) return;
  const Sequence& seq = document->sequence();
  if ((hit.zone == 2 || hit.zone == 3) && hit.lane) {
    showHeaderMenu(*hit.lane, g);
    return;
  }
  if (hit.zone == 5) {
    // A clip that is already selected keeps the whole selection, so the menu can act on several
    // clips. Any other clip replaces the selection, together with its linked partners.
    if (!document->selection().contains(hit.clipId)) document->setSelection(ops::clipsWithIds(seq, {hit.clipId}));
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("timelineClipMenu"));
    // The menu does not take ownership of these actions, so they outlive this local menu and can
    // be added again next time.
    menu.addActions(clipMenuActions);
    menu.exec(g);
    return;
  }
  // Zone 0 counts here too as long as the click is below the ruler. It may come without a lane,
  // hence the check before addLaneActions.
  if (hit.zone == 6 || (hit.zone == 0 && p.y() >= kTimelineRulerHeight)) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("timelineLaneMenu"));
    if (menuAction) {
      // Clamped, so a click left of the start of the sequence pastes at frame 0.
      const qint64 frame = std::max<qint64>(0, frameAtX(p.x()));
      // A separate action that copies the text, shortcut and enabled state of menuAction, so that
      // its trigger can carry the clicked frame.
      QAction* paste = menu.addAction(menuAction->text());
      paste->setShortcut(menuAction->shortcut());
      paste->setEnabled(menuAction->isEnabled());
      connect(paste, &QAction::triggered, this, [this, frame] { Q_EMIT pasteRequested(frame); });
      menu.addSeparator();
    }
    addTrackActions(&menu);
    if (hit.lane) {
      menu.addSeparator();
      addLaneActions(&menu, *hit.lane);
    }
    menu.exec(g);
  }
}

// Returns false, without opening anything, when the hit is no item, so that contextMenuEvent goes
// on to its other menus. Otherwise it blocks until the menu closes; the actions belong to the
// local menu and go with it.
bool TimelineView::showItemMenu(const HitResult& hit, const QPoint& globalPos) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("timelineItemMenu"));
  if (hit.zone == 7)
    addTransitionItemActions(menu, hit);
  else if (hit.zone == 8)
    addSubtitleItemActions(menu, hit);
  else if (hit.zone == 9)
    addKeyframeItemActions(menu, hit);
  else if (hit.zone == 6 && hit.lane && hit.lane->subtitle)
    addSubtitleLaneActions(menu, hit);
  else
    return false;
  menu.exec(globalPos);
  return true;
}

// Selects the transition and offers its type and its removal. Called by showItemMenu before the
// menu opens, so the lock state read here is the one shown.
void TimelineView::addTransitionItemActions(QMenu& menu, const HitResult& hit) {
  const Sequence& seq = document->sequence();
  const QString id = hit.itemId;
  document->setSelection({id});
  const Track* track = nullptr;
  findTransition(seq, id, &track);
  const bool locked = track && track->locked;
  // Filled in by trackIndexOf; 1 means an audio track, where the loop below offers crossfades
  // only. That loop's own "kind" is a type id and hides this one.
  int kind = 0;
  if (track) seq.trackIndexOf(track->id, &kind);
  const bool audio = kind == 1;
  QMenu* kinds = menu.addMenu(kd::tr("Transition Type"));
  kinds->setEnabled(!locked);
  for (const QString& kind : transitionKindIds()) {
    if (audio && !isCrossfade(kind)) continue;
    kinds->addAction(transitionDisplayName(kind), this, [this, id, kind] {
      (void)document->edit(kd::tr("Change Transition"), [&](Sequence& s) {
        Track* owner = nullptr;
        Transition* t = findTransition(s, id, &owner);
        // The owner and its lock are read from the sequence being edited, not from the one seen
        // when the menu was built.
        if (!t || !owner || owner->locked) return false;
        t->type = kind;
        return true;
      });
    });
  }
  QAction* remove = menu.addAction(kd::tr("Delete Transition"), this, [this, id] {
    (void)document->edit(kd::tr("Delete Transition"), [&](Sequence& s) {
      Track* owner = nullptr;
      if (!findTransition(s, id, &owner) || !owner || owner->locked) return false;
      return ops::removeTransition(s, id);
    });
  });
  remove->setEnabled(!locked);
  if (locked) {
    // Dereferencing track is fine here, because locked can only be true when a track was found.
    const QString why = kd::tr("Track %1 is locked.").arg(track->name);
    kinds->menuAction()->setToolTip(why);
    remove->setToolTip(why);
    // QMenu does not show the tooltips of its actions unless told to.
    menu.setToolTipsVisible(true);
  }
}

// Same pattern as for transitions: select the item, offer its removal, and test the lock both for
// display and within the edit.
void TimelineView::addSubtitleItemActions(QMenu& menu, const HitResult& hit) {
  const Sequence& seq = document->sequence();
  const QString id = hit.itemId;
  document->setSelection({id});
  const SubtitleTrack* track = nullptr;
  findSubtitleItemAndTrack(seq, id, &track);
  QAction* remove = menu.addAction(kd::tr("Delete Subtitle"), this, [this, id] {
    (void)document->edit(kd::tr("Delete Subtitle"), [&](Sequence& s) {
      SubtitleTrack* owner = nullptr;
      if (!findSubtitleItemAndTrack(s, id, &owner) || !owner || owner->locked) return false;
      return ops::deleteSubtitleItem(s, id);
    });
  });
  if (track && track->locked) {
    remove->setEnabled(false);
    remove->setToolTip(kd::tr("Track %1 is locked.").arg(track->name));
    menu.setToolTipsVisible(true);
  }
}

// The entries act on a whole column: the keys of all parameters of one clip that sit at frame k.
void TimelineView::addKeyframeItemActions(QMenu& menu, const HitResult& hit) {
  const Sequence& seq = document->sequence();
  const QString clipId = hit.clipId;
  const qint64 k = hit.keyframeFrame;
  const Track* clipTrack = nullptr;
  seq.findClipAndTrack(clipId, &clipTrack);
  const bool locked = clipTrack && clipTrack->locked;
  // Edits of the keys of one clip; refused on a locked track like every other edit there.
  auto editKeys = [this, clipId](const QString& label, const std::function<bool(Clip&)>& fn) {
    (void)document->edit(label, [&](Sequence& s) {
      Track* owner = nullptr;
      Clip* clip = s.findClipAndTrack(clipId, &owner);
      if (!clip || !owner || owner->locked) return false;
      return fn(*clip);
    });
  };
  QMenu* easing = menu.addMenu(kd::tr("Easing"));
  easing->setEnabled(!locked);
  for (Easing e : easingMenuOrder()) {
    // The action fires after this function has returned, so it holds copies of editKeys, k and e.
    // The inner lambda may use references, as it runs within the editKeys call.
    easing->addAction(interpolationIcon(e), easingLabel(e), this, [editKeys, k, e] {
      editKeys(kd::tr("Set Keyframe Interpolation"), [&](Clip& clip) {
        // Parameters without a key at exactly k are left alone; no key is created.
        for (auto& [param, track] : clip.keyframes)
          if (Keyframe* key = track.find(k)) key->easing = e;
        return true;
      });
    });
  }
  menu.addAction(kd::tr("Edit Curve..."), this,
                 [this, clipId, k] { Q_EMIT curveEditorRequested(clipId, k); });
  menu.addSeparator();
  menu.addAction(kd::tr("Copy Keyframes"), this, [this, clipId, k] {
    // The clip is read when the entry is picked. The range k to k takes just this column, and
    // since copying changes nothing it stays available on a locked track.
    if (const Clip* clip = document->sequence().findClip(clipId))
      keyframeClipboard = keyframesInRange(clip->keyframes, k, k);
  });
  QAction* paste = menu.addAction(kd::tr("Paste Keyframes at Playhead"), this, [this, editKeys] {
    const KeyframeMap copied = keyframeClipboard;
    const qint64 p = playheadFrame();
    editKeys(kd::tr("Paste Keyframes"), [&](Clip& clip) {
      // The playhead must lie on the clip, end excluded: a clip at 100 with a duration of 50
      // accepts 100 to 149. Keys are placed relative to the clip, so a playhead at 130 passes 30.
      if (p < clip.start || p >= clip.start + clip.duration) return false;
      mergeKeyframes(clip.keyframes, copied, p - clip.start);
      return true;
    });
  });
  paste->setEnabled(!keyframeClipboard.empty() && !locked);
  menu.addSeparator();
  QAction* remove = menu.addAction(kd::tr("Delete Keyframes"), this, [editKeys, k] {
    editKeys(kd::tr("Delete Keyframes"), [&](Clip& clip) {
      for (auto& [param, track] : clip.keyframes) track.removeAt(k);
      return true;
    });
  });
  remove->setEnabled(!locked);
  if (locked) {
    const QString why = kd::tr("Track %1 is locked.").arg(clipTrack->name);
    for (QAction* a : {easing->menuAction(), paste, remove}) a->setToolTip(why);
    menu.setToolTipsVisible(true);
  }
}

void TimelineView::addSubtitleLaneActions(QMenu& menu, const HitResult& hit) {
  const Sequence& seq = document->sequence();
  const int index = hit.lane->index;
  // Clamped so that a subtitle cannot start before frame 0.
  const qint64 f = std::max<qint64>(0, hit.frame);
  const bool locked = index < int(seq.subtitleTracks.size()) && seq.subtitleTracks[size_t(index)].locked;
  QAction* add = menu.addAction(kd::tr("Add Subtitle Here"), this, [this, index, f] {
    QString id;
    (void)document->edit(kd::tr("Add Subtitle"), [&](Sequence& s) {
      // The track is remembered by index, so the index and the lock are checked again against the
      // sequence being edited.
      if (index < 0 || index >= int(s.subtitleTracks.size()) || s.subtitleTracks[size_t(index)].locked)
        return false;
      // A click at frame 100 at 25 fps asks for 100 to 150. An empty id means that nothing was
      // added.
      id =
          ops::addSubtitleItem(s.subtitleTracks[size_t(index)], f, f + twoSeconds(s), kd::tr("New subtitle"));
      return !id.isEmpty();
    });
    // Selecting waits until the edit is done; id was filled through the reference capture.
    if (!id.isEmpty()) document->setSelection({id});
  });
  if (locked) {
    add->setEnabled(false);
    add->setToolTip(kd::tr("Track %1 is locked.").arg(seq.subtitleTracks[size_t(index)].name));
    menu.setToolTipsVisible(true);
  }
}

// --- Double click and leave ---

void TimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = rounded(event->position());
  if (p.y() >= kTimelineRulerHeight) {
    const HitResult hit = hitTest(p);
    if (hit.zone == 4 && hit.lane) {
      // Double-clicking the volume control returns the track to 1.0, which is 100 %. Breaking the
      // merge chain afterwards keeps a later volume change out of this undo step.
      setTrackVolume(hit.lane->index, 1.0);
      document->breakMergeChain();
      return;
    }
    // Items get the first chance; a clip is considered only when doubleClickItem declines.
    if (doubleClickItem(hit)) return;
    if (hit.zone == 5) {
      const Clip* clip = document->sequence().findClip(hit.clipId);
      // A compound clip asks to be opened. Any other clip moves the playhead to the clicked frame.
      if (clip && clip->kind == ClipKind::Compound)
        Q_EMIT compoundOpenRequested(clip->id);
      else if (playback)
        playback->seek(std::max<qint64>(0, hit.frame));
    }
    return;
  }
  const std::vector<Marker>& markers = document->sequence().markers;
  for (int i = 0; i < int(markers.size()); ++i) {
    // The tolerance is in pixels, so it stays the same at any zoom. If several markers are close
    // enough, the first in list order is taken.
    if (std::abs(xForFrame(markers[size_t(i)].frame) - p.x()) <= 6) {
      editMarker(i);
      // Leave at once: the dialog may have removed a marker, and the loop must not go on over a
      // changed list.
      return;
    }
  }
}

void TimelineView::leaveEvent(QEvent* event) {
  // A drag keeps its cursor while the pointer is outside the view.
  if (dragMode == None) viewport()->unsetCursor();
  QAbstractScrollArea::leaveEvent(event);
}

// --- Marker editor ---

void TimelineView::editMarker(int index) {
  const std::vector<Marker>& markers = document->sequence().markers;
  if (index < 0 || index >= int(markers.size())) return;
  // A copy, because the dialog runs an event loop in which the list could change. After the dialog
  // the marker is found by its id, not by index.
  const Marker marker = markers[size_t(index)];
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("markerDialog"));
  dialog.setWindowTitle(kd::tr("Marker"));
  auto* form = new QFormLayout(&dialog);
  auto* name = new QLineEdit(marker.name, &dialog);
  name->setObjectName(QStringLiteral("markerName"));
  form->addRow(kd::tr("Name"), name);
  auto* note = new QPlainTextEdit(marker.note, &dialog);
  note->setObjectName(QStringLiteral("markerNote"));
  note->setMaximumHeight(90);
  form->addRow(kd::tr("Note"), note);
  auto* colour = new QComboBox(&dialog);
  colour->setObjectName(QStringLiteral("markerColor"));
  int current = -1;
  for (const MarkerColour& c : kMarkerColours) {
    colour->addItem(QIcon(), kd::tr(c.name), QString::fromLatin1(c.value));
    // The entry just added is the last one, so "#5fb87a", third in the palette, gives index 2.
    if (marker.color == QLatin1String(c.value)) current = colour->count() - 1;
  }
  // A colour the palette does not hold (set by an AI tool or another program) is kept as it is
  // unless the user picks another one.
  if (current < 0) {
    // The unknown colour travels as the entry's data, so OK without a new choice writes back the
    // same text.
    colour->addItem(QIcon(), kd::tr("Custom"), marker.color);
    current = colour->count() - 1;
  }
  colour->setCurrentIndex(current);
  form->addRow(kd::tr("Color"), colour);
  form->addRow(kd::tr("Position"), new QLabel(formatTimecode(marker.frame, document->sequence().frameRate), &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* remove = buttons->addButton(kd::tr("Delete Marker"), QDialogButtonBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("deleteMarker"));
  // OK and Delete both accept the dialog; this flag tells them apart after exec.
  bool deleteChosen = false;
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(remove, &QPushButton::clicked, &dialog, [&] {
    deleteChosen = true;
    dialog.accept();
  });
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString id = marker.id;
  if (deleteChosen) {
    (void)document->edit(kd::tr("Delete Marker"), [&](Sequence& s) {
      const auto before = s.markers.size();
      s.markers.erase(std::remove_if(s.markers.begin(), s.markers.end(), [&](const Marker& m) { return m.id == id; }),
                      s.markers.end());
      // False when the id was no longer in the list, so nothing was removed.
      return s.markers.size() != before;
    });
    return;
  }
  const QString newName = name->text();
  const QString newNote = note->toPlainText();
  // Takes the stored colour value, not the translated label.
  const QString newColour = colour->currentData().toString();
  (void)document->edit(kd::tr("Edit Marker"), [&](Sequence& s) {
    for (Marker& m : s.markers)
      if (m.id == id) {
        m.name = newName;
        m.note = newNote;
        m.color = newColour;
      }
    return true;
  });
}

}  // namespace kd
