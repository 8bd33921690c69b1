/*
 * Drives the update window as a small state machine around mode_. The show functions set the mode
 * and its data, then call refresh(), which derives texts, button visibility, focus and size from
 * the members; setProgress() alone updates just the status line between refreshes. Clicks, Enter
 * and closing end in signals chosen by mode, and the mode itself changes only when the owner calls
 * back. Whether releases_ has highlights is settled once in the constructor: with them a
 * ReleaseTour takes the place of the note list, and layout, header and size follow other rules.
 */
#include "update/ui/update_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/theme.h"
#include "ui/tutorial/release/release_tour.h"

namespace kd {
namespace {

// Width, height and tallest height bind the dialog without a tour; with one, fitSize() sets a
// larger size from the screen.
constexpr int kDialogWidth = 640;
constexpr int kDialogHeight = 504;
constexpr int kTallestDialog = 780;
constexpr int kStageHeight = 94;
constexpr int kShownNoteLines = 8;

QString colour(int role) {
  return theme().at(role).name();
}

// Counts 1048576 bytes as one MB, with one decimal below ten: 1572864 gives 1.5 and 10485760 gives
// 10, in the locale's notation.
QString megabytes(qint64 bytes) {
  return QLocale().toString(double(bytes) / 1048576.0, 'f', bytes < 10485760 ? 1 : 0);
}

}  // namespace

// fullSize_ is chosen from the parameter kind, not from kind_: members are initialised in the
// order of their declaration, and kind_ comes after fullSize_.
UpdateDialog::UpdateDialog(const update::Manifest& manifest, const update::Version& running, bool mandatory,
                           update::InstallKind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      offered_(manifest.version),
      running_(running),
      releases_(update::notesToShow(manifest, running)),
      fullSize_(kind == update::InstallKind::AppImage ? manifest.appimage.size : manifest.installer.size),
      mandatory_(mandatory),
      kind_(kind),
      runsAsAppImage_(kind == update::InstallKind::AppImage) {
  setObjectName(QStringLiteral("updateDialog"));
  setWindowTitle(kd::tr("Kadrelino Update"));
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setFixedSize(kDialogWidth, kDialogHeight);

  notes_ = new QLabel(this);
  notes_->setObjectName(QStringLiteral("updateNotes"));
  notes_->setWordWrap(true);
  // The label interprets markup, so text from outside has to be escaped before it goes into the
  // HTML.
  notes_->setTextFormat(Qt::RichText);
  notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notes_->setStyleSheet(
      QStringLiteral("QLabel { background: transparent; color: %1; font-size: 14px; }").arg(colour(ThemeRole::text)));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("updateStatus"));
  status_->setWordWrap(true);
  status_->setTextFormat(Qt::PlainText);  // sizes and times only, but never markup
  status_->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; font-size: 12px; }")
                             .arg(colour(ThemeRole::textMuted)));
  secondary_ = new QPushButton(this);
  secondary_->setObjectName(QStringLiteral("updateLater"));
  secondary_->setCursor(Qt::PointingHandCursor);
  // With autoDefault off, this button does not become the default when it gets the focus, so Enter
  // keeps meaning the primary action.
  secondary_->setAutoDefault(false);
  primary_ = new QPushButton(this);
  primary_->setObjectName(QStringLiteral("updateNow"));
  primary_->setProperty("primary", true);
  primary_->setCursor(Qt::PointingHandCursor);
  primary_->setDefault(true);
  for (QPushButton* button : {secondary_, primary_}) button->setMinimumSize(132, 34);
  connect(primary_, &QPushButton::clicked, this, &UpdateDialog::primaryClicked);
  connect(secondary_, &QPushButton::clicked, this, &UpdateDialog::secondaryClicked);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  buttons->addWidget(secondary_);
  buttons->addWidget(primary_);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  stage_ = new QWidget(this);
  stage_->setObjectName(QStringLiteral("updateStage"));
  stage_->setFixedHeight(kStageHeight);
  // The top margins leave room for the painted header: 138 against a headerHeight() of 116 with a
  // tour, 196 against 176 without. The stretch goes to whichever widget shows the news, which
  // keeps the buttons at the bottom.
  if (update::hasHighlights(releases_)) {
    tour_ = new ReleaseTour(releases_, currentLanguage(), this);
    layout->setContentsMargins(32, 138, 32, 24);
    layout->addWidget(notes_, 0);
    layout->addWidget(tour_, 1);
  } else {
    layout->setContentsMargins(32, 196, 32, 24);
    layout->addWidget(notes_, 1);
  }
  layout->addWidget(stage_);
  layout->addWidget(status_);
  layout->addSpacing(16);
  layout->addLayout(buttons);

  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, &UpdateDialog::tick);
  // The clock must run before refresh(), which reads now() for stateTime_.
  clock_.start();
  logoSpeed_ = 26;
  refresh();
}

UpdateDialog::~UpdateDialog() = default;

double UpdateDialog::now() const {
  return testNow_ ? *testNow_ : double(clock_.elapsed()) / 1000.0;
}

void UpdateDialog::setRunsAsAppImage(bool appImage) {
  runsAsAppImage_ = appImage;
  refresh();
}

void UpdateDialog::setTourPicture(int index, const QImage& image) {
  // Without a tour, or with a null image, nothing happens.
  if (tour_ && !image.isNull()) tour_->setPicture(index, image);
}

void UpdateDialog::showOffer() {
  mode_ = Offer;
  refresh();
}

void UpdateDialog::showDownloading() {
  mode_ = Downloading;
  // Clears what an earlier attempt left behind when the user tries again. A total_ of 0 makes
  // statusText() say that it is still looking, and a lastSampleTime_ of -1 makes the next sample a
  // mere starting point.
  received_ = total_ = 0;
  shownProgress_ = 0;
  speed_ = 0;
  lastSampleTime_ = -1;
  refresh();
}

void UpdateDialog::showInstalling() {
  mode_ = Installing;
  refresh();
}

void UpdateDialog::showFailed(const QString& reason) {
  failure_ = reason;
  mode_ = Failed;
  refresh();
}

// Smooths the speed so that the time left does not jump: the first measured rate counts in full,
// later ones by 30 percent, so 100 followed by a rate of 200 gives 130. A sample at the same
// instant would divide by zero, and one with fewer bytes would give a negative rate; both are left
// out of the speed but still become the new base.
void UpdateDialog::setProgress(qint64 received, qint64 total) {
  received_ = received;
  total_ = total;
  const double at = now();
  if (lastSampleTime_ >= 0 && at > lastSampleTime_ && received >= lastSampleReceived_) {
    const double rate = double(received - lastSampleReceived_) / (at - lastSampleTime_);
    speed_ = speed_ == 0 ? rate : speed_ + 0.3 * (rate - speed_);
  }
  lastSampleReceived_ = received;
  lastSampleTime_ = at;
  if (mode_ == Downloading) status_->setText(statusText());
}

// Lists at most kShownNoteLines lines over all releases together, newest first. With one release
// of 12 English lines, 8 are written and the closing paragraph says 4 more. A tour presents the
// same releases_, so this returns nothing then.
QString UpdateDialog::releaseNotesSection() const {
  int total = 0;
  for (const update::ReleaseNotes& release : releases_) total += int(release.notes.size());
  if (tour_ || total <= 0) return {};
  const bool german = currentLanguage() == QLatin1String("de");
  QString html;
  if (releases_.size() == 1)
    html += kd::tr("<p style='color:%1; margin-bottom:2px'>What is new</p>").arg(colour(ThemeRole::textMuted));
  int written = 0;
  // The limit is tested here as well as in the inner loop, so no heading of a further release
  // starts once it is reached.
  for (int i = 0; i < releases_.size() && written < kShownNoteLines; ++i) {
    const update::ReleaseNotes& release = releases_.at(i);
    if (releases_.size() > 1)
      html += kd::tr("<p style='color:%1; font-weight:600; margin:%2px 0 2px 0'>New in %3</p>")
                  .arg(colour(i == 0 ? ThemeRole::text : ThemeRole::textMuted), QString::number(i == 0 ? 0 : 12),
                       update::versionText(release.version));
    html += QStringLiteral("<table cellspacing='0' cellpadding='0' style='margin:0'>");
    // The language is chosen per release: one without German lines falls back to its English ones
    // among German neighbours.
    const QStringList& lines = german && !release.notesDe.isEmpty() ? release.notesDe : release.notes;
    for (const QString& line : lines) {
      if (written >= kShownNoteLines) break;
      // Both values go in through a single arg() call, so a "%1" inside a note line is not taken
      // for a placeholder.
      html += QStringLiteral("<tr><td style='color:%1; padding:3px 10px 3px 0'>&#9642;</td>"
                             "<td style='padding:3px 0'>%2</td></tr>")
                  .arg(colour(ThemeRole::accent), line.toHtmlEscaped());
      ++written;
    }
    html += QStringLiteral("</table>");
  }
  if (written < total)
    html += kd::tr("<p style='color:%1; margin:6px 0 0 0'>and %2 more, on ")
                .arg(colour(ThemeRole::textMuted), QString::number(total - written)) +
            productDomain() + QStringLiteral("</p>");
  return html;
}

QString UpdateDialog::notesHtml() const {
  switch (mode_) {
    case Failed:
      return QStringLiteral("<p>%1</p>").arg(failure_.toHtmlEscaped());
    case Installing:
      // Only an AppImage is ever installed here; an installed copy is sent to the download page.
      return kd::tr("<p>Kadrelino closes now and starts again in the new version.</p>");
    case Offer: {
      QString html;
      if (mandatory_)
        html += kd::tr("<p style='font-weight:600'>This update is needed to go on working with Kadrelino.</p>");
      if (kind_ == update::InstallKind::UnpackedFolder)
        html += runsAsAppImage_ ? kd::tr("<p>This is the AppImage: fetch the new one from the download page.</p>")
                                : kd::tr("<p>Fetch the new version from the download page.</p>");
      return html + releaseNotesSection();
    }
    case Downloading:
    case Done:
      break;
  }
  return releaseNotesSection();
}

// Rebuilds everything that depends on the mode, and may be called again in the same mode, as
// setRunsAsAppImage() does; stateTime_ restarts each time. Texts and visibility come first,
// because the focus and fitSize() depend on them.
void UpdateDialog::refresh() {
  stateTime_ = now();
  const QString body = notesHtml();
  notes_->setText(body);
  // Beside a tour, an empty label would only take space. Without one it stays, since it holds the
  // layout's stretch.
  notes_->setVisible(!tour_ || !body.isEmpty());
  if (tour_) {
    tour_->setVisible(mode_ == Offer || mode_ == Downloading || mode_ == Done);
    // Without a tour the stage keeps its place in every mode, and fitSize() counts its height.
    stage_->setVisible(mode_ == Downloading || mode_ == Installing);
  }
  status_->setText(statusText());
  primary_->setVisible(mode_ != Downloading && mode_ != Installing);
  secondary_->setVisible(mode_ == Offer || mode_ == Downloading || mode_ == Failed);
  switch (mode_) {
    case Offer:
      primary_->setText(kind_ == update::InstallKind::UnpackedFolder ? kd::tr("Open download page")
                                                                     : kd::tr("Update now"));
      secondary_->setText(mandatory_ ? kd::tr("Quit Kadrelino") : kd::tr("Later"));
      break;
    case Downloading:
      secondary_->setText(kd::tr("Cancel"));
      break;
    case Installing:
      break;
    case Failed:
      primary_->setText(kd::tr("Try again"));
      secondary_->setText(kd::tr("Continue for now"));
      break;
    case Done:
      primary_->setText(kd::tr("OK"));
      break;
  }
  // isVisibleTo() tells whether the button would show along with the dialog. isVisible() would be
  // false during the constructor's refresh(), before the dialog is on screen.
  if (primary_->isVisibleTo(this)) primary_->setFocus(Qt::OtherFocusReason);
  fitSize();
  update();
}

QString UpdateDialog::titleText() const {
  const QString version = update::versionText(offered_);
  switch (mode_) {
    case Offer:
      return tour_ ? kd::tr("Kadrelino %1 is ready").arg(version) : kd::tr("A new Kadrelino is ready");
    case Downloading:
      return kd::tr("Downloading the update");
    case Installing:
      return kd::tr("Installing the update");
    case Failed:
      return kd::tr("The update did not work");
    case Done:
      if (tour_) return kd::tr("New in Kadrelino %1").arg(version);
      return releases_.isEmpty() ? kd::tr("Kadrelino is up to date") : kd::tr("Kadrelino was updated");
  }
  return {};
}

QString UpdateDialog::subtitleText() const {
  const QString separator = QStringLiteral("   \u00b7   ");
  if (tour_) {
    const QString count = tour_->changeCount() < 1
                              ? kd::tr("%1 highlights").arg(tour_->highlightCount())
                              : kd::tr("%1 highlights and %2 more changes")
                                    .arg(tour_->highlightCount())
                                    .arg(tour_->changeCount());
    if (mode_ == Done) return count;
    return kd::tr("You have %1").arg(update::versionText(running_)) + separator + count;
  }
  if (mode_ == Done) return kd::tr("You are now using version %1").arg(update::versionText(offered_));
  return kd::tr("Version %1").arg(update::versionText(offered_)) + separator +
         kd::tr("you have %1").arg(update::versionText(running_));
}

// Rounds up, so 12 seconds read as 15 s, 58 as 60 s and 61 as 2 min; zero seconds still read as 1
// s.
QString UpdateDialog::timeLeftText(double seconds) {
  const QString amount = seconds < 60
                             ? kd::tr("%1 s").arg(std::max(1, 5 * int(std::ceil(seconds / 5))))
                             : kd::tr("%1 min").arg(int(std::ceil(seconds / 60)));
  return kd::tr("about %1 left").arg(amount);
}

QString UpdateDialog::statusText() const {
  switch (mode_) {
    case Offer:
      if (kind_ == update::InstallKind::AppImage)
        return kd::tr("%1 MB. The new AppImage takes the place of this one and starts by itself.")
            .arg(megabytes(fullSize_));
      if (kind_ == update::InstallKind::Installed) {
        if (fullSize_ <= 0) return kd::tr("Kadrelino restarts by itself.");
        return kd::tr("Only the files that changed are fetched, usually far less than the %1 MB of the whole "
                      "installer. Kadrelino restarts by itself.")
            .arg(megabytes(fullSize_));
      }
      return {};
    case Downloading: {
      // No total is known yet, so there are no figures to show.
      if (total_ <= 0) return kd::tr("Looking at what has changed...");
      // A total below the full size means a partial download, and the text then names both. With 3
      // MB to fetch out of 60, half way reads as 1.5 of 3.0 MB, instead of 60 MB.
      QString text = total_ < fullSize_
                         ? kd::tr("Only what changed: %1 of %2 MB, instead of %3 MB for the whole installer")
                               .arg(megabytes(received_), megabytes(total_), megabytes(fullSize_))
                         : kd::tr("%1 MB of %2 MB").arg(megabytes(received_), megabytes(total_));
      // The time left needs a measured speed, which takes two usable samples; 20 MB left at 2 MB a
      // second gives about 10 s.
      if (speed_ > 0 && received_ < total_)
        text += QStringLiteral("  \u00b7  ") + timeLeftText(double(total_ - received_) / speed_);
      return text;
    }
    case Installing:
    case Failed:
    case Done:
      break;
  }
  return {};
}

int UpdateDialog::headerHeight() const {
  return tour_ ? 116 : 176;
}

// Without a tour, the height follows the wrapped texts between kDialogHeight and kTallestDialog.
// With one, the size is fixed by the screen: 960 by 716 at most, and 40 less than the available
// area where that is smaller, so 728 available pixels of height give 688.
void UpdateDialog::fitSize() {
  if (tour_) {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
      setFixedSize(920, 676);
      return;
    }
    const QRect available = screen->availableGeometry();
    setFixedSize(std::min(960, available.width() - 40), std::min(716, available.height() - 40));
    return;
  }
  // The style sheets set the font sizes, and they must be applied before heightForWidth() measures
  // the texts.
  for (QWidget* widget : {static_cast<QWidget*>(notes_), static_cast<QWidget*>(status_),
                          static_cast<QWidget*>(primary_)})
    widget->ensurePolished();
  const QMargins margins = layout()->contentsMargins();
  const int inner = kDialogWidth - margins.left() - margins.right();
  // Adds up the constructor's layout and has to change with it; the 16 is the spacing above the
  // buttons. With a status line of at most 18 pixels, all but the notes take 382, so notes up to
  // 122 pixels high fit the smallest height.
  int height = margins.top() + notes_->heightForWidth(inner) + stage_->height() +
               std::max(status_->heightForWidth(inner), 18) + 16 + primary_->minimumHeight() + margins.bottom();
  // Taking the present height into account means the dialog grows but does not shrink from mode to
  // mode, so the buttons do not jump upwards.
  height = std::clamp(std::max(height, this->height()), kDialogHeight, kTallestDialog);
  setFixedSize(kDialogWidth, height);
}

// Also called directly for Enter. A retry after a failure emits the same signal as the first
// attempt.
void UpdateDialog::primaryClicked() {
  switch (mode_) {
    case Done:
      accept();
      return;
    case Offer:
      if (kind_ == update::InstallKind::UnpackedFolder)
        Q_EMIT downloadPageRequested();
      else
        Q_EMIT updateRequested();
      return;
    case Failed:
      Q_EMIT updateRequested();
      return;
    case Downloading:
    case Installing:
      return;
  }
}

// Only reports the choice; the dialog stays open until its owner reacts, for instance with
// dismiss().
void UpdateDialog::secondaryClicked() {
  switch (mode_) {
    case Downloading:
      Q_EMIT cancelRequested();
      return;
    case Offer:
      if (mandatory_)
        Q_EMIT quitRequested();
      else
        Q_EMIT postponed();
      return;
    case Failed:
      Q_EMIT postponed();
      return;
    case Installing:
    case Done:
      return;
  }
}

// The flag must be set before close(): closing a visible QDialog runs reject(), which would
// otherwise treat it as the user's wish and might refuse.
void UpdateDialog::dismiss() {
  dismissing_ = true;
  close();
}

// Reached by Escape and by closing the window. Only a finished or dismissed dialog really closes
// here; in the other modes the user's wish is ignored or passed on as a signal.
void UpdateDialog::reject() {
  // Done has to be tested before the secondary button, which is hidden in that mode too.
  if (mode_ == Done || dismissing_) {
    QDialog::reject();
    return;
  }
  if (!secondary_->isVisibleTo(this)) return;  // installing: nothing stops it now
  // A mandatory offer cannot be waved away with Escape; the way out is the quit button.
  if (mode_ == Offer && mandatory_) return;
  if (mode_ == Downloading) {
    Q_EMIT cancelRequested();
    return;
  }
  Q_EMIT postponed();
}

void UpdateDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // In modes that hide the primary button, Enter falls through to QDialog.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && primary_->isVisibleTo(this)) {
    primaryClicked();
    return;
  }
  // The arrow keys turn the tour's pages only while it is showing. Other keys, Escape among them,
  // go on to QDialog, which calls reject() for Escape.
  if (tour_ && tour_->isVisibleTo(this)) {
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
      tour_->step(-1);
      return;
    }
    if (key == Qt::Key_Right || key == Qt::Key_Down) {
      tour_->step(+1);
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

// Dragging starts only in the header band. The window system moves the window where it can;
// otherwise the dialog follows the mouse itself, keeping the distance between pointer and corner:
// pressed at 500, 300 with the corner at 400, 250, a pointer at 520, 310 puts the corner at 420,
// 260.
void UpdateDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || event->position().y() > headerHeight()) return;
  QWindow* handle = windowHandle();
  if (handle && handle->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void UpdateDialog::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void UpdateDialog::mouseReleaseEvent(QMouseEvent* event) {
  Q_UNUSED(event);
  dragging_ = false;
}

}  // namespace kd

#include "moc_update_dialog.cpp"
