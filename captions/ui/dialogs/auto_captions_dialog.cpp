// The auto captions dialog: its widgets and first choices, the setters other features use, the model
// row, idle and busy, the range to caption, and closing. The download is in auto_captions_download.cpp,
// the job and the placing of its result in auto_captions_job.cpp.

#include "captions/ui/dialogs/auto_captions_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "captions/caption_looks.h"
#include "captions/ui/caption_look_gallery.h"
#include "export/ui/film_progress.h"
#include "ml/speech/speech_models.h"
#include "ml/speech/speech_recognition.h"
#include "ml/verified_download.h"
#include "model/document/project_document.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr int kCardIconWidth = 64;
constexpr int kCardIconHeight = 46;
constexpr int kProgressHeight = 28;

// The code becomes the combo item's data and the label its text, translated when the form is
// built.
struct LanguageRow {
  const char* code;
  const char* label;
};

// The card icon: a screen outline with its caption bars (standard) or word boxes (short and big),
// drawn at the widget's device pixel ratio.
QIcon formatCardIcon(const QWidget* widget, int format) {
  const double ratio = widget->devicePixelRatioF();
  QPixmap pixmap(int(std::lround(kCardIconWidth * ratio)), int(std::lround(kCardIconHeight * ratio)));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = theme();
  // Format 1 gets an upright screen of 25 x 44, close to 9:16; any other value gets a wide one of
  // 62 x 35, close to 16:9.
  const QRectF screen = format == 1 ? QRectF(19.5, 1, 25, 44) : QRectF(1, 5.5, 62, 35);
  painter.setPen(QPen(colors[ThemeRole::lineStrong], 1.0));
  painter.setBrush(colors[ThemeRole::base]);
  // The outline is one unit wide and centred on its path, so the half unit inset keeps the whole
  // stroke inside the screen rectangle.
  painter.drawRoundedRect(screen.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colors[ThemeRole::text]);
  if (format == 1) {
    painter.drawRoundedRect(QRectF(23.5, 20, 9, 6), 1.5, 1.5);
    painter.setBrush(QColor(0xff, 0xc8, 0x4a));
    painter.drawRoundedRect(QRectF(33.5, 20, 7, 6), 1.5, 1.5);
  } else {
    painter.drawRoundedRect(QRectF(13, 27.5, 38, 3), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(19, 32.5, 26, 3), 1.5, 1.5);
  }
  // Painting has to end before the pixmap is handed to the icon, since a pixmap should not be
  // copied while a painter is active on it.
  painter.end();
  return QIcon(pixmap);
}

// The look comes from the "role" property, which a style sheet can select on. The text format
// stays Qt's automatic one, so callers that show text from outside set PlainText themselves.
QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("role", QStringLiteral("muted"));
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Builds the widgets from top to bottom and connects the model box only afterwards.
// updateModelStatus touches the model box, its status label, the download button and the create
// button, so it must not run before buildForm and buildButtonRow have made them all; the call at
// the end sets the first state.
AutoCaptionsDialog::AutoCaptionsDialog(ProjectDocument* document, QWidget* parent)
    : QDialog(parent), document_(document) {
  setWindowTitle(kd::tr("Auto Captions"));
  setObjectName(QStringLiteral("autoCaptionsDialog"));
  auto* layout = new QVBoxLayout(this);
  // The dialog keeps to its size hint: it grows and shrinks as the progress bar and status text
  // come and go, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(12);

  auto* heading = new QLabel(kd::tr("Auto captions"), this);
  heading->setObjectName(QStringLiteral("exportHeading"));
  layout->addWidget(heading);
  layout->addWidget(mutedLabel(
      kd::tr("Turns the speech in your video into subtitles you can edit. Runs on this computer: nothing is uploaded."),
      this));

  const Sequence& sequence = document_->sequence();
  // A square sequence counts as landscape. The flag only picks first choices: the format card, the
  // look and whether key words are coloured.
  const bool portrait = sequence.height > sequence.width;
  layout->addLayout(buildFormatCards(portrait));

  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(8);
  buildForm(form, portrait);
  layout->addLayout(form);

  progress_ = new FilmProgress(kProgressHeight, this);
  progress_->setObjectName(QStringLiteral("captionProgress"));
  progress_->hide();
  layout->addWidget(progress_);
  statusLabel_ = mutedLabel(QString(), this);
  statusLabel_->setObjectName(QStringLiteral("captionStatus"));
  // Server reason phrases and recognition errors come from outside: never markup.
  statusLabel_->setTextFormat(Qt::PlainText);
  layout->addWidget(statusLabel_);

  layout->addLayout(buildButtonRow());

  connect(downloadButton_, &QPushButton::clicked, this, &AutoCaptionsDialog::toggleModelDownload);
  connect(modelBox_, &QComboBox::currentIndexChanged, this, &AutoCaptionsDialog::updateModelStatus);

  const QString unsupported = speechRecognitionUnsupportedMessage(cpuHasAvx2());
  // On a computer that cannot run recognition the reason stays in the status label.
  // updateModelStatus tests the same condition again, so its call below does not enable the create
  // button; for the download button it changes only visibility and text.
  if (!unsupported.isEmpty()) {
    statusLabel_->setText(unsupported);
    createButton_->setEnabled(false);
    downloadButton_->setEnabled(false);
  }
  updateModelStatus();
}

// The position in the array is the card's id in formatGroup_ and also the format passed to
// formatCardIcon: 0 is Standard, 1 is Short & big. Reordering the entries would therefore change
// what setFormat and the first choice select.
QHBoxLayout* AutoCaptionsDialog::buildFormatCards(bool portrait) {
  // The doubled "&&" shows as one ampersand, because a single one in a button's text marks a
  // keyboard shortcut.
  const struct {
    const char* title;
    const char* description;
  } cards[] = {{"Standard", "Two lines at the bottom,\nlike TV and YouTube"},
               {"Short && big", "1-3 words in the middle,\nfor TikTok, Reels, Shorts"}};
  auto* formats = new QHBoxLayout;
  formats->setSpacing(8);
  formatGroup_ = new QButtonGroup(this);
  for (int id = 0; id < 2; ++id) {
    auto* card = new QToolButton(this);
    card->setObjectName(QStringLiteral("formatCard"));
    card->setText(QStringLiteral("%1\n%2").arg(kd::tr(cards[id].title), kd::tr(cards[id].description)));
    card->setIcon(formatCardIcon(this, id));
    card->setIconSize(QSize(kCardIconWidth, kCardIconHeight));
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setCheckable(true);
    card->setCursor(Qt::PointingHandCursor);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    formatGroup_->addButton(card, id);
    formats->addWidget(card);
  }
  formatGroup_->button(portrait ? 1 : 0)->setChecked(true);
  return formats;
}

QHBoxLayout* AutoCaptionsDialog::buildButtonRow() {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(kd::tr("Close"), this);
  // Push buttons in a dialog are auto-default and would take over the Enter key when focused;
  // turning this off leaves Enter to the create button.
  close->setAutoDefault(false);
  buttons->addWidget(close);
  createButton_ = new QPushButton(kd::tr("Create captions"), this);
  createButton_->setObjectName(QStringLiteral("createCaptions"));
  createButton_->setProperty("primary", true);
  createButton_->setDefault(true);
  buttons->addWidget(createButton_);
  // Close goes through reject, so while a job runs it asks the job to stop and does not close the
  // window.
  connect(close, &QPushButton::clicked, this, &AutoCaptionsDialog::reject);
  connect(createButton_, &QPushButton::clicked, this, &AutoCaptionsDialog::createCaptions);
  return buttons;
}

// Fills the form row by row. The look box has to hold its items and its current index before the
// gallery is made, because the gallery copies the items once and checks the card of the index it
// finds.
void AutoCaptionsDialog::buildForm(QFormLayout* form, bool portrait) {
  // "auto" must stay the first row: setLanguage falls back to index 0 for a code it does not find.
  static const LanguageRow languages[] = {
      {"auto", "Detect automatically"}, {"de", "German (Deutsch)"},     {"en", "English"},
      {"fr", "French (Français)"},      {"es", "Spanish (Español)"},    {"it", "Italian (Italiano)"},
      {"pt", "Portuguese (Português)"}, {"nl", "Dutch (Nederlands)"},   {"pl", "Polish (Polski)"},
      {"tr", "Turkish (Türkçe)"},       {"ru", "Russian (Русский)"},    {"uk", "Ukrainian (Українська)"},
      {"ar", "Arabic (العربية)"},       {"ja", "Japanese (日本語)"},    {"zh", "Chinese (中文)"},
  };
  languageBox_ = new QComboBox(this);
  languageBox_->setObjectName(QStringLiteral("captionLanguage"));
  for (const LanguageRow& language : languages)
    languageBox_->addItem(kd::tr(language.label), QString::fromLatin1(language.code));
  form->addRow(kd::tr("Language"), languageBox_);

  lookBox_ = new QComboBox(this);
  lookBox_->setObjectName(QStringLiteral("captionLook"));
  // Never shown to the user, the box holds the chosen look, while the gallery below is what the
  // user clicks.
  lookBox_->hide();
  for (const CaptionLook& look : captionLooks())
    lookBox_->addItem(QStringLiteral("%1  ·  %2").arg(look.name, look.description), look.id);
  // findData gives -1 when no look has this id; the first look is then taken.
  const int lookIndex = lookBox_->findData(portrait ? QStringLiteral("pop") : QStringLiteral("classic"));
  lookBox_->setCurrentIndex(lookIndex >= 0 ? lookIndex : 0);
  form->addRow(new QLabel(kd::tr("Style"), this));
  auto* gallery = new CaptionLookGallery(lookBox_, this);
  form->addRow(gallery);

  keyWordsCheck_ = new QCheckBox(kd::tr("Colour key words: numbers, names, the words below"), this);
  keyWordsCheck_->setObjectName(QStringLiteral("captionKeyWords"));
  keyWordsCheck_->setToolTip(
      kd::tr("At most one word per caption, two seconds apart. Change them in the subtitle's inspector."));
  keyWordsCheck_->setChecked(portrait);
  form->addRow(QString(), keyWordsCheck_);

  // The first subtitle track without items is remembered as the target. Its own look applies to
  // the captions, so the look choice is disabled and a note says why; the break keeps later empty
  // tracks from replacing it.
  for (const SubtitleTrack& track : document_->sequence().subtitleTracks) {
    if (!track.items.empty()) continue;
    emptyTrackId_ = track.id;
    lookBox_->setEnabled(false);
    gallery->setEnabled(false);
    auto* note = new QLabel(
        kd::tr("The captions go into the empty subtitle track \"%1\", in its look.").arg(track.name), this);
    note->setObjectName(QStringLiteral("captionFillNote"));
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);  // the track's name is the user's, never markup
    form->addRow(QString(), note);
    break;
  }

  form->addRow(kd::tr("Range"), buildRangeRow());
  form->addRow(kd::tr("Speech model"), buildModelRow());

  wordsEdit_ = new QLineEdit(speechWordsSetting(), this);
  wordsEdit_->setObjectName(QStringLiteral("captionWords"));
  wordsEdit_->setPlaceholderText(kd::tr("Minecraft, Digga, names of people"));
  wordsEdit_->setToolTip(
      kd::tr("Names and terms that come up. Speech recognition then writes them correctly more often."));
  form->addRow(kd::tr("Words it should know"), wordsEdit_);

  modelStatusLabel_ = mutedLabel(QString(), this);
  modelStatusLabel_->setObjectName(QStringLiteral("captionModelStatus"));
  modelStatusLabel_->setTextFormat(Qt::PlainText);
  form->addRow(QString(), modelStatusLabel_);
}

// The three radio buttons share the row as parent, which makes them exclusive without a button
// group. The In/Out choice starts enabled only for a set In point that lies before the Out point:
// 50 to 50 leaves it disabled, 50 to 51 enables it.
QWidget* AutoCaptionsDialog::buildRangeRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  wholeButton_ = new QRadioButton(kd::tr("Whole timeline"), row);
  wholeButton_->setObjectName(QStringLiteral("captionRangeWhole"));
  inOutButton_ = new QRadioButton(kd::tr("In/Out range"), row);
  inOutButton_->setObjectName(QStringLiteral("captionRangeInOut"));
  selectedButton_ = new QRadioButton(kd::tr("Selected clip"), row);
  selectedButton_->setObjectName(QStringLiteral("captionRangeSelected"));
  layout->addWidget(wholeButton_);
  layout->addWidget(inOutButton_);
  layout->addWidget(selectedButton_);
  layout->addStretch(1);
  wholeButton_->setChecked(true);
  const Sequence& sequence = document_->sequence();
  const bool inOut = sequence.inPoint >= 0 && sequence.inPoint < sequence.outPoint;
  inOutButton_->setEnabled(inOut);
  if (!inOut) inOutButton_->setToolTip(kd::tr("Set an In point (I) and an Out point (O) on the timeline first."));
  selectedButton_->setEnabled(!document_->selection().isEmpty());
  return row;
}

QWidget* AutoCaptionsDialog::buildModelRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  modelBox_ = new QComboBox(row);
  modelBox_->setObjectName(QStringLiteral("captionModel"));
  for (const SpeechModel& model : speechModels()) modelBox_->addItem(model.label, model.id);
  // An installed model is preselected so that captions can be made without a download; if none is
  // found, the first model of the list is.
  const int installed = modelBox_->findData(installedSpeechModel());
  modelBox_->setCurrentIndex(installed >= 0 ? installed : 0);
  downloadButton_ = new QPushButton(row);
  downloadButton_->setObjectName(QStringLiteral("downloadModel"));
  downloadButton_->setCursor(Qt::PointingHandCursor);
  downloadButton_->setAutoDefault(false);
  layout->addWidget(modelBox_, 1);
  layout->addWidget(downloadButton_);
  return row;
}

AutoCaptionsDialog::~AutoCaptionsDialog() {
  // The job may outlive the dialog: it sees the flag at its next check, and its result dies with the
  // watcher, a child of this dialog. The download discards its unfinished file.
  if (cancel_) cancel_->store(true);
  // Deleted here by hand, ahead of the child widgets, and then cleared so that isDownloading
  // answers false from now on.
  delete download_;
  download_ = nullptr;
}

// Setting the box is enough: the gallery listens to its index and checks the matching card.
void AutoCaptionsDialog::setLook(const QString& lookId) {
  const int index = lookBox_->findData(lookId);
  if (index >= 0) lookBox_->setCurrentIndex(index);
}

// Checks the card only. The look and the key-word box keep their values, so a caller that wants
// the whole portrait preset also calls setLook.
void AutoCaptionsDialog::setFormat(int id) {
  if (QAbstractButton* card = formatGroup_->button(id)) card->setChecked(true);
}

// Checking a radio button works even when it is disabled, so captionRange has to cope with a range
// that is not there: without an In point it falls back to the whole timeline, and with no selected
// clip it returns false.
void AutoCaptionsDialog::setRange(int range) {
  if (range == 1)
    inOutButton_->setChecked(true);
  else if (range == 2)
    selectedButton_->setChecked(true);
  else
    wholeButton_->setChecked(true);
}

void AutoCaptionsDialog::setLanguage(const QString& code) {
  const int index = languageBox_->findData(code);
  languageBox_->setCurrentIndex(index >= 0 ? index : 0);
}

bool AutoCaptionsDialog::isDownloading() const { return download_ && download_->isRunning(); }

// Works out the model row and the create button afresh from the chosen model, the download and
// busy_, so it can be called after any change to one of them.
void AutoCaptionsDialog::updateModelStatus() {
  const QString id = modelBox_->currentData().toString();
  const SpeechModel* row = findSpeechModel(id);
  const bool installed = !speechModelFile(id).isEmpty();
  const bool downloading = isDownloading();
  // The button stays visible during a download even if the model file is already found, because
  // its click is what reaches toggleModelDownload.
  downloadButton_->setVisible(!installed || downloading);
  // While a download runs the text is left as it is; otherwise it gives the size, or 0 MB for an
  // id that is not in the model list.
  if (!downloading) downloadButton_->setText(kd::tr("Download %1 MB").arg(row ? row->sizeMb : 0));
  modelStatusLabel_->setText(installed ? kd::tr("Installed, ready to use.")
                                       : kd::tr("Downloaded once from the official model collection of the "
                                                "speech recognition library, then used offline."));
  // All four must hold: the computer can run recognition, the model is installed, no job runs and
  // no download runs.
  createButton_->setEnabled(speechRecognitionUnsupportedMessage(cpuHasAvx2()).isEmpty() && installed && !busy_ && !downloading);
}

bool AutoCaptionsDialog::inOutUsable() const { return document_->sequence().inPoint >= 0; }

// An empty status keeps the message already shown. busy_ is set first because updateModelStatus,
// called last, reads it to decide on the create button; only that button's text is set here.
void AutoCaptionsDialog::setBusy(bool busy, const QString& status) {
  busy_ = busy;
  // The bar is shared with the download, so the end of a job must not hide it while a download
  // still runs.
  progress_->setVisible(busy || isDownloading());
  if (!status.isEmpty()) statusLabel_->setText(status);
  languageBox_->setEnabled(!busy);
  modelBox_->setEnabled(!busy);
  wholeButton_->setEnabled(!busy);
  inOutButton_->setEnabled(!busy && inOutUsable());
  selectedButton_->setEnabled(!busy && !document_->selection().isEmpty());
  for (QAbstractButton* card : formatGroup_->buttons()) card->setEnabled(!busy);
  createButton_->setText(busy ? kd::tr("Working...") : kd::tr("Create captions"));
  updateModelStatus();
}

// Starts from the whole timeline and narrows it. The outputs are written even when the result is
// false, so callers have to test the result before using them.
bool AutoCaptionsDialog::captionRange(qint64& start, qint64& end) const {
  const Sequence& sequence = document_->sequence();
  start = 0;
  end = sequence.duration();
  if (inOutButton_->isChecked() && sequence.inPoint >= 0) {
    start = sequence.inPoint;
    // An Out point that is not after the In point counts as unset and the range runs to the end of
    // the sequence: In 100, Out 40 and a duration of 500 give 100 to 500. An In point at or past
    // the end gives false.
    end = sequence.inPoint < sequence.outPoint ? sequence.outPoint : sequence.duration();
    return start < end;
  }
  if (selectedButton_->isChecked()) {
    bool found = false;
    // The range is the hull of the selected clips, gaps included: clips at 100 lasting 50 and at
    // 300 lasting 20 give 100 to 320. Ids without a clip in the sequence are skipped.
    for (const QString& clipId : document_->selection()) {
      const Track* track = nullptr;
      const Clip* clip = sequence.findClipAndTrack(clipId, &track);
      if (!clip) continue;
      // The first clip replaces the defaults set above; taking the minimum with them would hold
      // the start at 0.
      start = found ? std::min(start, clip->start) : clip->start;
      end = found ? std::max(end, clip->start + clip->duration) : clip->start + clip->duration;
      found = true;
    }
    return found;
  }
  // An empty sequence has nothing to caption.
  return 0 < end;
}

// Close, Escape and the window's close button all end up here. With a job running the dialog stays
// open and only raises the flag that the job checks; closing again just repeats the request.
void AutoCaptionsDialog::reject() {
  if (busy_ && cancel_) {
    cancel_->store(true);
    statusLabel_->setText(kd::tr("Stopping..."));
    return;
  }
  // A download, unlike a job, does not hold the dialog open: it is cancelled and the dialog closes
  // at once.
  if (isDownloading()) download_->cancel();
  QDialog::reject();
}

}  // namespace kd

#include "moc_auto_captions_dialog.cpp"
