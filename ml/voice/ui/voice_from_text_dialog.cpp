/*
 * Builds the controls of the window, restores the last choices from QSettings and keeps rows,
 * buttons and status line in step with them. The constructor adds the rows first, connects the
 * signals after that and then calls refresh(), which derives the widgets' state from the text, the
 * chosen voice, the clip and whether a job runs. Handlers store a changed choice and call
 * refresh() where the display depends on it. The buttons lead to speak() and stop(), and a
 * finished job comes back through watcher_ to showResult().
 */
#include "ml/voice/ui/voice_from_text_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ml/voice/natural_voice.h"
#include "ml/voice/natural_voice_files.h"
#include "ml/voice/system_voices.h"
#include "record/recording_files.h"
#include "ui/kit/file_dialogs.h"

namespace kd {
namespace {

// The names under which the choices outlive the window. After a change of name the old value is no
// longer found and the default applies.
constexpr auto kVoiceKey = "voiceFromText/voice";
constexpr auto kRateKey = "voiceFromText/rate";
constexpr auto kLanguageKey = "voiceFromText/language";
constexpr auto kClipKey = "voiceFromText/clip";
// These ids are the data of the voice box entries and are also what gets stored. speak() compares
// with the literal "natural-clip", so both places must change together.
const QString kNaturalId = QStringLiteral("natural");
const QString kNaturalClipId = QStringLiteral("natural-clip");

// Equal slider steps multiply the speed by an equal factor. Position 0 gives 1.0, 6 gives about
// 1.93 and -6 about 0.52. speakNaturally() repeats this formula, so a change here must be made
// there too, or the label shows another speed than the one spoken.
double speedFactor(int position) { return std::pow(3.0, position / 10.0); }

// "Microsoft Test Desktop" with the language "de-DE" becomes "Test (Deutsch), eSpeak NG". Without
// a language, or without a native name for it, the parentheses are left out.
QString systemVoiceLabel(const SystemVoice& voice) {
  QString name = voice.name;
  name.remove(QStringLiteral("Microsoft "));
  name.remove(QStringLiteral(" Desktop"));
  if (!voice.language.isEmpty()) {
    const QString native = QLocale(voice.language).nativeLanguageName();
    if (!native.isEmpty()) name = QStringLiteral("%1 (%2)").arg(name, native);
  }
  // This build's system voices are eSpeak NG's.
  return kd::tr("%1, eSpeak NG").arg(name);
}

}  // namespace

QString languageDisplayName(const QString& code) {
  QString name = QLocale(code).nativeLanguageName();
  // The check keeps the write to name[0] off an empty string; a language without a native name
  // stays empty.
  if (!name.isEmpty()) name[0] = name.at(0).toUpper();
  return name;
}

// stopFlag_ is made once and shared with the jobs, which hold a reference of their own and read it
// from another thread, hence the atomic.
VoiceFromTextDialog::VoiceFromTextDialog(ProjectDocument* document, QWidget* parent)
    : QDialog(parent), document_(document), stopFlag_(std::make_shared<std::atomic<bool>>(false)) {
  setWindowTitle(kd::tr("Voice from Text"));
  setMinimumWidth(480);
  auto* layout = new QVBoxLayout(this);

  textEdit_ = new QPlainTextEdit;
  textEdit_->setObjectName(QStringLiteral("ttsText"));
  textEdit_->setPlaceholderText(kd::tr("Type what the voice says"));
  textEdit_->setMinimumHeight(140);
  layout->addWidget(textEdit_, 1);

  // The row methods below add to form_, so it has to exist before them; it joins the window's
  // layout only in addButtonsAndStatus().
  form_ = new QFormLayout;
  QSettings settings;
  // Any program language other than German counts as English here. The value orders the voices and
  // is the language chosen when none is stored.
  const QString defaultLanguage = currentLanguage() == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");

  addVoiceRow(settings, defaultLanguage);
  QPushButton* chooseButton = addClipRow(settings);
  addLanguageAndSpeedRows(settings, defaultLanguage);
  addButtonsAndStatus(layout);

  // Connected after the initial choices, so that building the window writes no setting.
  connectControls(chooseButton);
  refresh();
}

void VoiceFromTextDialog::addVoiceRow(const QSettings& settings, const QString& defaultLanguage) {
  voiceBox_ = new QComboBox;
  voiceBox_->setObjectName(QStringLiteral("ttsVoice"));
  if (naturalVoiceAvailable()) {
    voiceBox_->addItem(kd::tr("Natural voice"), kNaturalId);
    voiceBox_->addItem(kd::tr("Natural voice from a clip"), kNaturalClipId);
  }
  std::vector<SystemVoice> voices = systemVoices();
  // Kept for idleStatus(), which mentions the voices that need no download only if there are some.
  hasSystemVoice_ = !voices.empty();
  // The comparison only separates matching from other languages, and the stable sort keeps the
  // given order within both groups. With "de" the list en-US, de-DE, fr-FR, de-AT becomes de-DE,
  // de-AT, en-US, fr-FR.
  std::stable_sort(voices.begin(), voices.end(), [&](const SystemVoice& a, const SystemVoice& b) {
    return a.language.startsWith(defaultLanguage) && !b.language.startsWith(defaultLanguage);
  });
  // A separator makes sense only between two groups, so it is left out when either is empty.
  if (voiceBox_->count() > 0 && !voices.empty()) voiceBox_->insertSeparator(voiceBox_->count());
  for (const SystemVoice& voice : voices) voiceBox_->addItem(systemVoiceLabel(voice), voice.id);
  // A stored voice that is no longer offered gives -1, and the first entry is taken instead.
  const int storedVoice = voiceBox_->findData(settings.value(QLatin1String(kVoiceKey)).toString());
  voiceBox_->setCurrentIndex(std::max(0, storedVoice));
  form_->addRow(kd::tr("Voice"), voiceBox_);
}

QPushButton* VoiceFromTextDialog::addClipRow(const QSettings& settings) {
  // Label and button sit in one widget so that refresh() can show or hide the whole row with
  // setRowVisible().
  clipRow_ = new QWidget;
  auto* clipLayout = new QHBoxLayout(clipRow_);
  clipLayout->setContentsMargins(0, 0, 0, 0);
  clipLabel_ = new QLabel;
  clipLabel_->setObjectName(QStringLiteral("ttsClip"));
  clipLabel_->setTextFormat(Qt::PlainText);  // file names come from outside
  auto* chooseButton = new QPushButton(kd::tr("Choose Clip..."));
  chooseButton->setObjectName(QStringLiteral("ttsChooseClip"));
  chooseButton->setToolTip(kd::tr("A few seconds of one person speaking, from a sound or video file. Use only "
                                  "voices you may use, such as your own."));
  clipLayout->addWidget(clipLabel_, 1);
  clipLayout->addWidget(chooseButton, 0);
  clipPath_ = settings.value(QLatin1String(kClipKey)).toString();
  form_->addRow(kd::tr("Clip"), clipRow_);
  return chooseButton;
}

void VoiceFromTextDialog::addLanguageAndSpeedRows(const QSettings& settings, const QString& defaultLanguage) {
  languageBox_ = new QComboBox;
  languageBox_->setObjectName(QStringLiteral("ttsLanguage"));
  QStringList codes = naturalVoiceLanguages();
  // Sorted by the name shown, not by the code: "fi" is shown as "Suomi" and so comes after "fr",
  // "Français".
  std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
    return QString::localeAwareCompare(languageDisplayName(a), languageDisplayName(b)) < 0;
  });
  for (const QString& code : codes) languageBox_->addItem(languageDisplayName(code), code);
  const int storedLanguage = languageBox_->findData(settings.value(QLatin1String(kLanguageKey), defaultLanguage).toString());
  languageBox_->setCurrentIndex(std::max(0, storedLanguage));
  form_->addRow(kd::tr("Language"), languageBox_);

  speedSlider_ = new QSlider(Qt::Horizontal);
  speedSlider_->setObjectName(QStringLiteral("ttsRate"));
  // The range comes before the value, as a slider limits a value to its current range and the
  // default range starts at 0: a stored -3 would become 0.
  speedSlider_->setRange(-6, 6);
  speedSlider_->setValue(std::clamp(settings.value(QLatin1String(kRateKey), 0).toInt(), -6, 6));
  speedLabel_ = new QLabel;
  speedLabel_->setMinimumWidth(48);
  auto* speedLayout = new QHBoxLayout;
  speedLayout->addWidget(speedSlider_, 1);
  speedLayout->addWidget(speedLabel_, 0);
  form_->addRow(kd::tr("Speed"), speedLayout);
}

void VoiceFromTextDialog::addButtonsAndStatus(QVBoxLayout* layout) {
  auto* buttons = new QHBoxLayout;
  listenButton_ = new QPushButton(kd::tr("Listen"));
  listenButton_->setObjectName(QStringLiteral("ttsListen"));
  stopButton_ = new QPushButton(kd::tr("Stop"));
  stopButton_->setObjectName(QStringLiteral("ttsStop"));
  stopButton_->hide();
  addButton_ = new QPushButton(kd::tr("Add to Timeline"));
  addButton_->setObjectName(QStringLiteral("ttsAdd"));
  addButton_->setProperty("primary", true);
  addButton_->setToolTip(kd::tr("Puts the spoken text at the playhead, on a free audio track"));
  buttons->addWidget(listenButton_);
  buttons->addWidget(stopButton_);
  buttons->addStretch(1);
  buttons->addWidget(addButton_);

  // The text field was added earlier with stretch 1, the form gets 0, so extra height goes to the
  // text.
  layout->addLayout(form_, 0);
  layout->addLayout(buttons);
  statusLabel_ = new QLabel;
  statusLabel_->setObjectName(QStringLiteral("ttsStatus"));
  statusLabel_->setTextFormat(Qt::PlainText);  // runtime and decoder messages carry paths and names
  statusLabel_->setWordWrap(true);
  statusLabel_->setProperty("role", "muted");
  layout->addWidget(statusLabel_);
}

void VoiceFromTextDialog::connectControls(QPushButton* chooseButton) {
  connect(textEdit_, &QPlainTextEdit::textChanged, this, &VoiceFromTextDialog::refresh);
  connect(speedSlider_, &QSlider::valueChanged, this, [this](int value) {
    QSettings().setValue(QLatin1String(kRateKey), value);
    refresh();
  });
  // The choice is stored, the rows follow it, and a natural voice starts loading at once so that
  // it may be ready by the time the user presses Listen. For other voices the last call does
  // nothing.
  connect(voiceBox_, &QComboBox::currentIndexChanged, this, [this] {
    QSettings().setValue(QLatin1String(kVoiceKey), voiceBox_->currentData().toString());
    refresh();
    startLoadingNaturalVoice();
  });
  // No refresh() here, since no label, row or button depends on the language.
  connect(languageBox_, &QComboBox::currentIndexChanged, this,
          [this] { QSettings().setValue(QLatin1String(kLanguageKey), languageBox_->currentData().toString()); });
  connect(chooseButton, &QPushButton::clicked, this, [this] { (void)chooseClip(); });
  connect(listenButton_, &QPushButton::clicked, this, [this] { speak(true); });
  connect(addButton_, &QPushButton::clicked, this, [this] { speak(false); });
  connect(stopButton_, &QPushButton::clicked, this, &VoiceFromTextDialog::stop);
  // A future can finish without a result, and result() may be called only when there is one.
  connect(&watcher_, &QFutureWatcher<VoiceJobResult>::finished, this, [this] {
    if (watcher_.future().resultCount() > 0) showResult(watcher_.result());
  });
}

QString VoiceFromTextDialog::currentVoiceId() const { return voiceBox_->currentData().toString(); }

// Also false for an empty voice box, whose current data gives an empty id.
bool VoiceFromTextDialog::isNaturalVoice() const {
  const QString id = currentVoiceId();
  return id == kNaturalId || id == kNaturalClipId;
}

// There is no separate flag: a job counts as running from setFuture() until its future has
// finished.
bool VoiceFromTextDialog::isBusy() const { return watcher_.isRunning(); }

// The order of the checks matters: an empty box first, since isNaturalVoice() is false for it too
// and the eSpeak NG line would be shown; then the system voices, the installed model, and last the
// model still to be downloaded.
QString VoiceFromTextDialog::idleStatus() const {
  const QString folder = QDir::toNativeSeparators(recordingsFolder(document_));
  if (voiceBox_->count() == 0) return kd::tr("There is no voice on this computer. Install eSpeak NG to speak text.");
  if (!isNaturalVoice()) return kd::tr("Spoken by eSpeak NG on this computer; nothing is uploaded. Saved to %1").arg(folder);
  if (naturalVoiceInstalled())
    return kd::tr("Read by a model on this computer; nothing is uploaded. Saved to %1").arg(folder);
  const QString megabytes = QString::number(naturalVoiceDownloadMegabytes());
  if (hasSystemVoice_)
    return kd::tr("Natural voices need a download of %1 MB once; the eSpeak NG voices need none. Saved to %2")
        .arg(megabytes, folder);
  return kd::tr("Natural voices need a download of %1 MB once. Saved to %2").arg(megabytes, folder);
}

void VoiceFromTextDialog::refresh() {
  const bool busy = isBusy();
  const bool natural = isNaturalVoice();
  const bool fromClip = currentVoiceId() == kNaturalClipId;
  form_->setRowVisible(clipRow_, fromClip);
  form_->setRowVisible(languageBox_, natural);
  clipLabel_->setText(clipPath_.isEmpty() ? kd::tr("No clip chosen yet") : QFileInfo(clipPath_).fileName());
  // Tool tips detect markup by themselves and have no plain text setting, so the path is escaped
  // instead.
  clipLabel_->setToolTip(clipPath_.isEmpty() ? QString()
                                             : Qt::convertFromPlainText(QDir::toNativeSeparators(clipPath_)));
  // Position 3 gives 3 to the power of 0.3, about 1.39, shown as 1.4 with the decimal sign of the
  // user's locale.
  speedLabel_->setText(kd::tr("%1\u00D7").arg(QLocale().toString(speedFactor(speedSlider_->value()), 'f', 1)));
  // Text of blanks and line breaks alone counts as empty.
  const bool canSpeak = !textEdit_->toPlainText().trimmed().isEmpty() && !busy && voiceBox_->count() > 0;
  listenButton_->setEnabled(canSpeak);
  addButton_->setEnabled(canSpeak);
  // Only the natural voice's job looks at stopFlag_, so Stop is not offered while a system voice
  // speaks. The voice box is locked during a job, so the voice shown is the one that is speaking.
  stopButton_->setVisible(busy && natural);
  voiceBox_->setEnabled(!busy);
  languageBox_->setEnabled(!busy);
  // During a job the line belongs to the progress messages, which this must not overwrite.
  if (!busy) statusLabel_->setText(idleStatus());
}

bool VoiceFromTextDialog::chooseClip() {
  // The file dialog opens where the last clip was, or in the recordings folder before the first
  // choice.
  const QString start = clipPath_.isEmpty() ? recordingsFolder(document_) : QFileInfo(clipPath_).absolutePath();
  const QString chosen = askOpenFileName(
      this, kd::tr("Choose a Clip of the Voice"), start,
      kd::tr("Sound and video files (*.wav *.mp3 *.m4a *.aac *.flac *.ogg *.opus *.mp4 *.mov *.mkv *.webm);;All "
             "files (*)"));
  if (chosen.isEmpty()) return false;
  clipPath_ = chosen;
  QSettings().setValue(QLatin1String(kClipKey), clipPath_);
  refresh();
  return true;
}

// A natural voice restored from the settings raised no signal while the window was built, so its
// loading starts here. Showing the window again does not load twice, because
// startLoadingNaturalVoice() returns once loading_ is valid.
void VoiceFromTextDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  startLoadingNaturalVoice();
}

}  // namespace kd

#include "moc_voice_from_text_dialog.cpp"
