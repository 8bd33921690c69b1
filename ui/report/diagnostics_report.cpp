/*
 * Gathers facts about the system and the program and joins them into one plain text, a line per
 * fact. diagnosticsReport() asks Qt, FFmpeg, the audio output and the cache directly, while
 * processor, memory and graphics come from Linux system files. For those, reading is kept apart
 * from parsing: memorySummary() and gpuSummary() fetch the raw text and pass it to a parser that
 * works on strings alone. Facts that cannot be read become a fallback wording instead of an error.
 */
#include "ui/report/diagnostics_report.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStorageInfo>
#include <QStringList>
#include <QSysInfo>
#include <QThread>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "app/core/version.h"
#include "export/ffmpeg_info.h"
#include "media/hardware_decoding.h"
#include "media/thumbnail_cache.h"
#include "playback/audio_output.h"

namespace kd {
namespace {

// Card numbers 0 to 7 are tried.
constexpr int kCardCount = 8;
// 1024 * 1024, used for two conversions: bytes to MiB for the cache size, and KiB to GiB for the
// memory figures.
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;

// An unreadable file gives an empty text, which the parsers answer with their fallbacks.
QString readSystemFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll());
}

QString oneDecimal(double value) {
  return QString::number(value, 'f', 1);
}

}  // namespace

// The file repeats "model name" for each logical core, so the first match decides. Without such a
// line, as on many ARM systems or with an empty text, the architecture name stands in.
QString processorNameFromCpuInfo(const QString& cpuinfo) {
  for (const QString& line : cpuinfo.split(QLatin1Char('\n'))) {
    if (!line.startsWith(QLatin1String("model name"))) continue;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
  }
  return QSysInfo::currentCpuArchitecture();
}

// simplified() shrinks the padding between label and number to one blank, so the number is always
// the second part. "MemTotal: 16384000 kB" is divided by 1048576 and shown as 15.6 GB.
QString memorySummaryFromMemInfo(const QString& meminfo) {
  qint64 total = 0;
  qint64 available = 0;
  for (const QString& line : meminfo.split(QLatin1Char('\n'))) {
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2) continue;
    if (parts.at(0) == QLatin1String("MemTotal:")) total = parts.at(1).toLongLong();
    if (parts.at(0) == QLatin1String("MemAvailable:")) available = parts.at(1).toLongLong();
  }
  // Zero covers both a missing line and a number that did not parse, since toLongLong() returns 0
  // on failure.
  if (total < 1) return kd::tr("not detected");
  // The file counts in KiB.
  return kd::tr("%1 GB total, %2 GB available").arg(oneDecimal(double(total) / kMiB), oneDecimal(double(available) / kMiB));
}

QString gpuSummaryFromVendors(const QMap<int, QString>& vendors) {
  QStringList cards;
  for (auto it = vendors.begin(); it != vendors.end(); ++it) {
    // Files in sysfs end in a line break, which would defeat the comparisons below.
    const QString id = it.value().trimmed();
    // An id not listed here is shown as it is, for example "card1: 0x1af4".
    QString vendor = id;
    if (id == QLatin1String("0x10de")) vendor = QStringLiteral("NVIDIA");
    if (id == QLatin1String("0x1002")) vendor = QStringLiteral("AMD");
    if (id == QLatin1String("0x8086")) vendor = QStringLiteral("Intel");
    cards.append(kd::tr("card%1: %2").arg(it.key()).arg(vendor));
  }
  if (cards.isEmpty()) return kd::tr("no GPU device detected (CPU rendering in use)");
  return cards.join(QStringLiteral(", "));
}

QString memorySummary() {
  return memorySummaryFromMemInfo(readSystemFile(QStringLiteral("/proc/meminfo")));
}

// Numbers may have gaps, so the card's own number is kept as the key; a computer with only card1
// is reported as card1. QMap then yields the cards in ascending order.
QString gpuSummary() {
  QMap<int, QString> vendors;
  for (int card = 0; card < kCardCount; ++card) {
    QFile file(QStringLiteral("/sys/class/drm/card%1/device/vendor").arg(card));
    if (file.open(QIODevice::ReadOnly)) vendors.insert(card, QString::fromLatin1(file.readAll()));
  }
  return gpuSummaryFromVendors(vendors);
}

QString diagnosticsReport(const ThumbnailCache* cache) {
  QStringList lines;
  lines << QStringLiteral("%1 %2").arg(QStringLiteral("Kadrelino"), QString::fromLatin1(kVersion));
  // The first version is the one compiled against, the second the one loaded; they differ when the
  // libraries were replaced.
  lines << kd::tr("Qt %1 (runtime %2)").arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
  lines << kd::tr("OS: %1 (%2, kernel %3)")
               .arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture(), QSysInfo::kernelVersion());
  lines << QString();
  lines << kd::tr("CPU: %1 (%2 logical cores)")
               .arg(processorNameFromCpuInfo(readSystemFile(QStringLiteral("/proc/cpuinfo"))))
               .arg(QThread::idealThreadCount());
  lines << QStringLiteral("RAM: ") + memorySummary();
  lines << QStringLiteral("GPU: ") + gpuSummary();
  lines << kd::tr("VRAM: not detected");
  // primaryScreen() is null when no screen is connected; the line is then left out.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const int screens = int(QGuiApplication::screens().size());
    lines << kd::trN("Display: %1x%2 @ %3x scale, %4 screen", "Display: %1x%2 @ %3x scale, %4 screens", screens)
                 .arg(screen->size().width())
                 .arg(screen->size().height())
                 .arg(QString::number(screen->devicePixelRatio(), 'g', -1))
                 .arg(screens);
  }
  lines << kd::tr("Audio output: %1").arg(hasAudioOutput() ? QStringLiteral("available") : kd::tr("no device"));
  lines << QString();
  const FfmpegInfo ffmpeg = queryFfmpegInfo();
  lines << kd::tr("FFmpeg: %1 (libavcodec %2, libavformat %3)")
               .arg(ffmpeg.versionText, ffmpeg.avcodecVersion, ffmpeg.avformatVersion);
  lines << kd::tr("Hardware device types compiled in: %1")
               .arg(ffmpeg.hardwareDeviceTypes.isEmpty() ? QStringLiteral("none")
                                                         : ffmpeg.hardwareDeviceTypes.join(QStringLiteral(", ")));
  lines << kd::tr("Video encoders: %1").arg(ffmpeg.videoEncoders.join(QStringLiteral(", ")));
  lines << kd::tr("Audio encoders: %1").arg(ffmpeg.audioEncoders.join(QStringLiteral(", ")));
  // Three states: no value means the probe has not answered yet, an empty list that it found no
  // device, otherwise the names. The test for a value must come first, because the others
  // dereference it.
  const std::optional<QStringList> devices = cachedHardwareDeviceTypes();
  lines << kd::tr("Hardware decoding devices: %1")
               .arg(!devices             ? kd::tr("being checked...")
                    : devices->isEmpty() ? kd::tr("none (preview decodes on the CPU)")
                                         : devices->join(QStringLiteral(", ")));
  lines << kd::tr("Note: a graphics card's encoder listed above is tried only when an export starts; if it does not "
                  "work, Kadrelino encodes with the processor.");
  lines << QString();
  if (cache) {
    lines << kd::tr("Thumbnail cache: %1 (%2 MB)").arg(cache->folder(), oneDecimal(double(cache->diskUsage()) / kMiB));
    // Describes the volume that holds the cache folder, which need not be the system disk.
    const QStorageInfo disk(cache->folder());
    lines << kd::tr("Cache disk: %1 GB free of %2 GB")
                 .arg(oneDecimal(double(disk.bytesAvailable()) / kGiB), oneDecimal(double(disk.bytesTotal()) / kGiB));
  }
  lines << kd::tr("Developer log: %1").arg(Log::filePath());
  lines << kd::tr("Telemetry: none (Kadrelino only looks for updates, and sends a problem report when asked to)");
  return lines.join(QLatin1Char('\n'));
}

}  // namespace kd
