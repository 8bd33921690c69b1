#include "record/ui/stop_key.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace kd {

namespace {

constexpr quint16 kStopModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1;
// Caps Lock and Num Lock (Mod2 on nearly every keyboard map) are modifiers to X: the key is grabbed
// with each of them too, so it works whatever the lights show.
constexpr quint16 kLockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                         XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

QNativeInterface::QX11Application* x11() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return app && app->connection() && app->display() ? app : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  return screens.rem > 0 ? screens.data->root : 0;
}

}  // namespace

QKeySequence screenStopKey() {
  static const QKeySequence key(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_R);
  return key;
}

GlobalStopKey::GlobalStopKey(std::function<void()> onPressed) : onPressed_(std::move(onPressed)) {}

GlobalStopKey::~GlobalStopKey() {
  release();
}

bool GlobalStopKey::supported() {
  return x11() != nullptr;
}

bool GlobalStopKey::grab() {
  if (grabbed_) return true;
  QNativeInterface::QX11Application* app = x11();
  if (!app) return false;
  xcb_connection_t* connection = app->connection();
  const xcb_window_t root = rootWindow(connection);
  keycode_ = XKeysymToKeycode(app->display(), XK_R);
  if (root == 0 || keycode_ == 0) return false;
  bool ok = true;
  for (const quint16 locks : kLockCombinations) {
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 0, root, kStopModifiers | locks,
                                                          keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
      std::free(error);
      ok = false;
    }
  }
  if (!ok) {
    // Another program holds some of the combinations: let go of the ones taken, so the key works
    // nowhere rather than by chance of the lock lights.
    for (const quint16 locks : kLockCombinations)
      xcb_ungrab_key(connection, keycode_, root, kStopModifiers | locks);
    xcb_flush(connection);
    return false;
  }
  grabbed_ = true;
  QCoreApplication::instance()->installNativeEventFilter(this);
  return true;
}

void GlobalStopKey::release() {
  if (!grabbed_) return;
  grabbed_ = false;
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  QNativeInterface::QX11Application* app = x11();
  if (!app) return;
  xcb_connection_t* connection = app->connection();
  const xcb_window_t root = rootWindow(connection);
  for (const quint16 locks : kLockCombinations)
    xcb_ungrab_key(connection, keycode_, root, kStopModifiers | locks);
  xcb_flush(connection);
}

bool GlobalStopKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!grabbed_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  const auto* key = static_cast<const xcb_key_press_event_t*>(message);
  // Only this one combination is read; every other key goes on to Qt untouched.
  if (key->detail != keycode_ || (key->state & kStopModifiers) != kStopModifiers) return false;
  if (onPressed_) onPressed_();
  return true;
}

}  // namespace kd
