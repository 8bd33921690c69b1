#pragma once

// The pictures of the templates' cards: a template built once into a private 1920 x 1080, 30 fps
// preview project (silent, placeholders empty), rendered at a moment of its running time. GUI thread.

#include <QImage>
#include <QSize>
#include <QString>

namespace kd {

// The template at `seconds` from its start (clamped to its clips), `size` pixels; null for an id the
// catalogue lacks.
QImage renderTemplatePreview(const QString& templateId, QSize size, double seconds);

// Tests: preview projects built so far in this run.
int templatePreviewBuilds();

}  // namespace kd
