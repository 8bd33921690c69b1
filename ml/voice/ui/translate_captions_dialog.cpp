/*
 * Lets the user pick a subtitle track and a language pair, and says beforehand whether and how
 * that pair can be translated. The constructor fills the boxes, connects their signals last and
 * then sets the first state through preselect(). A change of track runs preselect(), which sets
 * both language boxes and ends in updateNote(); a change of either language goes straight to
 * updateNote(). The dialog translates nothing itself: the choice is read through trackId() and
 * direction().
 */
#include "ml/voice/ui/translate_captions_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// The format is set before the text, so Qt does not guess: under the default AutoText a string
// such as "<b>x</b>" would be rendered as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

// findData() gives -1 for a code the box does not offer, for instance a track without a known
// language; the first entry is taken then.
void selectData(QComboBox* box, const QString& code) {
  const int found = box->findData(code);
  box->setCurrentIndex(found >= 0 ? found : 0);
}

}  // namespace

TranslateCaptionsDialog::TranslateCaptionsDialog(const std::vector<Track>& tracks, QWidget* parent)
    : QDialog(parent), tracks_(tracks) {
  setObjectName(QStringLiteral("translateCaptionsDialog"));
  setWindowTitle(kd::tr("Translate Captions"));
  setMinimumWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 18, 22, 16);
  layout->setSpacing(10);

  QLabel* heading = plainLabel(kd::tr("Translate captions"), this);
  heading->setFont(displayFont(600, 21));
  heading->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme()[6].name()));
  layout->addWidget(heading);
  QLabel* intro = plainLabel(
      kd::tr("A new subtitle track in the other language, at the same times. The track you translate is hidden, "
             "not deleted."),
      this);
  intro->setWordWrap(true);
  intro->setProperty("role", "muted");
  layout->addWidget(intro);

  auto* form = new QFormLayout;
  form->setHorizontalSpacing(14);
  // Each entry carries its index in tracks_ as data, not its name, so two tracks of the same name
  // stay distinct for trackId() and preselect().
  track_ = new QComboBox(this);
  track_->setObjectName(QStringLiteral("translateTrack"));
  // Combo box entries are plain text already; a name like "<b>x</b>" shows as typed.
  for (int i = 0; i < int(tracks_.size()); ++i) track_->addItem(tracks_[size_t(i)].name, i);
  from_ = new QComboBox(this);
  from_->setObjectName(QStringLiteral("translateFrom"));
  for (const QString& code : translationSourceLanguages()) from_->addItem(translationLanguageName(code), code);
  to_ = new QComboBox(this);
  to_->setObjectName(QStringLiteral("translateTo"));
  for (const QString& code : translationTargetLanguages()) to_->addItem(translationLanguageName(code), code);
  form->addRow(kd::tr("Subtitle track"), track_);
  form->addRow(kd::tr("From"), from_);
  form->addRow(kd::tr("Into"), to_);
  layout->addLayout(form);

  note_ = plainLabel({}, this);
  note_->setObjectName(QStringLiteral("translateNote"));
  note_->setWordWrap(true);
  note_->setProperty("role", "muted");
  layout->addWidget(note_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The standard Ok button is kept and only renamed, so its accept role still drives accepted().
  translate_ = buttons->button(QDialogButtonBox::Ok);
  translate_->setText(kd::tr("Translate"));
  translate_->setProperty("primary", true);
  buttons->button(QDialogButtonBox::Cancel)->setText(kd::tr("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Connected only now because adding the first item to a box already changes its current index;
  // an earlier connection would run preselect() before the other boxes and the note exist.
  connect(track_, &QComboBox::currentIndexChanged, this, [this] { preselect(); });
  connect(from_, &QComboBox::currentIndexChanged, this, [this] { updateNote(); });
  connect(to_, &QComboBox::currentIndexChanged, this, [this] { updateNote(); });
  preselect();
}

// With no tracks currentData() is invalid and toInt() gives 0, so the check against the size is
// what turns an empty list into an empty id.
QString TranslateCaptionsDialog::trackId() const {
  const int index = track_->currentData().toInt();
  return index >= 0 && index < int(tracks_.size()) ? tracks_[size_t(index)].id : QString();
}

TranslationDirection TranslateCaptionsDialog::direction() const {
  return {from_->currentData().toString(), to_->currentData().toString()};
}

QString TranslateCaptionsDialog::note() const { return note_->text(); }

bool TranslateCaptionsDialog::translateEnabled() const { return translate_->isEnabled(); }

// A German track gives "de" into "en", an English one "en" into "de". A track whose language is
// not offered leaves From on its first entry.
void TranslateCaptionsDialog::preselect() {
  const int index = track_->currentData().toInt();
  const QString language = index >= 0 && index < int(tracks_.size()) ? tracks_[size_t(index)].language : QString();
  {
    // One note at the end, not one per box.
    const QSignalBlocker blockFrom(from_);
    const QSignalBlocker blockTo(to_);
    selectData(from_, language);
    // Into is derived from what From really shows after the fallback, not from the track's
    // language, so that the pair fits what the user sees.
    selectData(to_, from_->currentData().toString() == QLatin1String("en") ? QStringLiteral("de")
                                                                           : QStringLiteral("en"));
  }
  // Needed because the blocked boxes did not report their change.
  updateNote();
}

void TranslateCaptionsDialog::updateNote() {
  const TranslationDirection chosen = direction();
  const std::vector<TranslationDirection> route = translationRoute(chosen);
  QString text;
  if (chosen.from == chosen.to) {
    text = kd::tr("Choose another language to translate into.");
  } else if (route.empty()) {
    text = kd::tr("There is no model for %1 yet.").arg(translationDirectionLabel(chosen));
  } else {
    // A route lists the directions to run one after the other; more than one means that English
    // lies in between and two models are needed.
    const bool throughEnglish = route.size() > 1;
    if (translationRouteInstalled(chosen)) {
      text = throughEnglish ? kd::tr("Runs on this computer, through English.") : kd::tr("Runs on this computer.");
    } else {
      // The number is put into the translated sentence before the host name is joined on, so 300
      // gives "(300 MB from " and then the host. The host name is never searched for placeholders.
      const QString megabytes = QString::number(translationDownloadMegabytes(chosen));
      text = (throughEnglish
                  ? kd::tr("Runs on this computer, through English. The first time, the two models are downloaded "
                           "once (%1 MB from ")
                  : kd::tr("Runs on this computer. The first time, the model for this direction is downloaded once "
                           "(%1 MB from "))
                 .arg(megabytes) +
             translationHostName() + QStringLiteral(").");
    }
  }
  note_->setText(text);
  // An empty route means there is nothing to run, so Translate is enabled only with at least one
  // step.
  translate_->setEnabled(!route.empty());
}

}  // namespace kd

#include "moc_translate_captions_dialog.cpp"
