#pragma once

// Photos from the library laid after everything on the timeline, each for the same length or spread
// over a song; transitions taking turns at the cuts, a motion preset on each photo, a blurred
// background behind photos of another shape, and the song under them, ending and fading with them.
// A model edit for the working copy inside ProjectDocument::edit (one undo step); GUI thread.

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "model/media_item.h"
#include "model/sequence.h"

namespace kd {

struct SlideshowSettings {
  qint64 photoFrames = 150;       // each photo, when not spread over the song
  QString transition;             // the one kind, used when `transitions` has none the catalogue knows
  QStringList transitions;        // kinds taking turns, in the user's order
  int photosPerTransition = 1;    // photos in a row with the same kind
  bool mixedOrder = false;        // a mixed order drawn from seed instead of list order
  quint32 seed = 0;
  qint64 transitionFrames = 30;   // 0 or less: plain cuts
  int motion = 0;                 // 0 still, 1 Ken Burns on every photo, 2 presets varied in turn
  bool fitToSong = false;
  qint64 musicFadeFrames = 60;
  std::map<QString, double> blurParams;  // "blur_fill" values for photos of another shape; empty: none
};

// The kind for the cut after photo `cut` (0-based); empty for a plain cut.
QString chooseSlideshowTransition(const SlideshowSettings& settings, int cut);

// count parts adding up to total, the first total mod count one frame longer; empty for count <= 0.
std::vector<qint64> splitEvenly(qint64 total, int count);

namespace ops {

// The new clips' ids (photos in order, then the song's clips); empty with the reason in *error when
// nothing was made. A track may have been added even then: the caller's edit drops the copy.
QStringList makeSlideshow(Sequence& sequence, const std::vector<const MediaItem*>& photos, const MediaItem* song,
                          const SlideshowSettings& settings, QString* error);

}  // namespace ops
}  // namespace kd
