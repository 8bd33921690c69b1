// The transition's inspector page: construction, commands and refresh (the preview loop is in
// transition_preview.cpp).

#include "ui/editors/transition_inspector.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/transitions.h"
#include "render/transitions/motion_blur_transitions.h"
#include "ui/editors/editor_parts.h"
#include "ui/editors/transition_edits.h"
#include "ui/kit/form_rows.h"

namespace kd {

namespace {

// Builds the widgets of one transition's page once, from the transition's type and track, and
// afterwards moves values between them and the document. A user's change goes through commit,
// which finds the transition again by id inside ProjectDocument::edit. Values come back through
// refresh, which blocks signals and sets refreshing_ so that its own updates are not taken for
// edits. Rows that a type does not need leave their members null, and refresh tests for that.
// Small helpers convert between stored params, slider positions and shown text.
double fpsOf(const Sequence& sequence) {
  const FrameRate rate = sequence.frameRate;
  return rate.den > 0 && rate.num > 0 ? static_cast<double>(rate.num) / rate.den : 30.0;
}

// A missing key is a normal state: the caller's fallback then acts as the setting's value, such as
// 0.05 for softness.
double paramOr(const Transition& t, const char* key, double fallback) {
  const auto it = t.params.find(QString::fromLatin1(key));
  return it == t.params.end() ? fallback : it->second;
}

int directionOf(const Transition& t) {
  const double d = paramOr(t, "direction", 0);
  // Converting NaN or infinity to int is undefined behaviour, so such a value counts as direction
  // 0; a fraction is cut off.
  return std::isfinite(d) ? static_cast<int>(d) : 0;
}

QSlider* horizontalSlider(int lo, int hi, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(lo, hi);
  slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return slider;
}

QLabel* valueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setProperty("role", QStringLiteral("muted"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A slider the user is holding is left alone, so a refresh during a drag does not pull the handle
// away. With signals blocked the valueChanged handlers do not run either, so a caller with a value
// label must set its text itself. The range has to be right first, since setValue clamps to it.
void setSliderQuietly(QSlider* slider, int value) {
  if (!slider || slider->isSliderDown()) return;
  const QSignalBlocker blocker(slider);
  slider->setValue(value);
}

void checkQuietly(QButtonGroup* group, int id) {
  if (!group) return;
  const QSignalBlocker blocker(group);
  // An id without a button leaves the checked button as it was.
  if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

QString pluginValueText(const PluginParamInfo& info, int position) {
  // Capped because the last step can overshoot: 0 to 10 by 4 has 3 steps, and position 3 would
  // give 12 instead of 10.
  const double v = std::min(position * info.step + info.min, info.max);
  // Decimals follow the step size: a step of 5 shows none, 0.5 shows one and 0.05 shows two.
  const int decimals = info.step >= 1 ? 0 : (info.step >= 0.1 ? 1 : 2);
  QString text = QLocale().toString(v, 'f', decimals);
  if (!info.unit.isEmpty()) text += QLatin1Char(' ') + translate(info.unit);
  return text;
}

// Number of slider steps over the parameter's range, rounded to the nearest whole: 0 to 10 by 4 is
// 2.5, so 3. A step of zero or less gives 1. The finite test comes before the clamp because NaN
// would pass through std::clamp and then be cast.
int pluginSteps(const PluginParamInfo& info) {
  const double steps = info.step > 0 ? std::round((info.max - info.min) / info.step) : 1;
  return std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 1.0, 100000.0)) : 1;
}

// The inverse of the position formula in pluginValueText, rounded to the nearest step: with 0 to
// 10 by 4, a stored 7 is 1.75 steps and lands on position 2, shown as 8. A missing key takes the
// plugin's default. std::clamp needs min not to be above max.
int pluginPosition(const PluginParamInfo& info, const Transition& t) {
  double v = info.defaultValue;
  if (const auto it = t.params.find(info.key); it != t.params.end()) v = it->second;
  v = std::clamp(v, info.min, info.max);
  return info.step > 0 ? static_cast<int>(std::lround((v - info.min) / info.step)) : 0;
}

}  // namespace

TransitionInspector::TransitionInspector(ProjectDocument* document, const QString& transitionId, QWidget* parent)
    : QWidget(parent), document_(document), transitionId_(transitionId) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const Track* track = nullptr;
  const Transition* t = findTransition(document_->sequence(), transitionId_, &track);
  // An unknown id leaves an empty page whose widget members are null; refresh and the preview
  // methods test for that and return.
  if (!t || !track) return;
  build(*t, track->name, track->kind == TrackKind::Video);
  // The builders leave placeholder ranges and unset values, so the page is not usable before this
  // call.
  refresh();
}

TransitionInspector::~TransitionInspector() = default;

// For a wipe that ends at the cut this gives "wipe|1". Duration, colour and the other params stay
// out, so changing those keeps the key.
QString TransitionInspector::pageKey(const ProjectDocument* document, const QString& transitionId) {
  const Transition* t = findTransition(document->sequence(), transitionId);
  if (!t) return QString();
  return t->type + QLatin1Char('|') + QString::number(transitionAlignment(*t));
}

void TransitionInspector::build(const Transition& t, const QString& trackName, bool videoTrack) {
  // Relies on the constructor having installed a QVBoxLayout before it calls build.
  auto* outer = static_cast<QVBoxLayout*>(layout());
  outer->addWidget(buildHeader(t, trackName));

  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("inspectorPage"));
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(12, 10, 12, 12);
  bodyLayout->setSpacing(6);
  outer->addWidget(body_, 1);

  previewLabel_ = new QLabel(body_);
  previewLabel_->setObjectName(QStringLiteral("transitionPreview"));
  // Must match kPreviewWidth and kPreviewHeight, the size at which the frames are drawn.
  previewLabel_->setFixedSize(296, 166);
  bodyLayout->addWidget(previewLabel_, 0, Qt::AlignHCenter);
  previewTimer_ = new QTimer(this);
  previewTimer_->setInterval(33);
  connect(previewTimer_, &QTimer::timeout, this, [this] {
    // The tick runs from 0 to 53 but updatePreview caps the frame at 40, so ticks 41 to 53 hold
    // the finished picture for about 0.4 s before the loop restarts.
    previewTick_ = (previewTick_ + 1) % 54;
    updatePreview();
  });
  // On an audio track the timer stays off, and the explicit hide makes updatePreview and
  // setPreviewRunning return early, so no frames are rendered.
  if (videoTrack)
    previewTimer_->start();
  else
    previewLabel_->hide();

  QWidget* rows = nullptr;
  QWidget* section = editorParts().section(QStringLiteral("Transition"), body_, true, &rows);
  bodyLayout->addWidget(section);
  QLayout* rowLayout = rows->layout();

  // The order of these calls is the order of the rows. addDirectionRow gets no layout because it
  // adds to rows->layout(), and it adds nothing for a type without a direction.
  addTypeRow(rowLayout, rows, t, videoTrack);
  addDurationRow(rowLayout, rows);
  addAlignmentRow(rowLayout, rows, t);
  addDirectionRow(rows, t);
  addKindRows(rowLayout, rows, t);
  addTrackButtons(bodyLayout, trackName);
  bodyLayout->addStretch(1);
}

// Title, category and track name are written once and refresh does not touch them. Another type
// therefore needs a new page, which the type in pageKey makes visible to the owner.
QWidget* TransitionInspector::buildHeader(const Transition& t, const QString& trackName) {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("inspectorHeader"));
  header->setAttribute(Qt::WA_StyledBackground);
  auto* grid = new QGridLayout(header);
  grid->setContentsMargins(12, 10, 12, 8);
  auto* title = new QLabel(transitionDisplayName(t.type), header);
  title->setObjectName(QStringLiteral("inspectorTitle"));
  // QLabel detects rich text by default, so a name containing tags would otherwise be rendered as
  // markup.
  title->setTextFormat(Qt::PlainText);
  grid->addWidget(title, 0, 0);
  auto* chip = new QLabel(kd::tr("TRANSITION"), header);
  chip->setProperty("role", QStringLiteral("chip"));
  grid->addWidget(chip, 0, 1);
  // The two-argument form of arg fills both places in one pass; with chained calls a track name
  // containing "%2" would swallow the category.
  auto* where = new QLabel(kd::tr("%1  \u00b7  %2").arg(trackName, translate(transitionCategory(t.type))), header);
  where->setProperty("role", QStringLiteral("muted"));
  where->setTextFormat(Qt::PlainText);
  grid->addWidget(where, 1, 0, 1, 2);
  lockedNotice_ = new QLabel(header);
  lockedNotice_->setObjectName(QStringLiteral("inspectorLocked"));
  lockedNotice_->setProperty("role", QStringLiteral("warning"));
  lockedNotice_->setTextFormat(Qt::PlainText);
  lockedNotice_->setWordWrap(true);
  // Stays hidden until refresh finds the track locked and fills in the text.
  lockedNotice_->hide();
  grid->addWidget(lockedNotice_, 2, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  return header;
}

void TransitionInspector::addTypeRow(QLayout* rowLayout, QWidget* rows, const Transition& t, bool videoTrack) {
  typeChooser_ = new QComboBox(rows);
  typeChooser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A type whose plugin is missing gets an entry under its own id, so that refresh finds it
  // instead of falling back to the first entry and showing another kind.
  if (isMissingPluginTransition(t.type)) typeChooser_->addItem(transitionDisplayName(t.type), t.type);
  // An audio track is offered crossfades only.
  for (const QString& id : transitionKindIds())
    if (videoTrack || isCrossfade(id)) typeChooser_->addItem(transitionDisplayName(id), id);
  rowLayout->addWidget(makeFieldRow(QStringLiteral("Type"), {typeChooser_}, rows));
  // The activated signal comes from the user's choice and not from setCurrentIndex, so refresh
  // cannot start an edit here.
  connect(typeChooser_, &QComboBox::activated, this, [this](int index) {
    const QString type = typeChooser_->itemData(index).toString();
    (void)commit(kd::tr("Change Transition"), [&](Transition& edited, Sequence&) {
      // Only the type is replaced here; duration, colour and params such as direction carry over
      // to the new kind.
      edited.type = type;
      return true;
    });
  });
}

void TransitionInspector::addDurationRow(QLayout* rowLayout, QWidget* rows) {
  const double fps = fpsOf(document_->sequence());
  // A placeholder range: refresh sets the real maximum from the neighbouring clips.
  durationSlider_ = horizontalSlider(2, 2, rows);
  durationSlider_->setObjectName(QStringLiteral("transitionDuration"));
  secondsField_ = new QDoubleSpinBox(rows);
  secondsField_->setObjectName(QStringLiteral("transitionSeconds"));
  secondsField_->setDecimals(2);
  secondsField_->setSingleStep(0.1);
  secondsField_->setSuffix(kd::tr(" s"));
  secondsField_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  secondsField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  secondsField_->setFixedWidth(72);
  // Without this, typing 1.25 would report 1, 1.2 and 1.25 as separate changes; now the value
  // arrives on Enter or when the field loses focus.
  secondsField_->setKeyboardTracking(false);
  rowLayout->addWidget(makeFieldRow(QStringLiteral("Duration"), {durationSlider_, secondsField_}, rows));
  connect(durationSlider_, &QSlider::valueChanged, this, [this](int frames) {
    if (!refreshing_) changeDuration(frames);
  });
  // The steps of a drag share a merge key. Breaking the chain on release makes the next drag an
  // undo step of its own.
  connect(durationSlider_, &QSlider::sliderReleased, this, [this] { document_->breakMergeChain(); });
  connect(secondsField_, &QDoubleSpinBox::valueChanged, this, [this, fps](double seconds) {
    if (refreshing_) return;
    // Seconds become the nearest whole frame, 0.50 s at 30 fps being 15. The field keeps two
    // decimals, so at high frame rates a small value can round below 2 frames, and the floor
    // catches that.
    changeDuration(std::max<qint64>(2, std::llround(seconds * fps)));
  });
}

void TransitionInspector::addAlignmentRow(QLayout* rowLayout, QWidget* rows, const Transition& t) {
  QWidget* alignRow = nullptr;
  // Stored values and button ids differ: 1 (ends at the cut) is button 0, 2 (starts at the cut) is
  // button 2, and anything else is the centred button 1. refresh repeats this mapping and
  // setAlignment inverts it, so all three must change together.
  const int align = transitionAlignment(t);
  alignGroup_ = makeSegmentedControl(
      {kd::tr("Prefix"), kd::tr("Overlap"), kd::tr("Postfix")},
      {kd::tr("Ends at the cut: plays over the end of the first clip"), kd::tr("Centred on the cut: half on each clip"),
       kd::tr("Starts at the cut: plays over the start of the second clip")},
      align == 1 ? 0 : (align == 2 ? 2 : 1), rows, &alignRow);
  for (QAbstractButton* button : alignGroup_->buttons())
    button->setObjectName(QStringLiteral("transitionAlign%1").arg(alignGroup_->id(button)));
  rowLayout->addWidget(makeFieldRow(QStringLiteral("Position"), {alignRow}, rows));
  // idClicked follows real clicks, not setChecked, so refresh can check a button without causing
  // an edit.
  connect(alignGroup_, &QButtonGroup::idClicked, this, &TransitionInspector::setAlignment);
}

// Adds the rows that belong to the type the page was built for. A member whose row is not added
// stays null, which is how refresh knows to skip it.
void TransitionInspector::addKindRows(QLayout* rowLayout, QWidget* rows, const Transition& t) {
  if (t.type == QLatin1String("wipe")) {
    softnessSlider_ = horizontalSlider(0, 100, rows);
    softnessSlider_->setObjectName(QStringLiteral("transitionSoftness"));
    softnessValue_ = valueLabel(rows);
    softnessValue_->setObjectName(QStringLiteral("transitionSoftnessValue"));
    // Reserves room for the widest text, so the slider does not change width while the number
    // grows from one digit to three.
    softnessValue_->setMinimumWidth(softnessValue_->fontMetrics().horizontalAdvance(kd::tr("%1 %").arg(100)));
    rowLayout->addWidget(makeFieldRow(QStringLiteral("Softness"), {softnessSlider_, softnessValue_}, rows));
    connect(softnessSlider_, &QSlider::valueChanged, this, [this](int v) {
      softnessValue_->setText(kd::tr("%1 %").arg(v));
      // The percentage is stored as a fraction, 35 as 0.35. The transition's id in the merge key
      // keeps drags on two transitions from merging.
      if (!refreshing_)
        setParam(QStringLiteral("softness"), v / 100.0, kd::tr("Change Wipe Softness"),
                 QStringLiteral("trsoft:") + transitionId_);
    });
    connect(softnessSlider_, &QSlider::sliderReleased, this, [this] { document_->breakMergeChain(); });
  }
  if (isMotionBlurTransition(t.type)) {
    // Stored as 0.0 to 2.0; a transition without the setting shows 100, the fallback in refresh.
    blurSlider_ = horizontalSlider(0, 200, rows);
    blurSlider_->setObjectName(QStringLiteral("transitionBlur"));
    blurSlider_->setToolTip(kd::tr("How strong the motion blur is: 0 = sharp, 100 = natural, 200 = extreme"));
    rowLayout->addWidget(makeFieldRow(QStringLiteral("Motion blur"), {blurSlider_}, rows));
    connect(blurSlider_, &QSlider::valueChanged, this, [this](int v) {
      if (!refreshing_)
        setParam(QStringLiteral("blur"), v / 100.0, kd::tr("Change Motion Blur"), QStringLiteral("trblur:") + transitionId_);
    });
    connect(blurSlider_, &QSlider::sliderReleased, this, [this] { document_->breakMergeChain(); });
  }
  if (const PluginTransitionKind* kind = findPluginTransitionKind(t.type)) addPluginParamRows(*kind, t, rows);
  if (isMissingPluginTransition(t.type)) {
    auto* missing = new QLabel(kd::tr("The plugin this transition comes from is not installed or is switched off. "
                                      "A crossfade is shown until it is back."),
                               rows);
    missing->setObjectName(QStringLiteral("transitionPluginMissing"));
    missing->setProperty("role", QStringLiteral("muted"));
    missing->setWordWrap(true);
    rowLayout->addWidget(missing);
  }
  if (t.type == QLatin1String("dip")) {
    // No merge key is passed, so each reported colour is an undo step of its own.
    dipColor_ = editorParts().colorButton(t.color, rows, [this](const QString& color) {
      (void)commit(kd::tr("Change Dip Color"), [&](Transition& edited, Sequence&) {
        edited.color = color;
        return true;
      });
    });
    dipColor_->setObjectName(QStringLiteral("transitionDipColor"));
    rowLayout->addWidget(makeFieldRow(QStringLiteral("Color"), {dipColor_}, rows));
  }
}

void TransitionInspector::addTrackButtons(QVBoxLayout* bodyLayout, const QString& trackName) {
  auto* applyAll = new QPushButton(kd::tr("Apply to all cuts on this track"), body_);
  applyAll->setObjectName(QStringLiteral("applyTransitionToAll"));
  applyAll->setProperty("role", QStringLiteral("chip"));
  applyAll->setToolTip(
      kd::tr("Puts this transition, with these settings, on every cut between touching clips on %1.").arg(trackName));
  bodyLayout->addWidget(applyAll);
  // When this transition's own cut is among those filled, transitionId_ no longer names anything.
  // refresh then returns early and a later commit changes nothing.
  connect(applyAll, &QPushButton::clicked, this, [this] {
    (void)commit(kd::tr("Apply Transition to All Cuts"),
                 [&](Transition&, Sequence& s) { return applyTransitionToAllCuts(s, transitionId_); });
  });
  auto* deleteRow = new QHBoxLayout;
  deleteRow->addStretch(1);
  auto* remove = new QPushButton(kd::tr("Delete transition"), body_);
  remove->setObjectName(QStringLiteral("deleteTransition"));
  remove->setProperty("role", QStringLiteral("danger"));
  deleteRow->addWidget(remove);
  bodyLayout->addLayout(deleteRow);
  connect(remove, &QPushButton::clicked, this, [this] {
    (void)commit(kd::tr("Delete Transition"),
                 [&](Transition&, Sequence& s) { return ops::removeTransition(s, transitionId_); });
  });
}

// Chooses the buttons for the type and records in directionKind_ how their ids relate to the
// stored "direction". setDirection and refresh both switch on that kind, so a new kind needs a
// case in each.
void TransitionInspector::addDirectionRow(QWidget* body, const Transition& t) {
  static const QStringList fourWay = {QStringLiteral("wipe"), QStringLiteral("slide"), QStringLiteral("push"),
                                      QStringLiteral("whip"), QStringLiteral("swipe_blur"), QStringLiteral("echo_slide")};
  const PluginTransitionKind* plugin = findPluginTransitionKind(t.type);
  QString label;
  QStringList texts, tips;
  if (fourWay.contains(t.type) || (plugin && plugin->usesDirection)) {
    directionKind_ = DirectionKind::FourWay;
    label = QStringLiteral("Direction");
    // Here the button id is the stored value itself (0 right, 1 left, 2 down, 3 up), so reordering
    // the texts would change what existing projects show.
    texts = {QStringLiteral("\u2192"), QStringLiteral("\u2190"), QStringLiteral("\u2193"), QStringLiteral("\u2191")};
    tips = {kd::tr("Left to right"), kd::tr("Right to left"), kd::tr("Top to bottom"), kd::tr("Bottom to top")};
  } else if (t.type == QLatin1String("spin_blur")) {
    directionKind_ = DirectionKind::Spin;
    label = QStringLiteral("Spin");
    texts = {kd::tr("\u21bb  Clockwise"), kd::tr("\u21ba  Counter")};
    tips = {kd::tr("Spins clockwise"), kd::tr("Spins counter-clockwise")};
  } else if (t.type == QLatin1String("feed_scroll")) {
    directionKind_ = DirectionKind::Scroll;
    label = QStringLiteral("Scroll");
    // These ids are not the stored values: Up is button 0 but stored as 3, and Down is button 1
    // but stored as 2.
    texts = {kd::tr("\u2191  Up"), kd::tr("\u2193  Down")};
    tips = {kd::tr("The next card comes from below"), kd::tr("The next card comes from above")};
  } else if (t.type == QLatin1String("split")) {
    directionKind_ = DirectionKind::Split;
    label = QStringLiteral("Opens");
    // Sideways is stored as 0 and Up/down as 2, so button 1 does not stand for a stored 1.
    texts = {kd::tr("\u2194  Sideways"), kd::tr("\u2195  Up/down")};
    tips = {kd::tr("Doors open to the left and right"), kd::tr("Doors open up and down")};
  } else {
    // directionKind_ stays None and directionGroup_ null, and refresh then leaves the direction
    // alone.
    return;
  }
  QWidget* row = nullptr;
  // No button is chosen here; refresh checks the one that matches the stored direction.
  directionGroup_ = makeSegmentedControl(texts, tips, -1, body, &row);
  for (QAbstractButton* button : directionGroup_->buttons())
    button->setObjectName(QStringLiteral("transitionDirection%1").arg(directionGroup_->id(button)));
  body->layout()->addWidget(makeFieldRow(label, {row}, body));
  connect(directionGroup_, &QButtonGroup::idClicked, this, &TransitionInspector::setDirection);
}

void TransitionInspector::addPluginParamRows(const PluginTransitionKind& kind, const Transition& t, QWidget* body) {
  if (kind.usesColor) {
    pluginColor_ = editorParts().colorButton(t.color, body, [this](const QString& color) {
      (void)commit(kd::tr("Change Transition Color"), [&](Transition& edited, Sequence&) {
        edited.color = color;
        return true;
      });
    });
    pluginColor_->setObjectName(QStringLiteral("transitionPluginColor"));
    body->layout()->addWidget(makeFieldRow(QStringLiteral("Color"), {pluginColor_}, body));
  }
  for (const PluginParamInfo& info : kind.params) {
    const int steps = pluginSteps(info);
    QSlider* slider = horizontalSlider(0, steps, body);
    slider->setObjectName(QStringLiteral("transitionParam_") + info.key);
    QLabel* value = valueLabel(body);
    // Measured with the text of the last position, the top of the range, plus a small margin.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(pluginValueText(info, steps)) + 4);
    // Plugin labels and units are shown as plain text.
    auto* row = makeFieldRow(info.label, {slider, value}, body);
    if (auto* rowLabel = row->findChild<QLabel*>()) rowLabel->setTextFormat(Qt::PlainText);
    body->layout()->addWidget(row);
    paramSliders_.push_back({slider, value, info});
    // info and value are captured by copy, because the handler runs long after this loop's
    // reference to the parameter is gone.
    connect(slider, &QSlider::valueChanged, this, [this, info, value](int n) {
      value->setText(pluginValueText(info, n));
      if (refreshing_) return;
      // The same formula and cap as in pluginValueText, so the number stored is the one on the
      // label before rounding to decimals.
      setParam(info.key, std::min(n * info.step + info.min, info.max), kd::tr("Change Transition Setting"),
               QStringLiteral("trparam:%1:%2").arg(transitionId_, info.key));
    });
    connect(slider, &QSlider::sliderReleased, this, [this] { document_->breakMergeChain(); });
  }
}

// The common path of the page's edits. The lock is tested first, so a refused edit leaves a
// message in lastRefusal_ and never reaches the document. A missing transition is not a refusal
// with a message: it passes the test, and the change inside edit returns false.
bool TransitionInspector::commit(const QString& label, const std::function<bool(Transition&, Sequence&)>& change,
                                 const QString& mergeKey) {
  lastRefusal_.clear();
  const Track* owner = nullptr;
  if (findTransition(document_->sequence(), transitionId_, &owner) && owner && owner->locked) {
    lastRefusal_ = kd::tr("Track %1 is locked.").arg(owner->name);
    return false;
  }
  return document_->edit(
      label,
      [&](Sequence& sequence) {
        // Looked up again because edit hands over its own sequence; a pointer found in
        // document_->sequence() must not be used to change it.
        Transition* t = findTransition(sequence, transitionId_);
        return t && change(*t, sequence);
      },
      mergeKey);
}

// Nothing here clamps to the longest allowed duration; the upper bound comes from the ranges
// refresh gives the slider and the field.
void TransitionInspector::changeDuration(qint64 frames) {
  (void)commit(
      kd::tr("Change Transition Duration"),
      [&](Transition& t, Sequence&) {
        t.duration = frames;
        return true;
      },
      QStringLiteral("trdur:") + transitionId_);
}

void TransitionInspector::setAlignment(int buttonId) {
  const int wanted = buttonId == 0 ? 1 : (buttonId == 2 ? 2 : 0);
  (void)commit(kd::tr("Change Transition Position"), [&](Transition& t, Sequence& s) {
    if (transitionAlignment(t) != wanted) {
      if (wanted != 0)
        t.params[QStringLiteral("align")] = wanted;
      else
        t.params.erase(QStringLiteral("align"));
    }
    // Has to follow the change of "align", because the limit is computed from the alignment now in
    // the sequence. A duration of 40 where the new position allows 24 becomes 24; a shorter one is
    // kept.
    t.duration = std::min(t.duration, transitionDurationLimit(s, transitionId_));
    return true;
  });
}

void TransitionInspector::setDirection(int buttonId) {
  int value = buttonId;
  // Turns the button id into the stored value, Up into 3 and Down into 2; the switch in refresh
  // undoes this. Four-way and spin ids are stored unchanged.
  if (directionKind_ == DirectionKind::Scroll) value = buttonId == 0 ? 3 : 2;
  if (directionKind_ == DirectionKind::Split) value = buttonId == 0 ? 0 : 2;
  const QString label =
      directionKind_ == DirectionKind::Spin ? kd::tr("Change Spin Direction") : kd::tr("Change Transition Direction");
  // The empty merge key makes each click a separate undo step.
  setParam(QStringLiteral("direction"), value, label, QString());
}

void TransitionInspector::setParam(const QString& key, double value, const QString& label, const QString& mergeKey) {
  (void)commit(
      label,
      [&](Transition& t, Sequence&) {
        // Adds the key on first use; until then the control shows the fallback given in refresh or
        // the plugin's default.
        t.params[key] = value;
        return true;
      },
      mergeKey);
}

void TransitionInspector::refresh() {
  const Track* track = nullptr;
  const Transition* t = findTransition(document_->sequence(), transitionId_, &track);
  // Tested before refreshing_ is set, so an early return cannot leave the flag on and mute the
  // controls.
  if (!t || !durationSlider_) return;
  refreshing_ = true;
  const double fps = fpsOf(document_->sequence());
  // The neighbouring clips may have changed length: the ranges follow the model.
  const int limit = static_cast<int>(std::max<qint64>(2, transitionDurationLimit(document_->sequence(), transitionId_)));
  {
    // setRange may clamp the current value and emit valueChanged, which must not count as a user's
    // edit.
    const QSignalBlocker blockSlider(durationSlider_);
    // The range stays fixed during a drag, as a new maximum would shift the handle under the
    // mouse.
    if (!durationSlider_->isSliderDown()) durationSlider_->setRange(2, limit);
    const QSignalBlocker blockField(secondsField_);
    // Taken from the slider's maximum rather than from limit, so both controls agree even while a
    // drag holds back the new range.
    secondsField_->setRange(2 / fps, durationSlider_->maximum() / fps);
  }
  // Comes after the range, since setValue clamps to it. The cap at INT_MAX keeps the conversion
  // from qint64 in bounds.
  setSliderQuietly(durationSlider_, static_cast<int>(std::min<qint64>(t->duration, INT_MAX)));
  // A number being typed is not overwritten while the field has the focus.
  if (!secondsField_->hasFocus()) {
    const QSignalBlocker blocker(secondsField_);
    secondsField_->setValue(t->duration / fps);
  }
  if (typeChooser_) {
    const QSignalBlocker blocker(typeChooser_);
    const int index = typeChooser_->findData(t->type);
    typeChooser_->setCurrentIndex(index >= 0 ? index : 0);
  }
  const int align = transitionAlignment(*t);
  checkQuietly(alignGroup_, align == 1 ? 0 : (align == 2 ? 2 : 1));
  const int direction = directionOf(*t);
  switch (directionKind_) {
    case DirectionKind::FourWay: checkQuietly(directionGroup_, direction); break;
    case DirectionKind::Spin: checkQuietly(directionGroup_, direction == 1 ? 1 : 0); break;
    // Only 2 means Down; a missing direction reads as 0 and so shows Up.
    case DirectionKind::Scroll: checkQuietly(directionGroup_, direction == 2 ? 1 : 0); break;
    // Both 0 and 1 show Sideways, 2 and above Up/down.
    case DirectionKind::Split: checkQuietly(directionGroup_, direction > 1 ? 1 : 0); break;
    case DirectionKind::None: break;
  }
  if (softnessSlider_) {
    // Rounded because a fraction such as 0.29 times 100 comes out just below 29 and a plain cast
    // would show 28.
    setSliderQuietly(softnessSlider_, static_cast<int>(std::lround(paramOr(*t, "softness", 0.05) * 100)));
    // Read from the slider, not the model, so the text matches the handle even when a drag made
    // setSliderQuietly skip the update.
    softnessValue_->setText(kd::tr("%1 %").arg(softnessSlider_->value()));
  }
  if (blurSlider_) setSliderQuietly(blurSlider_, static_cast<int>(std::lround(paramOr(*t, "blur", 1.0) * 100)));
  if (dipColor_) editorParts().setColor(dipColor_, t->color);
  if (pluginColor_) editorParts().setColor(pluginColor_, t->color);
  for (const ParamSlider& row : paramSliders_) {
    setSliderQuietly(row.slider, pluginPosition(row.info, *t));
    row.value->setText(pluginValueText(row.info, row.slider->value()));
  }
  const bool locked = track && track->locked;
  // Disables the body and not the header, so the locked notice above it keeps its normal look.
  body_->setEnabled(!locked);
  lockedNotice_->setText(locked ? kd::tr("Track %1 is locked.").arg(track->name) : QString());
  lockedNotice_->setVisible(locked);
  refreshing_ = false;
  // Comes last and compares the settings key itself: changed settings discard the kept frames,
  // while a new duration alone does not.
  updatePreview();
}

}  // namespace kd

#include "moc_transition_inspector.cpp"
