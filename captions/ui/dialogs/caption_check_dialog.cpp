// The caption check: one unsure word at a time, kept or corrected through the word operations, each
// decision an edit merged under "captionCheck".

#include "captions/ui/dialogs/caption_check_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// Settles unsure caption words one at a time until the list is empty. showNextWord rebuilds the
// list from the document, takes its first entry into current and currentWord and fills the
// widgets; the button, listening and edit methods all work from those two fields. keepWord and
// correctWord edit the document and call showNextWord again, and the dialog advances because the
// settled word no longer appears in the new list. handledCount carries the progress across these
// rebuilds.
constexpr int kListenMs = 2500;
constexpr double kListenLeadSeconds = 0.7;
// Keeping and correcting both pass this key; an edit with a different key would not join the same
// undo step.
const QString kMergeKey = QStringLiteral("captionCheck");

QPushButton* plainButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);  // Return in the word field belongs to the field
  button->setDefault(false);
  return button;
}

}  // namespace

CaptionCheckDialog::CaptionCheckDialog(ProjectDocument* document, PlaybackController* playback, QWidget* parent)
    : QDialog(parent), document(document), playback(playback) {
  setObjectName(QStringLiteral("captionCheckDialog"));
  setWindowTitle(kd::tr("Check Captions"));
  setMinimumWidth(460);
  auto* layout = new QVBoxLayout(this);

  progressLabel = new QLabel(this);
  progressLabel->setObjectName(QStringLiteral("captionCheckProgress"));
  progressLabel->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(progressLabel);
  sentenceLabel = new QLabel(this);
  sentenceLabel->setObjectName(QStringLiteral("captionCheckSentence"));
  sentenceLabel->setTextFormat(Qt::RichText);  // built from escaped words only
  sentenceLabel->setWordWrap(true);
  layout->addWidget(sentenceLabel);
  wordEdit = new QLineEdit(this);
  wordEdit->setObjectName(QStringLiteral("captionCheckWord"));
  layout->addWidget(wordEdit);
  everywhereBox = new QCheckBox(this);
  everywhereBox->setObjectName(QStringLiteral("captionCheckEverywhere"));
  everywhereBox->setChecked(true);
  layout->addWidget(everywhereBox);
  rememberBox = new QCheckBox(kd::tr("Remember it for speech recognition"), this);
  rememberBox->setObjectName(QStringLiteral("captionCheckRemember"));
  rememberBox->setToolTip(kd::tr("Adds the word to Words it should know."));
  layout->addWidget(rememberBox);

  auto* buttons = new QHBoxLayout;
  QPushButton* listenButton = plainButton(kd::tr("Listen"), this);
  listenButton->setObjectName(QStringLiteral("captionCheckListen"));
  buttons->addWidget(listenButton);
  buttons->addStretch(1);
  QPushButton* closeButton = plainButton(kd::tr("Close"), this);
  buttons->addWidget(closeButton);
  keepButton = plainButton(kd::tr("It's right"), this);
  keepButton->setObjectName(QStringLiteral("captionCheckKeep"));
  buttons->addWidget(keepButton);
  correctButton = plainButton(kd::tr("Correct"), this);
  correctButton->setObjectName(QStringLiteral("captionCheckCorrect"));
  correctButton->setProperty("primary", true);
  buttons->addWidget(correctButton);
  layout->addLayout(buttons);

  listenTimer = new QTimer(this);
  listenTimer->setObjectName(QStringLiteral("captionCheckListenTimer"));
  listenTimer->setSingleShot(true);

  connect(listenTimer, &QTimer::timeout, this, &CaptionCheckDialog::stopListening);
  connect(listenButton, &QPushButton::clicked, this, &CaptionCheckDialog::listen);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(keepButton, &QPushButton::clicked, this, &CaptionCheckDialog::keepWord);
  connect(correctButton, &QPushButton::clicked, this, &CaptionCheckDialog::correctWord);
  connect(wordEdit, &QLineEdit::textChanged, this, &CaptionCheckDialog::updateButtons);
  // Return does what the text implies: an untouched word is confirmed, a changed one is corrected.
  // The Correct button is disabled for an untouched word, so Return could not simply stand for
  // that button.
  connect(wordEdit, &QLineEdit::returnPressed, this, [this]() {
    if (wordEdit->text() == currentWord)
      keepWord();
    else
      correctWord();
  });
  // Covers every way of closing, accepted or rejected, so playback started by Listen does not run
  // on after the dialog.
  connect(this, &QDialog::finished, this, &CaptionCheckDialog::stopListening);
  showNextWord();
}

// Playback is stopped first, so a running listen timer cannot fire later and pause in the middle
// of the next word.
void CaptionCheckDialog::showNextWord() {
  stopListening();
  const Sequence& sequence = document->sequence();
  const std::vector<UnsureWord> list = collectUnsureWords(sequence);
  if (list.empty()) {
    accept();
    return;
  }
  current = list.front();
  const SubtitleItem* item = findUnsureWordItem(sequence, current);
  const QStringList words = item ? subtitleWords(*item) : QStringList();
  // An item that is gone or an index outside its words gives an empty currentWord instead of
  // reading past the list.
  currentWord = current.wordIndex >= 0 && current.wordIndex < words.size() ? words[current.wordIndex] : QString();

  // The total is the settled words plus those still listed: with 2 handled and 8 left it reads "3
  // of 10". It therefore stays at 10 as words are settled, and changes if edits elsewhere add or
  // remove unsure words.
  progressLabel->setText(
      kd::tr("Unsure word %1 of %2").arg(handledCount + 1).arg(handledCount + qint64(list.size())));
  QStringList pieces;
  const QString accent = theme()[ThemeRole::accent].name();
  for (int i = 0; i < words.size(); ++i) {
    const QString escaped = words[i].toHtmlEscaped();
    // Both values go into one arg call, so a caption word that itself contains "%1" is not taken
    // for a placeholder.
    pieces.append(i == current.wordIndex ? QStringLiteral("<b style=\"color:%1\">%2</b>").arg(accent, escaped)
                                         : escaped);
  }
  sentenceLabel->setText(pieces.join(QLatin1Char(' ')));

  wordEdit->setText(currentWord);
  wordEdit->selectAll();
  wordEdit->setFocus(Qt::OtherFocusReason);
  // Needed although textChanged is connected: if the next unsure word has the same text as the
  // field, setText emits no signal, yet the count and the buttons must still be worked out for it.
  updateButtons();
  playback->seek(currentWordFrame());
}

// Compares the typed text with currentWord, so currentWord must be set before the field is filled.
// The count is taken for the word as it stands in the captions, not for what is being typed.
void CaptionCheckDialog::updateButtons() {
  const QString text = wordEdit->text();
  const bool changed = text != currentWord;
  correctButton->setEnabled(changed);
  // A word of punctuation alone has no core: changing it everywhere would reach every other such
  // word, so only the shown one is offered.
  const int n = stripPunctuation(currentWord).isEmpty() ? 0 : countWordEverywhere(document->sequence(), currentWord);
  everywhereBox->setText(kd::tr("Change it everywhere (%1 times)").arg(n));
  // With a single occurrence the choice has no meaning, so the box is hidden; correctWord reads
  // that hidden state as "this word only".
  everywhereBox->setVisible(n > 1);
  const QString core = stripPunctuation(text.simplified());
  const bool canRemember = changed && !core.isEmpty();
  rememberBox->setEnabled(canRemember);
  // The tick is worked out again at each text change: a changed word starting with a capital, such
  // as a name, is suggested for remembering. canRemember is tested first because at(0) needs a
  // non-empty core.
  rememberBox->setChecked(canRemember && core.at(0).isUpper());
}

void CaptionCheckDialog::keepWord() {
  const UnsureWord word = current;
  (void)document->edit(
      kd::tr("Check Captions"),
      [word](Sequence& sequence) {
        if (SubtitleItem* item = findUnsureWordItem(sequence, word)) clearUnsureWord(*item, word.wordIndex);
        return true;
      },
      kMergeKey);
  handledCount += 1;
  showNextWord();
}

void CaptionCheckDialog::correctWord() {
  const QString text = wordEdit->text();
  // isHidden asks whether the box itself was hidden; isVisible would also be false while the
  // dialog is not on screen. The replacement must keep some text besides punctuation, otherwise
  // just the shown word is changed.
  const bool everywhere = !everywhereBox->isHidden() && everywhereBox->isChecked() &&
                          !stripPunctuation(text).isEmpty() && !stripPunctuation(currentWord).isEmpty();
  const qint64 before = qint64(collectUnsureWords(document->sequence()).size());
  if (rememberBox->isEnabled() && rememberBox->isChecked()) addSpeechWord(stripPunctuation(text.simplified()));
  const UnsureWord word = current;
  const QString shown = currentWord;
  (void)document->edit(
      kd::tr("Check Captions"),
      [=](Sequence& sequence) {
        if (everywhere) {
          replaceWordEverywhere(sequence, shown, text);
        } else if (SubtitleItem* item = findUnsureWordItem(sequence, word)) {
          replaceSubtitleWord(*item, word.wordIndex, text);
        }
        return true;
      },
      kMergeKey);
  const qint64 after = qint64(collectUnsureWords(document->sequence()).size());
  // Correcting everywhere can settle several words at once, so the difference is counted: 8 unsure
  // before and 5 after adds 3. The maximum with 0 keeps the count from going backwards if the list
  // grew.
  handledCount += int(std::max<qint64>(0, before - after));
  showNextWord();
}

// The word offsets are frames from the item's start: with start 100 and offsets 0, 12, 30 the
// third word is at frame 130. If there is not exactly one offset per word they cannot be matched
// up, and the item's start is used; a missing item gives frame 0.
qint64 CaptionCheckDialog::currentWordFrame() const {
  const SubtitleItem* item = findUnsureWordItem(document->sequence(), current);
  if (!item) return 0;
  qint64 frame = item->start;
  const int count = int(subtitleWords(*item).size());
  if (int(item->words.size()) == count && current.wordIndex >= 0 && current.wordIndex < count)
    frame += item->words[size_t(current.wordIndex)];
  return frame;
}

void CaptionCheckDialog::listen() {
  const FrameRate& rate = document->sequence().frameRate;
  // The lead is cut down to whole frames: at 25 fps, 0.7 * 25 = 17.5 becomes 17. The seek is held
  // at 0 for words near the beginning. Pressing Listen again restarts the timer, giving the full
  // time once more.
  const qint64 lead = qint64(kListenLeadSeconds * (double(rate.num) / double(rate.den)));
  playback->seek(std::max<qint64>(0, currentWordFrame() - lead));
  playback->play();
  listenTimer->start(kListenMs);
}

void CaptionCheckDialog::stopListening() {
  listenTimer->stop();
  if (playback->playing) playback->pause();
}

}  // namespace kd

#include "moc_caption_check_dialog.cpp"
