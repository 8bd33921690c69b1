/*
 * Answers what can be captured here and turns a request into FFmpeg device options. Device lookups
 * register FFmpeg's devices first, as av_find_input_format does not find them before that. The
 * engine asks captureInputFormatAdmitted before it opens a camera and screenGrabOptions before it
 * opens the screen.
 */
#include "record/capture_source.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include "app/core/translation.h"

namespace kd {

namespace {

QMutex testingFormatsMutex;
QStringList testingFormats;  // guarded by testingFormatsMutex

// A function-local static is initialised once, even with concurrent callers, so the registration
// runs a single time from here.
void registerDevices() {
  static const bool registered = [] {
    avdevice_register_all();
    return true;
  }();
  (void)registered;
}

}  // namespace

bool canCaptureScreen() {
  registerDevices();
  if (qgetenv("XDG_SESSION_TYPE") == "wayland" || !qgetenv("WAYLAND_DISPLAY").isEmpty()) return false;
  return av_find_input_format("x11grab") != nullptr;
}

QStringList cameraDevices() {
  registerDevices();
  QStringList names;
  const AVInputFormat* v4l2 = av_find_input_format("v4l2");
  if (!v4l2) return names;
  AVDeviceInfoList* list = nullptr;
  if (avdevice_list_input_sources(v4l2, nullptr, nullptr, &list) < 0 || !list) {
    avdevice_free_list_devices(&list);
    return names;
  }
  for (int i = 0; i < list->nb_devices; ++i) {
    const AVDeviceInfo* device = list->devices[i];
    if (!device || !device->device_name || device->nb_media_types < 0) continue;
    // A device that reports no media types is taken as video; one that reports some must include
    // video.
    bool video = device->nb_media_types == 0;
    for (int t = 0; t < device->nb_media_types; ++t) video = video || device->media_types[t] == AVMEDIA_TYPE_VIDEO;
    if (!video) continue;
    const QString name = QString::fromUtf8(device->device_name);
    if (!names.contains(name)) names.append(name);
  }
  avdevice_free_list_devices(&list);
  return names;
}

void setCaptureInputFormatsForTesting(const QStringList& formats) {
  const QMutexLocker lock(&testingFormatsMutex);
  testingFormats = formats;
}

// An empty name passes because the engine reads it as v4l2.
bool captureInputFormatAdmitted(const QString& format) {
  if (format.isEmpty() || format == QLatin1String("v4l2")) return true;
  const QMutexLocker lock(&testingFormatsMutex);
  return testingFormats.contains(format);
}

int clampCaptureFps(int fps) { return std::clamp(fps, 1, 120); }

bool screenGrabOptions(const CaptureSettings& settings, DeviceOptions* options, QString* error) {
  options->clear();
  const auto add = [options](const char* key, const QByteArray& value) { options->append(qMakePair(QByteArray(key), value)); };
  add("framerate", QByteArray::number(clampCaptureFps(settings.fps)));
  add("draw_mouse", settings.drawCursor ? "1" : "0");
  if (settings.source == CaptureSource::Window) {
    bool ok = false;
    // Base 0 goes by the prefix, so 0x1c00003 and 29360131 name the same window; a number beyond
    // 32 bits fails.
    const uint id = settings.windowId.trimmed().toUInt(&ok, 0);
    if (!ok) {
      if (error) *error = kd::tr("The window to record is not known.");
      return false;
    }
    add("window_id", QByteArray::number(id));
    return true;
  }
  const QRect& r = settings.rect;
  // A null QRect has its right edge one left of its left edge, so it fails this test and no area
  // options are added.
  if (r.left() <= r.right() && r.top() <= r.bottom()) {
    add("grab_x", QByteArray::number(r.left()));
    add("grab_y", QByteArray::number(r.top()));
    // Rounded down to even, so a 1367x769 area is grabbed as 1366x768.
    add("video_size", QByteArray::number(r.width() & ~1) + 'x' + QByteArray::number(r.height() & ~1));
  }
  return true;
}

}  // namespace kd
