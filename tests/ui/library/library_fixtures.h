#pragma once

// Shared pieces of the media bin tests: real media made by the ffmpeg tool and imported, a pinned
// application font, and the closing of modal boxes a test provokes.

#include <QString>
#include <functional>

class QWidget;

#include "model/media_item.h"
#include "support/qstring_printer.h"

namespace kd::test::library {

// 3 s H.264 + AAC (testsrc2 320x180 at 30000/1001 with a sine), a PNG still and a 44.1 kHz stereo
// WAV; each imported with checkImportFile (the test fails when that fails).
MediaItem importedClip();
MediaItem importedStill();
MediaItem importedWav();

// DejaVu Sans 9 pt as the application font, so that widths and elision do not depend on the machine.
void pinFont();

// Runs action; whenever a modal widget or popup menu appears meanwhile, hands it to inspect and closes
// it. Returns how many were seen.
int whileClosingModals(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect = {});

// Saves a picture of widget into the test's artefact folder (KD_TEST_BINARY_DIR or the scratch folder);
// returns its path.
QString saveShot(QWidget* widget, const QString& name);

}  // namespace kd::test::library
