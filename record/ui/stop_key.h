#pragma once

// The key that stops a screen recording from any program: Ctrl+Shift+Alt+R, grabbed on the X11 root
// window only while a recording runs (with and without Caps Lock and Num Lock, which X counts as
// modifiers). Elsewhere than on the xcb platform nothing is grabbed and supported() is false.
//
// Thread: GUI thread (the native event filter runs there too).

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QString>

#include <functional>

namespace kd {

QKeySequence screenStopKey();

class GlobalStopKey : public QAbstractNativeEventFilter {
 public:
  explicit GlobalStopKey(std::function<void()> onPressed);
  ~GlobalStopKey() override;
  GlobalStopKey(const GlobalStopKey&) = delete;
  GlobalStopKey& operator=(const GlobalStopKey&) = delete;

  // The program runs on X11, where the key can be grabbed.
  static bool supported();
  // False when another program holds the combination (or the platform is not X11); then nothing is
  // grabbed.
  bool grab();
  void release();
  bool isGrabbed() const { return grabbed_; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::function<void()> onPressed_;
  bool grabbed_ = false;
  unsigned char keycode_ = 0;
};

}  // namespace kd
