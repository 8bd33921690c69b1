// The speed pages of the clip inspector (empty so far).

#include "ui/editors/speed_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"

namespace kd {

SpeedPanel::SpeedPanel(ProjectDocument* document, PlaybackController* playback, const QString& clipId,
                       QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), clipId_(clipId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("speedSummary"));
  summary_->setProperty("role", QStringLiteral("muted"));
  summary_->setWordWrap(true);
  layout->addWidget(summary_);
  refresh();
}

void SpeedPanel::refresh() {
  const Sequence& sequence = document_->sequence();
  const Clip* clip = sequence.findClip(clipId_);
  if (!clip) return;
  QString text;
  if (clip->speed <= 0) {
    text = tr("Holds one picture for %1.").arg(formatDuration(framesToMicroseconds(sequence.frameRate, clip->duration)));
  } else {
    text = (clip->reverse ? tr("Plays backwards at %1x.") : tr("Plays at %1x.")).arg(QString::number(clip->speed, 'g', 4));
  }
  if (summary_->text() != text) summary_->setText(text);
}

SpeedRampPanel::SpeedRampPanel(ProjectDocument* document, PlaybackController* playback, const QString& clipId,
                               QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), clipId_(clipId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void SpeedRampPanel::refresh() {}

}  // namespace kd
