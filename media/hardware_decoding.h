#pragma once

// Hardware video decoding through FFmpeg device contexts: the device table (VA-API, then CUDA), the
// process-wide cache of devices, opening a hardware decoder for a stream, and the probe of the device
// types this computer can create (diagnostics). VideoDecoder uses openHardwareDecoder when its caller
// allows hardware and falls back to software whenever a device, codec or frame fails.
//
// Threads: any. The device cache is guarded by one mutex (held only while a missing device is created
// and a reference taken); the probe list by another. Opening the decoder context happens outside both.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "media/ffmpeg_compat.h"

namespace kd {

// FFmpeg device type names, in the order they are tried: "vaapi", "cuda".
QStringList hardwareDeviceTable();

// An open hardware decoder, handed over to its owner (VideoDecoder).
struct HardwareDecoderSetup {
  AVCodecContext* codec = nullptr;  // owned by the receiver (avcodec_free_context)
  AVBufferRef* device = nullptr;    // owned reference (av_buffer_unref); null for a test backend
  int pixelFormat = -1;             // AVPixelFormat of the frames that live on the device
  QString name;                     // the device type in use, e.g. "vaapi"
};

// Tries the device table for the stream; true with setup filled when a hardware decoder is open. A device
// type FFmpeg lacks, that the codec cannot use, or whose creation failed (now or earlier in this process)
// is skipped. Not logged: callers see the result through VideoDecoder::hardwareStatus.
bool openHardwareDecoder(const AVStream* stream, HardwareDecoderSetup* setup);

// Names of the device types FFmpeg can create here; probes once per process (outside the lock, so two
// first callers may both probe), later calls return the stored list.
QStringList probeHardwareDeviceTypes();
// The stored probe list, or nothing before the first probe finished.
std::optional<QStringList> cachedHardwareDeviceTypes();

// Seams for tests, process-wide; set them while no decoder is opening. An empty function restores the
// real behaviour. The opener replaces openHardwareDecoder's device-table walk as a whole; the creator
// replaces av_hwdevice_ctx_create inside it (returns an FFmpeg result, fills *device on success).
using HardwareDecoderOpener = std::function<bool(const AVStream* stream, HardwareDecoderSetup* setup)>;
void setHardwareDecoderOpener(HardwareDecoderOpener opener);
using HardwareDeviceCreator = std::function<int(AVBufferRef** device, AVHWDeviceType type)>;
void setHardwareDeviceCreator(HardwareDeviceCreator creator);
// Forgets every cached device (and failed creation), so a test starts as a fresh process would.
void clearHardwareDeviceCache();
// Forgets the stored probe list, so the next probe runs again (the creator seam applies to it too).
void forgetHardwareDeviceProbe();

}  // namespace kd
