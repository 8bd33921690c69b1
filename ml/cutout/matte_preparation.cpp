/*
 * Answers only whether the work was cancelled: a set flag gives false and a translated message,
 * while a null or clear flag gives true.
 */
#include "ml/cutout/matte_preparation.h"

#include <QCoreApplication>

#include "model/project.h"

namespace kd {

bool ensureMattesForRange(const Project& snapshot, qint64 startFrame, qint64 endFrame,
                          const std::atomic<bool>* cancelled, QString* error) {
  (void)snapshot;
  (void)startFrame;
  (void)endFrame;
  if (cancelled && cancelled->load()) {
    if (error) *error = QCoreApplication::translate("kd::Cutout", "The cut-out was cancelled.");
    return false;
  }
  return true;
}

}  // namespace kd
