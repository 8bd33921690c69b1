// Timeline > Make a Short: the dialog with its format cards and the facecam question, the run that
// rebuilds the timeline as one or several 9:16 shorts with captions (chaining transcription, Auto
// Highlights, Auto Reframe or a fixed layout, and the captions) and folds it into one undo step, and
// the "Your Shorts" list that queues each ticked short as a file of its own.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

#include "app/core/log.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "captions/caption_looks.h"
#include "captions/ui/caption_look_gallery.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "export/export_queue.h"
#include "export/export_rules.h"
#include "export/export_targets.h"
#include "export/ui/film_progress.h"
#include "export/ui/files/default_export_path.h"
#include "ai/tools/host_tool_parts.h"
#include "media/video_decoder.h"
#include "ml/speech/cpu_features.h"
#include "ml/speech/media_transcript.h"
#include "ml/speech/speech_models.h"
#include "ml/speech/timeline_transcript.h"
#include "model/document/project_document.h"
#include "model/io/project_file.h"
#include "playback/playback_controller.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "smart/highlight_clips.h"
#include "smart/layouts/short_layouts.h"
#include "smart/make_short.h"
#include "smart/reframe_analysis.h"
#include "smart/reframe_clips.h"
#include "smart/ui/cam_region_picker.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/message_box.h"
#include "ui/kit/theme.h"
#include "ui/main_window.h"
#include "ui/settings/project_settings_dialog.h"

namespace kd {
namespace {

// Turns clips on the timeline into vertical shorts and leads on to their export. makeShort asks
// for the choices, askFacecamRegion adds the camera box for layout 2, and runMakeShort
// transcribes, cuts, changes the format, captions and marks, in that order, because each step
// works on the timeline the one before left. The run holds the automatic edit guard with its chain
// open, and a checkpoint lets it roll back or squash its edits. Several shorts end up in
// madeShorts_, whose indexes reviewShorts and queueShortExports share; with a single result that
// list stays empty and the export opens directly.
constexpr int kMakeShortMessageMs = 8000;
constexpr int kShortQueuedMessageMs = 5000;
// The transcription bar counts in thousandths of the whole, however many media are listened to.
constexpr int kShortProgressRange = 1000;
const QString kCamRegionKey = QStringLiteral("short/camRegion");

// The picture of a format card: a 9:16 frame showing how the layout fills it.
QPixmap shortFormatIcon(int layout, double devicePixelRatio) {
  const QSize logical(40, 64);
  // The drawing below uses logical units, while the pixmap gets the screen's real pixels: at a
  // ratio of 2 it is 80 by 128 pixels and still counts as 40 by 64.
  QPixmap pixmap(logical * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto colour = [](int role) { return theme()[size_t(role)]; };
  // The half-pixel offsets put the one-pixel outline onto whole pixels. The frame is centred
  // across the card, 4.5 + 31 + 4.5 = 40, and 31 by 55 is close to 9:16.
  const QRectF frame(4.5, 0.5, 31, 55);
  QPainterPath outline;
  outline.addRoundedRect(frame, 3, 3);
  painter.fillPath(outline, colour(ThemeRole::base));
  painter.save();
  // The clip keeps the square fills below inside the rounded corners. It is dropped again by the
  // restore before the outline is drawn, as it would cut off the outer half of that line.
  painter.setClipPath(outline);
  painter.setPen(Qt::NoPen);
  const QPointF centre = frame.center();
  const auto circle = [&painter](const QPointF& at, double diameter, const QColor& c) {
    painter.setBrush(c);
    painter.drawEllipse(at, diameter / 2, diameter / 2);
  };
  if (layout == 0) {
    painter.fillRect(frame, colour(ThemeRole::videoClip));
    circle(centre + QPointF(0, 6), 14, colour(ThemeRole::videoClipEdge));
  } else if (layout == 1) {
    QColor faint = colour(ThemeRole::videoClip);
    faint.setAlpha(110);
    painter.fillRect(frame, faint);
    // A 31 by 18 band is about 16:9, the shape of a wide picture at full width. It runs from 19 to
    // 37, so its middle is at 28, the middle of the frame.
    const QRectF band(4.5, 19, 31, 18);
    painter.fillRect(band, colour(ThemeRole::videoClip));
    circle(band.center(), 8, colour(ThemeRole::videoClipEdge));
  } else {
    const QRectF top(frame.left(), frame.top(), frame.width(), 22);
    painter.fillRect(top, colour(ThemeRole::raised));
    const QColor face(0xff, 0xc8, 0x4a);
    circle(QPointF(centre.x(), top.top() + 8), 9, face);
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(centre.x() - 7, top.top() + 13.5, 14, 7), 3, 3);
    // The lower part starts one unit under the upper one, leaving a thin gap. The top ends at
    // 22.5, so the rest runs from 23.5 to 55.5 and is 32 high.
    const QRectF rest(frame.left(), top.bottom() + 1, frame.width(), frame.bottom() - top.bottom() - 1);
    painter.fillRect(rest, colour(ThemeRole::videoClip));
    circle(rest.center(), 10, colour(ThemeRole::videoClipEdge));
  }
  painter.restore();
  painter.setPen(QPen(colour(ThemeRole::lineStrong), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  return pixmap;
}

// The Make a Short dialog's choices, read when it closes.
struct ShortDialogControls {
  // These pointers are borrowed: the widgets belong to the dialog and go with it. layoutBox has to
  // be set before addShortLengthRows runs, which connects to it; the other fields are filled by
  // the functions that add the rows.
  QComboBox* layoutBox = nullptr;
  QComboBox* length = nullptr;
  QComboBox* count = nullptr;
  QComboBox* camera = nullptr;
  QComboBox* captions = nullptr;
  QCheckBox* keyWords = nullptr;
  QLineEdit* words = nullptr;
  QComboBox* target = nullptr;
};

// The heading and what the short is made of.
void addShortIntroduction(QDialog& dialog, QVBoxLayout* layout, const QString& summaryText) {
  auto* heading = new QLabel(kd::tr("Make a Short"), &dialog);
  heading->setFont(displayFont(600, 21));
  heading->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme()[ThemeRole::text].name()));
  layout->addWidget(heading);
  auto* summary = new QLabel(summaryText, &dialog);
  summary->setObjectName(QStringLiteral("shortSummary"));
  // Plain text, so that nothing in the summary is taken for markup.
  summary->setTextFormat(Qt::PlainText);
  summary->setWordWrap(true);
  summary->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(summary);
}

// The three format cards over a hidden layout box that holds the choice (returned); the two follow
// each other.
QComboBox* addShortFormatCards(QDialog& dialog, QVBoxLayout* layout) {
  // The item's index, its data value, the card's button id and the layout number are all the same
  // 0, 1 or 2. The two connections below rely on that, and so does the reading of the choice in
  // makeShort; a new layout has to keep them equal.
  auto* layoutBox = new QComboBox(&dialog);
  layoutBox->setObjectName(QStringLiteral("shortLayout"));
  layoutBox->addItem(kd::tr("Follow the action (crops the sides)"), 0);
  layoutBox->addItem(kd::tr("Whole picture over a blurred copy"), 1);
  layoutBox->addItem(kd::tr("Facecam above, game below"), 2);
  layoutBox->hide();
  layout->addWidget(layoutBox);
  auto* cardRow = new QHBoxLayout;
  cardRow->setSpacing(8);
  auto* cards = new QButtonGroup(&dialog);
  cards->setExclusive(true);
  const char* cardTexts[] = {"Follow the action\ncrops the sides", "Whole picture\nover a blurred copy",
                             "Facecam above\ngame below"};
  for (int i = 0; i < 3; ++i) {
    auto* card = new QToolButton(&dialog);
    card->setObjectName(QStringLiteral("formatCard"));
    card->setCheckable(true);
    card->setText(kd::tr(cardTexts[i]));
    card->setIconSize(QSize(40, 64));
    card->setIcon(QIcon(shortFormatIcon(i, dialog.devicePixelRatioF())));
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setCursor(Qt::PointingHandCursor);
    // The width hint is ignored, so the row shares its space evenly between the cards and a longer
    // text does not get a wider card.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cards->addButton(card, i);
    cardRow->addWidget(card);
  }
  cards->button(0)->setChecked(true);
  // A click on a card sets the box, and a change of the box checks the card. This does not go
  // round in circles, because checking a button from code does not emit idClicked.
  QObject::connect(cards, &QButtonGroup::idClicked, layoutBox, &QComboBox::setCurrentIndex);
  QObject::connect(layoutBox, &QComboBox::currentIndexChanged, &dialog, [cards](int index) {
    if (QAbstractButton* card = cards->button(index)) card->setChecked(true);
  });
  layout->addLayout(cardRow);
  return layoutBox;
}

// Length (best moments for a video past 90 s), how many (only for best moments) and the camera's
// speed (only when following the action).
void addShortLengthRows(QDialog& dialog, QFormLayout* form, double seconds, ShortDialogControls& controls) {
  auto* length = new QComboBox(&dialog);
  length->setObjectName(QStringLiteral("shortLength"));
  length->addItem(kd::tr("As it is"), 0);
  for (const int s : {15, 30, 45, 60}) length->addItem(kd::tr("Best moments, %1 seconds").arg(s), s);
  // A video of 90 seconds or less starts with "As it is"; one of 91 seconds starts with best
  // moments of 30 seconds. The item's data is the length in seconds, with 0 for no cutting.
  length->setCurrentIndex(seconds <= 90.0 ? 0 : length->findData(30));
  form->addRow(kd::tr("Length"), length);
  auto* count = new QComboBox(&dialog);
  count->setObjectName(QStringLiteral("shortCount"));
  for (const int n : {1, 3, 5, 10}) count->addItem(QString::number(n), n);
  form->addRow(kd::tr("How many"), count);
  // Without cutting there is one result, so the count is greyed out. makeShort looks at this
  // enabled state and reads 1 then, whatever number the box still shows.
  const auto updateCount = [length, count] { count->setEnabled(length->currentData().toInt() > 0); };
  QObject::connect(length, &QComboBox::currentIndexChanged, &dialog, updateCount);
  updateCount();
  auto* camera = new QComboBox(&dialog);
  camera->setObjectName(QStringLiteral("shortCamera"));
  camera->addItem(kd::tr("Slow: calm, few movements"), 0);
  camera->addItem(kd::tr("Normal"), 1);
  camera->addItem(kd::tr("Fast: follows quick action"), 2);
  camera->setCurrentIndex(1);
  form->addRow(kd::tr("Camera"), camera);
  // The pointer is copied into a local so that the lambda holds the widget itself and not a
  // reference to the caller's struct.
  QComboBox* layoutBox = controls.layoutBox;
  const auto updateCamera = [layoutBox, camera] { camera->setEnabled(layoutBox->currentIndex() == 0); };
  QObject::connect(layoutBox, &QComboBox::currentIndexChanged, &dialog, updateCamera);
  updateCamera();
  controls.length = length;
  controls.count = count;
  controls.camera = camera;
}

// The caption looks (only where speech recognition runs), key words, the words to know and the
// platform the short is made for.
void addShortCaptionRows(QDialog& dialog, QFormLayout* form, ShortDialogControls& controls) {
  auto* captions = new QComboBox(&dialog);
  captions->setObjectName(QStringLiteral("shortCaptions"));
  // The box is hidden and keeps the choice, while the gallery made from it below is what the user
  // sees.
  captions->hide();
  // An empty look id stands for no captions. It is what makeShortCaptions and the key word
  // checkbox test for.
  captions->addItem(kd::tr("No captions"), QString());
  if (speechRecognitionBuiltIn() && speechRecognitionUnsupportedMessage(cpuHasAvx2()).isEmpty()) {
    for (const CaptionLook& look : captionLooks())
      captions->addItem(kd::tr("%1  \u00b7  %2").arg(look.name, look.description), look.id);
  }
  // When the looks were not added, or this one is not among them, findData gives -1 and the first
  // entry, "No captions", is selected.
  captions->setCurrentIndex(std::max(0, captions->findData(QStringLiteral("pop"))));
  form->addRow(new QLabel(kd::tr("Captions"), &dialog));
  auto* gallery = new CaptionLookGallery(captions, &dialog);
  gallery->setObjectName(QStringLiteral("shortCaptionGallery"));
  form->addRow(gallery);
  auto* keyWords = new QCheckBox(kd::tr("Colour key words: numbers, names, the words below"), &dialog);
  keyWords->setObjectName(QStringLiteral("shortKeyWords"));
  keyWords->setChecked(true);
  form->addRow(QString(), keyWords);
  const auto updateKeyWords = [captions, keyWords] { keyWords->setEnabled(!captions->currentData().toString().isEmpty()); };
  QObject::connect(captions, &QComboBox::currentIndexChanged, &dialog, updateKeyWords);
  updateKeyWords();
  auto* words = new QLineEdit(speechWordsSetting(), &dialog);
  words->setObjectName(QStringLiteral("shortWords"));
  words->setToolTip(kd::tr("Names and terms that come up. Speech recognition then writes them correctly more often."));
  words->setPlaceholderText(kd::tr("e.g. Minecraft, GG, names of people"));
  form->addRow(kd::tr("Words it should know"), words);
  auto* target = new QComboBox(&dialog);
  target->setObjectName(QStringLiteral("shortTarget"));
  // A platform that findExportTarget does not know is left out of the list. The item carries the
  // target's id, which is looked up again when the shorts are queued.
  for (const char* id : {"shorts", "tiktok", "reels"})
    if (const ExportTarget* known = findExportTarget(QString::fromLatin1(id))) target->addItem(known->name, known->id);
  form->addRow(kd::tr("Made for"), target);
  controls.captions = captions;
  controls.keyWords = keyWords;
  controls.words = words;
  controls.target = target;
}

// What the run does to the project, then Make the Short and Cancel.
void addShortNoteAndButtons(QDialog& dialog, QVBoxLayout* layout) {
  auto* note = new QLabel(kd::tr("The project becomes 9:16 and only this video stays on the timeline. Undo (Ctrl+Z) "
                                 "brings everything back."),
                          &dialog);
  note->setWordWrap(true);
  note->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(kd::tr("Make the Short"));
  ok->setProperty("primary", true);
  buttons->button(QDialogButtonBox::Cancel)->setText(kd::tr("Cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

// The chosen clips' ids and their media's ids, in the clips' order.
void shortClipIds(const std::vector<const Clip*>& clips, QStringList& sourceIds, QStringList& mediaIds) {
  // Ids are taken because the clip pointers point into the sequence and may dangle after the next
  // edit. A medium used by two clips appears twice in mediaIds; transcribeForShort sorts out such
  // repeats.
  for (const Clip* clip : clips) {
    sourceIds << clip->id;
    mediaIds << clip->mediaId;
  }
}

// Only the kept clips and their linked partners stay on the timeline.
void keepOnlyShortClips(ProjectDocument* document, const QStringList& keepIds) {
  // The links are resolved on the sequence as it is now, before the edit begins to remove clips,
  // so a kept video does not lose its linked sound.
  const QSet<QString> keep = withLinkedClips(document->sequence(), keepIds);
  (void)document->edit(kd::tr("Make a Short"), [&keep](Sequence& sequence) { return keepOnlyForShort(sequence, keep); });
}

// The status message when the shorts are made, with why there are no captions when there are none.
QString shortMadeMessage(std::size_t shorts, bool captionsMade, const QString& transcriptionError) {
  // Zero does not mean that nothing was made: madeShorts_ is filled only when several shorts were
  // asked for, so an empty list is a single short.
  QString message = shorts == 0 ? kd::tr("Your Short is on the timeline. Edit it as you like, or export it.")
                                : kd::tr("%1 Shorts are on the timeline, one after the other, each at its marker.")
                                      .arg(qint64(shorts));
  if (!captionsMade) {
    message += kd::tr(" No captions were made: %1")
                   .arg(transcriptionError.isEmpty() ? kd::tr("no speech was found.") : transcriptionError);
  }
  return message;
}

// Auto Highlights' choices for a short of best moments; several shorts put their clips in *placed.
HighlightsOptions shortHighlightsOptions(const MakeShortOptions& options, QStringList* placed) {
  HighlightsOptions highlights;
  highlights.lengthSeconds = options.lengthSeconds;
  highlights.keepOwnSound = true;
  highlights.selectedOnly = options.fromSelection;
  highlights.splitIntoParts = true;
  // For one short, placed is not passed on and stays empty. runMakeShort sees this and keeps the
  // one clip whose id autoHighlights returned.
  if (options.count > 1) {
    highlights.momentCount = options.count;
    highlights.placedClipIds = placed;
  }
  return highlights;
}

// The 9:16 picture with the whole picture over a blurred copy (layout 1) or the facecam above the
// game (layout 2), the export following the new format.
void applyFixedShortLayout(ProjectDocument* document, const MakeShortOptions& options) {
  const Sequence& current = document->sequence();
  const QSize newSize = pictureSizeForAspect(QSize(current.width, current.height), 9, 16);
  // The effect defaults and the media sizes are collected before the edit, since the edit's
  // function is given the sequence and not the whole project.
  const std::map<QString, double> blurDefaults = defaultEffectValues(effectCatalogue(), QStringLiteral("blur_fill"));
  const LayoutEffectDefaults layoutDefaults;
  const MediaSizeLookup sizes = mediaSizeLookup(document->project().media);
  (void)document->editFollowedByExport(
      kd::tr("Make a Short"),
      [&](Sequence& sequence) {
        // The new size is set first, so the layout function that follows finds the sequence
        // already in its upright format.
        sequence.setPictureSize(newSize.width(), newSize.height());
        // Any layout other than 1 is arranged as a facecam short. The caller keeps 0 away, as
        // following the action goes through autoReframe.
        if (options.layout == 1)
          applyBlurFillBackground(sequence, blurDefaults);
        else
          arrangeFacecamAbove(sequence, options.camRegion, sizes, layoutDefaults);
        return true;
      },
      exportFollowingFormat);
}

// The Auto Captions dialog run at once in the short's look (it can fetch a speech model first);
// true when it made a caption track.
bool captionShortInDialog(ProjectDocument* document, QWidget* parent, const QString& look) {
  AutoCaptionsDialog captionsDialog(document, parent);
  captionsDialog.setFormat(1);
  captionsDialog.setLook(look);
  captionsDialog.setRange(0);
  // A successful run closes the dialog by itself. After a failure it stays open, so the user can
  // read what went wrong, try again or close it.
  QObject::connect(&captionsDialog, &AutoCaptionsDialog::finished, &captionsDialog, [&captionsDialog](bool ok) {
    if (ok) captionsDialog.accept();
  });
  // Posted with no delay, so the work starts once the event loop of exec below is running and the
  // dialog can show its progress.
  QTimer::singleShot(0, &captionsDialog, &AutoCaptionsDialog::createCaptions);
  captionsDialog.exec();
  // The created track decides and not the dialog's result code, so a dialog closed by hand still
  // counts when a track was made.
  return !captionsDialog.createdTrackId().isEmpty();
}

// The short's caption track from the timeline's words, the user's words coloured with the key words;
// true when it holds any caption.
bool addShortCaptionTrack(ProjectDocument* document, const std::vector<TranscriptWord>& words,
                          const std::vector<MadeShort>& madeShorts, const MakeShortOptions& options,
                          const QString& firstMediaId) {
  // The user's words are stored as one text separated by commas. Empty parts are dropped, so
  // "GG,,Minecraft" gives two words.
  QStringList userWords;
  for (const QString& part : speechWordsSetting().split(QLatin1Char(',')))
    if (!part.isEmpty()) userWords << part;
  const Sequence& current = document->sequence();
  std::vector<SubtitleItem> items =
      shortCaptionItems(words, current.frameRate, madeShorts, options.colourKeyWords, userWords);
  // The language comes from the first clip's medium, which stands for the whole short. It stays
  // empty when that medium is no longer in the project.
  const MediaItem* media = document->project().findMedia(firstMediaId);
  SubtitleTrack track =
      shortCaptionTrack(std::move(items), media ? media->language : QString(), options.captionLook, current.height);
  const bool captionsMade = !track.items.empty();
  (void)document->edit(kd::tr("Make a Short"), [&track](Sequence& sequence) {
    sequence.subtitleTracks.push_back(track);
    return true;
  });
  return captionsMade;
}

// The captions in the chosen look (none chosen: true, nothing to make): from the timeline's words,
// or, with no words and no speech model, through the Auto Captions dialog. False when none were made.
bool makeShortCaptions(ProjectDocument* document, QWidget* parent, const std::vector<TranscriptWord>& words,
                       const std::vector<MadeShort>& madeShorts, const MakeShortOptions& options,
                       const QString& firstMediaId) {
  if (options.captionLook.isEmpty()) return true;
  if (!words.empty()) return addShortCaptionTrack(document, words, madeShorts, options, firstMediaId);
  // Without a model nothing was transcribed: the captions dialog can fetch one and caption.
  if (installedSpeechModel().isEmpty()) return captionShortInDialog(document, parent, options.captionLook);
  // Reached when a speech model is installed but the timeline has no words. Opening the captions
  // dialog would not help here, so the caller reports that no captions were made.
  return false;
}

}  // namespace

void MainWindow::addMakeShortAction() {
  addAction(QStringLiteral("timeline.makeShort"), kd::tr("&Make a Short..."), {}, [this] { makeShort(); },
            kd::tr("Turns your video into a 9:16 video with captions, ready to export"));
}

// Asks for the choices and then runs, reviews or exports. Until runMakeShort is called the
// timeline is untouched, so cancelling either dialog needs no undo.
void MainWindow::makeShort() {
  if (warnIfLockedTracksInUse(kd::tr("Make a Short"))) return;
  const Sequence& sequence = document_->sequence();
  // A selection with at least one video clip limits the short to the selection. Otherwise all
  // video clips are taken, and a selection of sounds alone does not lead to the message about an
  // empty timeline.
  const bool fromSelection = !collectVideoClips(sequence, document_->selection(), true).empty();
  const std::vector<const Clip*> clips = collectVideoClips(sequence, document_->selection(), fromSelection);
  if (clips.empty()) {
    statusBar()->showMessage(kd::tr("Put a video on the timeline first."), kMakeShortMessageMs);
    return;
  }
  // Length, medium and start time are copied out now. The dialog runs an event loop, and the clip
  // pointers should not be relied on after it.
  const double seconds = clipsSeconds(sequence, clips);
  const QString firstMediaId = clips.front()->mediaId;
  const qint64 firstSourceInUs = clips.front()->sourceInUs;

  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("makeShortDialog"));
  dialog.setWindowTitle(kd::tr("Make a Short"));
  dialog.setMinimumWidth(620);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(10);
  addShortIntroduction(dialog, layout, makeShortSummary(int(clips.size()), fromSelection, seconds));
  ShortDialogControls controls;
  controls.layoutBox = addShortFormatCards(dialog, layout);
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  form->setVerticalSpacing(8);
  addShortLengthRows(dialog, form, seconds, controls);
  addShortCaptionRows(dialog, form, controls);
  layout->addLayout(form);
  addShortNoteAndButtons(dialog, layout);
  if (dialog.exec() != QDialog::Accepted) return;

  // Stored before the run, because addShortCaptionTrack reads the words back from the setting and
  // not from the options.
  setSpeechWordsSetting(controls.words->text());
  MakeShortOptions options;
  options.lengthSeconds = controls.length->currentData().toInt();
  options.count = controls.count->isEnabled() ? controls.count->currentData().toInt() : 1;
  options.cameraSpeed = controls.camera->currentData().toInt();
  options.fromSelection = fromSelection;
  options.captionLook = controls.captions->currentData().toString();
  options.colourKeyWords = controls.keyWords->isChecked();
  options.layout = controls.layoutBox->currentData().toInt();
  const QString targetId = controls.target->currentData().toString();
  if (options.layout == 2) {
    options.camRegion = askFacecamRegion(firstMediaId, firstSourceInUs);
    // An empty box means the question was cancelled or the recording could not be read, and the
    // short is given up. Written as "not greater than zero", the test also catches a value that is
    // not a number.
    if (!(options.camRegion.width() > 0.0) || !(options.camRegion.height() > 0.0)) return;
  }
  if (!runMakeShort(options)) return;
  if (!shortCaptionsMissing_) checkCaptions();
  // With no entry or one there is nothing to choose from, so the export opens for the target at
  // once.
  if (madeShorts_.size() > 1) {
    reviewShorts(targetId);
  } else {
    exportForTarget(targetId);
  }
}

// Lets the user mark the camera on a frame of the first clip. An empty rectangle means no answer:
// the medium is gone, it could not be opened or decoded, or the dialog was cancelled. Failures to
// read are reported here, so the caller can simply stop.
QRectF MainWindow::askFacecamRegion(const QString& mediaId, qint64 sourceInUs) {
  const MediaItem* media = document_->project().findMedia(mediaId);
  if (!media) return {};
  VideoDecoder decoder;
  QString error;
  if (!decoder.open(media->path, &error)) {
    informUser(this, MessageKind::Warning, kd::tr("The recording could not be read"), error);
    return {};
  }
  // The frame is taken where the clip starts in its source, not at the start of the recording, so
  // the user sees a picture that belongs to the clip.
  const QImage frame = decoder.frameAtTime(sourceInUs, QSize(640, 640));
  if (frame.isNull()) {
    informUser(this, MessageKind::Warning, kd::tr("The recording could not be read"), decoder.errorText());
    return {};
  }
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("camRegionDialog"));
  dialog.setWindowTitle(kd::tr("Where is the facecam?"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* intro = new QLabel(kd::tr("Drag a box around the facecam. It goes on top at full width, the game below it."), &dialog);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  // The box from the last time is the starting point, since a camera often sits in the same place.
  // It passes through usableCamRegion first, because a stored setting can be absent or malformed.
  auto* picker = new CamRegionPicker(frame, usableCamRegion(QSettings().value(kCamRegionKey)), &dialog);
  layout->addWidget(picker, 0, Qt::AlignHCenter);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(kd::tr("Use this box"));
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return {};
  // Remembered on acceptance only; a cancelled dialog keeps the earlier box.
  QSettings().setValue(kCamRegionKey, picker->region());
  return picker->region();
}

// Transcribes the media that have no transcript yet, one after the other, and stores each result
// in the document. False means cancelled or the project was replaced. A missing model, nothing
// left to do or a failed medium all give true, and the first failure's text goes into firstError
// for the final message.
bool MainWindow::transcribeForShort(const QStringList& mediaIds, QString* firstError) {
  const QString modelFile = installedSpeechModelFile();
  if (modelFile.isEmpty()) return true;
  std::vector<MediaItem> items;
  for (const QString& id : mediaIds) {
    const MediaItem* item = document_->project().findMedia(id);
    // Media without sound, missing files and those that already have a language are skipped. The
    // language serves as the sign of an earlier transcript, because it is stored together with the
    // words.
    if (!item || !item->info.hasAudio || item->missing || !item->language.isEmpty()) continue;
    if (std::any_of(items.begin(), items.end(), [&id](const MediaItem& m) { return m.id == id; })) continue;
    // A copy is kept, since events are handled during the wait and pointers into the media list
    // might not survive that.
    items.push_back(*item);
  }
  if (items.empty()) return true;

  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  bool reset = false;
  // Does the same as in waitForAutoEditJob. The waiting is written out here because one dialog and
  // one bar span several jobs, while that function opens a dialog for each.
  const QMetaObject::Connection resetWatch = connect(document_, &ProjectDocument::projectReset, this, [&reset, cancel] {
    reset = true;
    cancel->exchange(true);
  });
  auto progress = std::make_shared<std::atomic<int>>(0);
  QProgressDialog dialog(kd::tr("Listening to what is said..."), kd::tr("Cancel"), 0, kShortProgressRange, this);
  dialog.setObjectName(QStringLiteral("makeShortProgress"));
  dialog.setWindowTitle(kd::tr("Make a Short"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  useFilmProgressBar(&dialog);
  dialog.setMinimumDuration(0);
  dialog.setValue(0);
  connect(&dialog, &QProgressDialog::canceled, this, [cancel] { cancel->exchange(true); });
  QTimer timer;
  connect(&timer, &QTimer::timeout, this, [&] {
    if (dialog.wasCanceled()) cancel->exchange(true);
    dialog.setValue(std::min(progress->load(), kShortProgressRange - 1));
  });
  timer.start(100);

  SpeechOptions options;
  options.modelPath = modelFile;
  const int n = int(items.size());
  bool cancelled = false;
  for (int i = 0; i < n && !cancelled; ++i) {
    const MediaItem copy = items[size_t(i)];
    // This runs on the worker's thread, so it touches no widget and writes just the shared atomic
    // number, which the timer reads on the window's thread.
    const SpeechProgress report = [progress, i, n](double fraction) {
      // Each medium gets an equal share of the bar, whatever its length. Half way through the
      // second of four, i is 1 and the value is (1 + 0.5) / 4 * 1000 = 375.
      progress->store(int((i + std::clamp(fraction, 0.0, 1.0)) / n * kShortProgressRange));
    };
    QFutureWatcher<Transcript> watcher;
    watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [copy, options, report, cancel] {
      return transcribeMedia(copy, options, report, cancel.get());
    }));
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) loop.exec();
    // Checked before the result is used, so a transcript is not written into a project that
    // replaced the old one. Media finished earlier in this loop keep their transcripts, even after
    // a cancel.
    if (cancel->load() || reset) {
      cancelled = true;
      break;
    }
    const Transcript transcript = watcher.result();
    if (transcript.ok) {
      (void)document_->editMedia(kd::tr("Transcribe"), [&](std::vector<MediaItem>& media) {
        // The medium is searched for again by id, as it may have moved or been removed while the
        // job ran. When it is not found, false reports that nothing was changed.
        for (MediaItem& item : media) {
          if (item.id != copy.id) continue;
          item.language = transcript.language;
          item.words = transcript.words;
          return true;
        }
        return false;
      });
    } else if (!transcript.error.isEmpty()) {
      // One medium's failure does not end the loop: the others may still supply words for the
      // captions.
      Log::dev(nullptr, 0, QStringLiteral("Make a Short: %1: %2").arg(copy.name, transcript.error));
      if (firstError && firstError->isEmpty()) *firstError = transcript.error;
    }
  }
  timer.stop();
  dialog.reset();
  disconnect(resetWatch);
  return !cancelled;
}

// Does the work for the chosen options and returns true when the short stands on the timeline.
// Missing captions are no failure; they are noted in shortCaptionsMissing_ and in the status
// message. After the guard is taken, each return has to go through finish or failed.
bool MainWindow::runMakeShort(const MakeShortOptions& options) {
  if (!beginAutoEdit()) return false;
  // The runs chained below share this run's guard and cancel flag.
  autoEditChainOpen_ = true;
  // The chain is closed before the guard is released, so a later run starts as an outer run with
  // its own cancel flag.
  const auto finish = [this](bool made) {
    autoEditChainOpen_ = false;
    endAutoEdit();
    return made;
  };
  shortCaptionsMissing_ = false;
  playback_->pause();
  while (!document_->compoundLevels().empty()) closeCompound();
  // Collected anew and not handed over by makeShort, because dialogs have run since then and
  // closing compounds can change which sequence is current.
  const std::vector<const Clip*> clips =
      collectVideoClips(document_->sequence(), document_->selection(), options.fromSelection);
  if (clips.empty()) {
    statusBar()->showMessage(kd::tr("Put a video on the timeline first."), kMakeShortMessageMs);
    return finish(false);
  }
  QStringList sourceIds;
  QStringList mediaIds;
  shortClipIds(clips, sourceIds, mediaIds);
  const QString firstMediaId = mediaIds.front();

  QString transcriptionError;
  // Words are needed for choosing the best moments and for captions. A short left at its length
  // without captions skips the listening altogether.
  if (options.lengthSeconds > 0 || !options.captionLook.isEmpty()) {
    if (!transcribeForShort(mediaIds, &transcriptionError)) {
      statusBar()->showMessage(kd::tr("Make a Short cancelled; the timeline was not changed."), kMakeShortMessageMs);
      return finish(false);
    }
  }
  // Taken after the transcription: its "Transcribe" steps belong to the media library and stay in the
  // history below the run's own step.
  const EditCheckpoint checkpoint = document_->checkpoint();
  // For failures after the checkpoint. It takes back the edits made so far, such as a cut to the
  // best moments when the reframe after it was cancelled, and then releases the guard.
  const auto failed = [&] {
    document_->rollbackTo(checkpoint);
    return finish(false);
  };
  madeShorts_.clear();

  QStringList keepIds;
  QStringList placed;
  // Three cases. With no cutting and a selection, the chosen clips are kept. With no cutting and
  // no selection, keepIds stays empty and nothing is removed. With best moments, the newly placed
  // clips are kept: a count of 3 uses the ids in placed, a count of 1 the single id that was
  // returned.
  if (options.lengthSeconds == 0 && options.fromSelection) {
    keepIds = sourceIds;
  } else if (options.lengthSeconds > 0) {
    const QString made = autoHighlights(shortHighlightsOptions(options, &placed));
    if (made.isEmpty()) return failed();
    keepIds = placed.isEmpty() ? QStringList{made} : placed;
  }
  if (!keepIds.isEmpty()) keepOnlyShortClips(document_, keepIds);

  if (options.layout == 0) {
    // All clips are reframed, not the selection: what should not be in the short has been removed
    // by now, and the selection may still name removed clips.
    const AutoEditOutcome outcome = autoReframe(9, 16, options.cameraSpeed, false);
    // Nothing to change (already 9:16) is no failure: the work so far stays.
    if (outcome == AutoEditOutcome::Cancelled || outcome == AutoEditOutcome::Refused) return failed();
  } else {
    applyFixedShortLayout(document_, options);
    updateFormatChip();
    playback_->refresh();
  }

  // Read after the cutting, so that the words carry their times on the new timeline. Words taken
  // earlier would put the captions at the old places.
  const std::vector<TranscriptWord> words = timelineTranscript(document_->project(), document_->sequence());
  if (!placed.isEmpty()) madeShorts_ = madeShortsFromClips(document_->sequence(), placed, words);

  const bool captionsMade = makeShortCaptions(document_, this, words, madeShorts_, options, firstMediaId);
  if (!madeShorts_.empty()) {
    (void)document_->edit(kd::tr("Make a Short"), [this](Sequence& sequence) {
      addShortMarkers(sequence, madeShorts_);
      return true;
    });
  }
  // Joins the edits since the checkpoint into one step, so it must come after the last of them,
  // the markers. A failure uses the same checkpoint to roll back instead.
  document_->squashSince(checkpoint, kd::tr("Make a Short"));
  // The old selection may name clips that were cut away.
  document_->setSelection({});
  playback_->seek(0);
  if (!captionsMade) shortCaptionsMissing_ = true;
  statusBar()->showMessage(shortMadeMessage(madeShorts_.size(), captionsMade, transcriptionError),
                           kMakeShortMessageMs);
  return finish(true);
}

// Lists the shorts for a last choice. Closing the dialog queues nothing and leaves the shorts on
// the timeline as they are.
void MainWindow::reviewShorts(const QString& targetId) {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("shortsReview"));
  dialog.setWindowTitle(kd::tr("Your Shorts"));
  dialog.setMinimumWidth(480);
  auto* layout = new QVBoxLayout(&dialog);
  auto* intro = new QLabel(kd::tr("The most exciting comes first. Click one to see it in the viewer; the ones ticked go "
                                  "into the export queue as files of their own."),
                           &dialog);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("shortsList"));
  const FrameRate rate = document_->sequence().frameRate;
  // A row's position is its index in madeShorts_, and both the seek and the export depend on that.
  // Sorting or filtering the list would need a stored index instead. The number shown is one
  // higher.
  for (int i = 0; i < int(madeShorts_.size()); ++i) {
    // A list item shows its text as it stands: the words come from a transcript.
    auto* row = new QListWidgetItem(shortReviewRowText(i + 1, madeShorts_[size_t(i)], rate), list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Checked);
  }
  layout->addWidget(list);
  connect(list, &QListWidget::currentRowChanged, &dialog, [this](int row) {
    // The row is -1 when the list has no current item, so it is checked before it is used as an
    // index.
    if (row >= 0 && row < int(madeShorts_.size())) playback_->seek(madeShorts_[size_t(row)].start);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(kd::tr("Add to Queue"));
  buttons->button(QDialogButtonBox::Ok)->setProperty("primary", true);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  QList<int> ticked;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) ticked << i;
  queueShortExports(ticked, targetId);
}

// Queues one export job for each given index into madeShorts_. All jobs share the target's
// settings and differ in their range and file. An unknown target queues nothing.
void MainWindow::queueShortExports(const QList<int>& rows, const QString& targetId) {
  const ExportTarget* target = findExportTarget(targetId);
  if (!target) return;
  const ExportSettings settings =
      settingsForTarget(defaultExportPath(*document_, document_->project().exportSettings), *target, document_->sequence());
  const QFileInfo defaultFile(settings.outputPath);
  const QString baseName = defaultFile.completeBaseName();
  // Paths are brought into one absolute form, so that two spellings of the same file or folder
  // compare as equal. An empty path stays empty and keeps its meaning of "not set".
  const auto clean = [](const QString& path) { return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
  const QString configured = clean(folderSetting(FolderKind::Exports));
  const QString projectExports = document_->folderPath().isEmpty() ? QString() : clean(exportsDir(document_->folderPath()));
  QString folder = clean(defaultFile.absolutePath());
  // The folder of the default path is kept when it is the configured export folder or the
  // project's own. Any other place gives way to the project's exports folder, or to the configured
  // one when the project has no folder yet.
  if (folder.isEmpty() || (folder != configured && folder != projectExports))
    folder = projectExports.isEmpty() ? configured : projectExports;
  QDir().mkpath(folder);
  const QString extension = fileExtensionForContainer(settings.container);

  const ExportQueue* queue = exportQueue_;
  // Files already there and the files of unfinished jobs are never replaced: a second run counts on.
  const auto taken = [queue, &clean](const QString& candidate) {
    const QString path = clean(candidate);
    for (const ExportJob& job : queue->jobs()) {
      // Finished jobs do not reserve their name: if the file was since deleted, the name may be
      // used again.
      const bool pending = job.state == ExportJobState::Queued || job.state == ExportJobState::Exporting;
      if (pending && clean(job.settings.outputPath) == path) return true;
    }
    return false;
  };
  int queued = 0;
  for (const int n : rows) {
    // An index outside the list is passed over, so a stale choice cannot read past the end.
    if (n < 0 || n >= int(madeShorts_.size())) continue;
    // Each job gets a project copy of its own. The in and out points are set on that copy, so the
    // user's own range stays as it was and further editing does not reach a queued export.
    auto project = std::make_shared<Project>(document_->wholeProject());
    project->sequence.inPoint = madeShorts_[size_t(n)].start;
    project->sequence.outPoint = madeShorts_[size_t(n)].end;
    ExportSettings job = settings;
    // The file number matches the one in the review list: index 0 becomes 1. Ticking the first and
    // the third row therefore gives numbers 1 and 3, without closing the gap.
    job.outputPath = freeFilePath(shortExportFile(folder, baseName, n + 1, extension), taken);
    // Without this the range set on the copy would have no effect and each job would export the
    // timeline with all the shorts.
    job.useInOutRange = true;
    ExportPlace place;
    place.projectFolder = document_->folderPath();
    place.keepExistingFiles = true;
    exportQueue_->enqueue(std::move(project), job, kd::tr("Short %1").arg(n + 1), place);
    ++queued;
  }
  if (exportsDock_) {
    exportsDock_->show();
    exportsDock_->raise();
  }
  // The message is left out when no index was usable, so it does not claim an export that was not
  // queued.
  if (queued > 0) statusBar()->showMessage(kd::tr("Export queued. You can keep editing."), kShortQueuedMessageMs);
}

}  // namespace kd
