#pragma once

// The one entry through which every transition frame is drawn: the outgoing clip's picture ("from"),
// the incoming one ("to"), the transition record, a fast flag and a progress from 0 (all "from") to
// 1 (all "to"). Reentrant, any thread, no locks; nothing fails.
//
// Still plain: every kind is drawn as a crossfade until the transition packs are added here.

#include <QImage>

namespace kd {

struct Transition;

// The transition's picture at progress (a non-finite progress counts as 1; clamped to 0..1), of the
// size of `from`, ARGB32 premultiplied. A null `from` gives a null picture; a null `to` counts as
// transparent, and one of another size is scaled smoothly to the size of `from`. fast: nonzero asks
// for the faster approximations (the compositor's preview quality).
QImage renderTransition(const QImage& from, const QImage& to, const Transition& transition, int fast,
                        double progress);

}  // namespace kd
