/*
 * Works out which format would suit a project's first video and runs the banner that proposes it.
 * Sequence changes lead to refresh, which looks for the earliest video clip, and firstVideoSeen_
 * decides whether that clip may still cause an offer. suggestProjectFormat does the arithmetic;
 * its result waits in proposed_, next to the format it was compared with in shownFormat_.
 * Accepting hands proposed_ to changeProjectFormat, the same edit the project settings dialog
 * uses.
 */
#include "ui/settings/format_offer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "ui/settings/project_settings_dialog.h"

namespace kd {

namespace {

// Candidates a video's rate snaps to, tried in this order; a later one wins only when strictly nearer.
constexpr FrameRate kStandardRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                        {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

double fps(const FrameRate& rate) { return rate.den > 0 ? double(rate.num) / rate.den : 0.0; }

// Rounds to the nearest even number, and never below 2: 607 gives 303.5, rounded to 304, so 608.
int evenRound(double side) {
  const int value = 2 * int(std::lround(side / 2.0));
  return value > 0 ? value : 2;
}

// The media of the first video file on the video tracks by start (the first found of equal starts).
const MediaItem* firstVideo(const Project& project) {
  const MediaItem* first = nullptr;
  qint64 firstStart = 0;
  for (const Track& track : project.sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind != ClipKind::Media || (first && clip.start >= firstStart)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || media->info.type != MediaType::Video) continue;
      // Both values move only after the clip has proved to be a video, so an earlier clip with
      // other or unknown media cannot hide a later video.
      first = media;
      firstStart = clip.start;
    }
  }
  return first;
}

// A new sequence's format: the only one the offer speaks up for.
bool isNewSequenceFormat(const Sequence& sequence) {
  // Multiplying crosswise compares the rates without division: 60/2 counts as 30 fps, while
  // 30000/1001 does not, as 30000 is not 30030. The 64-bit product cannot overflow.
  return sequence.width == 1920 && sequence.height == 1080 &&
         qint64(sequence.frameRate.num) == 30 * qint64(sequence.frameRate.den);
}

}  // namespace

ProjectFormat suggestProjectFormat(const MediaInfo& video, const Sequence& sequence) {
  ProjectFormat format{QSize(sequence.width, sequence.height), sequence.frameRate};
  if (video.width <= 0 || video.height <= 0) return format;
  const double f = double(video.width) / video.height;
  const double sequenceRatio = sequence.height > 0 ? double(sequence.width) / sequence.height : 0.0;
  // Only the shape counts, not the number of pixels: a 3840 x 2160 video in a 1920 x 1080 sequence
  // has the same ratio and leaves the size alone.
  if (std::abs(f - sequenceRatio) >= 0.01) {
    // The smallest of the four sides becomes the new short side, so the proposal enlarges neither
    // the video nor the project's short side. A 1080 x 1920 video in a 1920 x 1080 sequence gives
    // 1080, and the 9:16 preset turns that into 1080 x 1920.
    const int s = std::min({video.width, video.height, sequence.width, sequence.height});
    const AspectPreset* match = nullptr;
    for (const AspectPreset& preset : aspectPresets()) {
      if (std::abs(f - double(preset.widthUnits) / preset.heightUnits) < 0.01) {
        match = &preset;
        break;
      }
    }
    // Without a preset, s is still the shorter side and the other follows from the video's ratio.
    // For a 640 x 480 video in a 1920 x 1080 sequence, f is 1.333 and s is 480, which gives 640 x
    // 480.
    if (match)
      format.size = match->sizeFor(s);
    else if (video.width < video.height)
      format.size = QSize(evenRound(s), evenRound(s / f));
    else
      format.size = QSize(evenRound(s * f), evenRound(s));
  }
  if (video.frameRate.num > 0 && video.frameRate.den > 0) {
    const double v = fps(video.frameRate);
    const double own = fps(sequence.frameRate);
    // Small differences are left alone: 29.97 against 30 is 0.1 % off and keeps the sequence's
    // rate, while 25 against 30 is about 17 % off and goes on to the search.
    if (v > 0 && own > 0 && std::abs(v / own - 1.0) > 0.05) {
      FrameRate best = kStandardRates[0];
      double bestError = std::abs(fps(best) / v - 1.0);
      for (const FrameRate& candidate : kStandardRates) {
        const double error = std::abs(fps(candidate) / v - 1.0);
        if (error < bestError) {
          best = candidate;
          bestError = error;
        }
      }
      // A rate far from every standard one is not forced onto the nearest: 15 fps is closest to
      // 23.976, but that is about 60 % off, so the sequence's rate stays. A rate of 59.9 becomes
      // 60000/1001.
      if (bestError <= 0.02) format.rate = best;
    }
  }
  return format;
}

FormatOffer::FormatOffer(ProjectDocument* document, QWidget* parent) : QFrame(parent), document_(document) {
  setObjectName(QStringLiteral("formatOffer"));
  setProperty("role", QStringLiteral("panelHeader"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 8, 8);
  layout->setSpacing(6);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("formatOfferMessage"));
  message_->setWordWrap(true);
  layout->addWidget(message_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  offerButton_ = new QPushButton(this);
  offerButton_->setObjectName(QStringLiteral("formatOfferAccept"));
  offerButton_->setProperty("primary", true);
  offerButton_->setAutoDefault(false);
  keepButton_ = new QPushButton(this);
  keepButton_->setObjectName(QStringLiteral("formatOfferKeep"));
  keepButton_->setAutoDefault(false);
  row->addWidget(offerButton_);
  row->addWidget(keepButton_);
  layout->addLayout(row);
  hide();

  connect(offerButton_, &QPushButton::clicked, this, &FormatOffer::accept);
  // The flag stays set: this video is not offered again.
  connect(keepButton_, &QPushButton::clicked, this, &QWidget::hide);
  connect(document_, &ProjectDocument::projectReset, this, &FormatOffer::rearm);
  // Only a change that ends at the top level counts. The flag is then worked out afresh, because
  // refresh ignores edits made inside a compound clip.
  connect(document_, &ProjectDocument::compoundLevelChanged, this, [this] {
    if (document_->compoundLevels().empty()) rearm();
  });
  connect(document_, &ProjectDocument::sequenceChanged, this, &FormatOffer::refresh);
  // A video already on the timeline when the banner is made is not offered.
  firstVideoSeen_ = document_->compoundLevels().empty() && firstVideo(document_->project()) != nullptr;
}

FormatOffer::~FormatOffer() = default;

QString FormatOffer::formatText(QSize size, const FrameRate& rate, bool showAspect, bool showRate) {
  if (showAspect && showRate) return kd::tr("%1 at %2").arg(aspectName(size.width(), size.height()), fpsLabel(rate));
  if (showAspect) return aspectName(size.width(), size.height());
  return fpsLabel(rate);
}

// Despite the name, this arms the offer only when there is no video yet. A project that already
// has one after a reset counts as seen and gets no banner from its later edits.
void FormatOffer::rearm() {
  hide();
  firstVideoSeen_ = firstVideo(document_->project()) != nullptr;
}

void FormatOffer::refresh() {
  if (!document_->compoundLevels().empty()) return;
  const Sequence& sequence = document_->sequence();
  const MediaItem* video = firstVideo(document_->project());
  if (!video) {
    firstVideoSeen_ = false;
    hide();
    return;
  }
  // The old value must be read before the flag is set. From here on the video counts as seen, even
  // when the tests below end without an offer, for example because the project is not 1920 x 1080.
  const bool armed = !firstVideoSeen_;
  firstVideoSeen_ = true;
  // isHidden, not isVisible: the banner may be shown in a viewer that is not on screen yet.
  if (!isHidden()) {
    // The banner's text and buttons quote the format stored when it was shown. Once the sequence
    // has another format, by whatever edit, they would no longer be true, so the banner goes.
    const bool formatChangedMeanwhile = sequence.width != shownFormat_.size.width() ||
                                        sequence.height != shownFormat_.size.height() ||
                                        !sameRate(sequence.frameRate, shownFormat_.rate);
    if (formatChangedMeanwhile) {
      hide();
      return;
    }
  }
  if (!armed || !isNewSequenceFormat(sequence)) return;
  const ProjectFormat proposal = suggestProjectFormat(video->info, sequence);
  const QSize sequenceSize(sequence.width, sequence.height);
  const bool sizeDiffers = proposal.size != sequenceSize;
  const bool rateDiffers = !sameRate(proposal.rate, sequence.frameRate);
  if (!sizeDiffers && !rateDiffers) return;
  shownFormat_ = ProjectFormat{sequenceSize, sequence.frameRate};
  proposed_ = proposal;
  // Names only what differs. A 1080 x 1920 video at 60 fps gives "9:16 at 60 fps" against "16:9 at
  // 30 fps"; at 30 fps it is just "9:16" against "16:9". The rate shown is the snapped one from
  // the proposal, as that is what accepting would set.
  const QString videoText =
      formatText(QSize(video->info.width, video->info.height), proposal.rate, sizeDiffers, rateDiffers);
  const QString projectText = formatText(sequenceSize, sequence.frameRate, sizeDiffers, rateDiffers);
  const QString message =
      sizeDiffers ? kd::tr("Your first video is %1 and the project %2, so the video does not fill the picture.")
                  : kd::tr("Your first video has %1 and the project %2, so the export will have %2.");
  // The two-argument arg fills both places in one pass and replaces every %2, which the frame rate
  // message contains twice.
  message_->setText(message.arg(videoText, projectText));
  offerButton_->setText(kd::tr("Make the Project %1").arg(videoText));
  keepButton_->setText(kd::tr("Keep %1").arg(projectText));
  show();
}

// Hiding comes first: if the edit leads back into refresh, that finds the banner hidden and the
// video already seen, and makes no new offer.
void FormatOffer::accept() {
  hide();
  // proposed_ starts with a width of -1, so a call before the first offer changes nothing.
  if (proposed_.size.width() <= 0) return;
  if (changeProjectFormat(document_, proposed_.size, proposed_.rate)) Q_EMIT formatChanged();
}

}  // namespace kd

#include "moc_format_offer.cpp"
