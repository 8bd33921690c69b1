#pragma once

// Help > Diagnostics...: the diagnostics report, read-only, with a button that copies it. The first
// dialog of a run starts the hardware-decoder probe on the thread pool and refills the text when it
// answers, if the dialog still exists.
//
// Thread: GUI thread.

#include <QDialog>

namespace kd {

class ThumbnailCache;

class DiagnosticsDialog : public QDialog {
  Q_OBJECT
 public:
  DiagnosticsDialog(const ThumbnailCache* cache, QWidget* parent);
  ~DiagnosticsDialog() override;
};

}  // namespace kd
