/*
 * Builds the small projects and the speech model table that the caption dialog tests work on. The
 * table is replaced as a whole, by one test row or by an empty list to restore it.
 * InstalledTestModel ties both to its lifetime: it writes a file that matches the row's digest and
 * size, and its destructor deletes the file and restores the table, so it must outlive the code
 * that uses the model.
 */
#include "captions/ui/dialogs/caption_dialog_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "ml/speech/speech_models.h"

namespace kd::test {

Clip silentClip(const QString& id, qint64 start, qint64 duration) {
  Clip clip;
  clip.id = id;
  // captionProject adds no media items, so this id finds nothing there.
  clip.mediaId = QStringLiteral("missing-") + id;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

Project captionProject(int width, int height, std::vector<Clip> clips) {
  Project project;
  project.sequence.width = width;
  project.sequence.height = height;
  project.sequence.addTrack(TrackKind::Audio);
  project.sequence.audioTracks[0].clips = std::move(clips);
  return project;
}

InstalledTestModel::InstalledTestModel() : body(1024, 'q') {
  const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
  useDownloadableModel(QStringLiteral("http://127.0.0.1:9/none"), digest, body.size());
  path = QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin"));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(body);
}

InstalledTestModel::~InstalledTestModel() {
  QFile::remove(path);
  restoreModels();
}

void useDownloadableModel(const QString& address, const QByteArray& sha256, qint64 bytes) {
  SpeechModel row;
  row.id = QStringLiteral("test");
  row.label = QStringLiteral("Test model");
  row.fileName = QStringLiteral("ggml-test.bin");
  row.sizeMb = 1;
  row.url = address;
  row.sha256 = QString::fromLatin1(sha256);
  row.bytes = bytes;
  setSpeechModelsForTesting({row});
}

void restoreModels() { setSpeechModelsForTesting({}); }

}  // namespace kd::test
