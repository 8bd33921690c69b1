#pragma once

// One picture of a transition for the transition page's preview: the transition drawn between two
// built-in sample pictures (an outgoing scene and an incoming gradient) at a progress of 0..1.
//
// Thread: any (reentrant; the pictures are drawn in code). Failure: a null image for an empty size.

#include <QImage>
#include <QSize>
#include <functional>

namespace kd {

struct Transition;

// ARGB32 premultiplied, of the given device-pixel size.
QImage transitionPreviewFrame(const Transition& transition, QSize devicePixels, double progress);

// Tests put a stand-in in its place (it runs on a worker thread); an empty function restores the real
// one. Not to be changed while a preview renders.
using TransitionPreviewRenderer = std::function<QImage(const Transition&, QSize, double)>;
void setTransitionPreviewRenderer(TransitionPreviewRenderer renderer);
// The renderer in force (the stand-in, or transitionPreviewFrame).
QImage renderTransitionPreview(const Transition& transition, QSize devicePixels, double progress);

}  // namespace kd
