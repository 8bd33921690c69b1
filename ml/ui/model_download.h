#pragma once

// Bringing a feature's model files onto the disk: every file of the list that is not present (size and
// digest, ml/model_files.h) is fetched in list order behind a window-modal progress dialog with the
// film strip, each one kept only when its size and SHA-256 match. Files finished before a later one
// fails stay; the next call fetches only the rest. A row without a pinned address or digest is never
// fetched.
//
// Thread: GUI thread; blocks the caller in a local event loop while the window stays responsive.

#include <QString>
#include <vector>

#include "ml/model_files.h"

class QWidget;

namespace kd {

// True when every file is present in folder afterwards. False when the user cancelled (no message) or a
// file failed (a warning over parent was shown).
bool downloadModelFiles(QWidget* parent, const std::vector<ModelFile>& files, const QString& folder,
                        const QString& windowTitle, const QString& labelText);

}  // namespace kd
