// The transition's inspector page (empty so far) and its structure key.

#include "ui/editors/transition_inspector.h"

#include <QVBoxLayout>

#include "model/document/project_document.h"
#include "model/ops/transitions.h"

namespace kd {

TransitionInspector::TransitionInspector(ProjectDocument* document, const QString& transitionId, QWidget* parent)
    : QWidget(parent), document_(document), transitionId_(transitionId) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addStretch(1);
}

QString TransitionInspector::pageKey(const ProjectDocument* document, const QString& transitionId) {
  const Transition* t = findTransition(document->sequence(), transitionId);
  if (!t) return QString();
  return t->type + QLatin1Char('|') + QString::number(t->params.count(QStringLiteral("align")) ? t->params.at(QStringLiteral("align")) : 0);
}

void TransitionInspector::refresh() {}

void TransitionInspector::setPreviewRunning(bool running) { previewRunning_ = running; }

}  // namespace kd
