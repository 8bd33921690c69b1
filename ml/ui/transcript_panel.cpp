/*
 * Builds the panel's widgets and keeps its text, highlights and buttons in step with the project.
 * The selection sets which media item and track are followed. From these two ids refresh rewrites
 * the whole text and four parallel vectors that hold, per word, its character range, whether it
 * still plays and its start frame. Playhead moves, text selections, clicks and previews are then
 * translated between text positions, word indices and frames through these vectors, so they must
 * be rebuilt whenever the text is. Edits change the document rather than the text; the document's
 * signals lead back to refresh.
 */
#include "ml/ui/transcript_panel.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/translation.h"
#include "ml/speech/transcript_placement.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

// A gap of this many microseconds or more between two words starts a new paragraph.
constexpr qint64 kParagraphGapUs = 1500000;

// Divides as doubles so a fractional rate survives: 30000/1001 gives about 29.97, where integer
// division would give 29. The denominator must not be zero.
double framesPerSecond(const FrameRate& rate) {
  return static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

// Kept in one place because refresh both shows this hint and later recognises it by comparing the
// status label with its translation; two differing copies would leave the hint standing above a
// finished transcript.
const char* notTranscribedText() {
  return "Not transcribed yet. Transcribe it once, then select words and press Delete to cut them out.";
}

}  // namespace

// The order matters: the two row helpers create buttons that the cleanup row and the event filters
// use, and refresh touches nearly every widget, so it comes last.
TranscriptPanel::TranscriptPanel(ProjectDocument* documentIn, PlaybackController* playbackIn, QWidget* parent)
    : QWidget(parent), document(documentIn), playback(playbackIn) {
  setObjectName(QStringLiteral("transcriptPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->setSpacing(6);

  titleLabel = new QLabel(this);
  titleLabel->setObjectName(QStringLiteral("transcriptTitle"));
  titleLabel->setTextFormat(Qt::PlainText);  // the media item's name comes from the project
  titleLabel->setWordWrap(true);
  layout->addWidget(titleLabel);
  statusLabel = new QLabel(this);
  statusLabel->setObjectName(QStringLiteral("transcriptStatus"));
  statusLabel->setTextFormat(Qt::PlainText);  // error texts carry file names
  statusLabel->setWordWrap(true);
  statusLabel->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(statusLabel);

  addCommandRow(layout);
  addPauseRow(layout);
  // A row of their own: beside the other buttons they ran past the edge of a dock of the default width.
  auto* cleanup = new QHBoxLayout;
  // This button is made in addCommandRow and the retakes button in addPauseRow; neither helper
  // puts it in a layout, so both have to run before this row is filled.
  cleanup->addWidget(fillersButton);
  cleanup->addWidget(retakesButton);
  cleanup->addStretch(1);
  layout->addLayout(cleanup);

  progressBar = new QProgressBar(this);
  // Progress arrives as a fraction and is shown in thousandths: 0.25 becomes 250.
  progressBar->setRange(0, 1000);
  progressBar->setTextVisible(false);
  progressBar->setMaximumHeight(6);
  layout->addWidget(progressBar);

  textView = new QTextEdit(this);
  textView->setObjectName(QStringLiteral("transcriptText"));
  // Typing must not alter the text: the word ranges are character positions counted while it was
  // written, and one typed letter would shift every range after it.
  textView->setReadOnly(true);
  textView->setAcceptRichText(false);
  textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(textView, 1);
  // Takes the room of the hidden text before a transcription, so the title and status stay on top.
  layout->addStretch(0);

  fillersButton->installEventFilter(this);
  retakesButton->installEventFilter(this);
  // Keys go to the text view itself but mouse events to its viewport, so both need the filter.
  textView->installEventFilter(this);
  textView->viewport()->installEventFilter(this);

  connectControls();
  refresh();
}

// The filler button gets neither a text nor a place in this row: updateButtons writes its label
// with the count, and the constructor lays it out.
void TranscriptPanel::addCommandRow(QVBoxLayout* layout) {
  auto* commands = new QHBoxLayout;
  transcribeButton = new QPushButton(tr("Transcribe"), this);
  transcribeButton->setObjectName(QStringLiteral("transcriptTranscribe"));
  transcribeButton->setToolTip(tr("Turns the speech of this recording into text, on this computer"));
  cancelButton = new QPushButton(tr("Cancel"), this);
  cutButton = new QPushButton(tr("Cut Selected Words"), this);
  cutButton->setObjectName(QStringLiteral("transcriptCut"));
  cutButton->setToolTip(tr("Cuts the selected words out of the timeline and closes the gap (Delete)"));
  fillersButton = new QPushButton(this);
  fillersButton->setObjectName(QStringLiteral("transcriptFillers"));
  fillersButton->setToolTip(tr("Cuts every \"um\", \"uh\", \"äh\" and the like out of the timeline"));
  commands->addWidget(transcribeButton);
  commands->addWidget(cancelButton);
  commands->addWidget(cutButton);
  commands->addStretch(1);
  layout->addLayout(commands);
}

void TranscriptPanel::addPauseRow(QVBoxLayout* layout) {
  auto* pauses = new QHBoxLayout;
  pauseLabel = new QLabel(tr("Pauses from"), this);
  pauseLengthBox = new QDoubleSpinBox(this);
  pauseLengthBox->setObjectName(QStringLiteral("transcriptPauseLength"));
  // The lower limit lies above the 0.3 s a pause is cut down to, so a pause that is long enough to
  // be marked has something to lose. At 30 fps that is 12 frames against 9 kept.
  pauseLengthBox->setRange(0.4, 30.0);
  pauseLengthBox->setDecimals(1);
  pauseLengthBox->setSingleStep(0.1);
  pauseLengthBox->setSuffix(tr(" s"));
  // Set before connectControls runs: with valueChanged already connected, this would call refresh
  // while the text view does not exist yet.
  pauseLengthBox->setValue(1.0);
  pauseLengthBox->setToolTip(tr("Pauses between words of this length or more are marked in the text"));
  pauseLabel->setBuddy(pauseLengthBox);
  pausesButton = new QPushButton(this);
  pausesButton->setObjectName(QStringLiteral("transcriptPauses"));
  // The 0.3 repeats kKeptPauseSeconds of the commands; change both together or the tooltip names
  // the wrong length.
  pausesButton->setToolTip(
      tr("Cuts each marked pause down to %1 s and closes the gaps").arg(QLocale().toString(0.3, 'f', 1)));
  retakesButton = new QPushButton(this);
  retakesButton->setObjectName(QStringLiteral("transcriptRetakes"));
  retakesButton->setToolTip(
      tr("Where you started a sentence, broke off and said it again, this cuts the earlier attempts and keeps "
         "the last one. It looks for three or more words that come again shortly after."));
  pauses->addWidget(pauseLabel);
  pauses->addWidget(pauseLengthBox);
  pauses->addWidget(pausesButton);
  pauses->addStretch(1);
  layout->addLayout(pauses);
}

void TranscriptPanel::connectControls() {
  connect(transcribeButton, &QPushButton::clicked, this, [this] { transcribe(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancelTranscription(); });
  connect(cutButton, &QPushButton::clicked, this, [this] { cutWords(selectedWords()); });
  connect(fillersButton, &QPushButton::clicked, this, [this] { removeFillerWords(); });
  connect(retakesButton, &QPushButton::clicked, this, [this] { removeRetakes(); });
  connect(pausesButton, &QPushButton::clicked, this, [this] { shortenPauses(); });
  // The pause lengths are part of the text, so a new limit needs the text written again and not
  // just a new count on the button.
  connect(pauseLengthBox, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
  connect(textView, &QTextEdit::selectionChanged, this, [this] { updateButtons(); });
  connect(document, &ProjectDocument::selectionChanged, this, [this] { followSelection(); });
  connect(document, &ProjectDocument::sequenceChanged, this, [this] { refresh(); });
  connect(document, &ProjectDocument::mediaChanged, this, [this] { refresh(); });
  // The ids are dropped first, so the panel cannot go on following an item of the new project that
  // happens to carry the same id.
  connect(document, &ProjectDocument::projectReset, this, [this] {
    mediaId.clear();
    trackId.clear();
    refresh();
  });
  if (playback) {
    connect(playback, &PlaybackController::positionChanged, this, [this](qlonglong frame) { onPositionChanged(frame); });
  }
  connect(&watcher, &QFutureWatcher<Transcript>::finished, this, [this] { onTranscriptionFinished(); });
}

// Takes the first selected clip whose media has sound. When none qualifies, for example after
// deselecting everything, the ids stay as they are and the last recording remains on show.
void TranscriptPanel::followSelection() {
  const Project& project = document->project();
  for (const QString& clipId : document->selection()) {
    const Track* track = nullptr;
    const Clip* clip = project.sequence.findClipAndTrack(clipId, &track);
    if (!clip || !track) continue;
    const MediaItem* media = project.findMedia(clip->mediaId);
    if (!media || !media->info.hasAudio) continue;
    // Already following this pair: a refresh here would only rewrite the text and lose the user's
    // text selection.
    if (media->id == mediaId && track->id == trackId) return;
    mediaId = media->id;
    trackId = track->id;
    refresh();
    return;
  }
}

// Looks the item up by id on each call, and gives null when nothing is followed or the item has
// left the project. The pointer leads into the document's data, so cutWords and shortenPauses copy
// what they need before they edit.
const MediaItem* TranscriptPanel::currentMedia() const {
  if (mediaId.isEmpty()) return nullptr;
  return document->project().findMedia(mediaId);
}

// Rebuilds text, vectors, counts and highlights from the document. It can be called at any time,
// also with nothing followed or nothing transcribed; those two cases return early with the vectors
// empty.
void TranscriptPanel::refresh() {
  const Sequence& sequence = document->sequence();
  const MediaItem* media = currentMedia();
  // A followed track that has gone ends the following, and an empty mediaId is enough to say so.
  // If only the media item is missing, mediaId stays, so the recording shows again should the item
  // come back.
  if (media && (trackId.isEmpty() || !sequence.findTrack(trackId))) {
    mediaId.clear();
    media = nullptr;
  }
  // Emptied before the text is: clearing the text can emit selectionChanged, which runs
  // updateButtons, and that must not read ranges of the old text.
  wordStarts.clear();
  wordEnds.clear();
  wordOnTimeline.clear();
  wordTimelineStarts.clear();
  currentWord = -1;
  pauseCount = 0;

  // Read before the text is cleared, since clearing moves the scroll bar. The position is put back
  // only for the same recording; another one starts at the top, and preview indices from the old
  // one mean nothing in it.
  const int scroll = textView->verticalScrollBar()->value();
  const bool keepScroll = media && media->id == shownMediaId;
  if (!keepScroll) previewWords.clear();

  if (!media) {
    shownMediaId.clear();
    textView->clear();
    titleLabel->setText(tr("Select a clip with speech on the timeline to edit it by its text."));
    updateButtons();
    return;
  }
  // A note about one recording ("1 cut made...") says nothing about the next one, nor after an undo.
  const bool stepPassed = noteStep >= 0 && document->history().index() != noteStep;
  // While a job runs the status line belongs to it and is left alone. Otherwise a note tied to
  // history index 5 goes as soon as the index is 4 after an undo or 6 after another step.
  if ((media->id != shownMediaId || stepPassed) && !jobRunning()) setStatus(QString());
  shownMediaId = media->id;
  textView->clear();
  const std::vector<TranscriptWord>& words = media->words;
  if (words.empty()) {
    titleLabel->setText(media->name);
    // The hint fills an empty line only, so the error or "no speech" message of a job that has
    // just ended stays readable.
    if (!jobRunning() && statusLabel->text().isEmpty()) setStatus(tr(notTranscribedText()));
    updateButtons();
    return;
  }
  titleLabel->setText(trN("%1 · %2 word", "%1 · %2 words", static_cast<qint64>(words.size()))
                          .arg(media->name, QString::number(words.size())));
  if (statusLabel->text() == tr(notTranscribedText())) setStatus(QString());

  const std::vector<WordPlacement> placements = wordRangesToTimeline(sequence, trackId, mediaId, words);
  const double fps = framesPerSecond(sequence.frameRate);
  // The limit in whole frames: 1.0 s at 25 fps is 25.
  const qint64 threshold = std::llround(fps * pauseLengthBox->value());
  // Indexed by word; 0 means that no marked pause follows it.
  std::vector<qint64> pauseAfter(words.size(), 0);
  for (const TranscriptPause& pause : findPauses(placements, threshold)) {
    pauseAfter[static_cast<std::size_t>(pause.wordIndex)] = pause.endFrame - pause.startFrame;
    ++pauseCount;
  }

  writeWords(words, placements, pauseAfter, fps);
  // Only possible once the text is back, because a scroll bar limits a value to its current range.
  if (keepScroll) textView->verticalScrollBar()->setValue(scroll);

  // onPositionChanged finds -1 or a valid index, so -2 differs from both and gets past its early
  // return even when the same word is current; the highlights made for the old text would
  // otherwise stay.
  currentWord = -2;  // forces the highlights to be rebuilt below
  onPositionChanged(playback ? playback->currentFrame : 0);
  updateButtons();
  // After a click on one of these buttons the mouse still rests on it and no new Enter event
  // comes, so the preview is worked out again for the words that are left.
  if (fillersButton->underMouse()) {
    previewWords = fillerWordsOnTimeline();
    updateHighlights();
  } else if (retakesButton->underMouse()) {
    previewWords = retakeWords();
    updateHighlights();
  }
}

// The words as text, a cut word struck out and each long pause as its length after the word; the
// positions of every word in the text and its place on the timeline are kept alongside.
void TranscriptPanel::writeWords(const std::vector<TranscriptWord>& words, const std::vector<WordPlacement>& placements,
                                 const std::vector<qint64>& pauseAfter, double fps) {
  QTextCharFormat plain;
  QTextCharFormat cut;
  cut.setFontStrikeOut(true);
  cut.setForeground(textView->palette().color(QPalette::Disabled, QPalette::Text));
  QTextCharFormat pauseFormat;
  pauseFormat.setForeground(theme()[ThemeRole::accent]);

  wordStarts.reserve(words.size());
  wordEnds.reserve(words.size());
  wordOnTimeline.reserve(words.size());
  wordTimelineStarts.reserve(words.size());
  // Text of one format is inserted in one piece: a long transcript is a few thousand runs, not
  // tens of thousands of insertions. Positions are counted alongside.
  enum Look { Plain, Cut, Pause };
  const QTextCharFormat formats[] = {plain, cut, pauseFormat};
  QTextCursor cursor(textView->document());
  cursor.beginEditBlock();
  int position = cursor.position();
  QString run;
  Look runLook = Plain;
  // Gathers pieces of one look and writes them out when the look changes. With "so", a cut "um"
  // and "yes" the runs are "so ", "um" and " yes": three insertions, with word ranges 0-2, 3-5 and
  // 6-9.
  const auto append = [&](const QString& piece, Look look) {
    if (look != runLook && !run.isEmpty()) {
      cursor.insertText(run, formats[runLook]);  // plain insertion only: recognised text is never markup
      run.clear();
    }
    runLook = look;
    run += piece;
    // Counts in QString units, as text cursor positions do; each line break of a paragraph gap
    // becomes a block boundary and also takes one position.
    position += static_cast<int>(piece.size());
  };
  const QLocale locale;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      if (pauseAfter[i - 1] > 0) {
        // The length comes in timeline frames: 45 frames at 30 fps read as 1.5 s.
        const QString seconds = tr("%1 s").arg(locale.toString(static_cast<double>(pauseAfter[i - 1]) / fps, 'f', 1));
        append(QStringLiteral(" (%1)").arg(seconds), Pause);
      }
      // Measured in the recording's own time, not on the timeline, so cutting words does not
      // rearrange the paragraphs.
      const bool paragraph = words[i].startUs - words[i - 1].endUs >= kParagraphGapUs;
      append(paragraph ? QStringLiteral("\n\n") : QStringLiteral(" "), Plain);
    }
    const WordPlacement& placement = placements[i];
    wordOnTimeline.push_back(placement.placed());
    // The -1 only keeps the vectors the same length; readers check wordOnTimeline before they use
    // a start frame.
    wordTimelineStarts.push_back(placement.placed() ? placement.startFrame : -1);
    // Taken after the separator went in, so spaces and pause marks belong to no word.
    wordStarts.push_back(position);
    append(words[i].text.trimmed(), placement.placed() ? Plain : Cut);
    wordEnds.push_back(position);
  }
  // append writes a run only when the next look differs, so the last run is still waiting here.
  if (!run.isEmpty()) cursor.insertText(run, formats[runLook]);
  cursor.endEditBlock();
}

// Finds the playing word with the latest start at or before the frame. The whole list is searched
// because rearranged clips can put words on the timeline in another order than in the transcript:
// with starts 10, 40 and 25, frame 30 gives the third word. A word stays current through the pause
// after it.
void TranscriptPanel::onPositionChanged(qint64 frame) {
  int found = -1;
  qint64 bestStart = -1;
  for (std::size_t i = 0; i < wordOnTimeline.size(); ++i) {
    if (!wordOnTimeline[i]) continue;
    const qint64 start = wordTimelineStarts[i];
    if (start <= frame && start > bestStart) {
      bestStart = start;
      found = static_cast<int>(i);
    }
  }
  // The playhead moves far more often than the word changes, so the highlights are rebuilt only
  // for a new word.
  if (found == currentWord) return;
  currentWord = found;
  updateHighlights();
}

// Uses extra selections, which colour the text without changing the document or its character
// positions. The list is built whole each time and replaces the one before.
void TranscriptPanel::updateHighlights() {
  QList<QTextEdit::ExtraSelection> selections;
  const int count = static_cast<int>(wordStarts.size());
  const auto rangeOf = [this](int i) {
    QTextCursor cursor(textView->document());
    cursor.setPosition(wordStarts[static_cast<std::size_t>(i)]);
    cursor.setPosition(wordEnds[static_cast<std::size_t>(i)], QTextCursor::KeepAnchor);
    return cursor;
  };
  if (currentWord >= 0 && currentWord < count) {
    QTextEdit::ExtraSelection current;
    current.cursor = rangeOf(currentWord);
    current.format.setBackground(textView->palette().color(QPalette::Highlight).lighter(105));
    current.format.setForeground(textView->palette().color(QPalette::HighlightedText));
    selections.append(current);
  }
  const QColor error = theme()[ThemeRole::error];
  QColor errorFill = error;
  errorFill.setAlpha(45);
  for (const int i : std::as_const(previewWords)) {
    // The preview outlives a refresh of the same recording, so an index may by now lie past the
    // end or name a word already cut; both are passed over.
    if (i < 0 || i >= count || !wordOnTimeline[static_cast<std::size_t>(i)]) continue;
    QTextEdit::ExtraSelection preview;
    preview.cursor = rangeOf(i);
    preview.format.setFontStrikeOut(true);
    preview.format.setForeground(error);
    preview.format.setBackground(errorFill);
    selections.append(preview);
  }
  textView->setExtraSelections(selections);
}

// Derives each button's visibility, state and count afresh. The counts rest on wordOnTimeline and
// pauseCount, so refresh calls this after filling them.
void TranscriptPanel::updateButtons() {
  const bool running = jobRunning();
  const MediaItem* media = currentMedia();
  const bool hasWords = media && !media->words.empty();
  transcribeButton->setVisible(media && !running);
  transcribeButton->setText(hasWords ? tr("Transcribe Again") : tr("Transcribe"));
  cancelButton->setVisible(running);
  progressBar->setVisible(running);
  cutButton->setVisible(hasWords);
  cutButton->setEnabled(!running && !selectedWords().isEmpty());
  const qsizetype fillers = hasWords ? fillerWordsOnTimeline().size() : 0;
  fillersButton->setVisible(hasWords);
  fillersButton->setEnabled(!running && fillers > 0);
  fillersButton->setText(tr("Remove Filler Words (%1)").arg(fillers));
  // Counts retakes, not the words in them.
  const std::size_t retakeCount = hasWords ? retakes().size() : 0;
  retakesButton->setVisible(hasWords);
  retakesButton->setEnabled(!running && retakeCount > 0);
  retakesButton->setText(tr("Remove Retakes (%1)").arg(retakeCount));
  pauseLabel->setVisible(hasWords);
  pauseLengthBox->setVisible(hasWords);
  pauseLengthBox->setEnabled(!running);
  pausesButton->setVisible(hasWords);
  pausesButton->setEnabled(!running && pauseCount > 0);
  pausesButton->setText(tr("Shorten Pauses (%1)").arg(pauseCount));
  textView->setVisible(hasWords);
}

// A word counts when its range overlaps the selection, however little. With ranges 0-2 and 3-5,
// selecting 1 to 4 gives both words, while selecting just the space from 2 to 3 gives none.
QList<int> TranscriptPanel::selectedWords() const {
  QList<int> words;
  const QTextCursor cursor = textView->textCursor();
  if (!cursor.hasSelection()) return words;
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  for (std::size_t i = 0; i < wordStarts.size(); ++i) {
    if (wordStarts[i] < to && wordEnds[i] > from) words.append(static_cast<int>(i));
  }
  return words;
}

void TranscriptPanel::setPreviewWords(const QList<int>& words) {
  previewWords = words;
  updateHighlights();
}

QString TranscriptPanel::statusText() const {
  return statusLabel->text();
}

// Resetting noteStep makes this a plain message that survives an undo; a note tied to a step goes
// through setStepNote.
void TranscriptPanel::setStatus(const QString& text) {
  statusLabel->setText(text);
  noteStep = -1;
}

void TranscriptPanel::setStepNote(const QString& text) {
  setStatus(text);
  // Has to follow setStatus, which clears noteStep, and the edit itself, so that the index is the
  // one the new step left behind.
  noteStep = document->history().index();
}

// The end is exclusive: for a word at 3-5, positions 3 and 4 hit it and 5 does not. Separators and
// pause marks give -1.
int TranscriptPanel::wordIndexAt(int position) const {
  for (std::size_t i = 0; i < wordStarts.size(); ++i) {
    if (wordStarts[i] <= position && position < wordEnds[i]) return static_cast<int>(i);
  }
  return -1;
}

// Setting the cursor emits selectionChanged, so the cut button follows as it does for a selection
// by mouse.
void TranscriptPanel::selectWords(int first, int last) {
  if (first < 0 || last < first || last >= static_cast<int>(wordStarts.size())) return;
  QTextCursor cursor(textView->document());
  cursor.setPosition(wordStarts[static_cast<std::size_t>(first)]);
  cursor.setPosition(wordEnds[static_cast<std::size_t>(last)], QTextCursor::KeepAnchor);
  textView->setTextCursor(cursor);
}

double TranscriptPanel::pauseLength() const {
  return pauseLengthBox->value();
}

// Goes through the box, which holds the value to its range and one decimal, so 0.2 ends up as 0.4.
// A changed value refreshes the panel.
void TranscriptPanel::setPauseLength(double seconds) {
  pauseLengthBox->setValue(seconds);
}

bool TranscriptPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == fillersButton || watched == retakesButton) {
    // Focus counts as well as hovering, so keyboard users also see what the button would cut.
    if (type == QEvent::FocusIn || type == QEvent::Enter) {
      setPreviewWords(watched == fillersButton ? fillerWordsOnTimeline() : retakeWords());
    } else if (type == QEvent::FocusOut || type == QEvent::Leave) {
      setPreviewWords({});
    }
  } else if (watched == textView && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Accepting the ShortcutOverride claims the key for the text, so that a Delete shortcut of the
    // window does not fire; Qt then sends the KeyPress, and only that one cuts. With no word
    // selected the key passes on untouched.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
      const QList<int> words = selectedWords();
      if (!words.isEmpty()) {
        event->accept();
        if (type == QEvent::KeyPress) cutWords(words);
        return true;
      }
    }
  } else if (watched == textView->viewport() && type == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Judged on release, when it is known whether the press was a click or a drag that selected
    // text.
    if (mouse->button() == Qt::LeftButton && !textView->textCursor().hasSelection()) {
      const int position = textView->cursorForPosition(mouse->position().toPoint()).position();
      const int word = wordIndexAt(position);
      // A cut word has no frame to seek to, and the panel may have no playback at all.
      if (word >= 0 && wordOnTimeline[static_cast<std::size_t>(word)] && playback) {
        playback->seek(wordTimelineStarts[static_cast<std::size_t>(word)]);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kd

#include "moc_transcript_panel.cpp"
