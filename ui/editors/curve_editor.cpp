// The Keyframe Curves window around the curve view.

#include "ui/editors/curve_editor.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "model/ops/keyframe_edits.h"
#include "playback/playback_controller.h"
#include "ui/editors/curve_view.h"
#include "ui/kit/form_rows.h"

namespace kd {

namespace {

QToolButton* toolButton(const QString& name, const QString& text, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(tip);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Joins the parameter ids into a text that identifies a curve across rebuilds. A joint scale curve
// holds two ids and a width curve one, so the two get different keys.
QString curveKey(const KeyframeCurve& curve) { return curve.params.join(QLatin1Char('|')); }

}  // namespace

// Signals tie the window together: a change of the sequence runs refresh, which hands new curves
// to the view, and the view reports a changed selection back to refreshKeyFields. The build
// functions have to run before the connections, because they create the widgets that are connected
// here.
CurveEditor::CurveEditor(ProjectDocument* document, PlaybackController* controller, QWidget* parent)
    : QDialog(parent), document_(document), controller_(controller) {
  setWindowFlag(Qt::Tool);
  setWindowTitle(kd::tr("Keyframe Curves"));
  setObjectName(QStringLiteral("curveEditor"));
  resize(820, 440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);

  layout->addLayout(buildTopRow());

  view_ = new CurveView(document, this);
  view_->setObjectName(QStringLiteral("curveView"));
  layout->addWidget(view_, 1);

  layout->addLayout(buildEasingRow());
  layout->addLayout(buildKeyRow());
  layout->addWidget(makeMutedLabel(
      kd::tr("Drag a point to change its time and value (Shift keeps one of them). Drag the round handles to shape "
         "the curve. Double-click adds a key, Delete removes it, a click on the graph moves the playhead. Select "
         "several keys with Ctrl+click, a frame dragged around them or Ctrl+A: they move, ease and delete together "
         "(Alt+arrows nudge them by a frame). The wheel zooms, the middle button pans, F fits."),
      this));

  // activated comes from a choice by the user and not from setCurrentIndex, so refresh and
  // showClip can set the index without running chooseParameter.
  connect(parameterChooser_, &QComboBox::activated, this, &CurveEditor::chooseParameter);
  connect(view_, &CurveView::selectionChanged, this, &CurveEditor::refreshKeyFields);
  connect(view_, &CurveView::viewChanged, this, &CurveEditor::updateFitButton);
  connect(document_, &ProjectDocument::sequenceChanged, this, &CurveEditor::refresh);
  if (controller_) {
    connect(view_, &CurveView::seekRequested, controller_, [this](qint64 frame) { controller_->seek(frame); });
    connect(controller_, &PlaybackController::positionChanged, view_,
            [this](qlonglong frame) { view_->setPlayhead(frame); });
  }
  // editingFinished comes on Enter and also when a field loses the focus, so commitKeyFields has
  // to cope with calls where nothing was typed.
  connect(keyFrameField_, &QSpinBox::editingFinished, this, &CurveEditor::commitKeyFields);
  connect(keyValueField_, &QDoubleSpinBox::editingFinished, this, &CurveEditor::commitKeyFields);
  connect(deleteButton_, &QPushButton::clicked, this, &CurveEditor::deleteSelectedKeys);
  connect(fitButton_, &QToolButton::clicked, view_, &CurveView::fitView);
  // positionChanged reports later moves, so the present position has to be fetched once here.
  if (controller_) view_->setPlayhead(controller_->currentFrame);
  refresh();
}

// Header, parameter chooser and the zoom buttons.
QHBoxLayout* CurveEditor::buildTopRow() {
  auto* top = new QHBoxLayout;
  headerLabel_ = new QLabel(this);
  headerLabel_->setProperty("role", QStringLiteral("sectionTitle"));
  headerLabel_->setTextFormat(Qt::PlainText);
  top->addWidget(headerLabel_, 1);
  top->addWidget(new QLabel(kd::tr("Parameter"), this));
  parameterChooser_ = new QComboBox(this);
  parameterChooser_->setObjectName(QStringLiteral("curveParam"));
  parameterChooser_->setMinimumWidth(200);
  top->addWidget(parameterChooser_);
  top->addSpacing(8);
  auto* zoomOut = toolButton(QStringLiteral("curveZoomOut"), QStringLiteral("\u2212"), kd::tr("Zoom out (mouse wheel)"), this);
  auto* zoomIn = toolButton(QStringLiteral("curveZoomIn"), QStringLiteral("+"),
                            kd::tr("Zoom in (mouse wheel; Ctrl+wheel zooms the values)"), this);
  fitButton_ = toolButton(QStringLiteral("curveFit"), kd::tr("Fit"), kd::tr("Show the whole curve again (F)"), this);
  fitButton_->setEnabled(false);
  top->addWidget(zoomOut);
  top->addWidget(zoomIn);
  top->addWidget(fitButton_);
  // The factor multiplies the visible time span: 100 frames become 60 on zooming in, and 60 become
  // 100 again on zooming out. With anchored false the middle of the view stays in place and the
  // last argument is ignored.
  connect(zoomOut, &QToolButton::clicked, this, [this] { view_->zoomTime(false, 1 / 0.6, 0); });
  connect(zoomIn, &QToolButton::clicked, this, [this] { view_->zoomTime(false, 0.6, 0); });
  return top;
}

// One button per easing preset, for the selected keys, the key or the whole curve.
QHBoxLayout* CurveEditor::buildEasingRow() {
  auto* easingRow = new QHBoxLayout;
  easingRow->setSpacing(4);
  easingLabel_ = new QLabel(this);
  easingLabel_->setProperty("role", QStringLiteral("fieldLabel"));
  // The label's text changes with the selection. Reserving the widest of the three texts, with a
  // two-digit count as the sample, keeps the preset buttons from shifting sideways.
  const QFontMetrics metrics(easingLabel_->font());
  int widest = 0;
  for (const QString& text : {kd::tr("Easing after the %1 selected keys").arg(99), kd::tr("Easing after this key"),
                              kd::tr("Easing of the whole curve")})
    widest = std::max(widest, metrics.horizontalAdvance(text));
  easingLabel_->setMinimumWidth(8 + widest);
  easingRow->addWidget(easingLabel_);
  const std::vector<EasingPreset>& presets = easingNames();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const EasingPreset& preset = presets[i];
    // refreshKeyFields finds these buttons by the curvePreset_ prefix of their object names, so a
    // change of the prefix has to be made there too.
    auto* button = toolButton(QStringLiteral("curvePreset_") + preset.id, preset.label, QString(), this);
    button->setToolTip(QString());
    // handles() is dereferenced when hasHandles is set, so a preset with that flag must return a
    // value from handles().
    button->setIcon(preset.hasHandles ? curveIcon(*preset.handles()) : interpolationIcon(preset.easing));
    button->setIconSize(QSize(18, 18));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The button passes its position in easingNames(), and applyEasingPreset looks the preset up
    // again by that position, so the order of the list must not change while the window lives.
    connect(button, &QToolButton::clicked, this, [this, i] { applyEasingPreset(static_cast<int>(i)); });
    easingRow->addWidget(button);
  }
  easingRow->addStretch(1);
  return easingRow;
}

// The selected key's frame and value, and Delete.
QHBoxLayout* CurveEditor::buildKeyRow() {
  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(new QLabel(kd::tr("Key at frame"), this));
  keyFrameField_ = new QSpinBox(this);
  keyFrameField_->setObjectName(QStringLiteral("curveKeyFrame"));
  keyFrameField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  keyFrameField_->setFixedWidth(80);
  keyRow->addWidget(keyFrameField_);
  keyRow->addSpacing(10);
  keyRow->addWidget(new QLabel(kd::tr("Value"), this));
  keyValueField_ = new QDoubleSpinBox(this);
  keyValueField_->setObjectName(QStringLiteral("curveKeyValue"));
  keyValueField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  keyValueField_->setRange(-1000000, 1000000);
  // Two decimals make the field show a rounded value: 33.333 appears as 33.33. This is why
  // commitKeyFields compares with what was shown and not with the key itself.
  keyValueField_->setDecimals(2);
  keyValueField_->setFixedWidth(110);
  keyRow->addWidget(keyValueField_);
  deleteButton_ = new QPushButton(kd::tr("Delete key"), this);
  deleteButton_->setProperty("role", QStringLiteral("danger"));
  // Enter in a key field commits the field; it must never press this button as the dialog's default.
  deleteButton_->setAutoDefault(false);
  keyRow->addWidget(deleteButton_);
  keyRow->addStretch(1);
  return keyRow;
}

// The order matters. setClip drops the selection and zoom of a different clip, refresh then loads
// the curves of the new one, and the key comes last because the view looks it up on its current
// curve.
void CurveEditor::showClip(const QString& clipId, qint64 keyFrame, bool selectKey) {
  view_->setClip(clipId);
  refresh();
  const Clip* clip = document_->sequence().findClip(clipId);
  if (selectKey && clip) {
    std::vector<KeyframeCurve> curves = keyframeCurves(*clip);
    // The chooser was just filled from the same list by refresh, so an index into curves is also
    // the index of the chooser's row.
    for (std::size_t i = 0; i < curves.size(); ++i) {
      const KeyframeTrack* track = keyframeTrack(*clip, curves[i].params);
      if (!track || !track->find(keyFrame)) continue;
      parameterChooser_->setCurrentIndex(static_cast<int>(i));
      // The view has to be given the curve directly, since setCurrentIndex does not lead to
      // chooseParameter. The vector is moved away here, so the loop must end at once.
      view_->setCurves(std::move(curves), static_cast<int>(i));
      break;
    }
    // If no curve has a key at keyFrame, the current curve stays and this call clears the
    // selection.
    view_->selectKey(keyFrame, true);
  }
  // The view sends no selectionChanged when the selection stays the same, so the fields are filled
  // explicitly.
  refreshKeyFields();
}

void CurveEditor::refresh() {
  const Track* track = nullptr;
  const Clip* clip = view_->clipId().isEmpty() ? nullptr : document_->sequence().findClipAndTrack(view_->clipId(), &track);
  std::vector<KeyframeCurve> curves;
  // The clip is no longer in the sequence. Clearing the id makes the view drop its selection and
  // zoom as well.
  if (!clip && !view_->clipId().isEmpty()) view_->setClip(QString());
  if (clip) curves = keyframeCurves(*clip);
  // Must be read before the chooser is cleared. The chosen parameter is found again by its key and
  // not by its row: with Position X, Position Y and Rotation, Rotation moves from row 2 to row 1
  // once Position X has no keys. If it is gone, row 0 is taken.
  const QString previous = parameterChooser_->currentData().toString();
  int index = 0;
  {
    // Clearing and refilling changes the current index several times; the blocker keeps these
    // passing states from being signalled.
    const QSignalBlocker blocker(parameterChooser_);
    parameterChooser_->clear();
    for (std::size_t i = 0; i < curves.size(); ++i) {
      QPixmap swatch(10, 10);
      swatch.fill(curves[i].color);
      parameterChooser_->addItem(QIcon(swatch), curves[i].name, curveKey(curves[i]));
      if (curveKey(curves[i]) == previous && index == 0) index = static_cast<int>(i);
    }
    parameterChooser_->setCurrentIndex(curves.empty() ? -1 : index);
    parameterChooser_->setEnabled(!curves.empty());
  }
  headerLabel_->setText(clip ? clip->name : kd::tr("No clip selected"));
  // A clip on a locked track is shown but not edited.
  const bool locked = track && track->locked;
  view_->setEnabled(!locked);
  view_->setCurves(std::move(curves), index);
  // An undo can change a key's value while the selection stays the same. The view then sends no
  // signal, so the fields are filled here.
  refreshKeyFields();
}

void CurveEditor::chooseParameter(int index) {
  const Clip* clip = document_->sequence().findClip(view_->clipId());
  // The view takes over the list, so it is built anew for each choice. A curve with other
  // parameters makes the view drop its selection and its value zoom.
  view_->setCurves(clip ? keyframeCurves(*clip) : std::vector<KeyframeCurve>(), index);
  refreshKeyFields();
}

void CurveEditor::refreshKeyFields() {
  const Track* owner = nullptr;
  const Clip* clip = view_->clipId().isEmpty() ? nullptr : document_->sequence().findClipAndTrack(view_->clipId(), &owner);
  const KeyframeCurve* curve = view_->currentCurve();
  const KeyframeTrack* track = clip && curve ? keyframeTrack(*clip, curve->params) : nullptr;
  const auto [activeFrame, hasActive] = view_->activeKey();
  const Keyframe* key = track && hasActive ? track->find(activeFrame) : nullptr;
  const bool editable = !(owner && owner->locked);
  // Disabling a field that has the focus takes the focus away, which can emit editingFinished. The
  // flag makes commitKeyFields ignore that while the fields are half filled.
  updating_ = true;
  keyFrameField_->setEnabled(key && editable);
  keyValueField_->setEnabled(key && editable);
  deleteButton_->setEnabled(key && editable);
  // The range goes before the value, because setValue clamps to the range in force. A clip of 120
  // frames allows 0 to 119; without a clip only 0 remains.
  keyFrameField_->setRange(0, clip ? static_cast<int>(std::max<qint64>(0, clip->duration - 1)) : 0);
  keyFrameField_->setValue(key ? static_cast<int>(key->frame) : 0);
  keyValueField_->setSuffix(curve && !curve->unit.isEmpty() ? kd::tr(" ") + curve->unit : QString());
  // Keys hold model units and the field shows display units: an opacity of 0.5 with a scale of 100
  // reads 50. commitKeyFields divides by the same scale.
  keyValueField_->setValue(key ? key->value * curve->displayScale : 0.0);
  // Read back from the fields and not from the key, so that rounding and clamping are included and
  // an untouched field compares equal later.
  shownFrame_ = keyFrameField_->value();
  shownValue_ = keyValueField_->value();
  updating_ = false;
  const int n = static_cast<int>(view_->selectedKeys().size());
  deleteButton_->setText(n > 1 ? kd::tr("Delete %1 keys").arg(n) : kd::tr("Delete key"));
  // The text has to name the case that applyEasingPreset will take: several keys, one key that
  // starts a segment, or the whole curve when no key is active or the active one is the last.
  if (n > 1)
    easingLabel_->setText(kd::tr("Easing after the %1 selected keys").arg(n));
  else if (key && key != &track->back())
    easingLabel_->setText(kd::tr("Easing after this key"));
  else
    easingLabel_->setText(kd::tr("Easing of the whole curve"));
  // Easing shapes the stretch between two keys, so a curve with a single key has nothing to ease.
  const bool easable = track && track->size() > 1 && editable;
  for (QToolButton* button : findChildren<QToolButton*>())
    if (button->objectName().startsWith(QLatin1String("curvePreset_"))) button->setEnabled(easable);
}

void CurveEditor::commitKeyFields() {
  const KeyframeCurve* curve = view_->currentCurve();
  const auto [oldFrame, hasActive] = view_->activeKey();
  if (updating_ || !curve || !hasActive) return;
  // Typing, arrow keys, the wheel: whatever changed a field since it was filled. A field left as shown
  // is not written, since its rounded value would change the key.
  const bool frameChanged = keyFrameField_->value() != shownFrame_;
  const bool valueChanged = keyValueField_->value() != shownValue_;
  if (!frameChanged && !valueChanged) return;
  const Clip* clip = document_->sequence().findClip(view_->clipId());
  const KeyframeTrack* track = clip ? keyframeTrack(*clip, curve->params) : nullptr;
  const Keyframe* key = track ? track->find(oldFrame) : nullptr;
  if (!key) return;
  // An unchanged field falls back to the key's own data. If only the value was typed, the key
  // keeps its frame; if only the frame was typed, it keeps its unrounded value. A typed 50 with a
  // scale of 100 is written as 0.5, and a scale of 0 keeps the old value instead of dividing by
  // it.
  const qint64 newFrame = frameChanged ? keyFrameField_->value() : oldFrame;
  const double newValue =
      valueChanged && curve->displayScale != 0 ? keyValueField_->value() / curve->displayScale : key->value;
  // Noted before the edit, so that a second editingFinished for the same input, such as Enter
  // followed by a loss of focus, finds nothing changed.
  shownFrame_ = keyFrameField_->value();
  shownValue_ = keyValueField_->value();
  // Copied because curve points into the view's list, which refresh replaces when the edit changes
  // the sequence.
  const QStringList ids = curve->params;
  const QString clipId = view_->clipId();
  const Track* owner = nullptr;
  document_->sequence().findClipAndTrack(clipId, &owner);
  if (owner && owner->locked) return;
  // Carries the frame returned by setKeyframeValue out of the edit. It stays empty when the clip
  // is not found or the call returns nothing, and the selection is then left alone.
  std::optional<qint64> used;
  (void)document_->edit(kd::tr("Move Keyframe"), [&](Sequence& sequence) {
    Clip* c = sequence.findClip(clipId);
    if (!c) return false;
    used = setKeyframeValue(*c, ids, oldFrame, newFrame, newValue);
    return used.has_value();
  });
  // A moved key has left the frame under which it was selected, so it is selected again at its new
  // one.
  if (used) view_->selectKey(*used, true);
  // Runs after a failed edit too, which puts the key's real frame and value back into the fields.
  refreshKeyFields();
}

void CurveEditor::deleteSelectedKeys() {
  const KeyframeCurve* curve = view_->currentCurve();
  // Copied, since a refresh during the edit can shrink the view's own selection.
  const std::vector<qint64> frames(view_->selectedKeys().begin(), view_->selectedKeys().end());
  if (frames.empty() || !curve) return;
  const QStringList ids = curve->params;
  const QString clipId = view_->clipId();
  const Track* owner = nullptr;
  document_->sequence().findClipAndTrack(clipId, &owner);
  if (!(owner && owner->locked)) {
    (void)document_->edit(frames.size() > 1 ? kd::tr("Delete Keyframes") : kd::tr("Delete Keyframe"),
                          [&](Sequence& sequence) {
                            Clip* c = sequence.findClip(clipId);
                            return c && removeKeyframes(*c, ids, frames) > 0;
                          });
  }
  // With false as the second argument the frame is ignored and the selection is cleared.
  view_->selectKey(0, false);
}

void CurveEditor::applyEasingPreset(int row) {
  const KeyframeCurve* curve = view_->currentCurve();
  const std::vector<EasingPreset>& presets = easingNames();
  if (!curve || row < 0 || row >= static_cast<int>(presets.size())) return;
  const EasingPreset& preset = presets[row];
  const std::vector<qint64> frames(view_->selectedKeys().begin(), view_->selectedKeys().end());
  // Takes copies, because hasKey may be turned off below. With keys at 0, 10 and 20, an active key
  // at 10 eases the stretch from 10 to 20, while an active key at 20 means the whole curve.
  auto [keyFrame, hasKey] = view_->activeKey();
  const Track* owner = nullptr;
  const Clip* clip = document_->sequence().findClipAndTrack(view_->clipId(), &owner);
  if (owner && owner->locked) return;
  const KeyframeTrack* track = clip ? keyframeTrack(*clip, curve->params) : nullptr;
  // The last key starts no segment: the whole curve is meant.
  if (hasKey && track && keyFrame == track->back().frame) hasKey = false;
  const QStringList ids = curve->params;
  const QString clipId = view_->clipId();
  (void)document_->edit(kd::tr("Set Easing: %1").arg(preset.label), [&](Sequence& sequence) {
    Clip* c = sequence.findClip(clipId);
    if (!c) return false;
    // Several selected keys take precedence over the active one, so hasKey matters only when at
    // most one key is selected.
    if (frames.size() > 1) return setEasingOfKeys(*c, ids, frames, preset.easing, preset.handles());
    return setKeyframeEasing(*c, ids, keyFrame, hasKey, preset.easing, preset.handles());
  });
}

// Fit is available while the time range or the value range is zoomed. The view sends viewChanged
// when it changes or resets either of them, which keeps the button in step.
void CurveEditor::updateFitButton() { fitButton_->setEnabled(view_->isZoomed()); }

}  // namespace kd

#include "moc_curve_editor.cpp"
