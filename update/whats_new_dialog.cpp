/*
 * Builds the what's-new dialog without showing it. The releases are first reduced to a short list
 * of distinct note lines grouped by version, and that list then decides the title, whether version
 * headings appear and whether there is a notes label at all. The widgets are children of the
 * dialog, so they are destroyed with it.
 */
#include "update/whats_new_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/log.h"
#include "app/core/translation.h"

namespace kd {

namespace {

// The window keeps to a few lines; the newest release's lines come first and a line that an older
// release repeats is shown once.
constexpr int kShownLines = 8;

struct Shown {
  update::Version version;
  QStringList lines;
};

// taken is shared by all releases, so both the limit and the duplicate check span the whole list.
// If the first release gives 6 distinct lines and the next has 5, one of them a repeat, only 2 of
// its 4 new lines fit into the 8.
QList<Shown> linesToShow(const update::Version& running, const QList<update::ReleaseNotes>& releases) {
  QList<Shown> shown;
  QStringList taken;
  for (const update::ReleaseNotes& release : update::releasesBetween(releases, {}, running)) {
    Shown entry{release.version, {}};
    for (const QString& line : release.notes) {
      if (taken.size() >= kShownLines) break;
      if (taken.contains(line)) continue;
      taken.append(line);
      entry.lines.append(line);
    }
    // A release whose lines were all repeats or past the limit gets no entry, so no heading
    // appears without lines below it.
    if (!entry.lines.isEmpty()) shown.append(entry);
  }
  return shown;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this QLabel guesses the format, and a note that looks like markup would be rendered as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QDialog* openWhatsNewDialog(const update::Version& running, const QList<update::ReleaseNotes>& releases,
                            QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("whatsNew"));
  dialog->setWindowTitle(kd::tr("What's New in Kadrelino"));
  auto* layout = new QVBoxLayout(dialog);

  const QList<Shown> shown = linesToShow(running, releases);
  QLabel* title =
      plainLabel(shown.isEmpty() ? kd::tr("Kadrelino is up to date") : kd::tr("Kadrelino was updated"), dialog);
  title->setObjectName(QStringLiteral("whatsNewTitle"));
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  layout->addWidget(title);
  layout->addWidget(plainLabel(kd::tr("You are now using version %1").arg(update::versionText(running)), dialog));

  QStringList notes;
  for (const Shown& entry : shown) {
    // A single release needs no heading, as the label above already names the running version.
    if (shown.size() > 1) notes.append(kd::tr("New in %1").arg(update::versionText(entry.version)));
    for (const QString& line : entry.lines) notes.append(QStringLiteral("\u2022 ") + line);
  }
  if (!notes.isEmpty()) {
    QLabel* lines = plainLabel(notes.join(QLatin1Char('\n')), dialog);
    lines->setObjectName(QStringLiteral("whatsNewNotes"));
    layout->addSpacing(8);
    lines->setContentsMargins(4, 0, 0, 8);
    layout->addWidget(lines);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog->setMinimumWidth(520);
  return dialog;
}

}  // namespace kd
