/*
 * Lets the user line up finished videos, edit their details and send them to YouTube. The queue
 * holds the data and the widgets mirror it: an edit goes through storeEdits() into the queue, and
 * the queue's changed signal runs refresh(), which rebuilds the list and the totals and, through
 * showSelected(), the fields. A list row and a queue index are the same number. While
 * showSelected() fills the fields, loading_ keeps their signals from being stored as edits.
 * Thumbnails are made on the thread pool and come back through thumbReady().
 */
#include "publish/ui/upload_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "publish/chapter_list.h"
#include "publish/ui/upload_card_delegate.h"
#include "publish/youtube_account.h"
#include "publish/youtube_queue.h"
#include "publish/youtube_service.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/vector_icons.h"

namespace kd {
namespace {

const QString kLastUploadDir = QStringLiteral("lastUploadDir");
// Compared with the UTF-8 size of the description, not its character count. The counter text in
// updateHints() spells the same number out, so the two must change together.
constexpr qsizetype kDescriptionBytes = 5000;

struct Visibility {
  const char* title;
  const char* subline;
  const char* value;
};
// A row's position is both its index in the hidden combo box and the id of its card, which is how
// the two find each other. The value is what a video stores as its privacy; showSelected() looks
// up "public" and updateHints() compares with "public" and "unlisted", so those spellings must
// stay.
const Visibility kVisibilities[] = {{"Public", "Anyone can find it", "public"},
                                    {"Only with the link", "Unlisted", "unlisted"},
                                    {"Private", "Only you", "private"}};

struct Chip {
  const char* text;
  int days;
};
// The texts stay in source form here and go through kd::tr() when the buttons are built. The
// number is the days added to today's date.
const Chip kChips[] = {{"Today 18:00", 0}, {"Tomorrow 18:00", 1}, {"In a week", 7}};

// Qt does not apply a style sheet again when a dynamic property changes, so whoever sets "role",
// "primary", "connected" or "on" on a visible widget calls this afterwards, or the old look stays.
void restyle(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("role", QStringLiteral("exportSection"));
  return label;
}

// A field's heading with its counter at the right; returns the counter.
QLabel* headingWithCounter(const QString& heading, const QString& counterName, QVBoxLayout* layout, QWidget* panel) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(heading, panel));
  row->addStretch();
  auto* counter = new QLabel(panel);
  counter->setObjectName(counterName);
  counter->setProperty("role", QStringLiteral("counter"));
  row->addWidget(counter);
  layout->addLayout(row);
  return counter;
}

QToolButton* choiceCard(const QString& title, const QString& subline, QWidget* parent) {
  auto* card = new QToolButton(parent);
  card->setProperty("role", QStringLiteral("choiceCard"));
  card->setText(title + QLatin1Char('\n') + subline);
  card->setCheckable(true);
  // Ignoring the text's own width lets cards with equal stretch share a row evenly, however long
  // their translations are.
  card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  card->setCursor(Qt::PointingHandCursor);
  return card;
}

QDateTime localNow() { return youTubeNow().toLocalTime(); }

// The result can lie in the past: with 0 days at 19:00 it is an hour ago, and updateHints() then
// asks for a later time.
QDateTime atSixInTheEvening(int daysFromToday) {
  return QDateTime(localNow().date().addDays(daysFromToday), QTime(18, 0));
}

QString shortDateTime(const QDateTime& time) { return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat); }

// A valid publishAt is what marks a video as planned, here and in the rest of the dialog. The
// percent is used only while uploading.
QString statusText(const YouTubeQueueItem& item, int percent) {
  const bool planned = item.video.publishAt.isValid();
  switch (item.state) {
    case YouTubeQueueItem::Waiting:
      return planned ? kd::tr("Waiting, planned for %1").arg(shortDateTime(item.video.publishAt))
                     : kd::tr("Waiting, published at once");
    case YouTubeQueueItem::Uploading:
      return kd::tr("Uploading: %1 %").arg(percent);
    case YouTubeQueueItem::Uploaded:
      return planned ? kd::tr("On YouTube, private until %1").arg(shortDateTime(item.video.publishAt))
                     : kd::tr("On YouTube");
    case YouTubeQueueItem::Failed:
      return kd::tr("Not uploaded");
  }
  // Reached only by a state outside the four cases.
  return {};
}

// Video ids become part of a link only in the service's own form.
bool plausibleVideoId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return pattern.match(id).hasMatch();
}

}  // namespace

// The account, the queue and the document are all used before the constructor returns, without a
// null check, so none may be null. The widgets must be built first, because updateAccount() writes
// to them and goes on to refresh() and showSelected().
UploadDialog::UploadDialog(YouTubeAccount* account, YouTubeQueue* queue, ProjectDocument* document, QWidget* parent)
    : QDialog(parent), account_(account), queue_(queue), document_(document) {
  // Only the consent page and the videos' short addresses are opened, and only over https.
  openUrl_ = [](const QUrl& address) {
    (void)openServiceAddress(address, {youTubeEndpoints().authorization, QUrl(QStringLiteral("https://youtu.be"))});
  };
  buildWindow();
  updateAccount();
}

UploadDialog::~UploadDialog() = default;

void UploadDialog::buildWindow() {
  setObjectName(QStringLiteral("uploadDialog"));
  setWindowTitle(kd::tr("Upload to YouTube"));
  // Without this the window gets no drag events, and dragEnterEvent() and dropEvent() are never
  // called.
  setAcceptDrops(true);
  resize(1040, 740);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(14);

  auto* heading = new QLabel(kd::tr("Upload to YouTube"), this);
  heading->setFont(displayFont(600, 22));
  layout->addWidget(heading);

  buildChannelBox();
  layout->addWidget(channelBox_);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(22);
  // Add and Close are needed only until their clicks are connected, so they are passed along as
  // locals and not kept as members.
  QPushButton* add = nullptr;
  // The stretches 4 and 5 split the width: at 1040, less 44 for the margins and 22 for the gap,
  // 974 remain, about 433 for the list and 541 for the editor.
  columns->addLayout(buildListColumn(&add), 4);
  editor_ = buildEditor();
  columns->addWidget(editor_, 5);
  layout->addLayout(columns, 1);

  // Connecting comes last because it reaches into widgets from every build step. It also means
  // that the signals sent while the fields get their first values store nothing.
  QPushButton* close = buildStatusAndBottomRow(layout);
  connectWindow(add, close);
}

// The line naming the signed-in channel, with Connect or Disconnect.
void UploadDialog::buildChannelBox() {
  channelBox_ = new QFrame(this);
  channelBox_->setObjectName(QStringLiteral("uploadChannelBox"));
  auto* channelLayout = new QHBoxLayout(channelBox_);
  channelLayout->setContentsMargins(14, 10, 10, 10);
  channelLayout->setSpacing(10);
  dot_ = new QLabel(channelBox_);
  dot_->setObjectName(QStringLiteral("uploadDot"));
  dot_->setFixedSize(10, 10);
  channelLayout->addWidget(dot_);
  channelLine_ = new QLabel(channelBox_);
  channelLine_->setObjectName(QStringLiteral("uploadChannel"));
  channelLine_->setWordWrap(true);
  channelLine_->setTextFormat(Qt::PlainText);
  channelLayout->addWidget(channelLine_, 1);
  connectButton_ = new QPushButton(channelBox_);
  connectButton_->setObjectName(QStringLiteral("uploadConnect"));
  channelLayout->addWidget(connectButton_);
}

// The list of videos to upload (or a note while it is empty), with Add and Remove under it.
QVBoxLayout* UploadDialog::buildListColumn(QPushButton** addButton) {
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  listHeading_ = sectionLabel(QString(), this);
  left->addWidget(listHeading_);
  listStack_ = new QStackedWidget(this);
  emptyNote_ = new QLabel(kd::tr("No videos in the list yet.\n\nAdd the finished videos you want on YouTube, or drag "
                                 "them in here: MP4, MOV, WebM, MKV or AVI."),
                          listStack_);
  emptyNote_->setObjectName(QStringLiteral("uploadEmpty"));
  emptyNote_->setAlignment(Qt::AlignCenter);
  emptyNote_->setWordWrap(true);
  emptyNote_->setProperty("role", QStringLiteral("muted"));
  emptyNote_->setMargin(24);
  list_ = new QListWidget(listStack_);
  list_->setObjectName(QStringLiteral("uploadList"));
  // A view does not take ownership of its delegate, so the list is given as the parent that
  // deletes it.
  list_->setItemDelegate(new UploadCardDelegate(list_));
  list_->setMinimumWidth(350);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  listStack_->addWidget(emptyNote_);
  listStack_->addWidget(list_);
  left->addWidget(listStack_, 1);
  auto* listButtons = new QHBoxLayout;
  auto* add = new QPushButton(icon(15), kd::tr("Add Videos..."), this);
  *addButton = add;
  add->setObjectName(QStringLiteral("uploadAdd"));
  removeButton_ = new QPushButton(kd::tr("Remove from List"), this);
  removeButton_->setObjectName(QStringLiteral("uploadRemove"));
  removeButton_->setToolTip(
      kd::tr("Takes the selected video off this list. A video that is already on YouTube stays there"));
  listButtons->addWidget(add);
  listButtons->addWidget(removeButton_);
  listButtons->addStretch();
  left->addLayout(listButtons);
  return left;
}

QPushButton* UploadDialog::buildStatusAndBottomRow(QVBoxLayout* layout) {
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("uploadStatus"));
  status_->setWordWrap(true);
  // The label reads its text as HTML so that a video's address can be a link. Plain text therefore
  // has to go through setStatus(), which escapes it.
  status_->setTextFormat(Qt::RichText);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
  // With this on, the label would open links by itself and not send linkActivated, passing by
  // openUrl_ and its list of permitted addresses.
  status_->setOpenExternalLinks(false);
  status_->hide();
  layout->addWidget(status_);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(12);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("uploadSummary"));
  summary_->setProperty("role", QStringLiteral("muted"));
  bottom->addWidget(summary_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("uploadProgress"));
  // Thousandths move the bar more smoothly than percent would: on 220 pixels, 100 steps would jump
  // by about 2 pixels each. refresh() computes its value on this scale.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(8);
  progress_->setFixedWidth(220);
  bottom->addWidget(progress_);
  bottom->addStretch();
  startButton_ = new QPushButton(this);
  startButton_->setObjectName(QStringLiteral("uploadStart"));
  startButton_->setProperty("primary", true);
  startButton_->setMinimumWidth(190);
  restyle(startButton_);
  bottom->addWidget(startButton_);
  auto* close = new QPushButton(kd::tr("Close"), this);
  close->setObjectName(QStringLiteral("uploadClose"));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press this
  // one and close the window.
  close->setAutoDefault(false);
  bottom->addWidget(close);
  layout->addLayout(bottom);
  return close;
}

void UploadDialog::connectWindow(QPushButton* add, QPushButton* close) {
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(add, &QPushButton::clicked, this, &UploadDialog::chooseVideos);
  // The row can be handed over as the queue's index because refresh() adds one row per item in
  // queue order.
  connect(removeButton_, &QPushButton::clicked, this, [this]() { queue_->remove(list_->currentRow()); });
  connect(list_, &QListWidget::currentRowChanged, this, [this]() { showSelected(); });
  // textEdited reports only what the user types. The description has no such signal: its
  // textChanged also fires when code sets the text, so showSelected() relies on loading_ there,
  // and insertChapters() relies on it to get its text stored.
  connect(title_, &QLineEdit::textEdited, this, [this]() { storeEdits(); });
  connect(description_, &QPlainTextEdit::textChanged, this, [this]() { storeEdits(); });
  // A click on a card only moves the hidden combo box; the box's own signal then checks the card
  // and stores the edit. This cannot run in circles, since idClicked is sent for clicks and not
  // for setChecked().
  connect(visibilityCards_, &QButtonGroup::idClicked, visibility_, &QComboBox::setCurrentIndex);
  connect(visibility_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (QAbstractButton* card = visibilityCards_->button(index)) card->setChecked(true);
    storeEdits();
  });
  connect(madeForKids_, &QCheckBox::toggled, this, [this]() { storeEdits(); });
  // The two timing cards exclude each other, so this one toggles whichever of them is clicked, and
  // "At once" needs no connection of its own.
  connect(planned_, &QToolButton::toggled, this, [this]() { storeEdits(); });
  connect(when_, &QDateTimeEdit::dateTimeChanged, this, [this]() { storeEdits(); });
  connect(chaptersButton_, &QPushButton::clicked, this, &UploadDialog::insertChapters);
  connect(status_, &QLabel::linkActivated, this,
          [this](const QString& link) { openUrl_(QUrl(link, QUrl::TolerantMode)); });
  connect(connectButton_, &QPushButton::clicked, this, &UploadDialog::connectOrDisconnect);
  connect(account_, &YouTubeAccount::signedIn, this, &UploadDialog::updateAccount);
  // The message comes after updateAccount(), which ends in showSelected() and may write the
  // selected video's own message to the same line.
  connect(account_, &YouTubeAccount::signInFailed, this, [this](const QString& why) {
    updateAccount();
    setStatus(why, true);
  });
  connect(startButton_, &QPushButton::clicked, this, &UploadDialog::startOrStop);
  connect(queue_, &YouTubeQueue::changed, this, &UploadDialog::refresh);
  connect(queue_, &YouTubeQueue::finished, this, &UploadDialog::showEndMessage);
}

QWidget* UploadDialog::buildEditor() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("uploadEditor"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(sectionLabel(kd::tr("What it is called"), panel));

  addNameFields(layout, panel);
  addVisibilityFields(layout, panel);
  addTimingFields(layout, panel);
  return panel;
}

void UploadDialog::addNameFields(QVBoxLayout* layout, QWidget* panel) {
  titleCounter_ = headingWithCounter(kd::tr("Title"), QStringLiteral("uploadTitleCounter"), layout, panel);
  title_ = new QLineEdit(panel);
  title_->setObjectName(QStringLiteral("uploadTitle"));
  // Counted in UTF-16 units, as is the counter in updateHints(), whose text repeats the 100.
  title_->setMaxLength(100);
  layout->addWidget(title_);

  descriptionCounter_ =
      headingWithCounter(kd::tr("Description"), QStringLiteral("uploadDescriptionCounter"), layout, panel);
  description_ = new QPlainTextEdit(panel);
  description_->setObjectName(QStringLiteral("uploadDescription"));
  description_->setMinimumHeight(120);
  description_->setPlaceholderText(kd::tr("What the video shows. Links and chapters belong here too."));
  layout->addWidget(description_, 1);
  auto* chaptersRow = new QHBoxLayout;
  chaptersButton_ = new QPushButton(kd::tr("Insert Chapters from the Markers"), panel);
  chaptersButton_->setObjectName(QStringLiteral("uploadChapters"));
  chaptersRow->addWidget(chaptersButton_);
  chaptersRow->addStretch();
  layout->addLayout(chaptersRow);
  layout->addSpacing(4);
}

void UploadDialog::addVisibilityFields(QVBoxLayout* layout, QWidget* panel) {
  layout->addWidget(sectionLabel(kd::tr("Who may see it"), panel));
  visibility_ = new QComboBox(panel);
  visibility_->setObjectName(QStringLiteral("uploadVisibility"));
  // The box is never seen. It holds the chosen value as the current item's data, and the cards are
  // its visible face.
  visibility_->hide();
  visibilityCards_ = new QButtonGroup(panel);
  visibilityCards_->setExclusive(true);
  auto* visibilityRow = new QHBoxLayout;
  visibilityRow->setSpacing(8);
  int id = 0;
  for (const Visibility& row : kVisibilities) {
    visibility_->addItem(kd::tr(row.title), QString::fromLatin1(row.value));
    QToolButton* card = choiceCard(kd::tr(row.title), kd::tr(row.subline), panel);
    card->setObjectName(QStringLiteral("uploadVisibility_%1").arg(QString::fromLatin1(row.value)));
    // The ids run 0, 1, 2 in step with the items added to the box, so button(index) finds the card
    // for a box index.
    visibilityCards_->addButton(card, id++);
    visibilityRow->addWidget(card, 1);
  }
  layout->addLayout(visibilityRow);
  madeForKids_ = new QCheckBox(kd::tr("This video is made for children"), panel);
  madeForKids_->setObjectName(QStringLiteral("uploadMadeForKids"));
  madeForKids_->setToolTip(kd::tr("YouTube asks this of every video. Videos made for children get no personalised "
                                  "ads and no comments"));
  layout->addWidget(madeForKids_);
  layout->addSpacing(4);
}

void UploadDialog::addTimingFields(QVBoxLayout* layout, QWidget* panel) {
  layout->addWidget(sectionLabel(kd::tr("When"), panel));
  auto* timingRow = new QHBoxLayout;
  timingRow->setSpacing(8);
  auto* timing = new QButtonGroup(panel);
  timing->setExclusive(true);
  now_ = choiceCard(kd::tr("At once"), kd::tr("Up as soon as it is uploaded"), panel);
  now_->setObjectName(QStringLiteral("uploadNow"));
  planned_ = choiceCard(kd::tr("Planned"), kd::tr("YouTube releases it at your time"), panel);
  planned_->setObjectName(QStringLiteral("uploadPlanned"));
  timing->addButton(now_);
  timing->addButton(planned_);
  now_->setChecked(true);
  timingRow->addWidget(now_, 1);
  timingRow->addWidget(planned_, 1);
  layout->addLayout(timingRow);

  plannedLine_ = new QWidget(panel);
  auto* plannedLayout = new QHBoxLayout(plannedLine_);
  plannedLayout->setContentsMargins(0, 0, 0, 0);
  plannedLayout->setSpacing(8);
  when_ = new QDateTimeEdit(plannedLine_);
  when_->setObjectName(QStringLiteral("uploadWhen"));
  when_->setCalendarPopup(true);
  when_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + QStringLiteral("   ") +
                          QLocale().timeFormat(QLocale::ShortFormat));
  plannedLayout->addWidget(when_);
  for (const Chip& chip : kChips) {
    auto* button = new QPushButton(kd::tr(chip.text), plannedLine_);
    button->setProperty("role", QStringLiteral("chip"));
    button->setCursor(Qt::PointingHandCursor);
    // Keeps Enter in one of the fields from pressing a chip and changing the time.
    button->setAutoDefault(false);
    const int days = chip.days;
    // Setting the time is enough: when it differs from the one shown, dateTimeChanged runs
    // storeEdits().
    connect(button, &QPushButton::clicked, this, [this, days]() { when_->setDateTime(atSixInTheEvening(days)); });
    plannedLayout->addWidget(button);
  }
  plannedLayout->addStretch();
  layout->addWidget(plannedLine_);
  // This line sits outside plannedLine_ because it also explains the visibility of a video that is
  // not planned, when plannedLine_ is hidden.
  whenLine_ = new QLabel(panel);
  whenLine_->setObjectName(QStringLiteral("uploadWhenLine"));
  whenLine_->setWordWrap(true);
  layout->addWidget(whenLine_);
}

// Takes finished HTML, so any text put into it must already be escaped. An empty string hides the
// line, which gives its space back to the layout.
void UploadDialog::setStatusHtml(const QString& html, bool isError) {
  status_->setProperty("role", isError ? QStringLiteral("error") : QStringLiteral("muted"));
  restyle(status_);
  status_->setText(html);
  status_->setVisible(!html.isEmpty());
}

// Escaping makes a message such as "a < b" appear as written instead of being read as markup.
void UploadDialog::setStatus(const QString& text, bool isError) { setStatusHtml(text.toHtmlEscaped(), isError); }

// Puts the account's state into the channel box, then runs refresh(), because whether Upload can
// be pressed also depends on being connected.
void UploadDialog::updateAccount() {
  const bool connected = account_->isConnected();
  channelLine_->setText(connected ? kd::tr("A YouTube channel is connected.")
                                  : kd::tr("First connect your YouTube channel. Kadrelino asks only for permission to "
                                           "upload videos; you say yes on Google's own page, and your password never "
                                           "reaches Kadrelino."));
  connectButton_->setText(connected ? kd::tr("Disconnect") : kd::tr("Connect Channel..."));
  connectButton_->setProperty("primary", !connected);
  channelBox_->setProperty("connected", connected);
  dot_->setProperty("on", connected);
  restyle(connectButton_);
  restyle(channelBox_);
  restyle(dot_);
  refresh();
}

void UploadDialog::connectOrDisconnect() {
  if (account_->isConnected()) {
    account_->signOut();
    // Called directly, since only signedIn and signInFailed are connected to the dialog and
    // signing out is neither.
    updateAccount();
    return;
  }
  const QUrl consent = account_->beginSignIn();
  // An empty address means the sign-in could not begin; signInFailed has said why.
  if (consent.isEmpty()) return;
  openUrl_(consent);
  // Stays until signedIn or signInFailed runs updateAccount(), which writes the line anew.
  channelLine_->setText(kd::tr("Your browser shows Google's page now. Say yes there, then come back here."));
}

// Rebuilds all rows from the queue instead of patching single ones, then the totals, the start
// button and the summary. It runs on each change of the queue, at each finished thumbnail and at
// account changes, so it has to leave the selection where it was.
void UploadDialog::refresh() {
  const std::vector<YouTubeQueueItem>& items = queue_->items();
  const int remembered = list_->currentRow();
  // Clearing and refilling would otherwise send currentRowChanged for passing rows, and
  // showSelected() would run on a half-built list.
  list_->blockSignals(true);
  list_->clear();
  int planned = 0;
  int done = 0;
  qint64 totalBytes = 0;
  qint64 sentBytes = 0;
  for (const YouTubeQueueItem& item : items) {
    const bool isPlanned = item.video.publishAt.isValid();
    if (item.state == YouTubeQueueItem::Waiting && isPlanned) ++planned;
    if (item.state == YouTubeQueueItem::Uploaded) ++done;
    // Failed videos count neither as total nor as sent, so the bar covers only what is done, under
    // way or waiting. An uploaded one counts in full, whatever its sent figure says.
    if (item.state != YouTubeQueueItem::Failed) {
      totalBytes += item.total;
      sentBytes += item.state == YouTubeQueueItem::Uploaded ? item.total : item.sent;
    }
    // A total of 0 would divide by zero. Otherwise the result is rounded down: 199 of 200 bytes
    // gives 99.
    const int percent = item.total < 1 ? 0 : int(item.sent * 100 / item.total);
    const QString fileName = QFileInfo(item.filePath).fileName();
    const QString status = statusText(item, percent);
    // The thumbnails are kept by path and apart from the queue. Before the first one is asked for,
    // thumbs_ is null; a video without an entry gets an empty picture, for which the delegate
    // draws the film icon.
    const UploadThumb thumb = thumbs_ ? thumbs_->value(item.filePath) : UploadThumb();
    auto* row = new QListWidgetItem(fileName + QLatin1Char('\n') + status, list_);
    row->setData(UploadRole::fileName, fileName);
    row->setData(UploadRole::status, status);
    row->setData(UploadRole::state, int(item.state));
    row->setData(UploadRole::percent, percent);
    row->setData(UploadRole::picture, thumb.picture);
    row->setData(UploadRole::facts, thumb.facts);
    row->setData(UploadRole::planned, isPlanned);
    // A tool tip guesses whether its text is HTML. Converting it first shows characters such as &
    // or < in a path literally and keeps the line break.
    row->setToolTip(
        Qt::convertFromPlainText(QDir::toNativeSeparators(item.filePath) + QLatin1Char('\n') + thumb.facts));
  }
  const int rows = list_->count();
  // Keeps the selected position, not the selected video. With the last of three rows selected and
  // removed, 2 is clamped to 1; with nothing selected before, -1 becomes 0, so a first video is
  // selected at once. The empty list is handled apart because clamp() needs an upper bound that is
  // not below the lower one.
  list_->setCurrentRow(rows == 0 ? -1 : std::clamp(remembered, 0, rows - 1));
  list_->blockSignals(false);

  listStack_->setCurrentWidget(rows > 0 ? static_cast<QWidget*>(list_) : emptyNote_);
  listHeading_->setText(rows > 0 ? kd::tr("Videos (%1)").arg(rows) : kd::tr("Videos"));
  const int pending = queue_->pendingCount();
  const bool running = queue_->currentIndex() >= 0;
  if (running)
    startButton_->setText(kd::tr("Stop"));
  else if (pending == 0)
    startButton_->setText(kd::tr("Upload"));
  else if (pending == 1)
    startButton_->setText(kd::tr("Upload 1 Video"));
  else
    startButton_->setText(kd::tr("Upload %1 Videos").arg(pending));
  // While the queue runs the button means Stop and must work even if the account is no longer
  // connected.
  startButton_->setEnabled(running || (pending > 0 && account_->isConnected()));

  QString summary;
  if (rows == 0)
    summary = kd::tr("Add the videos you want to upload.");
  else if (pending > 0)
    summary = kd::trN("%1 video to upload", "%1 videos to upload", pending).arg(pending);
  else
    summary = kd::tr("Nothing left to upload");
  // Only waiting videos were counted as planned, so uploaded or failed ones with a release time do
  // not appear here.
  if (planned > 0) summary += kd::tr(", %1 of them planned").arg(planned);
  if (done > 0) summary += kd::tr("  \u00b7  %1 on YouTube").arg(done);
  summary_->setText(summary);
  progress_->setVisible(running);
  // With one video of 300 MB done and 50 of 100 MB sent of another, this is 350 * 1000 / 400 = 875
  // of 1000.
  progress_->setValue(totalBytes < 1 ? 0 : int(sentBytes * 1000 / totalBytes));
  // Called by hand because the list's signals were blocked while the row was set.
  showSelected();
}

// Fills the editor from the selected queue item and sets what may be changed. It runs on a new
// selection and at the end of every refresh(), so also while the user is typing.
void UploadDialog::showSelected() {
  const int row = list_->currentRow();
  const std::vector<YouTubeQueueItem>& items = queue_->items();
  // A copy, or an empty item when no row is selected, so that the fields are cleared by the same
  // path that fills them.
  const YouTubeQueueItem item = row >= 0 && row < int(items.size()) ? items[size_t(row)] : YouTubeQueueItem();
  const bool planned = item.video.publishAt.isValid();
  // The setters below send the same signals as the user's edits. Without this flag storeEdits()
  // would write half-loaded fields back to the queue, mixing the previous video's values into this
  // one.
  loading_ = true;
  // Setting a text moves the cursor and drops the undo history, so an unchanged one is left alone.
  // Otherwise a refresh in the middle of typing would throw the cursor out of place.
  if (title_->text() != item.video.title) title_->setText(item.video.title);
  if (description_->toPlainText() != item.video.description) description_->setPlainText(item.video.description);
  // A planned video shows the visibility it gets at its time; its stored privacy stays as it was.
  const int index = visibility_->findData(planned ? QStringLiteral("public") : item.video.privacy);
  // findData() gives -1 for a value that is not in the box; the first item is then shown.
  visibility_->setCurrentIndex(std::max(0, index));
  // The box sends no signal when its index stays the same, as on the first call with index 0, so
  // the card is checked here as well.
  if (QAbstractButton* card = visibilityCards_->button(visibility_->currentIndex())) card->setChecked(true);
  madeForKids_->setChecked(item.video.madeForKids);
  (planned ? planned_ : now_)->setChecked(true);
  // A video without a time gets tomorrow 18:00 as a proposal. It is not stored until "Planned" is
  // chosen.
  when_->setDateTime(planned ? item.video.publishAt.toLocalTime() : atSixInTheEvening(1));
  loading_ = false;

  // A failed video can be edited so that its cause can be put right before the next try; one that
  // is uploading or uploaded is locked.
  const bool editable = row >= 0 && (item.state == YouTubeQueueItem::Waiting || item.state == YouTubeQueueItem::Failed);
  editor_->setEnabled(editable);
  const bool hasMarkers = !document_->sequence().markers.empty();
  chaptersButton_->setEnabled(editable && hasMarkers);
  chaptersButton_->setToolTip(
      hasMarkers ? kd::tr("Adds the open project's markers to the description as a list of times and names; YouTube "
                          "shows them as chapters")
                 : kd::tr("The open project has no markers. Put the playhead where a chapter starts and press M"));
  // A planned video is public at its time, so there is nothing to choose until "At once" is
  // checked.
  const bool visibilityOpen = editable && !planned_->isChecked();
  visibility_->setEnabled(visibilityOpen);
  for (QAbstractButton* card : visibilityCards_->buttons()) card->setEnabled(visibilityOpen);
  removeButton_->setEnabled(row >= 0 && item.state != YouTubeQueueItem::Uploading);
  updateHints();

  if (row < 0) return;
  // The status line belongs to the selected video only when that one has failed, or is uploaded
  // and the queue is at rest. In other cases the last message stays, so a refresh does not wipe
  // it.
  if (item.state == YouTubeQueueItem::Failed) {
    setStatus(item.error, true);
  } else if (item.state == YouTubeQueueItem::Uploaded && queue_->currentIndex() < 0) {
    if (plausibleVideoId(item.videoId)) {
      const QString address = QStringLiteral("https://youtu.be/") + item.videoId;
      const QString link = QStringLiteral("<a href=\"%1\">%1</a>").arg(address);
      // The sentence is escaped before the link goes in; the other way round the link's own tags
      // would show as text. The %1 comes through the escaping unchanged.
      setStatusHtml(kd::tr("This video is at %1.").toHtmlEscaped().arg(link), false);
    } else {
      setStatus(QString(), false);
    }
  }
}

// Builds a whole new video from the fields and hands it to the queue, whichever field was edited.
// Nothing is stored while showSelected() is loading or when the row has no queue item.
void UploadDialog::storeEdits() {
  const int row = list_->currentRow();
  if (loading_ || row < 0 || row >= int(queue_->items().size())) return;
  const YouTubeQueueItem& stored = queue_->items()[size_t(row)];
  YouTubeVideo video;
  video.title = title_->text();
  video.description = description_->toPlainText();
  // While a video is planned the box shows "Public", the visibility it gets at its time; what the
  // user chose before stays stored, so choosing "At once" again does not make it public.
  video.privacy = stored.video.publishAt.isValid() ? stored.video.privacy : visibility_->currentData().toString();
  video.madeForKids = madeForKids_->isChecked();
  // Otherwise publishAt stays invalid, which is how a video that goes out at once is told from a
  // planned one.
  if (planned_->isChecked()) video.publishAt = when_->dateTime();
  queue_->setVideo(row, video);
}

void UploadDialog::updateHints() {
  titleCounter_->setText(kd::tr("%1 / 100").arg(title_->text().size()));
  // Bytes and characters differ: an "ä" counts as 2 here, so a text can pass the limit with fewer
  // than 5000 characters. The field does not stop the typing; the counter only changes its style.
  const qsizetype bytes = description_->toPlainText().toUtf8().size();
  descriptionCounter_->setText(kd::tr("%1 / 5000").arg(bytes));
  descriptionCounter_->setProperty("role", bytes > kDescriptionBytes ? QStringLiteral("error") : QStringLiteral("counter"));
  restyle(descriptionCounter_);
  plannedLine_->setVisible(planned_->isChecked());
  if (list_->currentRow() < 0) {
    whenLine_->clear();
    return;
  }
  if (planned_->isChecked()) {
    const QDateTime chosen = when_->dateTime();
    const QDateTime now = localNow();
    // Counts calendar days, not hours: at 23:30 a time of 00:15 is already "tomorrow".
    const qint64 days = now.date().daysTo(chosen.date());
    if (now < chosen) {
      const QString day = days == 0   ? kd::tr("today")
                          : days == 1 ? kd::tr("tomorrow")
                                      : kd::tr("in %1 days").arg(days);
      whenLine_->setText(kd::tr("Private until then. Public on %1 at %2, %3.")
                             .arg(day, QLocale().toString(chosen.time(), QLocale::ShortFormat),
                                  QLocale().toString(chosen.date(), QLocale::LongFormat)));
    } else {
      whenLine_->setText(kd::tr("This time has already passed: choose a later one."));
    }
    return;
  }
  const QString value = visibility_->currentData().toString();
  if (value == QLatin1String("public"))
    whenLine_->setText(kd::tr("Anyone can see it as soon as it is uploaded."));
  else if (value == QLatin1String("unlisted"))
    whenLine_->setText(kd::tr("Whoever has the link can see it as soon as it is uploaded."));
  else
    whenLine_->setText(kd::tr("Only you can see it, until you change that on YouTube."));
}

void UploadDialog::insertChapters() {
  const Sequence& sequence = document_->sequence();
  const ExportSettings& settings = document_->project().exportSettings;
  qint64 from = 0;
  // Without the in/out range the whole sequence is used. With it, a negative out point means none
  // is set: with in 100, out -1 and a duration of 900, the range is 100 to 900.
  qint64 to = sequence.duration();
  if (settings.useInOutRange) {
    from = std::max<qint64>(0, sequence.inPoint);
    if (sequence.outPoint >= 0) to = sequence.outPoint;
  }
  const QString chapters = chapterText(chapterList(sequence, from, to, kd::tr("Intro")), sequence.frameRate);
  QString text = description_->toPlainText();
  // Puts a blank line between the user's text and the list. An empty description, or one that
  // already ends in a line break, gets nothing added.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QStringLiteral("\n\n");
  // Setting the text fires textChanged, and storeEdits() then saves it to the selected video.
  description_->setPlainText(text + chapters);
}

// One button for both: a current index of 0 or more means that the queue is running, the same test
// by which refresh() labels it "Stop".
void UploadDialog::startOrStop() {
  if (queue_->currentIndex() >= 0) {
    queue_->cancel();
    return;
  }
  const QString problem = queue_->firstProblem();
  if (!problem.isEmpty()) {
    setStatus(problem, true);
    return;
  }
  // Cleared before the start, so that a message caused by the queue's signals during start() is
  // not wiped.
  setStatus(QString(), false);
  queue_->start();
}

void UploadDialog::showEndMessage(int uploaded, int failed) {
  if (failed > 0)
    setStatus(kd::trN("%1 video did not go up: select it to see why. Upload tries it again.",
                      "%1 videos did not go up: select one to see why. Upload tries them again.", failed)
                  .arg(failed),
              true);
  else
    setStatus(kd::trN("%1 video is on YouTube. A planned one stays private until its time.",
                      "%1 videos are on YouTube. Planned ones stay private until their time.", uploaded)
                  .arg(uploaded),
              false);
  // The summary has just replaced whatever the line said. If the selected video is one that
  // failed, its own reason is put back, since no new selection would bring it up.
  const int row = list_->currentRow();
  const std::vector<YouTubeQueueItem>& items = queue_->items();
  if (row >= 0 && row < int(items.size()) && items[size_t(row)].state == YouTubeQueueItem::Failed)
    setStatus(items[size_t(row)].error, true);
}

void UploadDialog::addVideos(const QStringList& paths) {
  for (const QString& path : paths) {
    queue_->add(path);
    // Made at the first video added, which is why refresh() checks for null.
    if (!thumbs_) thumbs_ = std::make_unique<QHash<QString, UploadThumb>>();
    if (thumbs_->contains(path)) continue;
    // The empty entry marks the path as taken before its job ends, so adding the same file twice
    // starts one job, and both rows later find the result under the path.
    thumbs_->insert(path, UploadThumb());
    auto* watcher = new QFutureWatcher<std::pair<QImage, QString>>(this);
    // Connected before setFuture(), so that even a job that ends at once is noticed. The call
    // arrives on the dialog's thread, and the watcher is the dialog's child: if the dialog goes
    // first, the result is dropped with it.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path]() {
      --runningJobs_;
      thumbReady(path, watcher->result());
      // The watcher is still sending its signal at this point, so it must not be deleted on the
      // spot.
      watcher->deleteLater();
    });
    ++runningJobs_;
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), makeUploadThumb, path));
  }
  // Selects the video added last. Rows are made only in refresh(), so this counts on the queue's
  // changed signal having run it by now.
  list_->setCurrentRow(list_->count() - 1);
}

// Turns the worker's QImage into a QPixmap here, because pixmaps belong to the GUI thread. With a
// null image the picture stays null, and the facts are kept all the same.
void UploadDialog::thumbReady(const QString& path, const std::pair<QImage, QString>& result) {
  const double ratio = devicePixelRatioF();
  QPixmap picture;
  if (!result.first.isNull()) {
    // Scaled for the screen's real pixels so that it stays sharp: at a ratio of 1.5 the target is
    // 144 by 81. The 96 by 54 must match the thumbnail size in the card delegate.
    picture = QPixmap::fromImage(result.first.scaled(qRound(96 * ratio), qRound(54 * ratio),
                                                     Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
  }
  if (!thumbs_) thumbs_ = std::make_unique<QHash<QString, UploadThumb>>();
  (*thumbs_)[path] = UploadThumb{picture, result.second};
  refresh();
}

void UploadDialog::chooseVideos() {
  QSettings settings;
  const QStringList chosen =
      askOpenFileNames(this, kd::tr("Videos to Upload"), settings.value(kLastUploadDir).toString(),
                       kd::tr("Videos (*.mp4 *.mov *.webm *.mkv *.avi)"));
  // A cancelled dialog leaves both the list and the remembered folder as they were.
  if (chosen.isEmpty()) return;
  settings.setValue(kLastUploadDir, QFileInfo(chosen.first()).absolutePath());
  addVideos(chosen);
}

void UploadDialog::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // One suitable file is enough to accept the drag; dropEvent() tests each file again and leaves
  // out the rest.
  if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return isUploadVideoFile(url); }))
    event->acceptProposedAction();
  else
    event->ignore();
}

void UploadDialog::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (isUploadVideoFile(url)) paths.append(url.toLocalFile());
  event->acceptProposedAction();
  addVideos(paths);
}

}  // namespace kd

#include "moc_upload_dialog.cpp"
