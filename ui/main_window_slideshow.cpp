// Create Slideshow: the library's photos after everything on the timeline, with transitions taking
// turns, motion, a blurred background for other shapes and an optional song, from one modal dialog
// with a live summary; one undo step. The layout itself is the slideshow engine's.

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/transition_kinds.h"
#include "playback/playback_controller.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "smart/slideshow.h"
#include "smart/slideshow_summary.h"
#include "ui/library/media_bin_panel.h"
#include "ui/library/transition_picker.h"
#include "ui/main_window.h"

namespace kd {
namespace {

constexpr int kSlideshowMessageMs = 8000;
constexpr int kMediaIdRole = Qt::UserRole + 1;
constexpr int kListHeight = 360;
constexpr int kListShortest = 170;

bool usablePhoto(const Project& project, const QString& id) {
  const MediaItem* item = project.findMedia(id);
  return item && !item->missing && item->info.type == MediaType::Image;
}

}  // namespace

void MainWindow::addSlideshowAction() {
  addAction(QStringLiteral("timeline.slideshow"), kd::tr("Create &Slideshow..."), {}, [this] { showSlideshowDialog(); },
            kd::tr("Makes a slideshow of your photos: one after another, with transitions, motion and music"));
}

QStringList MainWindow::slideshowPhotoIds(bool* fromSelection) const {
  const Project& project = document_->project();
  QStringList ids;
  for (const QString& id : mediaBin_->selectedMediaIds())
    if (usablePhoto(project, id)) ids.append(id);
  if (fromSelection) *fromSelection = !ids.isEmpty();
  if (!ids.isEmpty()) return ids;
  const QAbstractItemModel* rows = mediaBin_->view()->model();
  for (int row = 0; rows && row < rows->rowCount(); ++row) {
    const QString id = rows->index(row, 0).data(kMediaIdRole).toString();
    if (usablePhoto(project, id) && !ids.contains(id)) ids.append(id);
  }
  return ids;
}

void MainWindow::showSlideshowDialog() {
  bool fromSelection = false;
  const QStringList photos = slideshowPhotoIds(&fromSelection);
  const Project& project = document_->project();
  const Sequence& main = project.sequence;
  int otherShape = 0;
  for (const QString& id : photos) {
    const MediaItem* item = project.findMedia(id);
    if (item && item->info.width > 0 && item->info.height > 0 && !item->matchesSequenceShape(main)) ++otherShape;
  }

  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("slideshowDialog"));
  dialog.setWindowTitle(kd::tr("Create Slideshow"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(12);
  auto* heading = new QLabel(kd::tr("Create Slideshow"), &dialog);
  heading->setProperty("role", QStringLiteral("dialogHeading"));
  layout->addWidget(heading);
  const int n = int(photos.size());
  if (n > 0) {
    auto* intro = new QLabel(
        fromSelection ? kd::tr("Makes a slideshow of the %1 photos selected in the media library, in their order, after "
                               "what is already on the timeline.")
                            .arg(n)
                      : kd::tr("Makes a slideshow of all %1 photos in the media library, in the order it shows them, "
                               "after what is already on the timeline. To use only some, select them in the library first.")
                            .arg(n),
        &dialog);
    intro->setObjectName(QStringLiteral("slideshowIntro"));
    intro->setWordWrap(true);
    intro->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(intro);
  } else {
    auto* box = new QFrame(&dialog);
    box->setObjectName(QStringLiteral("slideshowNoPhotos"));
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
    auto* text = new QLabel(kd::tr("There are no photos in the media library yet. Drag the folder with your photos into "
                                   "the Media tab first, then come back here."),
                            box);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    layout->addWidget(box);
  }

  auto* form = new QFormLayout;
  form->setVerticalSpacing(10);
  auto* seconds = new QDoubleSpinBox(&dialog);
  seconds->setObjectName(QStringLiteral("slideshowSeconds"));
  seconds->setRange(0.5, 60.0);
  seconds->setDecimals(1);
  seconds->setSingleStep(0.5);
  seconds->setSuffix(QStringLiteral(" s"));
  seconds->setValue(editingDefaultSeconds(EditingDefault::Still));
  form->addRow(kd::tr("Each photo"), seconds);

  auto* modes = new QButtonGroup(&dialog);
  auto* modeRow = new QHBoxLayout;
  modeRow->setSpacing(6);
  const char* modeNames[] = {"slideshowNoTransition", "slideshowOneTransition", "slideshowSeveralTransitions"};
  const QString modeTexts[] = {kd::tr("None (plain cuts)"), kd::tr("One for all photos"), kd::tr("Several, taking turns")};
  for (int id = 0; id < 3; ++id) {
    auto* chip = new QPushButton(modeTexts[id], &dialog);
    chip->setObjectName(QLatin1String(modeNames[id]));
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    chip->setProperty("role", QStringLiteral("chip"));
    modes->addButton(chip, id);
    modeRow->addWidget(chip);
  }
  modes->button(1)->setChecked(true);
  modeRow->addSpacing(8);
  auto* chosenLabel = new QLabel(&dialog);
  chosenLabel->setObjectName(QStringLiteral("slideshowChosen"));
  chosenLabel->setTextFormat(Qt::PlainText);  // plugin names are outside text
  modeRow->addWidget(chosenLabel, 1);
  form->addRow(kd::tr("Transition"), modeRow);

  // The transition cards to choose from: one, or several in the "taking turns" mode.
  auto* transitions = new TransitionPicker(&dialog);
  transitions->setObjectName(QStringLiteral("slideshowTransitions"));
  transitions->setMinimumWidth(700);
  transitions->setFixedHeight(kListHeight);
  transitions->setChosenIds({QStringLiteral("crossfade")});
  form->addRow(transitions);

  auto* several = new QWidget(&dialog);
  several->setObjectName(QStringLiteral("slideshowSeveral"));
  auto* severalRow = new QHBoxLayout(several);
  severalRow->setContentsMargins(0, 0, 0, 0);
  severalRow->setSpacing(8);
  auto* all = new QPushButton(kd::tr("Choose all shown"), several);
  all->setObjectName(QStringLiteral("slideshowAllTransitions"));
  all->setToolTip(kd::tr("Chooses every transition in the list right now: all of them, one kind, or what you searched for"));
  all->setAutoDefault(false);
  auto* none = new QPushButton(kd::tr("Choose none"), several);
  none->setObjectName(QStringLiteral("slideshowNoTransitions"));
  none->setAutoDefault(false);
  auto* order = new QComboBox(several);
  order->setObjectName(QStringLiteral("slideshowOrder"));
  order->addItem(kd::tr("In this order"), false);
  order->addItem(kd::tr("Mixed"), true);
  auto* every = new QSpinBox(several);
  every->setObjectName(QStringLiteral("slideshowCutsPerTransition"));
  every->setRange(1, 500);
  every->setToolTip(kd::tr("1: every photo comes in with another transition. 5: one transition for five photos, then the next."));
  auto* photoWord = new QLabel(kd::trN("photo", "photos", 1), several);
  severalRow->addWidget(all);
  severalRow->addWidget(none);
  severalRow->addStretch();
  severalRow->addWidget(order);
  severalRow->addWidget(new QLabel(kd::tr("A new one every"), several));
  severalRow->addWidget(every);
  severalRow->addWidget(photoWord);
  form->addRow(several);

  auto* transitionSeconds = new QDoubleSpinBox(&dialog);
  transitionSeconds->setObjectName(QStringLiteral("slideshowTransitionSeconds"));
  transitionSeconds->setRange(0.1, 5.0);
  transitionSeconds->setDecimals(1);
  transitionSeconds->setSingleStep(0.1);
  transitionSeconds->setSuffix(QStringLiteral(" s"));
  transitionSeconds->setValue(std::min(5.0, editingDefaultSeconds(EditingDefault::Transition)));
  form->addRow(kd::tr("Transition length"), transitionSeconds);

  auto* motion = new QComboBox(&dialog);
  motion->setObjectName(QStringLiteral("slideshowMotion"));
  motion->addItem(kd::tr("Ken Burns on every photo"), 1);
  motion->addItem(kd::tr("Varied: Ken Burns, zooms and pans in turn"), 2);
  motion->addItem(kd::tr("None (still photos)"), 0);
  form->addRow(kd::tr("Motion"), motion);

  auto* blurred = new QCheckBox(kd::tr("Blurred Background instead of black edges"), &dialog);
  blurred->setObjectName(QStringLiteral("slideshowBlurredBackground"));
  blurred->setToolTip(kd::tr("The rest of the frame shows the photo again, blurred and a little darker. It is the Blurred "
                             "Background effect: change or remove it on a photo's Effects page."));
  blurred->setChecked(true);
  if (otherShape > 0)
    form->addRow(kd::trN("%1 photo of another shape", "%1 photos of another shape", otherShape).arg(otherShape), blurred);
  else
    blurred->hide();

  auto* music = new QComboBox(&dialog);
  music->setObjectName(QStringLiteral("slideshowMusic"));
  music->addItem(kd::tr("No music"), QString());
  for (const MediaItem& item : project.media) {
    if (item.info.type == MediaType::Audio && item.info.hasAudio && !item.missing) music->addItem(item.name, item.id);
  }
  form->addRow(kd::tr("Music"), music);
  auto* fit = new QCheckBox(kd::tr("Spread the photos over the whole song"), &dialog);
  fit->setObjectName(QStringLiteral("slideshowFit"));
  form->addRow(QString(), fit);
  layout->addLayout(form);

  auto* summary = new QLabel(&dialog);
  summary->setObjectName(QStringLiteral("slideshowSummary"));
  summary->setWordWrap(true);
  summary->setProperty("role", QStringLiteral("resultLine"));
  layout->addWidget(summary);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(kd::tr("Create Slideshow"));
  ok->setProperty("primary", true);
  ok->style()->unpolish(ok);
  ok->style()->polish(ok);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  const auto fitDialog = [&] {
    transitions->setFixedHeight(kListHeight);
    layout->activate();
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 1080;
    const int overflow = layout->sizeHint().height() - (available - style()->pixelMetric(QStyle::PM_TitleBarHeight));
    if (overflow > 0 && !transitions->isHidden()) {
      transitions->setFixedHeight(std::max(kListShortest, kListHeight - overflow));
      layout->activate();
    }
    dialog.resize(dialog.width(), layout->sizeHint().height());
  };
  bool updating = false;
  const auto refresh = [&] {
    if (updating) return;
    updating = true;
    const MediaItem* song = project.findMedia(music->currentData().toString());
    fit->setEnabled(song != nullptr);
    const bool fitting = song && fit->isChecked();
    seconds->setEnabled(!fitting);
    const int mode = modes->checkedId();
    transitions->setMultipleChoice(mode == 2);  // one choice keeps the first of several
    const QStringList chosen = transitions->chosenIds();
    const bool showList = mode != 0;
    const bool showSeveral = mode == 2;
    if (transitions->isHidden() == showList || several->isHidden() == showSeveral) {
      transitions->setVisible(showList);
      several->setVisible(showSeveral);
      fitDialog();
    }
    chosenLabel->setText(mode == 0 ? QString()
                         : chosen.isEmpty() ? kd::tr("None chosen yet")
                         : chosen.size() == 1 ? transitionDisplayName(chosen.first())
                                              : kd::tr("%1 chosen").arg(chosen.size()));
    transitionSeconds->setEnabled(mode != 0 && !chosen.isEmpty());
    ok->setEnabled(n > 0);
    SlideshowSummaryInput input;
    input.photos = n;
    input.photoSeconds = seconds->value();
    input.songSeconds = song ? double(song->info.durationUs) / 1000000.0 : 0.0;
    input.hasSong = song != nullptr;
    input.fitting = fitting;
    input.mode = mode;
    input.chosen = int(chosen.size());
    input.photosPerTransition = every->value();
    summary->setText(slideshowSummary(input));
    updating = false;
  };
  connect(all, &QPushButton::clicked, &dialog, [&] { transitions->chooseAllShown(true); });
  connect(none, &QPushButton::clicked, &dialog, [&] { transitions->chooseAllShown(false); });
  connect(every, &QSpinBox::valueChanged, &dialog, [&](int value) {
    photoWord->setText(kd::trN("photo", "photos", value));
    refresh();
  });
  connect(music, &QComboBox::currentIndexChanged, &dialog, [&] { refresh(); });
  connect(modes, &QButtonGroup::idClicked, &dialog, [&] { refresh(); });
  connect(transitions, &TransitionPicker::chosenChanged, &dialog, [&] {
    if (!updating) refresh();
  });
  connect(seconds, &QDoubleSpinBox::valueChanged, &dialog, [&] { refresh(); });
  connect(fit, &QCheckBox::toggled, &dialog, [&] { refresh(); });
  refresh();
  fitDialog();
  if (dialog.exec() != QDialog::Accepted) return;

  const FrameRate rate = main.frameRate;
  SlideshowSettings settings;
  settings.photoFrames = slideshowFrames(seconds->value(), rate);
  const int mode = modes->checkedId();
  const QStringList chosen = transitions->chosenIds();
  settings.seed = 1;
  if (mode == 2) {
    settings.transitions = chosen;
    settings.photosPerTransition = every->value();
    settings.mixedOrder = order->currentData().toBool();
    settings.seed = QRandomGenerator::global()->generate();
  } else if (mode == 1 && !chosen.isEmpty()) {
    settings.transition = chosen.first();
  }
  settings.transitionFrames = slideshowFrames(transitionSeconds->value(), rate);
  settings.motion = motion->currentData().toInt();
  settings.fitToSong = fit->isEnabled() && fit->isChecked();
  settings.musicFadeFrames = slideshowFrames(2.0, rate);
  if (otherShape > 0 && blurred->isChecked())
    settings.blurParams = defaultEffectValues(effectCatalogue(), QStringLiteral("blur_fill"));
  const QString message = createSlideshow(photos, music->currentData().toString(), settings);
  if (!message.isEmpty()) statusBar()->showMessage(message, kSlideshowMessageMs);
}

QString MainWindow::createSlideshow(const QStringList& photoIds, const QString& musicId, const SlideshowSettings& settings) {
  playback_->pause();
  const Project& project = document_->project();
  std::vector<const MediaItem*> photos;
  for (const QString& id : photoIds)
    if (const MediaItem* item = project.findMedia(id)) photos.push_back(item);
  const MediaItem* song = musicId.isEmpty() ? nullptr : project.findMedia(musicId);
  QStringList made;
  QString error;
  const bool changed = document_->edit(kd::tr("Create Slideshow"), [&](Sequence& sequence) {
    made = ops::makeSlideshow(sequence, photos, song, settings, &error);
    return !made.isEmpty();
  });
  if (!changed || made.isEmpty()) return error.isEmpty() ? kd::tr("No slideshow was made.") : error;
  document_->setSelection(QSet<QString>(made.begin(), made.end()));
  const Track* track = nullptr;
  if (const Clip* first = document_->sequence().findClipAndTrack(made.first(), &track)) playback_->seek(first->start);
  const int count = int(photos.size());
  statusBar()->showMessage(kd::tr("Slideshow of %1 photos added. One step to undo.").arg(count), kSlideshowMessageMs);
  return {};
}

}  // namespace kd
