#pragma once

// The inspector page of one transition. So far an empty page: its kind, duration, alignment and
// settings, and the looping preview, come with the transition editor.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>

namespace kd {

class ProjectDocument;

class TransitionInspector : public QWidget {
  Q_OBJECT
 public:
  TransitionInspector(ProjectDocument* document, const QString& transitionId, QWidget* parent = nullptr);

  // A text that changes exactly when the page's structure would differ; empty for an unknown id.
  static QString pageKey(const ProjectDocument* document, const QString& transitionId);
  // Re-reads the transition.
  void refresh();
  // Runs or stops the looping preview (stopped while the timeline plays).
  void setPreviewRunning(bool running);
  bool previewRunning() const { return previewRunning_; }

 private:
  ProjectDocument* document_;
  QString transitionId_;
  bool previewRunning_ = false;
};

}  // namespace kd
