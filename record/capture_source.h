#pragma once

// What the editor can capture through FFmpeg's input devices: whether the screen can be recorded here
// (X11 only), the cameras the device layer lists, the request of one capture, and the device options
// for the screen grabber, built by a pure function so they can be checked without a display.
//
// Thread: GUI thread for the checks and lists; the options builder is a pure function.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>

namespace kd {

enum class CaptureSource : qint32 { Screen = 0, Region = 1, Window = 2, Camera = 3 };

struct CaptureSettings {
  CaptureSource source = CaptureSource::Screen;
  QRect rect;             // Screen and Region: root-window device pixels; null = the whole root window
  QString windowId;       // Window: the X11 window id as text, an unsigned 32-bit number
  QString cameraDevice;   // Camera: a name kd::cameraDevices() listed
  QString cameraFormat;   // Camera: empty = "v4l2"; other formats only after tests admit them
  int fps = 30;           // clamped to 1..120 by the engine
  bool drawCursor = true;
  QString display;        // X display; empty = the DISPLAY environment variable
  QString outputPath;     // the MP4 to write
  bool withAudio = false; // the file gets the sound pushed into the engine
  int sampleRate = 48000;
};

// No Wayland session (XDG_SESSION_TYPE exactly "wayland", or a non-empty WAYLAND_DISPLAY) and an
// x11grab input device.
bool canCaptureScreen();
// The video devices of the v4l2 input, in the device layer's order, each name once.
QStringList cameraDevices();

// Camera input formats besides "v4l2" that a capture may use. Only tests set them (a lavfi source as
// a real-time camera, an mpegts stream on the loopback address); empty in the program.
void setCaptureInputFormatsForTesting(const QStringList& formats);
bool captureInputFormatAdmitted(const QString& format);

using DeviceOptions = QList<QPair<QByteArray, QByteArray>>;
// The x11grab options of a Screen, Region or Window request: framerate (fps clamped to 1..120),
// draw_mouse, and the area (window_id, or grab_x, grab_y and an even video_size for a valid rect).
// False with a message when the window id is not an unsigned 32-bit number.
bool screenGrabOptions(const CaptureSettings& settings, DeviceOptions* options, QString* error);
int clampCaptureFps(int fps);

}  // namespace kd
