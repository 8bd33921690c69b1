/*
 * Builds the dock and turns the agent's signals into rows of one vertical layout. A request goes
 * from the input field through submit to the agent; words come back through onWriting into an open
 * paragraph that a timer shows, onSaid sets its final text, steps add marked rows, and onFinished
 * removes the waiting row and offers the undo. The layout's last item stays a stretch, so rows are
 * inserted before it. The open paragraph is held in answerText_, partStart_, answerParts_ and
 * answerLabel_, which closeParagraph resets together.
 */
#include "ai/chat/ui/ai_chat_panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ai/agent/step_summary.h"
#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

const QString kAskFirstKey = QStringLiteral("ai/askFirst");
const QString kFastKey = QStringLiteral("ai/fast");
// Added only to the shown text, never to answerText_, so closing a paragraph needs no search for
// it.
const QChar kWritingCursor(0x258F);
constexpr int kStreamShowMs = 16;         // the streamed text is shown at most this often
constexpr qsizetype kPartLength = 1500;  // characters of a streamed label before it continues in a new one

QString colorName(int role) { return theme()[size_t(role)].name(); }

// A word-wrapped label that remembers its height for a width: the conversation's layout asks every
// row at each change, and a plain QLabel lays its whole text out again each time, so a long
// conversation would cost more with every streamed piece.
class RowLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Measures again only when the width or the text differs from the last call; the starting width
  // of -1 makes the first real call measure.
  int heightForWidth(int width) const override {
    if (width != cachedWidth_ || text() != cachedText_) {
      cachedText_ = text();
      cachedWidth_ = width;
      cachedHeight_ = QLabel::heightForWidth(width);
    }
    return cachedHeight_;
  }

 private:
  mutable QString cachedText_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

}  // namespace

AiChatPanel::AiChatPanel(ProjectDocument* document, ai::Model* model, QWidget* parent)
    : QWidget(parent), document_(document), model_(model) {
  setObjectName(QStringLiteral("aiChat"));
  setStyleSheet(QStringLiteral(
                    "QPushButton[role=\"aiPlace\"], QPushButton[role=\"aiExample\"] { text-align: left; border: none; "
                    "background: transparent; padding: 0; color: %1; }QPushButton[role=\"aiPlace\"]:hover, "
                    "QPushButton[role=\"aiExample\"]:hover { color: %2; }QLabel[role=\"aiRequest\"] { color: %2; "
                    "font-weight: 600; }QLabel[role=\"aiAnswer\"] { color: %2; }")
                    .arg(colorName(ThemeRole::textMuted), colorName(ThemeRole::text)));
  toolHost_.document = document_;
  // The context is built from toolHost_ each time the agent asks for one, so a host tool set after
  // construction is included too.
  agent_ = new ai::Agent(model_, [this] { return toolContext(); }, this);
  streamTimer_ = new QTimer(this);
  streamTimer_->setSingleShot(true);
  streamTimer_->setInterval(kStreamShowMs);
  connect(streamTimer_, &QTimer::timeout, this, &AiChatPanel::showStreamedText);
  // Needs the agent and the stream timer to exist: the options row already writes the stored
  // choice into agent_->askFirst.
  buildLayout();

  connect(agent_, &ai::Agent::writing, this, &AiChatPanel::onWriting);
  connect(agent_, &ai::Agent::writingDropped, this, &AiChatPanel::onWritingDropped);
  connect(agent_, &ai::Agent::said, this, &AiChatPanel::onSaid);
  connect(agent_, &ai::Agent::approvalNeeded, this, &AiChatPanel::onApprovalNeeded);
  connect(agent_, &ai::Agent::stepStarted, this, &AiChatPanel::onStepStarted);
  connect(agent_, &ai::Agent::stepFinished, this, &AiChatPanel::onStepFinished);
  connect(agent_, &ai::Agent::finished, this, &AiChatPanel::onFinished);
  connect(agent_, &ai::Agent::tokensChanged, this, &AiChatPanel::refreshHeader);
  refreshHeader();
}

// The agent is a child object, deleted only by the base class destructor, when toolHost_ is
// already gone; it is therefore stopped here, while the host still exists.
AiChatPanel::~AiChatPanel() {
  // Slow tools still on the pool hold contexts of this panel's host; they see the stop and end early.
  agent_->stop();
}

ai::ToolContext AiChatPanel::toolContext() const { return ai::makeToolContext(toolHost_); }

void AiChatPanel::buildLayout() {
  QHBoxLayout* header = buildHeaderRow();
  QHBoxLayout* options = buildOptionsRow();
  // The order in which the pages are added is their index in refreshHeader: 0 the introduction, 1
  // the examples, 2 the conversation.
  pages_ = new QStackedWidget(this);
  pages_->addWidget(buildIntroPage());
  pages_->addWidget(buildExamplesPage());
  scrollArea_ = new QScrollArea(pages_);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(scrollArea_);
  conversation_ = new QVBoxLayout(rows);
  conversation_->setContentsMargins(0, 0, 6, 0);
  conversation_->setSpacing(6);
  conversation_->addStretch(1);
  scrollArea_->setWidget(rows);
  pages_->addWidget(scrollArea_);

  QHBoxLayout* inputRow = buildInputRow();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 10);
  layout->setSpacing(8);
  layout->addLayout(header);
  layout->addLayout(options);
  layout->addWidget(pages_, 1);
  layout->addLayout(inputRow);
}

QHBoxLayout* AiChatPanel::buildHeaderRow() {
  statusLabel_ = new QLabel(this);
  statusLabel_->setProperty("role", "muted");
  statusLabel_->setTextFormat(Qt::PlainText);
  tokensLabel_ = new QLabel(this);
  tokensLabel_->setProperty("role", "muted");
  tokensLabel_->setToolTip(
      kd::tr("What this conversation has sent to and received from the AI so far. Your AI account is billed by tokens."));
  newButton_ = new QPushButton(kd::tr("New Conversation"), this);
  newButton_->setObjectName(QStringLiteral("aiNew"));
  newButton_->setToolTip(kd::tr("Forgets what was said. The project stays as it is."));
  connect(newButton_, &QPushButton::clicked, this, &AiChatPanel::newConversation);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(statusLabel_);
  header->addStretch(1);
  header->addWidget(tokensLabel_);
  header->addWidget(newButton_);
  return header;
}

QHBoxLayout* AiChatPanel::buildOptionsRow() {
  askFirstBox_ = new QCheckBox(kd::tr("Ask Before Changes"), this);
  askFirstBox_->setObjectName(QStringLiteral("aiAskFirst"));
  askFirstBox_->setToolTip(kd::tr("Each change the AI wants to make waits for your yes, and shows first what and where."));
  askFirstBox_->setChecked(QSettings().value(kAskFirstKey, false).toBool());
  // The box is set before its signal is connected, so loading the setting does not write it back;
  // the agent therefore gets the first value directly.
  agent_->askFirst = askFirstBox_->isChecked();
  connect(askFirstBox_, &QCheckBox::toggled, this, [this](bool on) {
    QSettings().setValue(kAskFirstKey, on);
    agent_->askFirst = on;
  });
  fastBox_ = new QCheckBox(kd::tr("Answer Fast"), this);
  fastBox_->setObjectName(QStringLiteral("aiFast"));
  fastBox_->setToolTip(
      kd::tr("The model answers without thinking first: several times faster. A small model then more often leaves "
             "out a step, or says it did something it did not do."));
  fastBox_->setChecked(QSettings().value(kFastKey, false).toBool());
  // Hidden until setThinkingVisible shows it; the stored choice goes to the model even while the
  // box is hidden.
  fastBox_->hide();
  model_->mayThink = !fastBox_->isChecked();
  connect(fastBox_, &QCheckBox::toggled, this, [this](bool on) {
    QSettings().setValue(kFastKey, on);
    // The model is not owned and may be deleted before the panel; the QPointer is then null and
    // only the setting is kept.
    if (model_) model_->mayThink = !on;
  });
  auto* options = new QHBoxLayout;
  options->setSpacing(16);
  options->addWidget(askFirstBox_);
  options->addWidget(fastBox_);
  options->addStretch(1);
  return options;
}

QHBoxLayout* AiChatPanel::buildInputRow() {
  input_ = new QPlainTextEdit(this);
  input_->setObjectName(QStringLiteral("aiInput"));
  input_->setFixedHeight(68);
  input_->setPlaceholderText(kd::tr("Write what you want done"));
  input_->setTabChangesFocus(true);
  // Lets eventFilter see the key presses before the editor does, which is how Enter comes to send.
  input_->installEventFilter(this);
  sendButton_ = new QPushButton(kd::tr("Send"), this);
  sendButton_->setObjectName(QStringLiteral("aiSend"));
  sendButton_->setProperty("primary", true);
  // One button does both jobs: the agent's state at the moment of the click decides, and
  // refreshHeader sets the matching text.
  connect(sendButton_, &QPushButton::clicked, this, [this] {
    if (agent_->busy())
      agent_->stop();
    else
      submit();
  });
  auto* inputRow = new QHBoxLayout;
  inputRow->setSpacing(8);
  inputRow->addWidget(input_, 1);
  inputRow->addWidget(sendButton_, 0, Qt::AlignBottom);
  return inputRow;
}

QWidget* AiChatPanel::buildIntroPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->setSpacing(12);
  auto* text = new QLabel(
      kd::tr("Here you write what you want done to your video, and an AI does it in this project: it reads the clips, "
             "looks at pictures, cuts, adds effects and titles. Every change can be undone.") +
          QLatin1String("\n\n") + kd::tr("It works with your own AI account. No key has been entered yet."),
      page);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setProperty("role", "muted");
  auto* enterKey = new QPushButton(kd::tr("Enter a Key..."), page);
  enterKey->setObjectName(QStringLiteral("aiOpenSettings"));
  connect(enterKey, &QPushButton::clicked, this, &AiChatPanel::settingsRequested);
  layout->addWidget(text);
  layout->addWidget(enterKey, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return page;
}

QWidget* AiChatPanel::buildExamplesPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->setSpacing(8);
  auto* text = new QLabel(kd::tr("Write what you want done to the video. For example:"), page);
  text->setWordWrap(true);
  text->setProperty("role", "muted");
  layout->addWidget(text);
  for (const QString& example : {kd::tr("Cut out every pause longer than a second."),
                                 kd::tr("Put a cut just before the car drifts round the corner."),
                                 kd::tr("Show the title Track Day for the first three seconds.")}) {
    auto* button = new QPushButton(example, page);
    button->setProperty("role", "aiExample");
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(kd::tr("Puts this into the field below"));
    // Captures the example by value, since the loop variable is gone by the time of the click. The
    // text only fills the field; the user can still change it before sending.
    connect(button, &QPushButton::clicked, this, [this, example] {
      input_->setPlainText(example);
      input_->setFocus();
    });
    layout->addWidget(button);
  }
  layout->addStretch(1);
  return page;
}

void AiChatPanel::setServiceStatus(bool ready, const QString& label) {
  ready_ = ready;
  serviceText_ = label;
  refreshHeader();
}

void AiChatPanel::setThinkingVisible(bool visible) { fastBox_->setVisible(visible); }

// The stretch at the end counts as one item, so an empty conversation has a count of 1 and the
// first row makes it 2.
bool AiChatPanel::conversationEmpty() const { return conversation_->count() < 2; }

// Works out the page and the state of the controls anew from ready_, the agent and the rows, so it
// has to be called after a change to any of them. Rows take precedence: a conversation stays in
// view even when the service is no longer ready, while the input is disabled.
void AiChatPanel::refreshHeader() {
  const bool empty = conversationEmpty();
  pages_->setCurrentIndex(!empty ? 2 : (ready_ ? 1 : 0));
  statusLabel_->setText(ready_ ? serviceText_ : kd::tr("No key yet"));
  // The first count is widened before the addition, so the sum is made in 64 bits.
  const qint64 tokens = qint64(agent_->inputTokens()) + agent_->outputTokens();
  tokensLabel_->setText(tokens > 0 ? kd::tr("%1 tokens").arg(QLocale().toString(tokens)) : QString());
  newButton_->setVisible(!empty);
  input_->setEnabled(ready_);
  sendButton_->setEnabled(ready_);
  sendButton_->setText(agent_->busy() ? kd::tr("Stop") : kd::tr("Send"));
}

void AiChatPanel::submit() {
  if (!ready_ || agent_->busy()) return;
  const QString text = input_->toPlainText().trimmed();
  if (text.isEmpty()) return;
  input_->clear();
  // The request and its waiting row go in before the agent is asked, so that even a finish
  // reported during ask finds the waiting row and removes it.
  addRequest(text);
  agent_->ask(text);
  refreshHeader();
}

// Enter on either part of the keyboard sends, while Shift+Enter reaches the editor as a line
// break. The key is consumed even when submit refuses, for an empty text or a busy agent, so no
// stray line break is left in the field.
bool AiChatPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      submit();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Puts a small coloured bar to the left of content. The row becomes the parent of content, so
// callers may create it without one, and deleting the row deletes both.
QWidget* AiChatPanel::markerRow(const QColor& color, QWidget* content) {
  auto* row = new QWidget(conversation_->parentWidget());
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 0, 0, 0);
  layout->setSpacing(9);
  auto* markerColumn = new QVBoxLayout;
  markerColumn->setContentsMargins(0, 4, 0, 0);
  auto* marker = new QLabel(row);
  marker->setFixedSize(6, 9);
  marker->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(color.name()));
  markerColumn->addWidget(marker);
  markerColumn->addStretch(1);
  layout->addLayout(markerColumn);
  content->setParent(row);
  layout->addWidget(content, 1);
  return row;
}

// Keeps the waiting row below everything the answer adds. With request, waiting row and stretch in
// the layout, the new row takes index 1 and the waiting row moves to 2; without a waiting row it
// goes just before the stretch.
void AiChatPanel::insertRow(QWidget* row) {
  const int waiting = waitingRow_ ? conversation_->indexOf(waitingRow_) : -1;
  conversation_->insertWidget(waiting >= 0 ? waiting : conversation_->count() - 1, row);
}

void AiChatPanel::scrollToEnd() {
  // Put off to the next turn of the event loop, because the scroll bar's maximum does not yet
  // include a row that has just been added.
  QTimer::singleShot(0, this, [this] { scrollArea_->verticalScrollBar()->setValue(scrollArea_->verticalScrollBar()->maximum()); });
}

void AiChatPanel::addRequest(const QString& text) {
  QWidget* rows = conversation_->parentWidget();
  // The line separates this request from the previous answer, so the first request gets none.
  if (!conversationEmpty()) {
    auto* line = new QFrame(rows);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(ThemeRole::line)));
    conversation_->insertWidget(conversation_->count() - 1, line);
  }
  auto* request = new RowLabel(text, rows);
  request->setTextFormat(Qt::PlainText);
  request->setWordWrap(true);
  request->setTextInteractionFlags(Qt::TextSelectableByMouse);
  request->setProperty("role", "aiRequest");
  conversation_->insertWidget(conversation_->count() - 1, request);
  // Kept apart from its row because later steps change only this text; markerRow gives it its
  // parent.
  waitingLabel_ = new RowLabel(kd::tr("Waiting for the answer"));
  waitingLabel_->setTextFormat(Qt::PlainText);
  waitingLabel_->setWordWrap(true);
  waitingLabel_->setProperty("role", "muted");
  waitingRow_ = markerRow(theme()[ThemeRole::accent], waitingLabel_);
  conversation_->insertWidget(conversation_->count() - 1, waitingRow_);
  scrollToEnd();
}

QLabel* AiChatPanel::addTextRow(const QString& text, const char* role) {
  auto* label = new RowLabel(text, conversation_->parentWidget());
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setProperty("role", role);
  insertRow(label);
  scrollToEnd();
  return label;
}

// Only forgets the labels: they stay in the conversation as finished rows. Callers that want them
// gone must delete them first. The next paragraph starts with empty text at offset 0.
void AiChatPanel::closeParagraph() {
  streamTimer_->stop();
  answerLabel_ = nullptr;
  answerParts_.clear();
  partStart_ = 0;
  answerText_.clear();
}

void AiChatPanel::endParagraph() {
  // Sets the text once more because the last pieces may still be waiting for the timer, and
  // because the shown text ends with the cursor.
  if (answerLabel_) answerLabel_->setText(answerText_.mid(partStart_));
  closeParagraph();
}

// Collects the words and leaves showing them to the timer. White space at the start is kept but
// opens no label, so an answer that has only sent line breaks leaves no empty row.
void AiChatPanel::onWriting(const QString& words) {
  answerText_ += words;
  if (!answerLabel_) {
    if (answerText_.trimmed().isEmpty()) return;
    answerLabel_ = addTextRow(QString(), "aiAnswer");
  }
  // A long answer arrives in thousands of pieces: the label is set at most once a frame.
  if (!streamTimer_->isActive()) streamTimer_->start();
}

void AiChatPanel::showStreamedText() {
  if (!answerLabel_) return;
  // A word-wrapped label lays its whole text out again at every change: a long answer continues in
  // a new label at a line break, so that only a short last part changes while it streams.
  const qsizetype split = answerText_.lastIndexOf(QLatin1Char('\n'));
  // With partStart_ 0, 1600 characters and the last break at 1550, the old label keeps characters
  // 0 to 1549, partStart_ becomes 1551 and the new label shows the remaining 49. The break itself
  // is dropped, as the change of label takes its place. Without a break after partStart_ the label
  // simply grows on.
  if (answerText_.size() - partStart_ > kPartLength && split > partStart_) {
    answerLabel_->setText(answerText_.mid(partStart_, split - partStart_));
    answerParts_.push_back(answerLabel_);
    partStart_ = split + 1;
    answerLabel_ = addTextRow(QString(), "aiAnswer");
  }
  answerLabel_->setText(answerText_.mid(partStart_) + kWritingCursor);
  scrollToEnd();
}

// Removes what was streamed so far, earlier parts included; answerLabel_ may be null.
// closeParagraph has to follow, as it clears the pointers to the deleted labels.
void AiChatPanel::onWritingDropped() {
  for (QLabel* part : answerParts_) delete part;
  delete answerLabel_;
  closeParagraph();
}

// Ends the paragraph with the agent's final text, or makes a row for it when nothing was streamed.
// A streamed text split into parts keeps them if it equals the final one apart from outer white
// space; otherwise the parts go and one label takes the whole text.
void AiChatPanel::onSaid(const QString& text) {
  QLabel* label = answerLabel_ ? answerLabel_ : addTextRow(text, "aiAnswer");
  if (!answerParts_.empty() && text == answerText_.trimmed()) {
    // The parts already show the text as it came; only the last loses its cursor, or goes when
    // nothing but white space followed the last break.
    const QString rest = answerText_.mid(partStart_).trimmed();
    if (rest.isEmpty()) {
      delete label;
    } else {
      label->setText(rest);
      answerParts_.push_back(label);
    }
  } else {
    for (QLabel* part : answerParts_) delete part;
    // From here the list holds the labels that remain, so that the loop below reaches them in both
    // cases.
    answerParts_ = {label};
    label->setText(text);
  }
  // The text can be selected only now that it no longer changes.
  for (QLabel* part : answerParts_) part->setTextInteractionFlags(Qt::TextSelectableByMouse);
  closeParagraph();
}

void AiChatPanel::onStepStarted(const QString& tool, const QJsonObject& arguments) {
  // There is no result yet, so the sentence comes from the arguments alone; onStepFinished puts
  // the general waiting text back.
  if (waitingLabel_) waitingLabel_->setText(ai::stepSummary(tool, arguments, ai::ToolResult()).text);
}

void AiChatPanel::onStepFinished(const QString& tool, const QJsonObject& arguments, const ai::ToolResult& answer) {
  // Closes the words said before the step, so that they stay above its row and later words open a
  // new label below it.
  endParagraph();
  const ai::StepSummary summary = ai::stepSummary(tool, arguments, answer);
  QWidget* content = nullptr;
  // A negative number means the step names no place; 0 is a valid place, the start of the video.
  if (summary.seconds >= 0) {
    QString shown = summary.text;
    // A button takes a single & as the mark of a shortcut key, so "Cut & fade" is passed as "Cut
    // && fade" to show as written. The copy is needed because replace changes the string it is
    // called on.
    auto* button = new QPushButton(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
    button->setProperty("role", "aiPlace");
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(kd::tr("Go to this place in the video"));
    const double seconds = summary.seconds;
    connect(button, &QPushButton::clicked, this, [this, seconds] { Q_EMIT placeRequested(seconds); });
    content = button;
  } else {
    auto* label = new RowLabel(summary.text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("role", summary.warning ? "warning" : "muted");
    content = label;
  }
  insertRow(markerRow(theme()[summary.warning ? ThemeRole::warning : ThemeRole::lineStrong], content));
  if (waitingLabel_) waitingLabel_->setText(kd::tr("Waiting for the answer"));
  scrollToEnd();
}

// Clears what belongs to the running answer, then adds its closing rows. An approval card can
// still be open here if the answer ended before the user chose.
void AiChatPanel::onFinished(const QString& problem) {
  if (approvalCard_) {
    approvalCard_->deleteLater();
    approvalCard_ = nullptr;
  }
  endParagraph();
  // Deleting the row also deletes waitingLabel_ inside it, so that pointer is only cleared. This
  // comes before the rows below, which then go in at the very end.
  delete waitingRow_;
  waitingRow_ = nullptr;
  waitingLabel_ = nullptr;
  if (!problem.isEmpty()) addTextRow(problem, "warning");
  // Offered after a problem too, since changes made before it are still in the project.
  if (agent_->changeCount() > 0) addUndoButton(agent_->changeSerials());
  refreshHeader();
  scrollToEnd();
}

// The agent is cleared while the rows still exist, so a signal it sends meanwhile finds valid
// widgets. The pointers are then dropped before the loop deletes the widgets they point to.
void AiChatPanel::newConversation() {
  agent_->clear();
  approvalCard_ = nullptr;
  waitingRow_ = nullptr;
  waitingLabel_ = nullptr;
  closeParagraph();
  // Stops at one item, which is the stretch. takeAt hands over only the layout item, so the widget
  // has to be deleted separately.
  while (conversation_->count() > 1) {
    QLayoutItem* item = conversation_->takeAt(0);
    delete item->widget();
    delete item;
  }
  refreshHeader();
}

}  // namespace kd

#include "moc_ai_chat_panel.cpp"
