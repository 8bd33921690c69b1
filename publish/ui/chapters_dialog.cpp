/*
 * Shows the chapter list made from the document's markers and lets the user copy it or save it as
 * a text file. The constructor builds the widgets, and refreshChapters fills them, once at the
 * start and again whenever the range box is toggled. Copy and Save take the text from the edit
 * field instead of computing it again, so what the user typed there goes along. Both close the
 * dialog after success and report in the main window's status bar.
 */
#include "publish/ui/chapters_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "publish/chapter_list.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/message_box.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

constexpr int kStatusMs = 6000;

// Style sheet rules that depend on a dynamic property are matched when a widget is polished. After
// a property changes, the widget must go through this or it keeps its former look.
void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

// Without markers the dialog still opens, but as a hint on how to set them: the text field and
// state box are hidden and Copy and Save are disabled.
ChaptersDialog::ChaptersDialog(ProjectDocument* document, QWidget* window)
    : QDialog(window), document_(document), window_(window) {
  const Sequence& sequence = document_->sequence();
  const bool hasMarkers = !sequence.markers.empty();
  setObjectName(QStringLiteral("chaptersDialog"));
  setWindowTitle(kd::tr("Chapters for YouTube"));
  setMinimumWidth(500);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(12);

  auto* heading = new QLabel(kd::tr("Chapters for YouTube"), this);
  heading->setProperty("role", QStringLiteral("dialogHeading"));
  layout->addWidget(heading);

  auto* intro = new QLabel(this);
  intro->setWordWrap(true);
  if (hasMarkers) {
    intro->setText(kd::tr("Each marker starts a chapter and gives it its name. Paste the list into the video's "
                          "description and YouTube shows the chapters."));
    intro->setProperty("role", QStringLiteral("muted"));
  } else {
    intro->setText(kd::tr("No markers yet. Put the playhead where a chapter starts and press M; a double-click on "
                          "the marker gives it its name. Then come back here."));
  }
  layout->addWidget(intro);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("chaptersText"));
  text_->setMinimumHeight(190);
  text_->setFont(uiFont(10));
  text_->setVisible(hasMarkers);
  layout->addWidget(text_);

  stateBox_ = new QFrame(this);
  stateBox_->setProperty("role", QStringLiteral("stateBox"));
  auto* stateLayout = new QHBoxLayout(stateBox_);
  stateLayout->setContentsMargins(14, 10, 14, 10);
  stateLayout->setSpacing(10);
  dot_ = new QLabel(stateBox_);
  dot_->setProperty("role", QStringLiteral("stateDot"));
  dot_->setFixedSize(10, 10);
  stateLayout->addWidget(dot_, 0, Qt::AlignTop);
  notes_ = new QLabel(stateBox_);
  notes_->setObjectName(QStringLiteral("chaptersNotes"));
  notes_->setWordWrap(true);
  notes_->setTextFormat(Qt::PlainText);
  stateLayout->addWidget(notes_, 1);
  layout->addWidget(stateBox_);

  fromIn_ = new QCheckBox(kd::tr("Count from In to Out, as an export of that range does"), this);
  fromIn_->setObjectName(QStringLiteral("chaptersFromIn"));
  // A negative point means it is not set; one set point is enough to offer the range.
  const bool hasRange = sequence.inPoint >= 0 || sequence.outPoint >= 0;
  fromIn_->setVisible(hasRange);
  // Starts from the export setting, so the times fit the video as it would be exported. Without a
  // range the hidden box stays unchecked, and refreshChapters, which reads it regardless, counts
  // the whole sequence.
  fromIn_->setChecked(hasRange && document_->project().exportSettings.useInOutRange);
  layout->addWidget(fromIn_);

  auto* buttons = new QDialogButtonBox(this);
  copy_ = buttons->addButton(kd::tr("Copy"), QDialogButtonBox::AcceptRole);
  copy_->setObjectName(QStringLiteral("chaptersCopy"));
  copy_->setProperty("primary", true);
  // The property was set after the button box had already created the button.
  repolish(copy_);
  save_ = buttons->addButton(kd::tr("Save as Text File..."), QDialogButtonBox::ActionRole);
  save_->setObjectName(QStringLiteral("chaptersSave"));
  buttons->addButton(QDialogButtonBox::Close);
  // Needed because chapterList adds an opening chapter even without markers, so the text field is
  // not empty in that case.
  copy_->setEnabled(hasMarkers);
  save_->setEnabled(hasMarkers);
  layout->addWidget(buttons);

  // Must follow the creation of the text field, state box, dot, notes and range box, since it
  // touches them all. The toggled signal is connected afterwards, so the setChecked above causes
  // no early call.
  refreshChapters();
  connect(fromIn_, &QCheckBox::toggled, this, &ChaptersDialog::refreshChapters);
  // Copy and Save close the dialog themselves, only once they succeeded.
  connect(copy_, &QPushButton::clicked, this, &ChaptersDialog::copyChapters);
  connect(save_, &QPushButton::clicked, this, &ChaptersDialog::saveChapters);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ChaptersDialog::~ChaptersDialog() = default;

// Rewrites the text field completely, so toggling the range box replaces edits made there.
void ChaptersDialog::refreshChapters() {
  const Sequence& sequence = document_->sequence();
  const bool counted = fromIn_->isChecked();
  // Each unset point falls back to its end of the sequence. With In at 100, Out unset and a
  // duration of 900 the range is 100 to 900, and chapterProblems gets a length of 800; with only
  // Out at 300 it is 0 to 300.
  const qint64 from = counted ? std::max<qint64>(0, sequence.inPoint) : 0;
  const qint64 to = counted && sequence.outPoint >= 0 ? sequence.outPoint : sequence.duration();
  const std::vector<Chapter> chapters = chapterList(sequence, from, to, kd::tr("Intro"));
  text_->setPlainText(chapterText(chapters, sequence.frameRate));
  const QStringList problems = chapterProblems(chapters, to - from, sequence.frameRate);
  QString state;
  if (!problems.isEmpty()) {
    notes_->setText(problems.join(QLatin1Char('\n')));
    state = QStringLiteral("warning");
  } else {
    const qint64 count = qint64(chapters.size());
    notes_->setText(
        kd::trN("YouTube will show this list as %1 chapter.", "YouTube will show this list as %1 chapters.", count)
            .arg(count));
    state = QStringLiteral("ok");
  }
  // The box and its dot are separate widgets, so each gets the property and its own repolish.
  stateBox_->setProperty("state", state);
  dot_->setProperty("state", state);
  repolish(stateBox_);
  repolish(dot_);
  stateBox_->setVisible(!sequence.markers.empty());
}

void ChaptersDialog::showStatus(const QString& message) {
  // If the parent window is not a QMainWindow, the message is dropped. The main window's bar is
  // used because this dialog closes right after the message.
  if (auto* main = qobject_cast<QMainWindow*>(window_)) main->statusBar()->showMessage(message, kStatusMs);
}

void ChaptersDialog::copyChapters() {
  QApplication::clipboard()->setText(text_->toPlainText());
  showStatus(kd::tr("Chapters copied. Paste them into the video's description."));
  accept();
}

void ChaptersDialog::saveChapters() {
  const QString fileName = kd::tr("%1 chapters.txt").arg(document_->displayName());
  const QString output = document_->project().exportSettings.outputPath;
  // Suggests the folder of the last export path, then the project's folder, then the home folder,
  // taking the first that is set.
  const QString folder = !output.isEmpty()                    ? QFileInfo(output).absolutePath()
                         : !document_->folderPath().isEmpty() ? document_->folderPath()
                                                              : QDir::homePath();
  const QString path = askSaveFileName(this, kd::tr("Save Chapters"), folder + QLatin1Char('/') + fileName,
                                       kd::tr("Text file (*.txt)"));
  if (path.isEmpty()) return;
  // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed save
  // leaves an existing file as it was.
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  // The chain stops at the first failure: nothing is written if opening failed, and nothing is
  // committed if write returned -1.
  written = written && file.write(text_->toPlainText().toUtf8()) >= 0;
  written = written && file.commit();
  if (!written) {
    // The reason is fetched before cancelWriting, so that it describes the step that failed.
    const QString why = file.errorString();
    file.cancelWriting();
    informUser(this, MessageKind::Warning, kd::tr("Save Chapters"), kd::tr("The file could not be written: %1").arg(why));
    // Returns without accept(), so the dialog stays open with its text and the user can try
    // another place.
    return;
  }
  showStatus(kd::tr("Chapters saved as %1.").arg(QFileInfo(path).fileName()));
  accept();
}

void showChaptersDialog(ProjectDocument& document, QWidget* window) {
  ChaptersDialog dialog(&document, window);
  // exec() blocks until the dialog closes, so the document only has to live as long as this call.
  dialog.exec();
}

}  // namespace kd

#include "moc_chapters_dialog.cpp"
