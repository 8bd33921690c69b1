/*
 * Builds the dialog in the constructor, keeps its controls consistent while the user works, and
 * turns their state into slideshow settings on request. The add functions create the widgets,
 * connectRows() ties the ones that affect the summary to refresh(), and refresh() enables, shows
 * and labels everything from the current values. Nothing is stored apart from the widgets:
 * settings() and musicId() read them directly, so the dialog must still exist when they are
 * called. The mode ids and the data attached to combo box entries carry the choices, not the
 * translated texts.
 */
#include "ui/slideshow_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/ops/transition_kinds.h"
#include "model/project.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "smart/slideshow_summary.h"
#include "ui/kit/form_rows.h"
#include "ui/library/transition_picker.h"

namespace kd {
namespace {

// Pixel heights of the transition list: the full height, and the floor below which fitToScreen()
// does not shrink it.
constexpr int kListHeight = 360;
constexpr int kListShortest = 170;
// These ids are the button ids in modes_ and also the indexes into the name and text arrays of
// addTransitionRows(), so they must stay 0, 1, 2 without gaps.
constexpr int kNoTransition = 0;
constexpr int kOneTransition = 1;
constexpr int kSeveralTransitions = 2;

// The range and decimals are set before the value because setValue() clamps and rounds to whatever
// is in force at that moment. With the range 0.5 to 60, a default of 90 seconds shows as 60.0.
QDoubleSpinBox* secondsBox(const char* name, double from, double to, double step, double value, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(from, to);
  box->setDecimals(1);
  box->setSingleStep(step);
  box->setSuffix(QStringLiteral(" s"));
  box->setValue(value);
  return box;
}

QFrame* noPhotosBox(QWidget* parent) {
  return makeWarningBox(QStringLiteral("slideshowNoPhotos"),
                        kd::tr("There are no photos in the media library yet. Drag the folder with your photos into "
                               "the Media tab first, then come back here."),
                        parent);
}

}  // namespace

// The project is kept by reference, so it must outlive the dialog. The order of the add calls is
// the order of the rows on screen.
SlideshowDialog::SlideshowDialog(const Project& project, int photos, bool fromSelection, int otherShape,
                                 QWidget* parent)
    : QDialog(parent), project_(project), photos_(photos), otherShape_(otherShape) {
  setObjectName(QStringLiteral("slideshowDialog"));
  setWindowTitle(kd::tr("Create Slideshow"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(22, 18, 22, 16);
  layout_->setSpacing(12);
  auto* heading = new QLabel(kd::tr("Create Slideshow"), this);
  heading->setProperty("role", QStringLiteral("dialogHeading"));
  layout_->addWidget(heading);
  addIntro(fromSelection);

  auto* form = new QFormLayout;
  form->setVerticalSpacing(10);
  seconds_ = secondsBox("slideshowSeconds", 0.5, 60.0, 0.5, editingDefaultSeconds(EditingDefault::Still), this);
  form->addRow(kd::tr("Each photo"), seconds_);
  addTransitionRows(form);
  addSeveralRow(form);
  transitionSeconds_ = secondsBox("slideshowTransitionSeconds", 0.1, 5.0, 0.1,
                                  std::min(5.0, editingDefaultSeconds(EditingDefault::Transition)), this);
  form->addRow(kd::tr("Transition length"), transitionSeconds_);
  addPictureAndMusicRows(form);
  layout_->addLayout(form);
  addSummaryAndButtons();
  // Signals are connected only after every widget exists and has its starting value; otherwise
  // setting a value above would run refresh() while summary_ and others are still null. The last
  // fitToScreen() measures again because refresh() fills in the label texts after its own call to
  // it.
  connectRows();
  refresh();
  fitToScreen();
}

void SlideshowDialog::addIntro(bool fromSelection) {
  // The same condition keeps the Create button disabled in refresh(), so the warning and the
  // button agree.
  if (photos_ <= 0) {
    layout_->addWidget(noPhotosBox(this));
    return;
  }
  auto* intro = new QLabel(
      fromSelection ? kd::tr("Makes a slideshow of the %1 photos selected in the media library, in their order, after "
                             "what is already on the timeline.")
                          .arg(photos_)
                    : kd::tr("Makes a slideshow of all %1 photos in the media library, in the order it shows them, "
                             "after what is already on the timeline. To use only some, select them in the library first.")
                          .arg(photos_),
      this);
  intro->setObjectName(QStringLiteral("slideshowIntro"));
  intro->setWordWrap(true);
  intro->setProperty("role", QStringLiteral("muted"));
  layout_->addWidget(intro);
}

// The three transition modes as chips, the name of what is chosen, and the cards to choose from.
void SlideshowDialog::addTransitionRows(QFormLayout* form) {
  // The group is exclusive by default, so once a chip is checked one of them stays checked and
  // checkedId() yields a valid mode.
  modes_ = new QButtonGroup(this);
  auto* modeRow = new QHBoxLayout;
  modeRow->setSpacing(6);
  const char* modeNames[] = {"slideshowNoTransition", "slideshowOneTransition", "slideshowSeveralTransitions"};
  const QString modeTexts[] = {kd::tr("None (plain cuts)"), kd::tr("One for all photos"), kd::tr("Several, taking turns")};
  for (int id = kNoTransition; id <= kSeveralTransitions; ++id) {
    auto* chip = new QPushButton(modeTexts[id], this);
    chip->setObjectName(QLatin1String(modeNames[id]));
    chip->setCheckable(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused chip would
    // then take the Enter key from the Create button.
    chip->setAutoDefault(false);
    chip->setProperty("role", QStringLiteral("chip"));
    modes_->addButton(chip, id);
    modeRow->addWidget(chip);
  }
  modes_->button(kOneTransition)->setChecked(true);
  modeRow->addSpacing(8);
  chosenLabel_ = new QLabel(this);
  chosenLabel_->setObjectName(QStringLiteral("slideshowChosen"));
  chosenLabel_->setTextFormat(Qt::PlainText);  // plugin names are outside text
  modeRow->addWidget(chosenLabel_, 1);
  form->addRow(kd::tr("Transition"), modeRow);

  transitions_ = new TransitionPicker(this);
  transitions_->setObjectName(QStringLiteral("slideshowTransitions"));
  transitions_->setMinimumWidth(700);
  transitions_->setFixedHeight(kListHeight);
  // Gives the starting mode, one transition for all photos, a choice to begin with.
  transitions_->setChosenIds({QStringLiteral("crossfade")});
  form->addRow(transitions_);
}

// The row shown while several transitions take turns: choose all or none, the order, how often.
void SlideshowDialog::addSeveralRow(QFormLayout* form) {
  // One container holds the whole row, so refresh() can show or hide it with a single call.
  several_ = new QWidget(this);
  several_->setObjectName(QStringLiteral("slideshowSeveral"));
  auto* row = new QHBoxLayout(several_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  all_ = new QPushButton(kd::tr("Choose all shown"), several_);
  all_->setObjectName(QStringLiteral("slideshowAllTransitions"));
  all_->setToolTip(kd::tr("Chooses every transition in the list right now: all of them, one kind, or what you searched for"));
  all_->setAutoDefault(false);
  none_ = new QPushButton(kd::tr("Choose none"), several_);
  none_->setObjectName(QStringLiteral("slideshowNoTransitions"));
  none_->setAutoDefault(false);
  order_ = new QComboBox(several_);
  order_->setObjectName(QStringLiteral("slideshowOrder"));
  // The attached flag is what settings() copies into mixedOrder; the entries can be reordered or
  // reworded without touching that code.
  order_->addItem(kd::tr("In this order"), false);
  order_->addItem(kd::tr("Mixed"), true);
  every_ = new QSpinBox(several_);
  every_->setObjectName(QStringLiteral("slideshowCutsPerTransition"));
  every_->setRange(1, 500);
  every_->setToolTip(kd::tr("1: every photo comes in with another transition. 5: one transition for five photos, then the next."));
  photoWord_ = new QLabel(kd::trN("photo", "photos", 1), several_);
  row->addWidget(all_);
  row->addWidget(none_);
  row->addStretch();
  row->addWidget(order_);
  row->addWidget(new QLabel(kd::tr("A new one every"), several_));
  row->addWidget(every_);
  row->addWidget(photoWord_);
  form->addRow(several_);
}

void SlideshowDialog::addPictureAndMusicRows(QFormLayout* form) {
  motion_ = new QComboBox(this);
  motion_->setObjectName(QStringLiteral("slideshowMotion"));
  // The attached number goes into settings.motion unchanged. The first entry is the one selected
  // at the start, so the default motion is 1, although 0 stands last.
  motion_->addItem(kd::tr("Ken Burns on every photo"), 1);
  motion_->addItem(kd::tr("Varied: Ken Burns, zooms and pans in turn"), 2);
  motion_->addItem(kd::tr("None (still photos)"), 0);
  form->addRow(kd::tr("Motion"), motion_);

  blurred_ = new QCheckBox(kd::tr("Blurred Background instead of black edges"), this);
  blurred_->setObjectName(QStringLiteral("slideshowBlurredBackground"));
  blurred_->setToolTip(kd::tr("The rest of the frame shows the photo again, blurred and a little darker. It is the Blurred "
                              "Background effect: change or remove it on a photo's Effects page."));
  blurred_->setChecked(true);
  // The box is created even when no photo needs it, so settings() can read it without a null
  // check. Left out of the form it has no layout, and unless hidden it would be drawn over the
  // dialog's top left corner.
  if (otherShape_ > 0)
    form->addRow(kd::trN("%1 photo of another shape", "%1 photos of another shape", otherShape_).arg(otherShape_), blurred_);
  else
    blurred_->hide();

  music_ = new QComboBox(this);
  music_->setObjectName(QStringLiteral("slideshowMusic"));
  // The empty id is what musicId() returns when no song is picked.
  music_->addItem(kd::tr("No music"), QString());
  for (const MediaItem& item : project_.media) {
    // Only audio items that have sound and whose file is present are offered; a video with a sound
    // track is not. The list is taken once, when the dialog is built.
    if (item.info.type == MediaType::Audio && item.info.hasAudio && !item.missing) music_->addItem(item.name, item.id);
  }
  form->addRow(kd::tr("Music"), music_);
  fit_ = new QCheckBox(kd::tr("Spread the photos over the whole song"), this);
  fit_->setObjectName(QStringLiteral("slideshowFit"));
  form->addRow(QString(), fit_);
}

void SlideshowDialog::addSummaryAndButtons() {
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("slideshowSummary"));
  summary_->setWordWrap(true);
  summary_->setProperty("role", QStringLiteral("resultLine"));
  layout_->addWidget(summary_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The button box owns this button; ok_ only points to it.
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(kd::tr("Create Slideshow"));
  ok_->setProperty("primary", true);
  // A style sheet does not look again at a dynamic property that changes after polishing, so the
  // button is polished anew for "primary" to show.
  ok_->style()->unpolish(ok_);
  ok_->style()->polish(ok_);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout_->addWidget(buttons);
}

// The order, motion, blur and transition length controls are not connected, because the summary
// uses none of them; settings() reads them at the end.
void SlideshowDialog::connectRows() {
  // Neither button calls refresh() itself; the summary follows through the picker's chosenChanged
  // signal.
  connect(all_, &QPushButton::clicked, this, [this] { transitions_->chooseAllShown(true); });
  connect(none_, &QPushButton::clicked, this, [this] { transitions_->chooseAllShown(false); });
  connect(every_, &QSpinBox::valueChanged, this, [this](int value) {
    photoWord_->setText(kd::trN("photo", "photos", value));
    refresh();
  });
  connect(music_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  // idClicked is sent for user clicks only. Code that checks a chip with setChecked() has to call
  // refresh() itself.
  connect(modes_, &QButtonGroup::idClicked, this, [this] { refresh(); });
  connect(transitions_, &TransitionPicker::chosenChanged, this, [this] {
    if (!updating_) refresh();
  });
  connect(seconds_, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
  connect(fit_, &QCheckBox::toggled, this, [this] { refresh(); });
}

// Starts from the full list height each time, so a list shortened earlier can grow back when other
// rows disappear. Then it takes the overflow off the list: a dialog 90 px too tall gets a list of
// 360 - 90 = 270 px, while one 250 px too tall stops at 170.
void SlideshowDialog::fitToScreen() {
  transitions_->setFixedHeight(kListHeight);
  // Lays out at once instead of waiting for the event loop, so the size hint below counts the new
  // list height and visibility.
  layout_->activate();
  const QScreen* shown = screen() ? screen() : QApplication::primaryScreen();
  const int available = shown ? shown->availableGeometry().height() : 1080;
  // The available height has to hold the window's title bar too, which the layout's size hint does
  // not include.
  const int overflow = layout_->sizeHint().height() - (available - style()->pixelMetric(QStyle::PM_TitleBarHeight));
  // isHidden() rather than !isVisible(): before the dialog is first shown none of its children is
  // visible, yet the list already takes up space.
  if (overflow > 0 && !transitions_->isHidden()) {
    transitions_->setFixedHeight(std::max(kListShortest, kListHeight - overflow));
    layout_->activate();
  }
  resize(width(), layout_->sizeHint().height());
}

// Brings every dependent control and the summary in line with the current choices. updating_ stops
// the signals that these changes send from starting a second run inside the first.
void SlideshowDialog::refresh() {
  if (updating_) return;
  updating_ = true;
  const MediaItem* song = project_.findMedia(music_->currentData().toString());
  fit_->setEnabled(song != nullptr);
  // The box keeps its check mark while disabled, so the song has to be tested as well.
  const bool fitting = song && fit_->isChecked();
  seconds_->setEnabled(!fitting);
  const int mode = modes_->checkedId();
  transitions_->setMultipleChoice(mode == kSeveralTransitions);  // one choice keeps the first of several
  // Read after setMultipleChoice(), which may have cut the choice down to one. The signal for that
  // cut is ignored while updating_ is set, and nothing is lost because the rest of this run uses
  // the new list.
  const QStringList chosen = transitions_->chosenIds();
  const bool showList = mode != kNoTransition;
  const bool showSeveral = mode == kSeveralTransitions;
  // Being hidden when it should show, or the reverse, means the mode has changed. Only then is the
  // dialog fitted again, so typing a number does not undo a height the user has dragged.
  if (transitions_->isHidden() == showList || several_->isHidden() == showSeveral) {
    transitions_->setVisible(showList);
    several_->setVisible(showSeveral);
    fitToScreen();
  }
  chosenLabel_->setText(mode == kNoTransition ? QString()
                        : chosen.isEmpty()    ? kd::tr("None chosen yet")
                        : chosen.size() == 1  ? transitionDisplayName(chosen.first())
                                              : kd::tr("%1 chosen").arg(chosen.size()));
  transitionSeconds_->setEnabled(mode != kNoTransition && !chosen.isEmpty());
  ok_->setEnabled(photos_ > 0);
  SlideshowSummaryInput input;
  input.photos = photos_;
  input.photoSeconds = seconds_->value();
  // Microseconds to seconds: 215000000 becomes 215.0.
  input.songSeconds = song ? double(song->info.durationUs) / 1000000.0 : 0.0;
  input.hasSong = song != nullptr;
  input.fitting = fitting;
  input.mode = mode;
  input.chosen = int(chosen.size());
  input.photosPerTransition = every_->value();
  summary_->setText(slideshowSummary(input));
  updating_ = false;
}

// Each call in the several mode draws a new seed, so two calls give different settings; call it
// once and keep the result. The other modes use the fixed seed 1.
SlideshowSettings SlideshowDialog::settings(const FrameRate& rate) const {
  SlideshowSettings settings;
  settings.photoFrames = slideshowFrames(seconds_->value(), rate);
  const int mode = modes_->checkedId();
  const QStringList chosen = transitions_->chosenIds();
  settings.seed = 1;
  if (mode == kSeveralTransitions) {
    settings.transitions = chosen;
    settings.photosPerTransition = every_->value();
    settings.mixedOrder = order_->currentData().toBool();
    settings.seed = QRandomGenerator::global()->generate();
  } else if (mode == kOneTransition && !chosen.isEmpty()) {
    settings.transition = chosen.first();
  }
  settings.transitionFrames = slideshowFrames(transitionSeconds_->value(), rate);
  settings.motion = motion_->currentData().toInt();
  // refresh() disables the box when there is no song, so a check mark left over from an earlier
  // song does not count.
  settings.fitToSong = fit_->isEnabled() && fit_->isChecked();
  settings.musicFadeFrames = slideshowFrames(2.0, rate);
  // The count is tested too, because the hidden box stays checked when no photo has another shape.
  if (otherShape_ > 0 && blurred_->isChecked())
    settings.blurParams = defaultEffectValues(effectCatalogue(), QStringLiteral("blur_fill"));
  return settings;
}

QString SlideshowDialog::musicId() const { return music_->currentData().toString(); }

}  // namespace kd
