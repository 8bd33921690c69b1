/*
 * Finds, caches and opens FFmpeg hardware devices for video decoding. An open request goes to an
 * injected opener if one is set, otherwise through the device table, where the first type that
 * passes codec lookup, device creation and avcodec_open2 wins. Devices come from a process-wide
 * cache and are shared by reference counting, so a decoder holds references of its own. FFmpeg
 * later calls back into chooseHardwareFormat to settle the pixel format. The probe shares only the
 * creator with this path: it makes and drops its own devices.
 */
#include "media/hardware_decoding.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdint>
#include <map>

namespace kd {

namespace {

constexpr const char* kDeviceTable[] = {"vaapi", "cuda"};
// Frames the decoder may hold beyond FFmpeg's own need, so that the current and the next frame can stay
// on the device while decoding goes on.
constexpr int kExtraHardwareFrames = 4;

// The map owns one reference for each device it holds. The two functions are guarded by mutex as
// well; while empty, they select the FFmpeg path.
struct DeviceCache {
  QMutex mutex;
  // Guarded by mutex. A null entry records a creation that failed; it is not retried.
  std::map<AVHWDeviceType, AVBufferRef*> devices;
  HardwareDeviceCreator creator;
  HardwareDecoderOpener opener;
};

DeviceCache& deviceCache() {
  static DeviceCache cache;
  return cache;
}

struct ProbeList {
  QMutex mutex;
  std::optional<QStringList> types;  // guarded by mutex
};

ProbeList& probeList() {
  static ProbeList list;
  return list;
}

// Picks the device format the context was set up for; another list means FFmpeg cannot use the device
// for this stream, and the first offered format lets it decode in software in the same context.
AVPixelFormat chooseHardwareFormat(AVCodecContext* context, const AVPixelFormat* offered) {
  // opaque carries the format number itself, stored by openFromDeviceTable, not a pointer to
  // anything, so there is nothing to free.
  const auto wanted = AVPixelFormat(reinterpret_cast<intptr_t>(context->opaque));
  for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format)
    if (*format == wanted) return wanted;
  return offered[0];
}

// A new reference to the cached device of type, creating it on first use; null when it cannot be had.
AVBufferRef* deviceReference(AVHWDeviceType type) {
  DeviceCache& cache = deviceCache();
  // Held across creation, so two threads asking for the same type create it once. The creator runs
  // under this non-recursive lock and must not call functions here that take it again.
  const QMutexLocker lock(&cache.mutex);
  auto entry = cache.devices.find(type);
  if (entry == cache.devices.end()) {
    AVBufferRef* device = nullptr;
    const int result = cache.creator ? cache.creator(&device, type)
                                     : av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0);
    if (result < 0) {
      av_buffer_unref(&device);
      device = nullptr;
    }
    entry = cache.devices.emplace(type, device).first;
  }
  // The caller owns the returned reference and must release it; the cache keeps its own.
  return entry->second ? av_buffer_ref(entry->second) : nullptr;
}

bool openFromDeviceTable(const AVStream* stream, HardwareDecoderSetup* setup) {
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return false;
  for (const char* name : kDeviceTable) {
    const AVHWDeviceType type = av_hwdevice_find_type_by_name(name);
    if (type == AV_HWDEVICE_TYPE_NONE) continue;
    const AVCodecHWConfig* config = nullptr;
    for (int i = 0;; ++i) {
      const AVCodecHWConfig* candidate = avcodec_get_hw_config(decoder, i);
      if (!candidate) break;
      if ((candidate->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && candidate->device_type == type) {
        config = candidate;
        break;
      }
    }
    if (!config || config->pix_fmt == AV_PIX_FMT_NONE) continue;

    AVBufferRef* device = deviceReference(type);
    if (!device) continue;
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0) {
      av_buffer_unref(&device);
      avcodec_free_context(&context);
      continue;
    }
    // The context gets a second reference, released with it by avcodec_free_context, while device
    // itself goes to setup. These fields must be in place before avcodec_open2.
    context->hw_device_ctx = av_buffer_ref(device);
    context->opaque = reinterpret_cast<void*>(intptr_t(config->pix_fmt));
    context->get_format = chooseHardwareFormat;
    context->extra_hw_frames = kExtraHardwareFrames;
    context->pkt_timebase = stream->time_base;
    if (!context->hw_device_ctx || avcodec_open2(context, decoder, nullptr) < 0) {
      av_buffer_unref(&device);
      avcodec_free_context(&context);
      continue;
    }
    // setup is written only once the open has succeeded, so a failed walk leaves the caller's
    // struct as it was.
    setup->codec = context;
    setup->device = device;
    setup->pixelFormat = config->pix_fmt;
    setup->name = QString::fromLatin1(name);
    return true;
  }
  return false;
}

}  // namespace

QStringList hardwareDeviceTable() {
  QStringList names;
  for (const char* name : kDeviceTable) names.append(QString::fromLatin1(name));
  return names;
}

bool openHardwareDecoder(const AVStream* stream, HardwareDecoderSetup* setup) {
  if (!stream || !stream->codecpar || !setup) return false;
  HardwareDecoderOpener opener;
  {
    DeviceCache& cache = deviceCache();
    const QMutexLocker lock(&cache.mutex);
    // Copied so that the opener, or the table walk that locks the same mutex in deviceReference,
    // runs after this lock is released.
    opener = cache.opener;
  }
  return opener ? opener(stream, setup) : openFromDeviceTable(stream, setup);
}

QStringList probeHardwareDeviceTypes() {
  ProbeList& list = probeList();
  {
    const QMutexLocker lock(&list.mutex);
    if (list.types) return *list.types;
  }
  HardwareDeviceCreator creator;
  {
    DeviceCache& cache = deviceCache();
    const QMutexLocker lock(&cache.mutex);
    creator = cache.creator;
  }
  QStringList types;
  for (AVHWDeviceType type = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE); type != AV_HWDEVICE_TYPE_NONE;
       type = av_hwdevice_iterate_types(type)) {
    AVBufferRef* device = nullptr;
    const int result = creator ? creator(&device, type) : av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0);
    if (result >= 0) types.append(QString::fromLatin1(av_hwdevice_get_type_name(type)));
    av_buffer_unref(&device);
  }
  const QMutexLocker lock(&list.mutex);
  list.types = types;
  return types;
}

std::optional<QStringList> cachedHardwareDeviceTypes() {
  ProbeList& list = probeList();
  const QMutexLocker lock(&list.mutex);
  return list.types;
}

void setHardwareDecoderOpener(HardwareDecoderOpener opener) {
  DeviceCache& cache = deviceCache();
  const QMutexLocker lock(&cache.mutex);
  cache.opener = std::move(opener);
}

// Affects only types not cached yet; clearHardwareDeviceCache is needed as well to have existing
// entries created again.
void setHardwareDeviceCreator(HardwareDeviceCreator creator) {
  DeviceCache& cache = deviceCache();
  const QMutexLocker lock(&cache.mutex);
  cache.creator = std::move(creator);
}

void clearHardwareDeviceCache() {
  DeviceCache& cache = deviceCache();
  const QMutexLocker lock(&cache.mutex);
  // Drops the cache's reference only: a device used by an open decoder lives on until that
  // decoder's references are released.
  for (auto& [type, device] : cache.devices) av_buffer_unref(&device);
  cache.devices.clear();
}

void forgetHardwareDeviceProbe() {
  ProbeList& list = probeList();
  const QMutexLocker lock(&list.mutex);
  list.types.reset();
}

}  // namespace kd
