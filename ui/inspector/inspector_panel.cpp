// The inspector dock's body: page choice, page keys, rebuild versus refresh, and the sequence page.

#include "ui/inspector/inspector_panel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "captions/ui/subtitle_inspector.h"
#include "ml/cutout/cutout_jobs.h"
#include "model/document/project_document.h"
#include "model/ops/frame_rate_change.h"
#include "model/ops/subtitle_ops.h"
#include "model/ops/transitions.h"
#include "model/time_base.h"
#include "ui/editors/transition_inspector.h"
#include "ui/inspector/editor_parts_install.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/playhead.h"

namespace kd {
namespace {

// Turns the document's selection into one page inside a scroll area and keeps that page in step
// with the model. Document signals lead to rebuild, which asks selectionKind for the kind and ids,
// turns them into a key with pageKeyFor, and then either swaps in a new page or calls refreshPage.
// Playhead moves go straight to refreshPage. The page pointers are guarded because a replaced page
// is deleted later, by the event loop, and refreshPage goes by pageKind_ to pick the one to
// update. The sequence page is built and refreshed here, and its widgets write back through named
// document edits.
struct Resolution {
  const char* text;
  int width;
  int height;
};
// The sizes offered on the sequence page. Each is stored as the item's data, which
// refreshSequencePage searches for the sequence's current size.
constexpr Resolution kResolutions[] = {
    {"1280 x 720 (720p)", 1280, 720},       {"1920 x 1080 (1080p)", 1920, 1080}, {"2560 x 1440 (1440p)", 2560, 1440},
    {"3840 x 2160 (4K UHD)", 3840, 2160},   {"1080 x 1920 (Vertical)", 1080, 1920},
    {"1080 x 1080 (Square)", 1080, 1080},
};
// Rates are kept as exact fractions, so 30000/1001 stands for 29.97 fps without rounding.
constexpr FrameRate kFrameRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                     {50, 1},       {60000, 1001}, {60, 1}, {120, 1}};

}  // namespace

InspectorPanel::InspectorPanel(ProjectDocument* document, PlaybackController* playback, QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback) {
  // Runs before the rebuild at the end of the constructor, which creates the first page.
  installInspectorEditorParts();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // With no sideways scrolling, a page wider than the view would be cut off; applyMinimumWidth
  // prevents that by widening the scroll area.
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  container_ = new QWidget(scrollArea_);
  auto* containerLayout = new QVBoxLayout(container_);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  containerLayout->setSpacing(0);
  scrollArea_->setWidget(container_);
  layout->addWidget(scrollArea_);

  // A new selection or project forces a new page even when the key is equal, so view state and
  // scroll position are not carried over. Changes of the sequence or media below rebuild unforced
  // and keep the page while its key holds.
  connect(document_, &ProjectDocument::selectionChanged, this, [this] { rebuild(true); });
  connect(document_, &ProjectDocument::projectReset, this, [this] { rebuild(true); });
  connect(document_, &ProjectDocument::sequenceChanged, this, [this] { rebuild(false); });
  connect(document_, &ProjectDocument::mediaChanged, this, [this] { rebuild(false); });
  // The playhead moves often, so it just refreshes values and never computes a key or swaps the
  // page.
  onPlayheadMoved(playback_, this, [this] { refreshPage(); });
  rebuild(true);
}

InspectorPanel::~InspectorPanel() = default;

// Without a page the floor is just stored; the next rebuild applies it.
void InspectorPanel::setMinimumPanelWidth(int floor) {
  minimumWidthFloor_ = floor;
  if (page_) applyMinimumWidth();
}

// The job service is wired up while a clip page is being built, so a page already on show has to
// be replaced to get its progress updates.
void InspectorPanel::setCutoutJobs(CutoutJobs* jobs) {
  cutoutJobs_ = jobs;
  rebuild(true);
}

// Both ids are cleared first, so for the sequence and several-items kinds they come back empty.
// For a clip page either one may be empty: a lone audio clip fills just secondId.
InspectorPanel::PageKind InspectorPanel::selectionKind(QString* firstId, QString* secondId) const {
  firstId->clear();
  secondId->clear();
  const QSet<QString>& selection = document_->selection();
  if (selection.isEmpty()) return PageKind::Sequence;
  const Sequence& sequence = document_->sequence();
  // Transitions and subtitle items get their own page just when selected alone; in a larger
  // selection the loop below skips them because they are not clips.
  if (selection.size() == 1) {
    const QString id = *selection.begin();
    if (findTransition(sequence, id)) {
      *firstId = id;
      return PageKind::Transition;
    }
    if (findSubtitleItem(sequence, id)) {
      *firstId = id;
      return PageKind::Subtitle;
    }
  }
  int count = 0;
  bool sameLink = true;
  QString firstLink;
  QString videoSlot, audioSlot;
  for (const QString& id : selection) {
    const Track* track = nullptr;
    const Clip* clip = sequence.findClipAndTrack(id, &track);
    if (!clip) continue;
    // The first clip found sets the link that the later ones must match. Counting clips rather
    // than loop rounds matters, since skipped ids may come first.
    if (count == 0) firstLink = clip->linkId;
    else if (clip->linkId != firstLink) sameLink = false;
    ++count;
    if (track && track->kind == TrackKind::Audio) audioSlot = id;
    else videoSlot = id;
  }
  // Two unlinked clips both have an empty link id and so compare equal, which is why the link must
  // also be non-empty. Both slots must be filled as well: two linked video clips leave audioSlot
  // empty and give the several-items page.
  const bool pair = count == 2 && sameLink && !firstLink.isEmpty() && !videoSlot.isEmpty() && !audioSlot.isEmpty();
  if (count == 1 || pair) {
    *firstId = videoSlot;
    *secondId = audioSlot;
    return PageKind::Clip;
  }
  return PageKind::Several;
}

// The key starts with the kind's number and the ids, then adds what the page's layout depends on.
// A pair v1 and a1 starts "1v1|a1|", and three selected items give "4||3".
QString InspectorPanel::pageKeyFor(PageKind kind, const QString& first, const QString& second) const {
  QString key = QString::number(static_cast<int>(kind)) + first + QLatin1Char('|') + second + QLatin1Char('|');
  switch (kind) {
    case PageKind::Clip: key += ClipInspector::pageKey(document_, first, second); break;
    case PageKind::Transition: key += TransitionInspector::pageKey(document_, first); break;
    case PageKind::Subtitle: key += subtitleStyleKey(document_->sequence(), first); break;
    // The several-items page has no refresh, so its count is part of the key and a new count leads
    // to a new note.
    case PageKind::Several: key += QString::number(document_->selection().size()); break;
    case PageKind::Sequence: break;
  }
  return key;
}

// Called while clipPage_ still points at the previous clip page, so that its view state can be
// read before the pointer is replaced at the end.
QWidget* InspectorPanel::buildClipPage(const QString& first, const QString& second, bool force) {
  const bool hadOld = !clipPage_.isNull();
  const ClipInspector::ViewState state = hadOld ? clipPage_->viewState() : ClipInspector::ViewState{};
  auto* clipPage = new ClipInspector(document_, playback_, first, second, container_);
  // A forced rebuild starts with a fresh view; an unforced one carries the old view over to the
  // new page.
  if (!force && hadOld) clipPage->restoreViewState(state);
  connect(clipPage, &ClipInspector::maskDrawRequested, this, &InspectorPanel::maskDrawRequested);
  connect(clipPage, &ClipInspector::stabilizeRequested, this, &InspectorPanel::stabilizeRequested);
  connect(clipPage, &ClipInspector::followRequested, this, &InspectorPanel::followRequested);
  connect(clipPage, &ClipInspector::pinToSurfaceRequested, this, &InspectorPanel::pinToSurfaceRequested);
  connect(clipPage, &ClipInspector::autoEnhanceRequested, this, &InspectorPanel::autoEnhanceRequested);
  connect(clipPage, &ClipInspector::curveEditorRequested, this, &InspectorPanel::curveEditorRequested);
  connect(clipPage, &ClipInspector::matchColorRequested, this, &InspectorPanel::matchColorRequested);
  connect(clipPage, &ClipInspector::trackMaskRequested, this, &InspectorPanel::trackMaskRequested);
  connect(clipPage, &ClipInspector::applyMotionRequested, this, &InspectorPanel::applyMotionRequested);
  connect(clipPage, &ClipInspector::removeBackgroundRequested, this, &InspectorPanel::removeBackgroundRequested);
  connect(clipPage, &ClipInspector::chooseObjectRequested, this, &InspectorPanel::chooseObjectRequested);
  connect(clipPage, &ClipInspector::widthNeedChanged, this, &InspectorPanel::updateMinimumWidth);
  if (cutoutJobs_) {
    // Shows the present job state at once; the connection below reports later changes only.
    clipPage->updateCutoutStatus(cutoutJobs_);
    CutoutJobs* jobs = cutoutJobs_;
    // The page is the connection's context, so the connection ends when the page is deleted and
    // the captured pointer is not used after that.
    connect(jobs, &CutoutJobs::progressChanged, clipPage, [clipPage, jobs] { clipPage->updateCutoutStatus(jobs); });
  }
  clipPage_ = clipPage;
  return clipPage;
}

// Created without a parent; rebuild adds it to the container's layout, which takes it over.
QWidget* InspectorPanel::buildTransitionPage(const QString& transitionId) {
  auto* page = new TransitionInspector(document_, transitionId, nullptr);
  page->setPreviewRunning(!playbackRunning(playback_));
  // The guard turns the callback into a no-op once the page is gone, whatever the lifetime of the
  // subscription.
  QPointer<TransitionInspector> guard(page);
  onPlayingChanged(playback_, page, [guard](bool playing) {
    if (guard) guard->setPreviewRunning(!playing);
  });
  transitionPage_ = page;
  return page;
}

QWidget* InspectorPanel::buildSeveralPage() {
  auto* label = new QLabel(tr("%1 items selected.\n\nMove, delete or split them together on the timeline. "
                              "Select a single item to edit its properties.")
                               .arg(document_->selection().size()));
  // Plain text keeps the line breaks in the note, which rich text would fold into spaces.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setContentsMargins(10, 10, 10, 10);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

void InspectorPanel::rebuild(bool force) {
  QString first, second;
  const PageKind kind = selectionKind(&first, &second);
  const QString key = pageKeyFor(kind, first, second);
  // page_ is tested as well as the key, because the guarded pointer turns null if the page was
  // destroyed elsewhere.
  if (!force && key == pageKey_ && page_) {
    refreshPage();
    return;
  }
  pageKey_ = key;
  // Must be set before the refreshPage call at the end, which uses it to choose the page.
  pageKind_ = kind;
  // Read before the pages are swapped, since the swap can change the scroll range and move the
  // bar.
  const int scroll = scrollArea_->verticalScrollBar() ? scrollArea_->verticalScrollBar()->value() : 0;

  QWidget* newPage = nullptr;
  switch (kind) {
    case PageKind::Sequence:
      newPage = buildSequencePage();
      sequencePage_ = newPage;
      break;
    case PageKind::Clip: newPage = buildClipPage(first, second, force); break;
    case PageKind::Transition: newPage = buildTransitionPage(first); break;
    case PageKind::Subtitle: {
      auto* page = new SubtitleInspector(document_, playback_, first, nullptr);
      subtitlePage_ = page;
      newPage = page;
      break;
    }
    case PageKind::Several: newPage = buildSeveralPage(); break;
  }

  if (page_) {
    page_->hide();
    container_->layout()->removeWidget(page_);
    // Deletion waits for the event loop, so a page whose own handler led to this rebuild is not
    // destroyed while that handler is running. Until then it is hidden and out of the layout.
    page_->deleteLater();
  }
  page_ = newPage;
  container_->layout()->addWidget(newPage);
  newPage->lower();
  newPage->show();
  if (page_) applyMinimumWidth();
  // The bar limits the value to its range, so a shorter page ends up at its own bottom.
  if (!force) scrollArea_->verticalScrollBar()->setValue(scroll);
  // Needed for the sequence page in particular: it is built with an empty name and summary and
  // gets its values here.
  refreshPage();
}

// Chooses by pageKind_ and not by which pointer is set, since the pointer to a replaced page stays
// non-null until that page is really deleted.
void InspectorPanel::refreshPage() {
  switch (pageKind_) {
    case PageKind::Clip:
      if (clipPage_) clipPage_->refresh();
      break;
    case PageKind::Transition:
      if (transitionPage_) transitionPage_->refresh();
      break;
    case PageKind::Subtitle:
      if (subtitlePage_) subtitlePage_->refresh();
      break;
    case PageKind::Sequence:
      if (sequencePage_) refreshSequencePage();
      break;
    case PageKind::Several: break;
  }
}

// Receives the clip page's notice that its width need has changed, and does nothing when no page
// exists.
void InspectorPanel::updateMinimumWidth() {
  if (page_) applyMinimumWidth();
}

// Needs a non-null page_, which the callers check. The scroll bar's width is counted even while it
// is hidden, so its appearance does not cover the page. A page of 300 with a bar of 14 needs 316;
// a floor of 280 leaves 316, a floor of 340 gives 340.
void InspectorPanel::applyMinimumWidth() {
  const int need = page_->minimumSizeHint().width() + scrollArea_->verticalScrollBar()->sizeHint().width() + 2;
  scrollArea_->setMinimumWidth(std::max(need, minimumWidthFloor_));
}

// Points the member widgets at the new page's controls. The connections use the page as context,
// so they end with it.
QWidget* InspectorPanel::buildSequencePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* title = new QLabel(tr("Sequence"), page);
  title->setProperty("role", QStringLiteral("section"));
  layout->addWidget(title);
  auto* form = new QFormLayout();
  nameEdit_ = new QLineEdit(page);
  nameEdit_->setObjectName(QStringLiteral("sequenceName"));
  resolutionBox_ = new QComboBox(page);
  resolutionBox_->setObjectName(QStringLiteral("sequenceResolution"));
  for (const Resolution& r : kResolutions)
    resolutionBox_->addItem(QString::fromLatin1(r.text), QSize(r.width, r.height));
  frameRateBox_ = new QComboBox(page);
  frameRateBox_->setObjectName(QStringLiteral("sequenceFrameRate"));
  // A QPoint carries the fraction in the item's data, numerator as x and denominator as y; the
  // handler and refreshSequencePage unpack it the same way.
  for (const FrameRate& rate : kFrameRates)
    frameRateBox_->addItem(tr("%1 fps").arg(frameRateText(rate)), QPoint(rate.num, rate.den));
  frameRateBox_->setToolTip(tr("Frames per second. Changing it converts the whole edit and keeps its timing."));
  form->addRow(tr("Name"), nameEdit_);
  form->addRow(tr("Resolution"), resolutionBox_);
  form->addRow(tr("Frame rate"), frameRateBox_);
  layout->addLayout(form);
  summaryLabel_ = new QLabel(page);
  summaryLabel_->setObjectName(QStringLiteral("sequenceSummary"));
  summaryLabel_->setTextFormat(Qt::PlainText);
  summaryLabel_->setProperty("role", QStringLiteral("muted"));
  summaryLabel_->setWordWrap(true);
  layout->addWidget(summaryLabel_);
  layout->addSpacing(12);
  auto* hint = new QLabel(tr("Select a clip, transition or subtitle on the timeline to edit its properties."), page);
  hint->setProperty("role", QStringLiteral("muted"));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addStretch(1);

  connect(nameEdit_, &QLineEdit::editingFinished, page, [this] {
    const QString name = nameEdit_->text().trimmed();
    if (name.isEmpty()) {
      // An empty name is refused: the field shows the name again.
      const QSignalBlocker block(nameEdit_);
      nameEdit_->setText(document_->sequence().name);
      return;
    }
    (void)document_->edit(tr("Rename Sequence"), [&](Sequence& sequence) {
      sequence.name = name;
      return true;
    });
  });
  // activated fires on a user's choice only, so setting the index from code does not start an
  // edit. The same holds for the frame rate box.
  connect(resolutionBox_, &QComboBox::activated, page, [this](int index) {
    const QSize size = resolutionBox_->itemData(index).toSize();
    (void)document_->edit(tr("Change Sequence Resolution"), [&](Sequence& sequence) {
      sequence.width = size.width();
      sequence.height = size.height();
      return true;
    });
  });
  connect(frameRateBox_, &QComboBox::activated, page, [this](int index) {
    const QPoint data = frameRateBox_->itemData(index).toPoint();
    const FrameRate rate{data.x(), data.y()};
    (void)document_->edit(tr("Change Frame Rate"), [&](Sequence& sequence) { return changeFrameRate(sequence, rate); });
  });
  return page;
}

void InspectorPanel::refreshSequencePage() {
  const Sequence& sequence = document_->sequence();
  // The field is left alone while it has focus, so a refresh during typing does not overwrite the
  // unfinished name. Equal text is not set again, which would move the cursor.
  if (!nameEdit_->hasFocus() && nameEdit_->text() != sequence.name) {
    const QSignalBlocker block(nameEdit_);
    nameEdit_->setText(sequence.name);
  }
  {
    const QSignalBlocker block(resolutionBox_);
    // A size outside the list, such as 1440 x 1080, gives -1 and leaves the box without a
    // selection; the summary still shows the real size.
    resolutionBox_->setCurrentIndex(resolutionBox_->findData(QSize(sequence.width, sequence.height)));
  }
  {
    const QSignalBlocker block(frameRateBox_);
    int found = -1;
    for (int i = 0; i < frameRateBox_->count(); ++i) {
      const QPoint p = frameRateBox_->itemData(i).toPoint();
      // Rates are compared with sameRate instead of findData, which would compare the stored
      // points. Without a match, found stays -1 and the box shows no selection.
      if (sameRate(FrameRate{p.x(), p.y()}, sequence.frameRate)) {
        found = i;
        break;
      }
    }
    frameRateBox_->setCurrentIndex(found);
    frameRateBox_->setEnabled(true);
  }
  int subtitles = 0;
  for (const SubtitleTrack& track : sequence.subtitleTracks) subtitles += static_cast<int>(track.items.size());
  const int clips = sequence.clipCount();
  const QString clipText = clips == 1 ? tr("1 clip") : tr("%1 clips").arg(clips);
  const QString subtitleText = subtitles == 1 ? tr("1 subtitle") : tr("%1 subtitles").arg(subtitles);
  // One arg call with strings fills the places in a single pass, so a percent sign inside an
  // inserted text is not taken for a place marker.
  summaryLabel_->setText(tr("%1 x %2  ·  %3 fps  ·  %4 Hz\n%5  ·  %6  ·  duration %7")
                             .arg(QString::number(sequence.width), QString::number(sequence.height),
                                  frameRateLabel(sequence.frameRate), QString::number(sequence.sampleRate),
                                  clipText, subtitleText, formatTimecode(sequence.duration(), sequence.frameRate)));
}

}  // namespace kd

#include "moc_inspector_panel.cpp"
