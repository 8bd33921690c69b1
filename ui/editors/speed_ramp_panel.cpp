// The speed-ramp page of the clip inspector.

#include "ui/editors/speed_ramp_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/clip_speed.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "ui/editors/speed_ramp_editor.h"
#include "ui/kit/form_rows.h"
#include "ui/kit/theme.h"

namespace kd {

// Connects the preset chips and the curve graph to the clip's speed ramp in the document. Both go
// through applyShape, which edits the sequence and shows any error. A chip is a single edit
// followed by a refresh. A graph gesture first stores the clip's source span, then applies each
// step with that span and a common merge key, and at its end drops the span, breaks the merge
// chain and refreshes. refresh copies the document's state into the widgets, while updatePlayhead
// also follows the controller's position.
SpeedRampPanel::SpeedRampPanel(ProjectDocument* document, PlaybackController* controller, const QString& clipId,
                               QWidget* parent)
    : QWidget(parent), document_(document), controller_(controller), clipId_(clipId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* chips = new QWidget(this);
  auto* grid = new QGridLayout(chips);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  struct Chip {
    QString name, caption, tip;
    std::vector<ops::RampShapePoint> shape;
  };
  // The empty shape marks the chip that removes the ramp: it selects the undo label below and
  // gives the flat icon.
  std::vector<Chip> list{{QStringLiteral("None"), kd::tr("None"), kd::tr("Constant speed, no curve"), {}}};
  for (int preset : speedRampPresetIds()) {
    const QString name = speedRampPresetName(preset);
    // Spaces are removed from a copy, since remove changes the string in place and the caption
    // still needs them.
    list.push_back({QString(name).remove(QLatin1Char(' ')), name, speedRampPresetDescription(preset),
                    speedRampPresetShape(preset)});
  }
  for (std::size_t n = 0; n < list.size(); ++n) {
    const Chip& chip = list[n];
    auto* button = new QPushButton(chip.caption, chips);
    button->setProperty("role", QStringLiteral("chip"));
    button->setObjectName(QStringLiteral("ramp_") + chip.name);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(chip.tip);
    button->setIcon(speedCurveIcon(chip.shape, QSize(34, 16)));
    button->setIconSize(QSize(34, 16));
    const QString label = chip.shape.empty() ? kd::tr("Remove Speed Ramp") : kd::tr("Speed Ramp: ") + chip.caption;
    // The click handler outlives the local list, so it captures its own copy of the shape.
    const std::vector<ops::RampShapePoint> shape = chip.shape;
    connect(button, &QPushButton::clicked, this, [this, shape, label] { applyShape(shape, label, false); });
    // Three chips per row: n = 4 lands in row 1, column 1.
    grid->addWidget(button, static_cast<int>(n / 3), static_cast<int>(n % 3));
  }
  layout->addWidget(chips);
  editor_ = new SpeedRampEditor(this);
  layout->addWidget(editor_);
  lengthLabel_ = new QLabel(this);
  lengthLabel_->setObjectName(QStringLiteral("rampLength"));
  lengthLabel_->setFont(uiFont(9));
  layout->addWidget(makeFieldRow(QStringLiteral("Length"), {lengthLabel_}, this));
  layout->addWidget(makeMutedLabel(kd::tr("Click in the curve to add a point, drag points to speed up or slow down, "
                                          "double-click or right-click a point to remove it. The sound follows the "
                                          "speed."),
                                   this));
  errorLabel_ = makeSpeedErrorLabel(this);
  layout->addWidget(errorLabel_);

  connect(editor_, &SpeedRampEditor::editStarted, this, [this] {
    // The span is read before the first step changes the clip, so each step of the gesture starts
    // from the same source material.
    const Clip* clip = document_->sequence().findClip(clipId_);
    if (clip) dragSourceRange_ = clip->sourceRange(document_->sequence().frameRate);
  });
  connect(editor_, &SpeedRampEditor::shapeEdited, this,
          [this](const std::vector<ops::RampShapePoint>& points) { applyShape(points, kd::tr("Edit Speed Ramp"), true); });
  connect(editor_, &SpeedRampEditor::editFinished, this, [this] {
    dragSourceRange_.reset();
    // Without this the next gesture on the clip, which uses the same merge key, could join this
    // undo step.
    document_->breakMergeChain();
    refresh();
  });
  if (controller_) connect(controller_, &PlaybackController::positionChanged, this, &SpeedRampPanel::updatePlayhead);
  refresh();
}

void SpeedRampPanel::refresh() {
  const Sequence& sequence = document_->sequence();
  const Clip* clip = sequence.findClip(clipId_);
  if (!clip) return;
  // Has no effect while a point is dragged, so a refresh in mid-gesture leaves the graph alone but
  // still updates the length.
  editor_->setShape(rampShapeOfClip(*clip));
  const QString d = formatTimecode(clip->duration, sequence.frameRate);
  lengthLabel_->setText(clip->speedRamp.empty()
                            ? d
                            : kd::tr("%1   (source %2)").arg(d, formatDuration(clip->sourceRange(sequence.frameRate).length)));
  updatePlayhead();
}

void SpeedRampPanel::updatePlayhead() {
  const Clip* clip = document_->sequence().findClip(clipId_);
  // A fraction of -1 hides the marker; it stays when there is no clip, no controller or the
  // playhead is outside the clip.
  double fraction = -1;
  if (clip && controller_ && clip->duration > 0) {
    const qint64 p = controller_->currentFrame;
    // The end frame is excluded: with start 100 and duration 50, frame 125 gives 0.5 and frame 150
    // gives no marker.
    if (p >= clip->start && p < clip->start + clip->duration)
      fraction = static_cast<double>(p - clip->start) / static_cast<double>(clip->duration);
  }
  editor_->setPlayhead(fraction);
}

void SpeedRampPanel::applyShape(const std::vector<ops::RampShapePoint>& points, const QString& label, bool live) {
  const MediaLengthLookup lookup = mediaLengthLookup(document_->project());
  QString error;
  // Points into the member, so dragSourceRange_ must not be reset until the edit is done; a chip
  // passes null even if a span is stored.
  const SourceSpan* keep = live && dragSourceRange_ ? &*dragSourceRange_ : nullptr;
  // The clip id in the key keeps gestures on different clips apart; an empty key is used for
  // chips.
  const QString mergeKey = live ? QStringLiteral("ramp:") + clipId_ : QString();
  (void)document_->edit(
      label,
      [&](Sequence& sequence) { return ops::applySpeedRamp(sequence, clipId_, points, lookup, &error, keep); },
      mergeKey);
  // The message for a curve that changes nothing is not shown as an error; it is recognised by its
  // text.
  const QString shown = error == sameSpeedCurveText() ? QString() : error;
  errorLabel_->setText(shown);
  errorLabel_->setVisible(!shown.isEmpty());
  // Reloads the graph from the document after a chip, which also restores the old curve if the
  // edit was refused. Live steps leave this to editFinished.
  if (!live) refresh();
}

}  // namespace kd

#include "moc_speed_ramp_panel.cpp"
