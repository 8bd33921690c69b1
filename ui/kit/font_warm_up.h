#pragma once

// Lays out and draws some text once on a worker thread at start-up, so that the font database and the
// glyph caches are filled before the first window needs them.
//
// Thread: call on the GUI thread; the job runs on its own thread named "font warm-up". No failure.

class QApplication;

namespace kd {

// Starts the warm-up on a copy of the application font and returns at once.
void warmUpFonts(QApplication* application);

// Waits until a started warm-up has finished (a negative timeout waits without a limit); true when
// none is running any more. The application waits without a limit before it quits, so that the thread
// never outlives the font database.
bool waitForFontWarmUp(int timeoutMs = 5000);

}  // namespace kd
