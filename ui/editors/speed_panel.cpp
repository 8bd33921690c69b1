// The speed pages of the clip inspector (empty so far).

#include "ui/editors/speed_panel.h"

#include <QVBoxLayout>

namespace kd {

SpeedPanel::SpeedPanel(ProjectDocument* document, PlaybackController* playback, const QString& clipId,
                       QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), clipId_(clipId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void SpeedPanel::refresh() {}

SpeedRampPanel::SpeedRampPanel(ProjectDocument* document, PlaybackController* playback, const QString& clipId,
                               QWidget* parent)
    : QWidget(parent), document_(document), playback_(playback), clipId_(clipId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void SpeedRampPanel::refresh() {}

}  // namespace kd
