#include "app/core/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

namespace kd {
namespace {

// The handler may only write to a descriptor; the notifier reads it on the GUI thread.
int wakeUpPipe[2] = {-1, -1};

void onTerminationSignal(int signal) {
  // Reset here, not on the GUI thread: a second signal must end the process even while the GUI
  // thread is still busy with the first (signal() is async-signal-safe).
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (::write(wakeUpPipe[1], &byte, 1) < 0) {
  }
}

}  // namespace

bool closeOnTerminationSignals(QObject* context, std::function<void(int signal)> onSignal) {
  if (wakeUpPipe[0] >= 0) return false;
  if (::pipe2(wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakeUpPipe[0] = wakeUpPipe[1] = -1;
    return false;
  }
  auto* notifier = new QSocketNotifier(wakeUpPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context,
                   [notifier, onSignal = std::move(onSignal)]() {
                     unsigned char byte = 0;
                     if (::read(wakeUpPipe[0], &byte, 1) != 1) return;
                     notifier->setEnabled(false);
                     onSignal(byte);
                   });

  struct sigaction action {};
  action.sa_handler = &onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  return true;
}

}  // namespace kd
