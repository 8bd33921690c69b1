#pragma once

// The process-wide table of plugin transition renderers: full transition id ("plugin.<plugin
// id>.<item id>") to the callable that draws a frame of it. The transition renderer looks ids up
// here for every frame of a plugin transition. Kept apart from the plugin registry so the render
// library can link it without a cycle.
//
// Threads: filled only while plugins load at start-up on the GUI thread, before any frame is
// rendered; read-only afterwards, from any render thread, without a lock. Nothing may register once
// rendering can start.

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>

namespace kd {

struct Transition;

// from, to (ARGB32 premultiplied, the same size), the transition on the timeline and the progress
// (finite; unclamped) -> the finished picture.
using PluginTransitionRenderer =
    std::function<QImage(const QImage& from, const QImage& to, const Transition& transition, double progress)>;

// The table, created on first use and destroyed at process exit.
QHash<QString, PluginTransitionRenderer>& pluginTransitionRenderers();

// Inserts the callable under the id, replacing an earlier one with the same id.
void registerPluginTransitionRenderer(const QString& id, PluginTransitionRenderer renderer);

// The callable registered under the id (exact, case-sensitive), or null.
const PluginTransitionRenderer* findPluginTransitionRenderer(const QString& id);

}  // namespace kd
