// Small timelines for the editor widget tests.

#include "editors_fixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include "model/new_id.h"

namespace kd::test {

EditorsFixture::EditorsFixture(std::vector<qint64> lengths, FrameRate rate, std::vector<qint64> gaps) {
  document = std::make_unique<ProjectDocument>();
  // The controller keeps working on this document, so the document is made first.
  playback = std::make_unique<PlaybackController>(document.get());
  // The project is put together locally and handed over in one piece at the end.
  Project project;
  project.sequence.width = 1280;
  project.sequence.height = 720;
  project.sequence.frameRate = rate;
  MediaItem item;
  item.id = media = newId();
  item.name = QStringLiteral("clip.mp4");
  // There is no such file; the tests rely on the figures entered below. A minute of source is
  // longer than the clips they make.
  item.path = QStringLiteral("/nonexistent/clip.mp4");
  item.info.type = MediaType::Video;
  item.info.width = 1280;
  item.info.height = 720;
  item.info.durationUs = 60'000'000;
  item.info.frameRate = rate;
  project.media = {item};
  Track v(TrackKind::Video, 0), a(TrackKind::Audio, 0);
  videoTrack = v.id;
  audioTrack = a.id;
  qint64 at = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // gaps[i] is the free space before clip i, and a missing entry means none: lengths {50, 100}
    // with gaps {0, 50} start at 0 and 100.
    if (i < gaps.size()) at += gaps[i];
    Clip c;
    c.id = newId();
    c.mediaId = media;
    c.name = QStringLiteral("Clip %1").arg(i + 1);
    c.start = at;
    c.duration = lengths[i];
    at += lengths[i];
    clips << c.id;
    v.clips.push_back(c);
  }
  // The tracks are copied here, so the clips must already be in `v`.
  project.sequence.videoTracks = {v};
  project.sequence.audioTracks = {a};
  document->replaceProject(project, QString());
}

EditorsFixture::~EditorsFixture() = default;

const Clip& EditorsFixture::clip(const QString& id) const {
  const Clip* c = document->sequence().findClip(id);
  EXPECT_NE(c, nullptr);
  // An unknown id fails the test but returns an empty clip instead of dereferencing null. It is
  // static, so the reference stays valid.
  static const Clip none;
  return c ? *c : none;
}

void EditorsFixture::change(const QString& id, const std::function<void(Clip&)>& fn) {
  // An ordinary edit, hence an undo step. An unknown id returns false, and the check below reports
  // it.
  const bool changed = document->edit(QStringLiteral("AI: change"), [&](Sequence& s) {
    Clip* c = s.findClip(id);
    if (!c) return false;
    fn(*c);
    return true;
  });
  EXPECT_TRUE(changed);
}

void EditorsFixture::setLocked(bool locked) {
  (void)document->edit(QStringLiteral("Lock"), [&](Sequence& s) {
    // Locks the first video track only.
    s.videoTracks[0].locked = locked;
    return true;
  });
}

QString saveArtefact(QWidget* widget, const QString& name) {
  // The environment variable picks the folder, otherwise the system's temporary one is used. The
  // path is returned even if saving failed, which the check reports.
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/artefacts");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  EXPECT_TRUE(widget->grab().toImage().save(path));
  return path;
}

}  // namespace kd::test
