// What a collection copies and where each file goes, its summary line, and the check of the folder it
// goes into.

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStorageInfo>

#include "app/core/translation.h"
#include "export/ui/files/project_collection.h"
#include "media/image_sequence.h"
#include "media/media_probe.h"
#include "model/project.h"
#include "render/effect_catalogue.h"

namespace kd {
namespace {

// Added to the plan's total by the destination check, so even an empty plan asks for 1 MiB free.
constexpr qint64 kFreeSpaceMargin = 1024 * 1024;

// Returns a reference so that setCollectVolumeProbe can assign to the static. It starts empty,
// which makes the check ask QStorageInfo. There is no lock: set it only while no check is running.
std::function<CollectVolume(const QString&)>& volumeProbe() {
  static std::function<CollectVolume(const QString&)> probe;
  return probe;
}

QString kindFolder(CollectKind kind) {
  switch (kind) {
    case CollectKind::Media:
      return QStringLiteral("Media");
    case CollectKind::Proxy:
      return QStringLiteral("Proxies");
    case CollectKind::Lut:
      return QStringLiteral("LUTs");
  }
  return QStringLiteral("Media");
}

QString dataSize(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

// A plan being built. Targets and image-sequence folders share one set of lower-case relative paths,
// so that a file named like a sequence folder (or the other way round) gets a number instead of
// colliding with it when copied.
class PlanBuilder {
 public:
  // Keeps a reference, so the plan must outlive the builder.
  explicit PlanBuilder(CollectPlan& plan) : plan_(plan) {}

  // Adds one entry per absolute source path. The first call for a path decides its kind and
  // target; later calls for it do nothing. A missing file still gets an entry and reserves its
  // target, but adds no bytes.
  void addFile(CollectKind kind, const QString& path, const QString& subFolder) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    const QString source = info.absoluteFilePath();
    if (sources_.contains(source)) return;
    sources_.insert(source);

    CollectEntry entry;
    entry.kind = kind;
    entry.source = source;
    entry.missing = !info.isFile();
    entry.size = entry.missing ? 0 : info.size();
    const QString folder = subFolder.isEmpty() ? kindFolder(kind) : kindFolder(kind) + QLatin1Char('/') + subFolder;
    QString name = info.fileName();
    const QString suffix = info.suffix();
    // Each try is built from the original name, not the previous try: a third "clip.mp4" becomes
    // "clip (3).mp4". Because the comparison is in lower case, "Clip.MP4" after "clip.mp4" becomes
    // "Clip (2).MP4", which keeps them apart on file systems that ignore case.
    for (int n = 2; taken_.contains((folder + QLatin1Char('/') + name).toLower()); ++n) {
      name = QStringLiteral("%1 (%2)%3")
                 .arg(info.completeBaseName())
                 .arg(n)
                 .arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    entry.target = folder + QLatin1Char('/') + name;
    taken_.insert(entry.target.toLower());
    if (entry.missing)
      ++plan_.missingCount;
    else
      plan_.totalBytes += entry.size;
    plan_.entries.push_back(std::move(entry));
  }

  // A free sub-folder of Media for an image sequence, reserved.
  QString sequenceFolder(const QString& baseName) {
    // The name returned is relative to Media and is meant as addFile's subFolder. It is reserved
    // before any frame is added, so a second sequence called "shot" gets "shot (2)".
    const QString media = kindFolder(CollectKind::Media) + QLatin1Char('/');
    QString name = baseName;
    for (int n = 2; taken_.contains((media + name).toLower()); ++n)
      name = QStringLiteral("%1 (%2)").arg(baseName).arg(n);
    taken_.insert((media + name).toLower());
    return name;
  }

 private:
  CollectPlan& plan_;
  QSet<QString> sources_;
  QSet<QString> taken_;
};

// One walk serves both collecting and relinking: with a const Sequence the visitor reads the
// values, with a mutable one it can replace them in place. Keeping them on the same walk means
// that each value collected is also reached when paths are rewritten.
template <typename SequenceType, typename Visit>
void walkFileParameters(SequenceType& sequence, const Visit& visit) {
  const EffectCatalogue& catalogue = effectCatalogue();
  auto walkTracks = [&](auto& tracks) {
    for (auto& track : tracks) {
      for (auto& clip : track.clips) {
        for (auto* list : {&clip.effects, &clip.audioEffects}) {
          for (auto& instance : *list) {
            const EffectDefinition* definition = findEffect(catalogue, instance.type);
            // Without a definition nothing tells which of the instance's strings are file paths.
            if (!definition) continue;
            for (const EffectParameter& parameter : definition->parameters) {
              if (parameter.kind != EffectParameter::File) continue;
              auto it = instance.strings.find(parameter.id);
              if (it == instance.strings.end() || it->second.isEmpty()) continue;
              visit(it->second);
            }
          }
        }
      }
    }
  };
  walkTracks(sequence.videoTracks);
  walkTracks(sequence.audioTracks);
  for (auto& nested : sequence.compounds) walkFileParameters(nested, visit);
}

}  // namespace

// A value used by several clips is passed on once per use; the plan builder drops the repeats.
void collectLutFiles(const Sequence& sequence, const std::function<void(const QString&)>& add) {
  walkFileParameters(sequence, [&add](const QString& value) { add(value); });
}

void relinkCollectedLuts(Sequence& sequence, const QHash<QString, QString>& copied) {
  walkFileParameters(sequence, [&copied](QString& value) {
    // The lookup must form the path as addFile forms entry.source, since those sources are the
    // keys. A file that was not copied has no key, and its value stays unchanged.
    const auto it = copied.constFind(QFileInfo(value).absoluteFilePath());
    if (it != copied.constEnd()) value = it.value();
  });
}

CollectPlan planProjectCollection(const Project& project, bool includeProxies) {
  CollectPlan plan;
  PlanBuilder builder(plan);
  for (const MediaItem& item : project.media) {
    std::optional<ImageSequence> frames;
    // When no sequence is detected, the item falls back to being collected as a single file.
    if (item.imageSequence) frames = detectImageSequence(item.path);
    if (frames) {
      const QString folder = builder.sequenceFolder(QFileInfo(item.path).completeBaseName());
      for (const QString& frame : imageSequenceFrames(*frames)) builder.addFile(CollectKind::Media, frame, folder);
    } else {
      builder.addFile(CollectKind::Media, item.path, QString());
    }
    // Unused items are collected all the same; the count only feeds the summary.
    if (project.mediaUseCount(item) == 0) ++plan.unusedCount;
    // A proxy that no longer exists is left out here, so unlike missing media it does not raise
    // missingCount. collectProject then clears the item's proxy path and height, because it finds
    // no copy for it.
    if (includeProxies && !item.proxyPath.isEmpty() && QFileInfo::exists(item.proxyPath))
      builder.addFile(CollectKind::Proxy, item.proxyPath, QString());
  }
  // Runs after the media, so a file already planned as media keeps that entry and is not copied
  // again under LUTs.
  collectLutFiles(project.sequence,
                  [&builder](const QString& path) { builder.addFile(CollectKind::Lut, path, QString()); });
  return plan;
}

QString describeCollectPlan(const CollectPlan& plan) {
  qint64 media = 0;
  qint64 proxies = 0;
  qint64 luts = 0;
  for (const CollectEntry& entry : plan.entries) {
    // Missing entries are left out to match what will be copied. Each frame of an image sequence
    // counts as one media file.
    if (entry.missing) continue;
    if (entry.kind == CollectKind::Media)
      ++media;
    else if (entry.kind == CollectKind::Proxy)
      ++proxies;
    else
      ++luts;
  }
  QString text = kd::trN("%1 media file", "%1 media files", media).arg(media);
  if (proxies > 0) text += kd::trN(", %1 proxy file", ", %1 proxy files", proxies).arg(proxies);
  if (luts > 0) text += kd::trN(", %1 LUT", ", %1 LUTs", luts).arg(luts);
  text += kd::tr(" \u00b7 %1 total").arg(dataSize(plan.totalBytes));
  if (plan.unusedCount > 0) {
    text += kd::trN(" \u00b7 %1 imported file is not used on the timeline",
                    " \u00b7 %1 imported files are not used on the timeline", plan.unusedCount)
                .arg(plan.unusedCount);
  }
  if (plan.missingCount > 0) {
    text += kd::trN(" \u00b7 %1 file is missing and cannot be collected",
                    " \u00b7 %1 files are missing and cannot be collected", plan.missingCount)
                .arg(plan.missingCount);
  }
  return text;
}

QString checkCollectDestination(const CollectPlan& plan, const QString& destination) {
  const QString trimmed = destination.trimmed();
  if (trimmed.isEmpty()) return kd::tr("Choose a destination folder.");
  const QFileInfo info(trimmed);
  if (info.exists()) {
    // Hidden and system entries count as content too, so a folder holding only a dot file is
    // refused. An existing path that is not a folder gets the same answer.
    const QDir folder(info.absoluteFilePath());
    if (!info.isDir() || !folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
      return kd::tr("The destination folder is not empty. Choose a new or empty folder so nothing is overwritten.");
  }

  QString existing = QDir::cleanPath(info.absoluteFilePath());
  // A new destination cannot be measured itself, so the nearest existing ancestor stands for its
  // volume: for "/disk/new/sub" with only "/disk" present, that is "/disk". The root is its own
  // parent, which ends the loop.
  while (!QFileInfo::exists(existing)) {
    const QString parent = QFileInfo(existing).absolutePath();
    if (parent == existing) break;
    existing = parent;
  }
  CollectVolume volume;
  if (volumeProbe()) {
    volume = volumeProbe()(existing);
  } else {
    const QStorageInfo storage(existing);
    // Unknown free space does not block the run, here or for a negative probe answer below.
    if (!storage.isValid()) return {};
    volume.availableBytes = storage.bytesAvailable();
    volume.rootPath = storage.rootPath();
  }
  if (volume.availableBytes < 0) return {};
  // A plan of 2 MiB needs 3 MiB; exactly 3 MiB available passes.
  const qint64 needed = plan.totalBytes + kFreeSpaceMargin;
  if (needed > volume.availableBytes) {
    return kd::tr("Not enough free space: %1 needed, %2 available on %3.")
        .arg(dataSize(needed), dataSize(volume.availableBytes), QDir::toNativeSeparators(volume.rootPath));
  }
  return {};
}

QStringList unusualCollectSources(const CollectPlan& plan, const QString& projectFolder) {
  QStringList suffixes = mediaFileExtensions();
  suffixes << QStringLiteral("cube") << QStringLiteral("3dl");
  // The closing slash keeps a sibling out: with "/work/film" as the project folder,
  // "/work/film2/a.mp4" does not count as inside.
  const QString inside = projectFolder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(projectFolder).absoluteFilePath()) + QLatin1Char('/');
  QStringList unusual;
  for (const CollectEntry& entry : plan.entries) {
    if (entry.missing) continue;
    const bool outside = !inside.isEmpty() && !entry.source.startsWith(inside);
    // Only the last suffix is tested, in lower case, so "look.CUBE" is known.
    const bool known = suffixes.contains(QFileInfo(entry.source).suffix().toLower());
    if (outside || !known) unusual << entry.source;
  }
  return unusual;
}

// The probe also affects collectProject, which starts with the same destination check, so it may
// be called on the worker thread.
void setCollectVolumeProbe(std::function<CollectVolume(const QString&)> probe) {
  volumeProbe() = std::move(probe);
}

}  // namespace kd
