#include "ui/settings/format_offer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"

namespace kd {

namespace {

// The media of the first video clip by start on the video tracks, or null.
const MediaItem* firstClipMedia(const Project& project) {
  const Clip* first = nullptr;
  for (const Track& track : project.sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind != ClipKind::Media) continue;
      if (!first || clip.start < first->start) first = &clip;
      break;
    }
  }
  if (!first) return nullptr;
  const MediaItem* media = project.findMedia(first->mediaId);
  if (!media || !media->info.hasVideo || media->info.width <= 0 || media->info.height <= 0) return nullptr;
  return media;
}

}  // namespace

FormatOffer::FormatOffer(ProjectDocument* document, QWidget* parent) : QFrame(parent), document_(document) {
  setObjectName(QStringLiteral("formatOffer"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 6, 12, 6);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  makeButton_ = new QPushButton(this);
  keepButton_ = new QPushButton(this);
  layout->addWidget(text_, 1);
  layout->addWidget(makeButton_);
  layout->addWidget(keepButton_);
  connect(makeButton_, &QPushButton::clicked, this, &FormatOffer::accept);
  connect(keepButton_, &QPushButton::clicked, this, [this] {
    declined_ = offered_;
    refresh();
  });
  connect(document_, &ProjectDocument::sequenceChanged, this, &FormatOffer::refresh);
  connect(document_, &ProjectDocument::mediaChanged, this, &FormatOffer::refresh);
  refresh();
}

void FormatOffer::refresh() {
  offered_.clear();
  const MediaItem* media = firstClipMedia(document_->project());
  const Sequence& sequence = document_->sequence();
  if (media) {
    const MediaInfo& info = media->info;
    const bool rateKnown = info.frameRate.num > 0 && info.frameRate.den > 0;
    const bool sizeDiffers = info.width != sequence.width || info.height != sequence.height;
    const bool rateDiffers = rateKnown && !sameRate(info.frameRate, sequence.frameRate);
    if (sizeDiffers || rateDiffers) {
      width_ = info.width;
      height_ = info.height;
      rateNum_ = rateKnown ? info.frameRate.num : sequence.frameRate.num;
      rateDen_ = rateKnown ? info.frameRate.den : sequence.frameRate.den;
      offered_ = tr("%1x%2, %3 fps").arg(width_).arg(height_).arg(frameRateLabel(FrameRate{rateNum_, rateDen_}));
    }
  }
  if (offered_.isEmpty() || offered_ == declined_) {
    hide();
    return;
  }
  text_->setText(tr("The first clip is %1, the project %2x%3.").arg(offered_).arg(sequence.width).arg(sequence.height));
  makeButton_->setText(tr("Make the Project %1").arg(offered_));
  keepButton_->setText(tr("Keep %1").arg(QStringLiteral("%1x%2").arg(sequence.width).arg(sequence.height)));
  show();
}

void FormatOffer::accept() {
  if (offered_.isEmpty()) return;
  declined_ = offered_;
  const int w = width_, h = height_, num = rateNum_, den = rateDen_;
  hide();
  const bool changed = document_->edit(tr("Change Project Format"), [w, h, num, den](Sequence& sequence) {
    sequence.width = w;
    sequence.height = h;
    sequence.frameRate = FrameRate{num, den};
    return true;
  });
  if (changed) Q_EMIT formatChanged();
}

}  // namespace kd
