// Parameter rows: showing a clip value at the playhead and turning gestures into undo steps.

#include "ui/inspector/param_row.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/keyframe_edits.h"
#include "render/effect_catalogue.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/inspector/playhead.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Turns a Spec into a row of controls and moves values both ways between them and the document.
// Slider, number box and label drag all end in commitValue, which edits the clip inside a document
// edit; refresh goes the other way and sets updating_ so that showing a value is not taken for a
// change. Edits of one gesture share a merge key until breakMergeChain closes the undo step. Two
// kinds of frame must be kept apart: the playhead's frame in the sequence, which is passed when
// keys are set or removed, and the animation frame, under which the keys are stored and looked up.
constexpr int kSliderSteps = 1000;

bool finite(double v) { return std::isfinite(v); }

QPixmap diamond(const QColor& color, bool filled) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
  // The corners lie 5.5 units from the centre (8, 8), which leaves room for the 1.4 wide outline
  // inside the 16 pixel square.
  QPainterPath path(QPointF(8, 2.5));
  path.lineTo(13.5, 8);
  path.lineTo(8, 13.5);
  path.lineTo(2.5, 8);
  path.closeSubpath();
  p.drawPath(path);
  return pm;
}

QToolButton* makeKeyButton(QWidget* parent, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setFixedSize(18, 20);
  button->setToolTip(tip);
  button->setProperty("role", QStringLiteral("key"));
  return button;
}

}  // namespace

// Works on the step as shown: 0.01 at scale 100 is 1 and needs no decimals, 0.005 at scale 100 is
// 0.5 and gets one, and 0.01 at scale 1 gets two.
int decimalsForStep(double step, double displayScale) {
  const double p = step * displayScale;
  if (p >= 1) return 0;
  if (p >= 0.1) return 1;
  return 2;
}

// Leaves linkedParamIds and toolTip empty; a caller that needs them sets them on the result before
// building the row.
ParamRow::Spec makeParamSpec(const QString& clipId, const QString& englishLabel, const QString& paramId,
                             const QString& unit, std::function<double(const Clip&)> getter, double minimum,
                             double maximum, double step, double displayScale,
                             std::function<void(Clip&, double)> setter) {
  ParamRow::Spec spec;
  spec.clipId = clipId;
  spec.paramId = paramId;
  spec.label = translate(englishLabel);
  spec.minimum = minimum;
  spec.maximum = maximum;
  spec.step = step;
  spec.unit = unit;
  spec.displayScale = displayScale;
  spec.decimals = decimalsForStep(step, displayScale);
  spec.getter = std::move(getter);
  spec.setter = std::move(setter);
  return spec;
}

ParamRow::Spec makeEffectParamSpec(const QString& clipId, const EffectInstance& instance,
                                   const EffectParameter& parameter) {
  ParamRow::Spec spec;
  spec.clipId = clipId;
  // Without a paramId the row gets no keyframe buttons, and commitValue writes through the setter.
  if (parameter.keyframable) spec.paramId = effectParamId(instance.id, parameter.id);
  spec.label = parameter.label;
  spec.unit = parameter.unit;
  spec.minimum = parameter.min;
  spec.maximum = parameter.max;
  spec.step = parameter.step;
  spec.displayScale = parameter.displayScale;
  spec.decimals = decimalsForStep(parameter.step, parameter.displayScale);
  // The closures outlive the two reference arguments, so they capture copies. They look the effect
  // up by id at each call, which lets them cope with an effect that has since been removed: the
  // getter then gives the default and the setter does nothing.
  const QString instanceId = instance.id;
  const QString id = parameter.id;
  const double fallback = parameter.defaultValue;
  spec.getter = [instanceId, id, fallback](const Clip& clip) {
    const EffectInstance* effect = clip.findEffect(instanceId);
    if (!effect) return fallback;
    // A parameter that has no stored value reads as its default; the first write through the
    // setter creates the entry.
    const auto it = effect->params.find(id);
    return it == effect->params.end() ? fallback : it->second;
  };
  spec.setter = [instanceId, id](Clip& clip, double value) {
    if (EffectInstance* effect = clip.findEffect(instanceId)) effect->params[id] = value;
  };
  return spec;
}

// The controls are connected only after their ranges are set, because setting a range can move the
// value of a box or slider and would otherwise commit an edit. The first refresh then shows the
// clip's value.
ParamRow::ParamRow(ProjectDocument* document, PlaybackController* playback, Spec spec, QWidget* parent, int style)
    : QWidget(parent), document_(document), playback_(playback), spec_(std::move(spec)) {
  const bool compact = style == Compact;
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(compact ? 4 : 6);
  addLabel(layout, compact);
  addValueControls(layout, compact);
  addKeyButtons(layout, compact);
  connectControls();
  refresh();
}

void ParamRow::addLabel(QHBoxLayout* layout, bool compact) {
  labelWidget_ = new QLabel(spec_.label, this);
  labelWidget_->setTextFormat(Qt::PlainText);
  labelWidget_->setProperty("role", compact ? QStringLiteral("fieldPrefix") : QStringLiteral("fieldLabel"));
  if (!compact) labelWidget_->setFixedWidth(ik::fieldLabelWidth());
  const QString hint = tr("Drag sideways to change the value, with Shift in finer steps.");
  labelWidget_->setToolTip(plainToolTip(spec_.toolTip.isEmpty() ? hint : spec_.toolTip + QLatin1Char('\n') + hint));
  labelWidget_->setCursor(Qt::SizeHorCursor);
  labelWidget_->installEventFilter(this);
  layout->addWidget(labelWidget_);
}

void ParamRow::addValueControls(QHBoxLayout* layout, bool compact) {
  if (!compact) {
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, kSliderSteps);
    slider_->setMinimumWidth(40);
    slider_->setAccessibleName(spec_.label);
    layout->addWidget(slider_, 1);
  }

  const double scale = shownScale();
  spinBox_ = new QDoubleSpinBox(this);
  spinBox_->setDecimals(spec_.decimals);
  // Sorts the limits because a spec may give them in descending order; the slider then runs from
  // the larger value to the smaller.
  spinBox_->setRange(std::min(spec_.minimum, spec_.maximum) * scale, std::max(spec_.minimum, spec_.maximum) * scale);
  spinBox_->setSingleStep(spec_.step * scale);
  if (!spec_.unit.isEmpty()) spinBox_->setSuffix(QLatin1Char(' ') + spec_.unit);
  // Typing 125 reports one change when the entry is finished, instead of committing 1, 12 and 125
  // in turn.
  spinBox_->setKeyboardTracking(false);
  spinBox_->setAccelerated(true);
  spinBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  spinBox_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  spinBox_->setAccessibleName(spec_.label);
  spinBox_->setProperty("role", QStringLiteral("value"));
  spinBox_->setToolTip(plainToolTip(spec_.toolTip));
  if (compact) {
    spinBox_->setMinimumWidth(56);
    layout->addWidget(spinBox_, 1);
  } else {
    spinBox_->setFixedWidth(72);
    layout->addWidget(spinBox_, 0);
  }
}

void ParamRow::addKeyButtons(QHBoxLayout* layout, bool compact) {
  if (!spec_.paramId.isEmpty()) {
    if (!compact) {
      previousKeyButton_ = makeKeyButton(this, tr("Previous keyframe"));
      previousKeyButton_->setIcon(ik::icon(44));
      // refresh hides the arrows while there are no keys; keeping their space stops the other
      // controls from shifting when the first key is set.
      QSizePolicy keep = previousKeyButton_->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      previousKeyButton_->setSizePolicy(keep);
      layout->addWidget(previousKeyButton_);
    }
    keyButton_ = makeKeyButton(this, tr("Add or remove a keyframe at the playhead (right-click: easing)"));
    keyButton_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(keyButton_);
    if (!compact) {
      nextKeyButton_ = makeKeyButton(this, tr("Next keyframe"));
      nextKeyButton_->setIcon(ik::icon(43));
      QSizePolicy keep = nextKeyButton_->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      nextKeyButton_->setSizePolicy(keep);
      layout->addWidget(nextKeyButton_);
    }
  } else {
    // Stands in for the 18 pixel buttons and their gaps so that rows line up: 3 x (6 + 18) = 72 in
    // a full row, 1 x (4 + 18) = 22 in a compact one.
    layout->addSpacing((compact ? 1 : 3) * (layout->spacing() + 18));
  }
}

void ParamRow::connectControls() {
  if (previousKeyButton_) connect(previousKeyButton_, &QToolButton::clicked, this, [this] { jumpToKey(-1); });
  if (nextKeyButton_) connect(nextKeyButton_, &QToolButton::clicked, this, [this] { jumpToKey(+1); });
  if (keyButton_) {
    connect(keyButton_, &QToolButton::clicked, this, [this] { toggleKeyframe(); });
    connect(keyButton_, &QToolButton::customContextMenuRequested, this,
            [this](const QPoint& pos) { chooseEasing(keyButton_->mapToGlobal(pos)); });
  }
  if (slider_) {
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
      if (updating_) return;
      // Maps the position linearly into model units: with limits 0 and 2, position 250 of 1000
      // commits 0.5.
      commitValue(spec_.minimum + (spec_.maximum - spec_.minimum) * position / kSliderSteps);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { document_->breakMergeChain(); });
  }
  connect(spinBox_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (updating_) return;
    // The box holds shown units and commitValue expects model units: 50 shown at scale 100 commits
    // 0.5.
    commitValue(value / shownScale());
  });
  connect(spinBox_, &QDoubleSpinBox::editingFinished, this, [this] { document_->breakMergeChain(); });
}

// Falls back to 1 for a zero or non-finite scale, since the number box's value is divided by it.
double ParamRow::shownScale() const {
  return finite(spec_.displayScale) && spec_.displayScale != 0 ? spec_.displayScale : 1.0;
}

namespace {
// GUI thread only, like the rows.
qint64 gClipLookups = 0;
}  // namespace

qint64 ParamRow::clipLookups() { return gClipLookups; }

const Clip* ParamRow::clip() const {
  ++gClipLookups;
  return document_->sequence().findClip(spec_.clipId);
}

// A clip at 100 lasting 50 frames gives 100 to 149. A duration below 1 counts as one frame,
// because std::clamp needs its upper bound not to lie below the lower one.
qint64 ParamRow::playheadFrameInClip(const Clip& c) const {
  const qint64 last = c.start + std::max<qint64>(c.duration, 1) - 1;
  return std::clamp(playheadFrame(playback_), c.start, last);
}

// animationFrame yields a fraction while keys sit on whole frames. commitValue truncates in the
// same way to find an existing key, so the two must change together.
qint64 ParamRow::keyFrameAtPlayhead(const Clip& c) const {
  return static_cast<qint64>(std::trunc(c.animationFrame(static_cast<double>(playheadFrameInClip(c)))));
}

// The static value serves as the base handed to paramValueAt, and is the whole answer for a row
// that cannot be animated.
double ParamRow::currentValue(const Clip& c) const {
  const double base = spec_.getter ? spec_.getter(c) : 0.0;
  if (spec_.paramId.isEmpty()) return base;
  return c.paramValueAt(spec_.paramId, playheadFrameInClip(c), base);
}

void ParamRow::refresh() {
  // With the clip gone the controls keep what they last showed.
  const Clip* c = clip();
  if (!c) return;
  updating_ = true;
  const double value = currentValue(*c);
  // A focused box is left alone so that a refresh does not overwrite a number being typed; the
  // slider is likewise skipped while it is held down.
  if (!spinBox_->hasFocus()) {
    const QSignalBlocker block(spinBox_);
    spinBox_->setValue(finite(value) ? value * shownScale() : 0.0);
  }
  if (slider_ && !slider_->isSliderDown()) {
    const double range = spec_.maximum - spec_.minimum;
    int position = 0;
    // An empty or non-finite range leaves the slider at 0 instead of dividing by it. Otherwise a
    // value of 0.25 between 0 and 1 lands on position 250, and values outside the limits stop at
    // the ends.
    if (range != 0 && finite(range) && finite(value)) {
      position = static_cast<int>(std::lround(std::clamp((value - spec_.minimum) / range, 0.0, 1.0) * kSliderSteps));
    }
    const QSignalBlocker block(slider_);
    slider_->setValue(position);
  }
  if (keyButton_) {
    const auto it = c->keyframes.find(spec_.paramId);
    const bool animated = it != c->keyframes.end() && !it->second.empty();
    const bool keyHere = animated && it->second.find(keyFrameAtPlayhead(*c)) != nullptr;
    updateKeyIcon(animated, keyHere);
    if (previousKeyButton_) previousKeyButton_->setVisible(animated);
    if (nextKeyButton_) nextKeyButton_->setVisible(animated);
    const QString sheet = animated ? QStringLiteral("color: %1;").arg(theme()[9].name()) : QString();
    // Compared first because setting a style sheet makes Qt restyle the label even when the text
    // is the same, and refresh may run often.
    if (labelWidget_->styleSheet() != sheet) labelWidget_->setStyleSheet(sheet);
  }
  updating_ = false;
}

void ParamRow::updateKeyIcon(bool animated, bool keyHere) {
  // Gives 0 without keys, 2 when animated but off a key and 3 on a key. The field starts at -1, so
  // the first call draws the icon; later calls redraw only on a change.
  const int state = (animated ? 2 : 0) + (keyHere ? 1 : 0);
  if (state == keyIconState_) return;
  keyIconState_ = state;
  QIcon icon;
  icon.addPixmap(diamond(animated ? theme()[9] : theme()[7], keyHere), QIcon::Normal);
  icon.addPixmap(diamond(theme()[8], keyHere), QIcon::Disabled);
  keyButton_->setIcon(icon);
}

// Takes model units. It rejects non-finite input before clamping, because std::clamp would let NaN
// through, and then clamps to the sorted limits.
void ParamRow::commitValue(double value) {
  if (!finite(value)) return;
  value = std::clamp(value, std::min(spec_.minimum, spec_.maximum), std::max(spec_.minimum, spec_.maximum));
  const Clip* c = clip();
  if (!c) return;
  const qint64 frame = playheadFrameInClip(*c);
  const bool animated = !spec_.paramId.isEmpty() && hasKeyframes(c->keyframes, spec_.paramId);
  // An animated row puts the frame into the merge key, so changes at frames 10 and 11 have
  // different keys and do not share one. A static row uses -1, as its value does not depend on the
  // playhead.
  const QString mergeKey = QStringLiteral("param:%1:%2:%3")
                               .arg(spec_.clipId, spec_.label, QString::number(animated ? frame : -1));
  const QString label = tr("Change %1").arg(spec_.label);
  const Spec& spec = spec_;
  (void)document_->edit(
      label,
      [&spec, animated, frame, value](Sequence& sequence) {
        Clip* clip = sequence.findClip(spec.clipId);
        if (!clip) return false;
        if (!animated) {
          if (spec.setter) spec.setter(*clip, value);
          return true;
        }
        const qint64 key = static_cast<qint64>(std::trunc(clip->animationFrame(static_cast<double>(frame))));
        // Changing the value of an existing key keeps that key's easing; a new key starts out
        // linear.
        Easing easing = Easing::Linear;
        if (const auto it = clip->keyframes.find(spec.paramId); it != clip->keyframes.end()) {
          if (const Keyframe* k = it->second.find(key)) easing = k->easing;
        }
        setKeyframe(*clip, spec.paramId, frame, easing, value);
        // Linked tracks get the same value, frame and easing, so they stay in step with the main
        // track.
        for (const QString& id : spec.linkedParamIds) setKeyframe(*clip, id, frame, easing, value);
        return true;
      },
      mergeKey);
}

void ParamRow::toggleKeyframe() {
  if (spec_.paramId.isEmpty()) return;
  const Clip* c = clip();
  if (!c) return;
  const qint64 frame = playheadFrameInClip(*c);
  // Read before the edit, so that a new key holds the value already in effect at this frame.
  const double value = currentValue(*c);
  if (!finite(value)) return;
  const auto it = c->keyframes.find(spec_.paramId);
  const bool hasKey = it != c->keyframes.end() && it->second.find(keyFrameAtPlayhead(*c)) != nullptr;
  // Closing the chain here and again after the edit keeps the toggle apart from value changes
  // before and after it.
  document_->breakMergeChain();
  const Spec& spec = spec_;
  (void)document_->edit(hasKey ? tr("Remove Keyframe") : tr("Add Keyframe"), [&spec, hasKey, frame, value](Sequence& sequence) {
    Clip* clip = sequence.findClip(spec.clipId);
    if (!clip) return false;
    if (hasKey) {
      // Linked tracks lose their key at the same frame, but only the main track's removal decides
      // the result of the edit.
      for (const QString& id : spec.linkedParamIds) clip->removeKeyframe(id, frame);
      return clip->removeKeyframe(spec.paramId, frame);
    }
    setKeyframe(*clip, spec.paramId, frame, Easing::Linear, value);
    for (const QString& id : spec.linkedParamIds) setKeyframe(*clip, id, frame, Easing::Linear, value);
    return true;
  });
  document_->breakMergeChain();
}

void ParamRow::jumpToKey(int direction) {
  const Clip* c = clip();
  if (!c || spec_.paramId.isEmpty()) return;
  const auto it = c->keyframes.find(spec_.paramId);
  if (it == c->keyframes.end() || it->second.empty()) return;
  // The playhead's animation frame; a key at animation frame k lies (k - a) frames away from it, in
  // the same repeat period.
  const qint64 playhead = playheadFrame(playback_);
  const double a = c->animationFrame(static_cast<double>(playhead));
  const KeyframeTrack& track = it->second;
  const Keyframe* target = nullptr;
  if (direction < 1) {
    // Relies on the keys being in ascending frame order: the last one before the playhead is the
    // nearest. The forward search can therefore stop at its first match.
    for (const Keyframe& k : track.keys)
      if (static_cast<double>(k.frame) < a) target = &k;
  } else {
    for (const Keyframe& k : track.keys) {
      if (static_cast<double>(k.frame) > a) {
        target = &k;
        break;
      }
    }
  }
  if (!target) return;
  // With the playhead at 110 and animation frame 10, a key at 30 seeks to 110 + (30 - 10) = 130
  // and a key at 0 seeks to 100. The playhead is not clamped into the clip here, unlike in the
  // edits.
  seekPlayhead(playback_, playhead + static_cast<qint64>(std::llround(static_cast<double>(target->frame) - a)));
}

// Does nothing on a track without keys. Between keys the menu still opens, but with its entries
// disabled and a heading that tells the user to move to a key.
void ParamRow::chooseEasing(const QPoint& globalPos) {
  const Clip* c = clip();
  if (!c || spec_.paramId.isEmpty()) return;
  const auto it = c->keyframes.find(spec_.paramId);
  if (it == c->keyframes.end() || it->second.empty()) return;
  const qint64 local = keyFrameAtPlayhead(*c);
  const Keyframe* key = it->second.find(local);
  QMenu menu;
  menu.addSection(key ? tr("Easing from this keyframe") : tr("Move to a keyframe to set its easing"));
  for (Easing easing : easingMenuOrder()) {
    QAction* action = menu.addAction(ik::interpolationIcon(easing), easingLabel(easing));
    action->setData(static_cast<int>(easing));
    action->setCheckable(true);
    action->setChecked(key && key->easing == easing);
    action->setEnabled(key != nullptr);
  }
  QAction* chosen = promptMenu(&menu, globalPos);
  // After the menu closes, the key pointer is only tested for null. The edit finds the clip and
  // its keys afresh, by id and by the frame noted before the menu opened.
  if (!chosen || !key || !chosen->isEnabled()) return;
  const Easing easing = static_cast<Easing>(chosen->data().toInt());
  QStringList ids{spec_.paramId};
  ids += spec_.linkedParamIds;
  (void)document_->edit(tr("Set Keyframe Easing"), [&](Sequence& sequence) {
    Clip* clip = sequence.findClip(spec_.clipId);
    if (!clip) return false;
    bool changed = false;
    for (const QString& id : ids) {
      const auto t = clip->keyframes.find(id);
      if (t == clip->keyframes.end()) continue;
      for (Keyframe& k : t->second.keys) {
        if (k.frame == local && k.easing != easing) {
          k.easing = easing;
          changed = true;
        }
      }
    }
    // Picking the easing already set on each of the tracks reports false, as nothing was altered.
    return changed;
  });
}

// Implements the drag on the label: press records the start, each move sets the number box, and
// release closes the undo step. The box's own valueChanged handler does the committing, so a drag
// takes the same path as typing.
bool ParamRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != labelWidget_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging_ = true;
      dragLastX_ = mouse->globalPosition().x();
      dragValue_ = spinBox_->value();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragging_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      const double x = mouse->globalPosition().x();
      const double fine = (mouse->modifiers() & Qt::ShiftModifier) ? 0.1 : 1.0;
      // Each pixel is worth half a step, or a twentieth with Shift. The sum is kept in dragValue_
      // because the box rounds: with step 1 and no decimals, moves of 0.05 would be lost if each
      // began from the box's value. Clamping the sum makes the drag respond at once when it turns
      // back at a limit.
      dragValue_ = std::clamp(dragValue_ + (x - dragLastX_) * 0.5 * spinBox_->singleStep() * fine,
                              spinBox_->minimum(), spinBox_->maximum());
      dragLastX_ = x;
      // Moves that round to the number already shown emit no valueChanged and so make no edit.
      spinBox_->setValue(dragValue_);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      document_->breakMergeChain();
      return true;
    default:
      return false;
  }
}

}  // namespace kd

#include "moc_param_row.cpp"
