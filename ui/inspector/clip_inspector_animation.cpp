// The clip page's Animation tab: camera moves, In & Out presets, the title's letters, repeat and one
// easing for all keys.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "app/core/translation.h"
#include "model/animation_presets.h"
#include "model/document/project_document.h"
#include "model/ops/animation_preset_keys.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"

namespace kd {
namespace {

// The rate is a fraction, so 30000/1001 gives about 29.97. A denominator of zero or less falls
// back to 30 rather than dividing by zero.
double sequenceFps(const Sequence& s) {
  return s.frameRate.den > 0 ? static_cast<double>(s.frameRate.num) / s.frameRate.den : 30.0;
}

}  // namespace

// Each click is one edit on the clip the page was built for. A null lengthBox passes length 0, as
// the camera moves do. The caller places the chip in a layout.
QPushButton* ClipInspector::makePresetChip(QWidget* parent, int preset, const QString& text, QSpinBox* lengthBox) {
  auto* chip = new QPushButton(text, parent);
  chip->setProperty("role", QStringLiteral("chip"));
  chip->setCursor(Qt::PointingHandCursor);
  const QString name = animationPresetLabel(preset);
  // remove() edits in place, so it works on a copy: a label "Zoom In" would give "preset_ZoomIn",
  // while name keeps its spaces for the tooltip and the edit label.
  chip->setObjectName(QStringLiteral("preset_") + QString(name).remove(QLatin1Char(' ')));
  chip->setToolTip(isCameraMovePreset(preset)
                       ? tr("%1 across the whole clip. Replaces its zoom and horizontal movement.").arg(name)
                       : tr("Adds keyframes for %1. They stay editable on the Video page.").arg(name));
  const QString id = clipId_;
  // The guarded pointer turns null if the spin box is destroyed, so the click handler then reads 0
  // instead of following a dangling pointer. The length is read at click time, not when the chip
  // is built.
  QPointer<QSpinBox> box(lengthBox);
  connect(chip, &QPushButton::clicked, this, [this, id, preset, name, box] {
    const qint64 length = box ? box->value() : 0;
    const int width = document_->sequence().width;
    (void)document_->edit(tr("Apply %1").arg(name), [&](Sequence& sequence) {
      // The clip is looked up again in the sequence handed to the edit, because that is the copy
      // being changed. A missing clip or a refused preset returns false.
      Clip* c = sequence.findClip(id);
      return c && applyAnimationPreset(*c, preset, length, width);
    });
  });
  return chip;
}

// Sections appear in call order, since each builder appends to the layout that page must already
// have. Without the clip the page stays empty and the control pointers stay null, which the
// refreshers check for.
void ClipInspector::buildAnimationPage(QWidget* page) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  const QString id = clipId_;
  const bool title = clip->kind == ClipKind::Text;
  const double fps = sequenceFps(document_->sequence());

  buildCameraMoveSection(page);
  buildInOutSection(page, title, fps);
  if (title) buildLetterSection(page);
  // Other kinds get no Repeat section, so repeatSwitch_ stays null and refreshRepeatControls
  // returns at once.
  if (title || clip->kind == ClipKind::Element) buildRepeatSection(page);
  buildEasingSection(page, id);
  // Filling the chooser does not select the clip's own easing; this call does. The Repeat section
  // refreshes itself at the end of its builder.
  refreshEasingChooser();
}

void ClipInspector::buildCameraMoveSection(QWidget* page) {
  auto* motion = new Section(QStringLiteral("Motion"), page, true);
  page->layout()->addWidget(motion);
  auto* moves = new QWidget(motion->body());
  auto* movesGrid = new QGridLayout(moves);
  movesGrid->setContentsMargins(0, 0, 0, 0);
  movesGrid->setSpacing(4);
  // Presets 8 to 12, three to a row: i = 4 is preset 12 at row 1, column 1. They span the whole
  // clip, so no length box is passed.
  for (int i = 0; i < 5; ++i)
    movesGrid->addWidget(makePresetChip(moves, 8 + i, animationPresetLabel(8 + i), nullptr), i / 3, i % 3);
  motion->body()->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Whole clip"), {moves}, motion->body()));
  motion->body()->layout()->addWidget(
      ik::makeMutedLabel(tr("Brings photos and still shots to life. Change the curve below."), motion->body()));
}

void ClipInspector::buildInOutSection(QWidget* page, bool title, double fps) {
  auto* inOut = new Section(QStringLiteral("In & Out"), page, true);
  page->layout()->addWidget(inOut);
  QWidget* body = inOut->body();
  auto* length = new QSpinBox(body);
  length->setObjectName(QStringLiteral("presetLength"));
  // The range comes before the value, because a spin box starts with a maximum of 99 and would
  // clamp a larger start length, such as 120 frames at 240 fps.
  length->setRange(1, 600);
  // Half a second in frames: 15 at 30 fps, and 12.5 rounded up to 13 at 25 fps. The In and Out
  // chips share this box; its value is not stored in the clip.
  length->setValue(static_cast<int>(std::round(0.5 * fps)));
  length->setSuffix(tr(" frames"));
  length->setButtonSymbols(QAbstractSpinBox::NoButtons);
  length->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  length->setToolTip(tr("How long each In / Out animation lasts"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Duration"), {length}, body));
  auto* ins = new QWidget(body);
  auto* insGrid = new QGridLayout(ins);
  insGrid->setContentsMargins(0, 0, 0, 0);
  insGrid->setSpacing(4);
  // Chip text with its preset number. The numbers must match those applyAnimationPreset
  // understands; the Out row below uses 1, 3 and 5.
  std::vector<std::pair<QString, int>> inChips{{tr("Fade"), 0}, {tr("Slide"), 2}, {tr("Pop"), 7}, {tr("Scale"), 4}};
  if (title) inChips.push_back({tr("Type on"), 6});
  for (int i = 0; i < static_cast<int>(inChips.size()); ++i)
    insGrid->addWidget(makePresetChip(ins, inChips[i].second, inChips[i].first, length), i / 3, i % 3);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("In"), {ins}, body));
  QList<QWidget*> outs;
  for (const auto& [text, preset] : std::vector<std::pair<QString, int>>{{tr("Fade"), 1}, {tr("Slide"), 3}, {tr("Scale"), 5}})
    outs << makePresetChip(body, preset, text, length);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Out"), outs, body));
}

void ClipInspector::buildEasingSection(QWidget* page, const QString& id) {
  auto* easing = new Section(QStringLiteral("Easing"), page, true);
  page->layout()->addWidget(easing);
  easingChooser_ = new QComboBox(easing->body());
  easingChooser_->setObjectName(QStringLiteral("clipEasing"));
  easingChooser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  easingChooser_->setIconSize(QSize(18, 18));
  easingChooser_->setToolTip(tr("The curve every keyframe of this clip follows"));
  // Each item carries its Easing as an int, and refreshEasingChooser selects by that data, so the
  // menu order can change freely.
  for (Easing e : easingMenuOrder())
    easingChooser_->addItem(ik::interpolationIcon(e), easingLabel(e), static_cast<int>(e));
  easingChooser_->addItem(ik::curveIcon(CubicBezier{0.25, 0.1, 0.25, 1.0}), easingLabel(Easing::Bezier),
                          static_cast<int>(Easing::Bezier));
  // -1 is what refreshEasingChooser looks up when the keys share no common easing.
  easingChooser_->addItem(tr("Mixed"), -1);
  easing->body()->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Curve"), {easingChooser_}, easing->body()));
  // activated fires only on a user's choice, also when the current entry is picked again, so the
  // curve editor can be reopened from the same entry.
  connect(easingChooser_, &QComboBox::activated, this, [this, id](int index) {
    const int data = easingChooser_->itemData(index).toInt();
    // Neither Mixed nor Bezier names one fixed curve to write to every key, so both ask for the
    // curve editor and leave the clip unchanged.
    if (data < 0 || data == static_cast<int>(Easing::Bezier)) {
      Q_EMIT curveEditorRequested(id);
      return;
    }
    (void)document_->edit(tr("Set Easing"), [&](Sequence& sequence) {
      Clip* c = sequence.findClip(id);
      return c && c->setEasingOfAll(static_cast<Easing>(data)) > 0;
    });
  });
  easing->body()->layout()->addWidget(ik::makeMutedLabel(
      tr("Smooth feels natural, Overshoot and Bounce feel lively. For a single keyframe, right-click its diamond."),
      easing->body()));
  auto* curves = new QPushButton(tr("Edit Curves..."), easing->body());
  curves->setObjectName(QStringLiteral("openCurveEditor"));
  curves->setCursor(Qt::PointingHandCursor);
  curves->setToolTip(tr("Open the curve editor to shape every keyframe by hand (Ctrl+Shift+K)"));
  easing->body()->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Graph"), {curves}, easing->body()));
  connect(curves, &QPushButton::clicked, this, [this, id] { Q_EMIT curveEditorRequested(id); });
  auto* removeRow = new QHBoxLayout();
  removeRow->addStretch(1);
  auto* removeAll = new QPushButton(tr("Remove all keyframes"), easing->body());
  removeAll->setObjectName(QStringLiteral("removeAllKeyframes"));
  removeAll->setProperty("role", QStringLiteral("danger"));
  removeAll->setCursor(Qt::PointingHandCursor);
  removeRow->addWidget(removeAll);
  // addLayout belongs to the box layouts, not to QLayout, hence the cast. It is unchecked, so the
  // section body must keep a QVBoxLayout.
  static_cast<QVBoxLayout*>(easing->body()->layout())->addLayout(removeRow);
  connect(removeAll, &QPushButton::clicked, this, [this, id] {
    (void)document_->edit(tr("Remove All Keyframes"), [&](Sequence& sequence) {
      Clip* c = sequence.findClip(id);
      // With no keys to remove the edit returns false. Clearing leaves animationRepeat as it is,
      // which is why the repeat switch must stay usable without an animation.
      if (!c || c->keyframes.empty()) return false;
      c->keyframes.clear();
      return true;
    });
  });
}

// animationRepeat holds the time from one start to the next in frames; 0 means the animation plays
// once.
void ClipInspector::buildRepeatSection(QWidget* page) {
  const QString id = clipId_;
  auto* section = new Section(QStringLiteral("Repeat"), page, true);
  page->layout()->addWidget(section);
  QWidget* body = section->body();
  repeatSwitch_ = new ToggleSwitch(body);
  repeatSwitch_->setObjectName(QStringLiteral("repeatAnimation"));
  repeatSwitch_->setAccessibleName(tr("Repeat the animation"));
  repeatSwitch_->setToolTip(tr("The animation starts over again and again for as long as the clip lasts"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Repeat"), {repeatSwitch_}, body));
  // Shared by the switch and the seconds box. The period is computed inside the edit, from the
  // clip and frame rate being changed. Negative results become 0, and an unchanged value returns
  // false.
  auto setRepeat = [this, id](const QString& label, const std::function<qint64(const Clip&, const Sequence&)>& period) {
    (void)document_->edit(label, [&](Sequence& sequence) {
      Clip* c = sequence.findClip(id);
      if (!c) return false;
      const qint64 value = std::max<qint64>(period(*c, sequence), 0);
      if (value == c->animationRepeat) return false;
      c->animationRepeat = value;
      return true;
    });
  };
  connect(repeatSwitch_, &QAbstractButton::toggled, this, [setRepeat](bool on) {
    setRepeat(on ? tr("Repeat Animation") : tr("Play Animation Once"), [on](const Clip& c, const Sequence& s) {
      // Switching on starts with the animation's own length, so it repeats without a pause. The
      // minimum of 1 keeps a zero length from being stored as 0, which would mean off.
      return on ? std::max<qint64>(c.animationLength(s.frameRate), 1) : qint64(0);
    });
  });
  repeatEvery_ = new QDoubleSpinBox(body);
  repeatEvery_->setObjectName(QStringLiteral("repeatEvery"));
  repeatEvery_->setRange(0.1, 600);
  repeatEvery_->setDecimals(1);
  repeatEvery_->setSingleStep(0.1);
  repeatEvery_->setSuffix(tr(" s"));
  repeatEvery_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // The value is reported once typing is finished, so entering 12.5 does not run an edit for each
  // digit.
  repeatEvery_->setKeyboardTracking(false);
  repeatEvery_->setFixedWidth(64);
  repeatEvery_->setToolTip(
      tr("Time from one start of the animation to the next. Longer than the animation leaves a pause."));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Every"), {repeatEvery_}, body));
  connect(repeatEvery_, &QDoubleSpinBox::valueChanged, this, [setRepeat](double seconds) {
    setRepeat(tr("Repeat Animation"), [seconds](const Clip&, const Sequence& s) {
      // Seconds become whole frames: 2.5 s at 30 fps is 75. At 4 fps, 0.1 s would round to 0 and
      // switch the repeat off, so at least 1 is kept.
      return std::max<qint64>(static_cast<qint64>(std::llround(seconds * sequenceFps(s))), 1);
    });
  });
  repeatHint_ = ik::makeMutedLabel(QString(), body);
  body->layout()->addWidget(repeatHint_);
  // Must come last: the refresher tests only repeatSwitch_ and then uses the box and the hint as
  // well.
  refreshRepeatControls();
}

void ClipInspector::refreshEasingChooser() {
  if (!easingChooser_) return;
  const Clip* clip = document_->sequence().findClip(clipId_);
  const bool any = clip && !clip->keyframes.empty();
  // Without keys the chooser is disabled and shows the entry whose data is 0. If no entry matches,
  // findData gives -1 and the chooser shows no selection.
  int data = 0;
  if (any) {
    const std::optional<Easing> common = clip->commonEasing();
    data = common ? static_cast<int>(*common) : -1;
  }
  const QSignalBlocker block(easingChooser_);
  easingChooser_->setEnabled(any);
  easingChooser_->setCurrentIndex(easingChooser_->findData(data));
}

void ClipInspector::refreshRepeatControls() {
  if (!repeatSwitch_) return;
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  const Sequence& s = document_->sequence();
  const qint64 a = clip->animationLength(s.frameRate);
  const qint64 r = clip->animationRepeat;
  {
    // setChecked emits toggled, which would run an edit. If an undo brought back a period of 90
    // frames for a 30-frame animation, the handler would overwrite it with 30.
    const QSignalBlocker block(repeatSwitch_);
    repeatSwitch_->setChecked(r > 0);
  }
  // A stored period keeps the switch enabled even when the animation is gone, so the repeat can
  // still be turned off.
  repeatSwitch_->setEnabled(a > 0 || r > 0);
  repeatEvery_->setEnabled(r > 0);
  // A focused box is left alone so a refresh does not replace what the user is typing. Blocking
  // also protects the stored period from rounding: 100 frames at 30 fps shows as 3.3 s, which
  // would be written back as 99.
  if (r > 0 && !repeatEvery_->hasFocus()) {
    const QSignalBlocker block(repeatEvery_);
    repeatEvery_->setValue(static_cast<double>(r) / sequenceFps(s));
  }
  repeatHint_->setText(r > 0 || a > 0 ? tr("Make the clip longer to see the animation more often.")
                                      : tr("Add an animation first, for example under In & Out. Then it can repeat."));
}

}  // namespace kd
