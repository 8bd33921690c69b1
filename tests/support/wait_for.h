#pragma once

// The one wait of the widget tests: runs the event loop (posted deletions included) until done()
// holds or timeoutMs passed, and returns done().

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

namespace kd::test {

template <typename Done>
bool waitFor(Done done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A short sleep, not a yield: a loop that only yields keeps a processor busy, which on a
    // two-processor machine is half of what the work waited on and the other tests have.
    QThread::msleep(1);
  }
  return done();
}

}  // namespace kd::test
