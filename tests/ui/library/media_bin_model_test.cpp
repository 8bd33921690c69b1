/*
 * Checks the media bin's list model against a real ProjectDocument: which items it lists, in what
 * order, and what its roles, drag payload and tooltip say. Document changes reach the rows through
 * a queued rebuild, so tests edit the document and run processEvents before reading rows, or hold
 * it back to look at the state in between. Sort mode, filters and search text act at once and stay
 * set until changed, so the order of steps within a test matters. Most items are made up by
 * makeItem; the proxy and thumbnail tests use imported media.
 */
#include "ui/library/media_bin_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

#include "media/proxy_manager.h"
#include "media/thumbnail_cache.h"
#include "model/document/project_document.h"
#include "ui/library/library_fixtures.h"

namespace kd {
namespace {

using namespace kd::test::library;

// Fills in what the type implies: audio has no picture, an image has no sound, a video has both.
// No file is created at the path, so it suits tests that read the item's fields and not its media.
MediaItem makeItem(const QString& id, const QString& name, MediaType type, qint64 durationUs, qint64 size) {
  MediaItem item;
  item.id = id;
  item.name = name;
  item.path = QStringLiteral("/footage/") + name;
  item.fileSize = size;
  item.info.type = type;
  item.info.durationUs = durationUs;
  item.info.hasVideo = type != MediaType::Audio;
  item.info.hasAudio = type != MediaType::Image;
  if (item.info.hasVideo) {
    // Search tests rely on these values: "x1080" finds every item of FiveItems except the audio
    // one.
    item.info.width = 1920;
    item.info.height = 1080;
    item.info.videoCodec = type == MediaType::Image ? QStringLiteral("png") : QStringLiteral("h264");
  }
  // Videos alone get a frame rate, as the fraction 30/1; the detail line of a still shows "Image"
  // in that place.
  if (type == MediaType::Video) item.info.frameRate = {30, 1};
  if (item.info.hasAudio) {
    item.info.audioCodec = QStringLiteral("aac");
    item.info.audioChannels = 2;
    item.info.audioSampleRate = 48000;
  }
  return item;
}

// Five items in library order id1 .. id5.
struct FiveItems {
  // Declared before the model, which keeps a pointer to it and so has to be destroyed first.
  ProjectDocument document;
  MediaBinModel model{&document, nullptr};

  FiveItems() {
    // The values contain ties on purpose: id1 and id5 last 5 s, id2 and id4 last 9 s, and id1, id3
    // and id5 share size 300. A sort that is not stable would show in the expected orders.
    // Changing a value here shifts the results of several tests.
    document.addMedia(makeItem("id1", "alpha Clip.mp4", MediaType::Video, 5000000, 300));
    document.addMedia(makeItem("id2", "beta.wav", MediaType::Audio, 9000000, 100));
    document.addMedia(makeItem("id3", "gamma.png", MediaType::Image, 0, 300));
    document.addMedia(makeItem("id4", "delta clip.mov", MediaType::Video, 9000000, 50));
    document.addMedia(makeItem("id5", "epsilon.mp4", MediaType::Video, 5000000, 300));
    QCoreApplication::processEvents();  // the queued rebuild
  }

  // Reads the visible rows through the model, so it reflects the current sorting and filtering.
  QStringList rows() const {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) ids << model.idAt(row);
    return ids;
  }
};

TEST(MediaBinModel, SortsAreStableAndNewestComesFirst) {
  FiveItems f;
  const struct {
    int mode;
    QStringList expected;
  } cases[] = {
      {1, {"id5", "id4", "id3", "id2", "id1"}},  // newest first
      {0, {"id1", "id2", "id4", "id5", "id3"}},  // names, letter case ignored
      {2, {"id2", "id4", "id1", "id5", "id3"}},  // longest first, equal ones in library order
      {3, {"id1", "id4", "id5", "id2", "id3"}},  // video, audio, image
      {4, {"id1", "id3", "id5", "id2", "id4"}},  // largest first
      {9, {"id5", "id4", "id3", "id2", "id1"}},  // unknown: as newest
  };
  for (const auto& c : cases) {
    // The cases run on one model, so each starts from the order the last one left. Mode 4 after
    // mode 3 shows that ties go back to library order: keeping the previous order would give id1,
    // id5, id3 for size 300 instead of id1, id3, id5. Mode 9 follows mode 4, so its result is a
    // real change of order and not a leftover.
    f.model.setSortMode(c.mode);
    EXPECT_EQ(f.rows(), c.expected) << c.mode;
  }
}

TEST(MediaBinModel, FiltersAndSearch) {
  FiveItems f;
  f.model.setSortMode(0);
  // Outer spaces are trimmed and inner ones kept in searchText, while matching splits the text
  // into words that must all be found, each in any field. Here "h264" comes from the codec and
  // "Clip" from the name; id5 has the codec but not the word, so it drops out.
  f.model.setSearchText(QStringLiteral("  h264   Clip "));
  EXPECT_EQ(f.model.searchText(), QStringLiteral("h264   Clip"));
  EXPECT_EQ(f.rows(), (QStringList{"id1", "id4"}));
  f.model.setSearchText(QStringLiteral("video"));  // the type label is searched too
  EXPECT_EQ(f.rows(), (QStringList{"id1", "id4", "id5"}));
  // A word may match in the middle of a field, here inside "1920x1080".
  f.model.setSearchText(QStringLiteral("x1080"));
  EXPECT_EQ(f.rows().size(), 4);
  // The search has to be cleared, or it would narrow the type filter cases below.
  f.model.setSearchText(QString());

  // 0 lets everything through, 1 to 3 pick video, audio and image, and 4 and 5 match none of these
  // items.
  const struct {
    int filter;
    QStringList expected;
  } types[] = {{0, {"id1", "id2", "id4", "id5", "id3"}}, {1, {"id1", "id4", "id5"}}, {2, {"id2"}},
               {3, {"id3"}}, {4, {}}, {5, {}}};
  for (const auto& c : types) {
    f.model.setTypeFilter(c.filter);
    EXPECT_EQ(f.rows(), c.expected) << c.filter;
  }
  // Back to all types; the last case would otherwise leave the folder checks with no rows.
  f.model.setTypeFilter(0);

  // The two folder names differ just in letter case, so the filter below shows that folders are
  // compared exactly: "Day 1" finds id1 and not id2.
  EXPECT_TRUE(f.document.editMedia(QStringLiteral("folders"), [](std::vector<MediaItem>& media) {
    media[0].folder = QStringLiteral("Day 1");
    media[1].folder = QStringLiteral("day 1");
    return true;
  }));
  QCoreApplication::processEvents();
  f.model.setFolderFilter(QStringLiteral("Day 1"));
  EXPECT_EQ(f.rows(), (QStringList{"id1"}));
  // An empty string is a filter of its own, for items without a folder; nullopt is what turns the
  // folder filter off.
  f.model.setFolderFilter(QString());
  EXPECT_EQ(f.rows(), (QStringList{"id4", "id5", "id3"}));
  f.model.setFolderFilter(std::nullopt);
  EXPECT_EQ(f.rows().size(), 5);
}

// The search texts and the name order are kept from one rebuild to the next: matches are those of
// matching every word case-insensitively (letters beyond ASCII and surrogate pairs too), and a
// renamed item, a changed codec or a new item is found, and sorted, as it is now.
TEST(MediaBinModel, KeptSearchTextsFollowTheItems) {
  ProjectDocument document;
  MediaBinModel model(&document, nullptr);
  const QString deseret = QString::fromUtf8("\xF0\x90\x90\x80"); // U+10400, its lower case U+10428
  const QStringList names = {QString::fromUtf8("ÄRGER im Büro.mov"), QString::fromUtf8("Straße.mp4"),
                             QString::fromUtf8("ΣΊΣΥΦΟΣ.mkv"), QString::fromUtf8("İstanbul.mp4"),
                             deseret + QStringLiteral("lake.mp4"), QStringLiteral("zebra.wav")};
  // Ids n0 to n5 follow the positions in names; n5 is the one audio item, so it has no codec or
  // size that a video search could match.
  for (int i = 0; i < names.size(); ++i)
    document.addMedia(makeItem(QStringLiteral("n%1").arg(i), names[i], i == 5 ? MediaType::Audio : MediaType::Video,
                               1000000, 10));
  QCoreApplication::processEvents();
  model.setSortMode(0);
  auto rows = [&] {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) ids << model.idAt(row);
    return ids;
  };
  // Case is folded letter by letter: ß is not expanded to "ss", so "STRASSE" finds nothing while
  // "STRAßE" finds n1. The closing ς and the inner σ both match a capital Σ, so the lower-case
  // word finds n2.
  const struct {
    const char* query;
    QStringList expected;
  } cases[] = {
      {"ärger BÜRO", {"n0"}}, {"STRASSE", {}}, {"straSSe", {}}, {"STRAßE", {"n1"}},
      {"σίσυφος", {"n2"}}, {"ΣΊΣ", {"n2"}}, {"h264 1920X1080", {"n0", "n1", "n2", "n3", "n4"}},
      {"AUDIO", {"n5"}}, {".MP4 a", {"n1", "n3", "n4"}},
  };
  // The name order of letters beyond ASCII follows the locale: the matches are compared as sets.
  for (const auto& c : cases) {
    model.setSearchText(QString::fromUtf8(c.query));
    QStringList found = rows();
    found.sort();
    EXPECT_EQ(found, c.expected) << c.query;
  }
  // Upper and lower case of a letter beyond the 16-bit range: as the plain case-insensitive match.
  for (const QString& query : {QString::fromUtf8("\xF0\x90\x90\xA8"), deseret, QStringLiteral("LAKE")}) {
    model.setSearchText(query);
    // The expected result is computed with Qt's own comparison instead of being written down, so
    // the model has to agree with it whether or not it folds this pair.
    const bool plain = names[4].contains(query, Qt::CaseInsensitive);
    EXPECT_EQ(rows(), plain ? QStringList{"n4"} : QStringList{}) << query.toStdString();
  }

  // This search stays active through the edit below, so the rebuild has to apply it to the new
  // data for n2 to appear.
  model.setSearchText(QStringLiteral("hevc"));
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_TRUE(document.editMedia(QStringLiteral("change"), [](std::vector<MediaItem>& media) {
    // makeItem put the name into the path as well, so both change; otherwise the path would still
    // contain "zebra".
    media[5].name = QStringLiteral("aardvark.wav");
    media[5].path = QStringLiteral("/footage/aardvark.wav");
    media[2].info.videoCodec = QStringLiteral("hevc");
    return true;
  }));
  QCoreApplication::processEvents();
  EXPECT_EQ(rows(), (QStringList{"n2"}));
  // The old name must be gone from the kept text as well: adding the new one would not be enough.
  model.setSearchText(QStringLiteral("zebra"));
  EXPECT_TRUE(rows().isEmpty());
  model.setSearchText(QStringLiteral("wav"));
  EXPECT_EQ(rows(), (QStringList{"n5"}));
  document.addMedia(makeItem(QStringLiteral("n6"), QStringLiteral("Aal.wav"), MediaType::Audio, 1000000, 10));
  QCoreApplication::processEvents();
  // n6 was added last but comes first: ignoring case, "Aal" sorts before "aardvark" because l
  // precedes r.
  EXPECT_EQ(rows(), (QStringList{"n6", "n5"}));
  model.setSearchText(QString());
  EXPECT_EQ(rows().first(), QStringLiteral("n6"));
  EXPECT_EQ(rows().size(), 7);
}

TEST(MediaBinModel, RolesDragPayloadAndVanishedRows) {
  FiveItems f;
  f.model.setSortMode(0);
  // These are plain row indexes, valid as long as no rebuild moves the rows. The edits below are
  // queued, and clip is last used just before processEvents runs.
  const QModelIndex clip = f.model.index(f.model.rowOf("id1"));
  const QModelIndex still = f.model.index(f.model.rowOf("id3"));
  const QModelIndex sound = f.model.index(f.model.rowOf("id2"));
  EXPECT_EQ(clip.data(Qt::DisplayRole).toString(), QStringLiteral("alpha Clip.mp4"));
  // 5000000 microseconds become "0:05.00"; a still has no running time and gets a word instead.
  EXPECT_EQ(clip.data(MediaBinModel::DurationRole).toString(), QStringLiteral("0:05.00"));
  EXPECT_EQ(still.data(MediaBinModel::DurationRole).toString(), QStringLiteral("Still"));
  EXPECT_TRUE(still.data(MediaBinModel::FilmstripRole).value<QImage>().isNull());
  EXPECT_EQ(clip.data(MediaBinModel::InfoRole).toString(),
            QStringLiteral("0:05.00  \u00B7  1920x1080  \u00B7  30 fps  \u00B7  H264  \u00B7  AAC 2ch"));
  // The detail line is shorter than the info line and writes the size with a real multiplication
  // sign, where the info line uses the letter x.
  EXPECT_EQ(clip.data(MediaBinModel::DetailRole).toString(), QStringLiteral("1920\u00D71080  \u00B7  30 fps"));
  EXPECT_EQ(still.data(MediaBinModel::DetailRole).toString(), QStringLiteral("1920\u00D71080  \u00B7  Image"));
  // 48000 Hz is shown without decimals, and two channels become "Stereo", where the info line
  // would say "2ch".
  EXPECT_EQ(sound.data(MediaBinModel::DetailRole).toString(), QStringLiteral("48 kHz  \u00B7  Stereo"));
  EXPECT_EQ(clip.data(MediaBinModel::TypeRole).toInt(), 0);
  // A role the model does not answer yields an invalid QVariant, not an empty string.
  EXPECT_FALSE(clip.data(Qt::UserRole).isValid());
  EXPECT_TRUE(f.model.flags(clip) & Qt::ItemIsDragEnabled);
  EXPECT_EQ(f.model.supportedDragActions(), Qt::CopyAction);
  EXPECT_EQ(f.model.mimeTypes(), QStringList{"application/x-kadrelino-media-ids"});

  // Rows 4, 1 and 2 in name order are id3, id2 and id4: the payload lists them by row.
  std::unique_ptr<QMimeData> data(
      f.model.mimeData({f.model.index(4), f.model.index(1), f.model.index(2)}));
  // Ids are joined by newlines with none at the end, whatever order the indexes were passed in.
  EXPECT_EQ(data->data("application/x-kadrelino-media-ids"), QByteArray("id2\nid4\nid3"));

  // The tooltip shows a name with markup as typed: it is escaped, never taken as markup.
  EXPECT_TRUE(f.document.editMedia(QStringLiteral("offline"), [](std::vector<MediaItem>& media) {
    media[0].missing = true;
    media[0].name = QStringLiteral("<b>alpha</b>");
    return true;
  }));
  EXPECT_EQ(clip.data(MediaBinModel::OfflineRole).toBool(), true);  // before the rebuild: looked up again
  const QString tip = clip.data(Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;alpha&lt;/b&gt;"))) << tip.toStdString();
  EXPECT_FALSE(tip.contains(QStringLiteral("<b>alpha")));
  EXPECT_TRUE(tip.contains(QStringLiteral("MEDIA OFFLINE - use Relink Media to locate it")));

  // A removed item answers nothing until the next rebuild removes its row.
  const int rows = f.model.rowCount();
  ASSERT_TRUE(f.document.removeMedia(QStringLiteral("id1")));
  EXPECT_EQ(f.model.rowCount(), rows);
  EXPECT_FALSE(clip.data(Qt::DisplayRole).isValid());
  // Callers of mediaAt must allow for null, since a row can outlive its item.
  EXPECT_EQ(f.model.mediaAt(clip.row()), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.model.rowCount(), rows - 1);
}

TEST(MediaBinModel, ProxyBadge) {
  QTemporaryDir root;
  ProjectDocument document;
  MediaBinModel model(&document, nullptr);
  ProxyManager proxies(root.path());
  model.setProxyManager(&proxies);
  // Both jobs use the same clip, so the blocker needs an id of its own. It is not added to the
  // document; it just keeps the manager busy while item waits.
  MediaItem blocker = importedClip();
  blocker.id = QStringLiteral("blocker");
  MediaItem item = importedClip();
  document.addMedia(item);
  QCoreApplication::processEvents();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  ASSERT_TRUE(proxies.request(blocker, 90));
  ASSERT_TRUE(proxies.request(item, 90));  // queued behind the first
  // The percentage is cut off, not rounded: 0.379 shows as 37, not 38.
  proxies.setJobProgress(item.id, 0.379);
  const QModelIndex row = model.index(0);
  EXPECT_EQ(row.data(MediaBinModel::ProxyBadgeRole).toString(), QStringLiteral("PROXY 37%"));
  // A lower bound, because the requests may report changes as well as the progress.
  EXPECT_GE(changed.count(), 1);
  proxies.cancelAll();
  // Cancelled jobs may need a moment to stop, so the badge is read after the manager has gone
  // idle.
  ASSERT_TRUE(proxies.waitUntilIdle(30000));
  EXPECT_EQ(row.data(MediaBinModel::ProxyBadgeRole).toString(), QString());

  const QString file = root.filePath(QStringLiteral("proxy.mp4"));
  // An empty file is enough, because the badge depends on the file being there. The temporary
  // QFile closes it at the end of the statement.
  QFile(file).open(QIODevice::WriteOnly);
  document.setMediaProxy(item.id, file, 360);
  EXPECT_EQ(row.data(MediaBinModel::ProxyBadgeRole).toString(), QStringLiteral("PROXY 360p"));
  QFile::remove(file);
  // No event runs between the removal and this read, so the file's presence is checked when the
  // role is asked for, not remembered from before.
  EXPECT_EQ(row.data(MediaBinModel::ProxyBadgeRole).toString(), QString());
}

TEST(MediaBinModel, RealMediaLinesAndThumbnailRefresh) {
  QTemporaryDir root;
  ProjectDocument document;
  ThumbnailCache thumbnails(root.path());
  MediaBinModel model(&document, &thumbnails);
  const MediaItem clip = importedClip();
  document.addMedia(clip);
  document.addMedia(importedStill());
  document.addMedia(importedWav());
  // Called directly, so the rows are there without waiting for the queued rebuild.
  model.rebuild();
  ASSERT_EQ(model.rowCount(), 3);
  // No sort mode was set, and the rows come newest first: the clip was added first and is
  // therefore last.
  const QModelIndex wav = model.index(0), still = model.index(1), video = model.index(2);
  EXPECT_EQ(wav.data(MediaBinModel::DetailRole).toString(), QStringLiteral("44.1 kHz  \u00B7  Stereo"));
  EXPECT_EQ(wav.data(MediaBinModel::InfoRole).toString(), QStringLiteral("0:02.00  \u00B7  PCM_S16LE 2ch"));
  EXPECT_EQ(still.data(MediaBinModel::InfoRole).toString(), QStringLiteral("640x360  \u00B7  PNG"));
  EXPECT_EQ(video.data(MediaBinModel::InfoRole).toString(),
            QStringLiteral("0:03.00  \u00B7  320x180  \u00B7  29.97 fps  \u00B7  H264  \u00B7  AAC 1ch"));

  // The spy has to exist before the first read of the decoration: that read returns a null image
  // and sets off the thumbnail, whose arrival is announced by dataChanged.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  EXPECT_TRUE(video.data(Qt::DecorationRole).value<QImage>().isNull());
  thumbnails.waitForDone();
  // Waiting finishes the work itself; the news of it still has to be delivered by the event loop.
  QCoreApplication::processEvents();
  ASSERT_GE(changed.count(), 1);
  // The change names the clip's row and the decoration role alone, so a view need not refresh the
  // rest.
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
  EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
  // The second read gets the finished picture, which keeps the clip's 16:9 shape: 320x180 becomes
  // 192x108.
  EXPECT_EQ(video.data(Qt::DecorationRole).value<QImage>().size(), QSize(192, 108));
}

}  // namespace
}  // namespace kd
