/*
 * Finds unused file paths, turns a name given for an export into a bare file name, and describes
 * one export job as JSON. The functions share no state and do not call each other. The cleaned
 * name comes back without its ending, so the caller has to add the ending before looking for a
 * free path. Only the path search touches the disk, and it creates nothing, so a path is free only
 * at the moment of asking.
 */
#include "ai/tools/host_tool_parts.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "export/export_queue.h"

namespace kd {

namespace {

constexpr int kMaxFileNameBytes = 200;

bool isControlCharacter(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f);
}

}  // namespace

QString freeFilePath(const QString& path, const std::function<bool(const QString&)>& taken) {
  auto used = [&taken](const QString& candidate) { return QFileInfo::exists(candidate) || (taken && taken(candidate)); };
  if (!used(path)) return path;
  const QFileInfo info(path);
  const QDir folder = info.dir();
  for (int n = 2;; ++n) {
    // Only the last ending is split off: "a.b.mp4" is followed by "a.b 2.mp4".
    const QString candidate =
        folder.filePath(QStringLiteral("%1 %2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    if (!used(candidate)) return candidate;
  }
}

QString ai::exportFileName(const QString& given, const QString& suffix, QString* error) {
  QString name = given.trimmed();
  // Backslashes become slashes first, so that a Windows path is cut to its last part on every
  // platform.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = QFileInfo(name).fileName();
  const QString ending = QStringLiteral(".") + suffix;
  if (!suffix.isEmpty() && name.endsWith(ending, Qt::CaseInsensitive)) name.chop(ending.size());
  QString cleaned;
  cleaned.reserve(name.size());
  for (const QChar c : std::as_const(name)) {
    if (QStringLiteral("\\/:*?\"<>|").contains(c) || isControlCharacter(c)) continue;
    cleaned.append(c);
  }
  cleaned = cleaned.trimmed();
  // Dots alone would name the folder itself or its parent, or a hidden file with only an ending.
  while (cleaned.startsWith(QLatin1Char('.'))) cleaned.remove(0, 1);
  while (cleaned.endsWith(QLatin1Char('.'))) cleaned.chop(1);
  // Trimmed again because removing dots can bare a space, as in ". name".
  cleaned = cleaned.trimmed();
  if (cleaned.isEmpty()) {
    *error = QStringLiteral("file_name is a name without folder, for example \"Track Day highlights\".");
    return {};
  }
  // Counted in UTF-8 bytes, not characters: 100 characters of three bytes each are too long.
  if (cleaned.toUtf8().size() > kMaxFileNameBytes) {
    *error = QStringLiteral("file_name is at most %1 bytes long; give a shorter name.").arg(kMaxFileNameBytes);
    return {};
  }
  return cleaned;
}

QJsonObject ai::exportStatusJson(const ExportJob& job) {
  // A finished job reports the name its file really got.
  const QString file = !job.result.outputPath.isEmpty() ? job.result.outputPath : job.settings.outputPath;
  QJsonObject answer{{QStringLiteral("export"), job.id},
                     {QStringLiteral("state"), exportJobStateName(job.state)},
                     {QStringLiteral("file"), QDir::toNativeSeparators(file)}};
  if (job.state == ExportJobState::Exporting) {
    // Cut, not rounded, so 0.999 shows as 99.
    answer.insert(QStringLiteral("percent_done"), static_cast<int>(job.progress * 100.0));
    if (job.secondsLeft >= 0) answer.insert(QStringLiteral("seconds_left"), static_cast<qint64>(job.secondsLeft));
  }
  if (job.state == ExportJobState::Failed) answer.insert(QStringLiteral("problem"), job.result.message);
  return answer;
}

}  // namespace kd
