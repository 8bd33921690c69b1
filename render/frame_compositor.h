#pragma once

// The frame compositor: every picture the editor shows or writes is made by renderFrame, which
// composes the main sequence of a project snapshot at one timeline frame into an image of a requested
// size. A sequence is composed track by track, the first video track lowest; one clip, or one
// transition between two clips, per track contributes a layer; effect clips change what lies below
// them; compound clips render their nested sequence recursively (at most 16 levels); subtitles go
// on top.
//
// Units: positions inside a sequence are canvas units (pixels of the sequence's picture size); an
// output W pixels wide is rendered at scale W / sequence width on both axes. Quality: 1 full
// (antialiasing, crop-and-upscale of small sources), 0 fast.
//
// Threads: runs on the caller's thread with the caller's render context, used by one render at a
// time. Only a transition's incoming clip is rendered on QThreadPool::globalInstance() meanwhile, on
// its own decoder slot. A render never fails: what cannot be drawn (missing or undecodable media,
// effects missing from the catalogue, mattes that cannot be computed) is left out and reported as a
// translated text in the optional problems list, in the order met.

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QStringList>

#include "render/decoder_slot.h"
#include "render/render_options.h"

namespace kd {

class RenderContext;
struct Clip;
struct Project;
struct Sequence;

// The project's main sequence at `frame`, `size` pixels, ARGB32 premultiplied: opaque black where
// nothing is drawn, or transparent with options.transparentBackground. Waits first for the
// context's warm-up when it is opening a decoder this frame needs.
QImage renderFrame(RenderContext& context, const Project& project, qint64 frame, QSize size, int quality,
                   QStringList* problems, const RenderOptions& options);

// One sequence at one of its own frames. slotBase: the decoder slot under which the sequence's clips
// take theirs (the root for the main sequence, the compound clip's slot for a nested one); depth: 0
// for the main sequence. transparent: start from transparent instead of opaque black.
QImage renderSequence(RenderContext& context, const Project& project, const Sequence& sequence, qint64 frame,
                      QSize size, int quality, QStringList* problems, const RenderOptions& options,
                      const DecoderSlot& slotBase, int depth, bool transparent);

// Renders the clip's picture and draws it on the canvas painter; nothing for a disabled clip.
void renderClipLayer(RenderContext& context, QPainter& canvas, const Project& project,
                     const Sequence& sequence, const Clip& clip, qint64 frame, double scale,
                     const DecoderSlot& slot, int quality, QStringList* problems,
                     const RenderOptions& options, int depth);

}  // namespace kd
