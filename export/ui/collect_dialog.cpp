/*
 * Shows what collecting a project would copy, checks the destination, and runs the copy once the
 * dialog is accepted. Its widgets are built and connected first, then the default destination is
 * set and the first plan made. Each new plan ends in validateDestination, which decides whether
 * Collect is enabled; typing a destination repeats that check alone, against the plan already
 * held. runCollectProject takes its own copies of the destination, project and plan, hands them to
 * a worker, and keeps the interface alive until the worker ends.
 */
#include "export/ui/collect_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

#include "app/core/translation.h"
#include "export/ui/film_progress.h"
#include "model/document/project_document.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// More would only make the window taller; the count says the rest.
constexpr int kShownUnusual = 12;

// Both the default destination and Browse append this name, so the collection gets a folder of its
// own inside the one chosen.
QString collectedName(const ProjectDocument& document) {
  return kd::tr("%1 (collected)").arg(document.displayName());
}

}  // namespace

CollectDialog::CollectDialog(ProjectDocument* document, QWidget* parent) : QDialog(parent), document_(document) {
  setObjectName(QStringLiteral("collectDialog"));
  setWindowTitle(kd::tr("Collect Project"));
  setMinimumWidth(560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(10);

  addIntroduction(layout);
  addSummaryTile(layout);
  QPushButton* browse = addDestinationRows(layout);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("collectError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setProperty("role", QStringLiteral("error"));
  layout->addWidget(error_);

  QDialogButtonBox* buttons = addButtonRow(layout);

  // Accepting only closes the dialog; the copy starts when runCollectProject is called.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &CollectDialog::browseDestination);
  connect(proxies_, &QCheckBox::toggled, this, &CollectDialog::updatePlan);
  connect(destination_, &QLineEdit::textChanged, this, &CollectDialog::validateDestination);

  // The destination comes before the plan, because updatePlan ends by checking it.
  setDefaultDestination();
  updatePlan();
}

void CollectDialog::addIntroduction(QVBoxLayout* layout) {
  auto* heading = new QLabel(kd::tr("Collect project"), this);
  heading->setFont(displayFont(600, 21));
  heading->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme()[ThemeRole::text].name()));
  layout->addWidget(heading);

  auto* description = new QLabel(
      kd::tr("Copies the project and every file it uses into one folder you can archive or move to another computer. "
             "Your original project and media are not changed. Caches (thumbnails, waveforms, autosaves) are not "
             "copied; they are rebuilt when needed."),
      this);
  description->setWordWrap(true);
  description->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(description);
  layout->addSpacing(4);
}

void CollectDialog::addSummaryTile(QVBoxLayout* layout) {
  auto* tile = new QFrame(this);
  tile->setProperty("role", QStringLiteral("tile"));
  auto* tileLayout = new QVBoxLayout(tile);
  tileLayout->setContentsMargins(14, 10, 14, 10);
  tileLayout->setSpacing(2);
  auto* caption = new QLabel(kd::tr("What is copied"), tile);
  caption->setProperty("role", QStringLiteral("muted"));
  tileLayout->addWidget(caption);
  summary_ = new QLabel(tile);
  summary_->setObjectName(QStringLiteral("collectSummary"));
  summary_->setWordWrap(true);
  summary_->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
  tileLayout->addWidget(summary_);
  unusual_ = new QLabel(tile);
  unusual_->setObjectName(QStringLiteral("collectUnusual"));
  // File paths are shown here. As plain text, a name that contains markup appears letter for
  // letter instead of being rendered.
  unusual_->setTextFormat(Qt::PlainText);
  unusual_->setWordWrap(true);
  unusual_->setProperty("role", QStringLiteral("muted"));
  unusual_->hide();
  tileLayout->addWidget(unusual_);
  layout->addWidget(tile);
}

QPushButton* CollectDialog::addDestinationRows(QVBoxLayout* layout) {
  auto* form = new QFormLayout;
  proxies_ = new QCheckBox(kd::tr("Include proxy files"), this);
  proxies_->setObjectName(QStringLiteral("collectProxies"));
  proxies_->setToolTip(kd::tr("Proxies can be regenerated from the originals, so they are left out by default."));
  form->addRow(QString(), proxies_);
  auto* destinationRow = new QHBoxLayout;
  destination_ = new QLineEdit(this);
  destination_->setObjectName(QStringLiteral("collectDestination"));
  destinationRow->addWidget(destination_, 1);
  auto* browse = new QPushButton(kd::tr("Browse..."), this);
  browse->setObjectName(QStringLiteral("collectBrowse"));
  // Push buttons in a dialog are auto-default, so without this Enter in the destination field
  // could open the folder picker.
  browse->setAutoDefault(false);
  destinationRow->addWidget(browse);
  form->addRow(kd::tr("Destination"), destinationRow);
  layout->addLayout(form);
  return browse;
}

QDialogButtonBox* CollectDialog::addButtonRow(QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(this);
  collect_ = buttons->addButton(kd::tr("Collect"), QDialogButtonBox::AcceptRole);
  collect_->setObjectName(QStringLiteral("collectStart"));
  collect_->setProperty("primary", true);
  // Style rules that depend on a property are matched when a widget is polished, so the button is
  // polished again after "primary" is set.
  collect_->style()->unpolish(collect_);
  collect_->style()->polish(collect_);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  return buttons;
}

void CollectDialog::setDefaultDestination() {
  const QString folder = document_->folderPath();
  // The absolutePath of a folder is its parent: for /films/trip the base is /films, which puts the
  // collection beside the project and not inside it.
  const QString base = !folder.isEmpty() ? QFileInfo(folder).absolutePath()
                                         : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  {
    // The change signal would run validateDestination against a plan that has not been made yet.
    const QSignalBlocker block(destination_);
    destination_->setText(QDir::toNativeSeparators(QDir(base).filePath(collectedName(*document_))));
  }
}

CollectDialog::~CollectDialog() = default;

QString CollectDialog::destination() const {
  return QDir::fromNativeSeparators(destination_->text().trimmed());
}

void CollectDialog::updatePlan() {
  plan_ = planProjectCollection(document_->wholeProject(), proxies_->isChecked());
  summary_->setText(describeCollectPlan(plan_));
  const QStringList unusual = unusualCollectSources(plan_, document_->folderPath());
  if (unusual.isEmpty()) {
    unusual_->hide();
  } else {
    // The count is used twice: trN picks the singular or plural text by it, and arg puts it into
    // that text.
    QStringList lines{kd::trN("%1 file lies outside the project folder or is no media, proxy or LUT file. Check it before you collect:",
                              "%1 files lie outside the project folder or are no media, proxy or LUT files. Check them before you collect:",
                              unusual.size())
                          .arg(unusual.size())};
    // With 15 such files the label shows the heading, 12 paths and "and 3 more".
    for (int i = 0; i < std::min<int>(kShownUnusual, unusual.size()); ++i) lines << QDir::toNativeSeparators(unusual[i]);
    if (unusual.size() > kShownUnusual) lines << kd::tr("and %1 more").arg(unusual.size() - kShownUnusual);
    unusual_->setText(lines.join(QLatin1Char('\n')));
    unusual_->show();
  }
  // The verdict depends on the plan too, so it can change although the destination text has not.
  validateDestination();
}

void CollectDialog::validateDestination() {
  const QString error = checkCollectDestination(plan_, destination());
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
  // While the destination is refused, the user cannot accept the dialog with Collect.
  collect_->setEnabled(error.isEmpty());
}

void CollectDialog::browseDestination() {
  const QString chosen = askExistingDirectory(this, kd::tr("Collect Into"), destination_->text());
  // An empty answer means the picker was cancelled, and the typed destination stays.
  if (chosen.isEmpty()) return;
  // Setting a different text emits textChanged, which checks the new destination.
  destination_->setText(QDir::toNativeSeparators(QDir(chosen).filePath(collectedName(*document_))));
}

CollectResult runCollectProject(CollectDialog& dialog) {
  // Everything the worker needs is copied here on the GUI thread, so the job touches neither the
  // dialog nor the document.
  const QString destination = dialog.destination();
  const Project project = dialog.document()->wholeProject();
  const CollectPlan plan = dialog.plan();
  // Both flags are shared pointers captured by value, so they live as long as the job or this
  // function still holds them.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto bytesDone = std::make_shared<std::atomic<qint64>>(0);

  // The bar counts in thousandths, since a byte count could exceed the int range it takes.
  QProgressDialog progress(kd::tr("Collecting project files..."), kd::tr("Cancel"), 0, 1000, dialog.parentWidget());
  useFilmProgressBar(&progress);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);

  QFuture<CollectResult> job = QtConcurrent::run(QThreadPool::globalInstance(), [destination, plan, project, cancel, bytesDone]() {
    return collectProject(project, plan, destination, [cancel, bytesDone](qint64 done, qint64) {
      // The callback works in both directions: it publishes the bytes copied and returns false
      // once Cancel has been pressed.
      bytesDone->store(done);
      return !cancel->load();
    });
  });
  // A plan of zero bytes would otherwise cause a division by zero below.
  const qint64 total = plan.totalBytes > 0 ? plan.totalBytes : 1;
  while (!job.isFinished()) {
    // With 3 of 12 GB copied this gives 250, a quarter of the bar.
    progress.setValue(static_cast<int>(bytesDone->load() * 1000 / total));
    // Cancelling only raises the flag. The loop goes on until the job has finished, so there is a
    // result to return in that case too.
    if (progress.wasCanceled()) cancel->store(true);
    // This function blocks its caller, so events are handled here to keep the window painted and
    // Cancel usable. processEvents returns early when nothing is waiting, and the short sleep
    // keeps the loop from spinning.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  // Reaching the maximum makes the progress dialog reset and hide itself, also when little or
  // nothing was copied.
  progress.setValue(1000);
  return job.result();
}

}  // namespace kd

#include "moc_collect_dialog.cpp"
