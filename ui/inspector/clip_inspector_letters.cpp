// The Letter Animation section of a title's Animation tab.

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "render/titles/letter_animations.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// The letter-animation id that stands for none.
const QString kNoLetterAnimation = QStringLiteral("none");

}  // namespace

// Fills one section with an exclusive set of chips, a duration box and an end switch, then lets
// refreshLetterSection set their first values. User changes go through styleEdit into the
// document; the refresh copies the other way, from the clip to the widgets.
void ClipInspector::buildLetterSection(QWidget* page) {
  const QString id = clipId_;
  auto* section = new Section(QStringLiteral("Letter Animation"), page, true);
  page->layout()->addWidget(section);
  QWidget* body = section->body();
  auto* grid = new QWidget(body);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  letterChips_ = new QButtonGroup(grid);
  letterChips_->setExclusive(true);
  auto addChip = [&](const QString& animId, const QString& text, const QString& tip) {
    auto* chip = new QPushButton(text, grid);
    chip->setProperty("role", QStringLiteral("chip"));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setObjectName(QStringLiteral("letters_") + animId);
    chip->setProperty("animId", animId);
    chip->setToolTip(plainToolTip(tip));
    letterChips_->addButton(chip);
    // The count is taken after the chip joined the group, so n - 1 is its index in a grid of three
    // columns: the fourth chip has n = 4 and lands in row 1, column 0.
    const int n = static_cast<int>(letterChips_->buttons().size());
    layout->addWidget(chip, (n - 1) / 3, (n - 1) % 3);
  };
  addChip(kNoLetterAnimation, tr("None"), tr("The letters stay still"));
  for (const LetterAnimation& a : letterAnimations())
    addChip(a.id, a.name, a.keepsMoving ? a.description + tr(" Keeps moving for the whole clip.") : a.description);
  body->layout()->addWidget(grid);

  // The handlers copy this lambda, and with it the clip id from build time, so they outlive this
  // method without holding a pointer into the sequence. The clip is looked up anew for each edit.
  auto styleEdit = [this, id](const QString& label, const std::function<void(TextStyle&)>& change) {
    (void)document_->edit(label, [&](Sequence& sequence) {
      Clip* c = sequence.findClip(id);
      if (!c || c->kind != ClipKind::Text) return false;
      // Comparing with a copy lets the callback return false when the change leaves the style as
      // it was, for instance when the chip already in force is clicked again.
      const TextStyle before = c->text;
      change(c->text);
      return !(c->text == before);
    });
  };
  // buttonClicked comes from a user's click and not from setChecked, so the refresh can check a
  // chip without starting an edit.
  connect(letterChips_, &QButtonGroup::buttonClicked, this, [styleEdit](QAbstractButton* chip) {
    const QString animId = chip->property("animId").toString();
    // No animation is stored as an empty letterAnim; the id on the None chip is not written to the
    // style.
    if (animId == kNoLetterAnimation) {
      styleEdit(tr("Remove Letter Animation"), [](TextStyle& s) { s.letterAnim.clear(); });
    } else {
      styleEdit(tr("Letter Animation: ") + chip->text(), [animId](TextStyle& s) { s.letterAnim = animId; });
    }
  });

  letterDuration_ = new QDoubleSpinBox(body);
  letterDuration_->setObjectName(QStringLiteral("letterDuration"));
  letterDuration_->setRange(0.1, 30);
  letterDuration_->setDecimals(1);
  letterDuration_->setSingleStep(0.1);
  letterDuration_->setSuffix(tr(" s"));
  letterDuration_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // With keyboard tracking off, typing 12.5 reports one value on Enter or focus loss instead of an
  // edit per keystroke.
  letterDuration_->setKeyboardTracking(false);
  letterDuration_->setFixedWidth(64);
  letterDuration_->setToolTip(tr("How long it takes until every letter has arrived"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Duration"), {letterDuration_}, body));
  connect(letterDuration_, &QDoubleSpinBox::valueChanged, this, [styleEdit](double seconds) {
    styleEdit(tr("Letter Animation Duration"), [seconds](TextStyle& s) { s.letterAnimDuration = seconds; });
  });
  letterOut_ = new ToggleSwitch(body);
  letterOut_->setObjectName(QStringLiteral("letterOut"));
  letterOut_->setAccessibleName(tr("Animate out"));
  letterOut_->setToolTip(tr("The letters also leave the same way at the end of the clip"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Also at end"), {letterOut_}, body));
  connect(letterOut_, &QAbstractButton::toggled, this, [styleEdit](bool on) {
    styleEdit(on ? tr("Animate Letters Out") : tr("Keep Letters at End"), [on](TextStyle& s) { s.letterAnimOut = on; });
  });
  body->layout()->addWidget(
      ik::makeMutedLabel(tr("Works together with the font, outline, shadow and In / Out presets."), body));
  refreshLetterSection();
}

// Does nothing before the chips exist, or when the clip is gone or is no title.
void ClipInspector::refreshLetterSection() {
  if (!letterChips_) return;
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip || clip->kind != ClipKind::Text) return;
  const TextStyle& style = clip->text;
  // Maps the stored empty value back to the None chip's id, the reverse of the click handler.
  const QString current = style.letterAnim.isEmpty() ? kNoLetterAnimation : style.letterAnim;
  for (QAbstractButton* chip : letterChips_->buttons()) {
    // Checking the match is enough: the exclusive group unchecks the previous chip.
    if (chip->property("animId").toString() == current && !chip->isChecked()) chip->setChecked(true);
  }
  {
    // valueChanged also fires for setValue, so without the blocker a refresh could write the value
    // back as a new edit, rounded to one decimal and held within 0.1 to 30. A box with focus is
    // left alone to keep what the user is typing.
    const QSignalBlocker block(letterDuration_);
    if (!letterDuration_->hasFocus()) letterDuration_->setValue(style.letterAnimDuration);
  }
  {
    // toggled reacts to setChecked too, hence a blocker here as well.
    const QSignalBlocker block(letterOut_);
    letterOut_->setChecked(style.letterAnimOut);
  }
  // Both controls are disabled while there is no animation to time; their stored values stay in
  // the style.
  letterDuration_->setEnabled(!style.letterAnim.isEmpty());
  letterOut_->setEnabled(!style.letterAnim.isEmpty());
}

}  // namespace kd
