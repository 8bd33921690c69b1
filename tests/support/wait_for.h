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
    QThread::yieldCurrentThread();  // the workers waited on get the processor
  }
  return done();
}

}  // namespace kd::test
