/*
 * Turns sounds into bar levels and paints them as cards. soundCardPicture asks soundWaveform,
 * which answers from the cache or calls computeWaveform and stores the result; the background job
 * takes the same path for each sound effect ahead of time. The cache is guarded by one mutex and
 * the ready flag is atomic, but the samples hook has no lock, so it must be set while no other
 * thread is making levels.
 */
#include "ui/library/sound_waveforms.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "ui/library/sounds/sound_catalogue.h"
#include "ui/library/sounds/sound_files.h"

namespace kd {
namespace {

QMutex& cacheMutex() {
  static QMutex mutex;
  return mutex;
}

// Hold cacheMutex for as long as the reference or an iterator into it is in use.
QHash<QString, std::vector<float>>& cache() {
  static QHash<QString, std::vector<float>> levels;
  return levels;
}

std::atomic<bool>& readyFlag() {
  static std::atomic<bool> ready{false};
  return ready;
}

std::function<std::vector<float>(const QString&)>& samplesHook() {
  static std::function<std::vector<float>(const QString&)> hook;
  return hook;
}

std::vector<float> computeWaveform(const QString& id) {
  std::vector<float> levels(kSoundWaveformBars, 0.0f);
  const SoundInfo* sound = findSound(id);
  if (sound && sound->isMusic) {
    QFile file(QStringLiteral(":/music/%1.wave").arg(id));
    if (file.open(QIODevice::ReadOnly)) {
      // Reading at most one byte per bar keeps the index below in range; a shorter file leaves the
      // remaining bars at 0.
      const QByteArray bytes = file.read(kSoundWaveformBars);
      for (qsizetype i = 0; i < bytes.size(); ++i) levels[size_t(i)] = float(quint8(bytes[i])) / 255.0f;
    }
    return levels;
  }
  const std::vector<float> samples = samplesHook() ? samplesHook()(id) : soundSamples(id);
  const size_t frames = samples.size() / 2;
  for (size_t k = 0; k < frames; ++k) {
    // Maps a stereo frame to its slice: with 48000 frames each bar covers 300, so frame 300 falls
    // in bar 1. With no frames the loop never runs, so nothing divides by 0.
    const size_t bucket = std::min<size_t>(kSoundWaveformBars * k / frames, kSoundWaveformBars - 1);
    levels[bucket] = std::max({levels[bucket], std::abs(samples[2 * k]), std::abs(samples[2 * k + 1])});
  }
  // Lifts quiet sounds so that their bars stay visible: 0.04 becomes 0.2, while 1 stays 1.
  for (float& level : levels) level = std::sqrt(level);
  return levels;
}

}  // namespace

// Two threads that miss the same id may both compute it; the later insert replaces the earlier
// one. If the computation throws, nothing is stored and the caller gets the exception.
std::vector<float> soundWaveform(const QString& id) {
  {
    QMutexLocker lock(&cacheMutex());
    if (const auto found = cache().constFind(id); found != cache().constEnd()) return *found;
  }
  std::vector<float> levels = computeWaveform(id);  // unlocked: synthesis may take a while
  QMutexLocker lock(&cacheMutex());
  cache().insert(id, levels);
  return levels;
}

void warmSoundWaveforms() {
  // A sound that cannot be made must not leave the pages waiting for the job for ever.
  bool logged = false;
  const auto failed = [&logged](const QString& id, const char* reason) {
    if (!logged) qWarning("Sound waveforms: \"%s\" failed (%s); its card shows no shape", qPrintable(id), reason);
    logged = true;
    QMutexLocker lock(&cacheMutex());
    // Stored zeros make later lookups hit the cache instead of running the failing synthesis
    // again.
    cache().insert(id, std::vector<float>(kSoundWaveformBars, 0.0f));
  };
  for (const SoundInfo& sound : soundCatalogue()) {
    if (sound.isMusic) continue;
    try {
      (void)soundWaveform(sound.id);
    } catch (const std::exception& error) {
      failed(sound.id, error.what());
    } catch (...) {
      failed(sound.id, "unknown error");
    }
  }
  // Raised after the loop, so a reader that sees true finds the effects already cached.
  readyFlag().store(true);
}

void setSoundWaveformSamplesForTesting(std::function<std::vector<float>(const QString&)> samples) {
  samplesHook() = std::move(samples);
}

void clearSoundWaveformsForTesting() {
  QMutexLocker lock(&cacheMutex());
  cache().clear();
  readyFlag().store(false);
}

void startSoundWaveformJob() {
  // A pool of its own: the job synthesises the whole library in one go, seconds on a small machine,
  // and a thread of the shared pool held that long stalls the work the window waits on there. It
  // belongs to the application, whose end waits for the job, as the shared pool's did.
  static QThreadPool* const pool = [] {
    // The application object must exist before the first call, as it becomes the pool's parent.
    auto* own = new QThreadPool(QCoreApplication::instance());
    own->setMaxThreadCount(1);
    own->setThreadPriority(QThread::LowPriority);
    return own;
  }();
  static const QFuture<void> job = QtConcurrent::run(pool, &warmSoundWaveforms);
  (void)job;
}

bool soundWaveformsReady() {
  return readyFlag().load();
}

QImage soundCardPicture(const QString& id, QSize size, double progress) {
  const SoundInfo* sound = findSound(id);
  const std::vector<float> levels = soundWaveform(id);
  const QStringList groups = soundGroups();
  int hue = 200;
  if (sound) {
    const qsizetype group = groups.indexOf(sound->group);
    // Steps the hue by 47 degrees per group: index 0 gives 200, index 4 gives 388 % 360 = 28. A
    // known sound whose group is not listed gets 153, and an unknown id keeps 200.
    hue = group >= 0 ? int((47 * group + 200) % 360) : 153;
  }
  const QColor base = QColor::fromHsv(hue, 150, 210, 255);
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  const double w = image.width();
  const double h = image.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, h);
  back.setColorAt(0, base.darker(260));
  back.setColorAt(1, base.darker(420));
  p.fillRect(image.rect(), back);

  const double mid = 0.55 * h;
  const double amplitude = 0.36 * h;
  const double step = w / kSoundWaveformBars;
  QLinearGradient bars(0, mid - amplitude, 0, mid + amplitude);
  bars.setColorAt(0, base.lighter(140));
  bars.setColorAt(0.5, base);
  bars.setColorAt(1, base.lighter(140));
  p.setPen(Qt::NoPen);
  p.setBrush(bars);
  for (int i = 0; i < kSoundWaveformBars; ++i) {
    const double v = levels[size_t(i)] * amplitude;
    // A silent bar is still drawn 2 px high, so an all-zero waveform shows as a thin dotted line.
    p.drawRoundedRect(QRectF(i * step + 0.15 * step, mid - std::max(v, 1.0), 0.7 * step, std::max(2 * v, 2.0)),
                      0.3 * step, 0.3 * step);
  }
  if (progress > 0) {
    p.setPen(QPen(Qt::white, std::max(w / 200, 1.0), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawLine(QPointF(progress * w, 0.12 * h), QPointF(progress * w, 0.95 * h));
  }
  return image;
}

}  // namespace kd
