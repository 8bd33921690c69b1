// The indexed follow against the plain one it replaced: random timelines of linked recordings, titles
// and captions with word timings, each edited once by a move, trim, ripple delete, speed change or swap
// of two neighbours, must give the same subtitle tracks.

#include <gtest/gtest.h>

#include <QSet>
#include <random>

#include "model/ops/captions_follow_clips.h"
#include "model/ops/clip_speed.h"
#include "model/ops/delete_clips.h"
#include "model/ops/move_clips.h"
#include "model/ops/trim.h"
#include "tests/model/ops/captions_fixture.h"
#include "tests/model/ops/captions_follow_reference.h"

namespace kd {
namespace {

using Random = std::mt19937;

int pick(Random& random, int from, int to) {
  return std::uniform_int_distribution<int>(from, to)(random);
}

// Two video and two audio tracks of recordings "a" and "b" (some linked picture and sound pairs, a
// title here and there) with gaps, and captions over most of it.
Sequence randomTimeline(Random& random) {
  Sequence s = test::captionSequence();
  s.videoTracks.emplace_back(TrackKind::Video, 1);
  s.videoTracks.back().id = QStringLiteral("v2");
  s.audioTracks.emplace_back(TrackKind::Audio, 1);
  s.audioTracks.back().id = QStringLiteral("a2");
  int serial = 0;
  for (std::size_t t = 0; t < 2; ++t) {
    qint64 at = pick(random, 0, 20);
    while (at < 540) {
      const qint64 length = pick(random, 15, 90);
      Clip c;
      c.id = QStringLiteral("c%1").arg(serial++);
      c.mediaId = pick(random, 0, 3) == 0 ? QStringLiteral("b") : QStringLiteral("a");
      c.start = at;
      c.duration = length;
      c.sourceInUs = test::us(pick(random, 0, 8) * 15);
      const int kind = pick(random, 0, 9);
      if (kind == 0) {
        c.kind = ClipKind::Text;
        c.mediaId.clear();
        s.videoTracks[t].clips.push_back(c);
      } else if (kind < 6) {
        c.linkId = QStringLiteral("L%1").arg(serial);
        Clip picture = c;
        picture.id += QStringLiteral("v");
        s.videoTracks[t].clips.push_back(picture);
        s.audioTracks[t].clips.push_back(c);
      } else {
        s.audioTracks[t].clips.push_back(c);
      }
      at += length + (pick(random, 0, 2) == 0 ? pick(random, 1, 30) : 0);
    }
  }
  for (qint64 at = pick(random, 0, 10); at < 620;) {
    const qint64 length = pick(random, 8, 50);
    SubtitleItem& item = test::caption(s, QStringLiteral("s%1").arg(at), at, at + length);
    if (pick(random, 0, 1) == 0) {
      item.text = QStringLiteral("one two\nthree four");
      item.words = {0, length / 4, length / 2, length - 1};
    } else {
      item.text = QStringLiteral("Caption");
    }
    at += length + pick(random, 0, 6);
  }
  return s;
}

const Clip& someClip(Random& random, const Sequence& s) {
  const std::vector<Track>& tracks = pick(random, 0, 1) == 0 ? s.videoTracks : s.audioTracks;
  const Track& track = tracks[std::size_t(pick(random, 0, 1))];
  const Track& used = track.clips.empty() ? s.audioTracks.front() : track;
  return used.clips[std::size_t(pick(random, 0, int(used.clips.size()) - 1))];
}

QSet<QString> withPartners(const Sequence& s, const Clip& clip) {
  QSet<QString> ids{clip.id};
  if (clip.linkId.isEmpty()) return ids;
  for (const auto* list : {&s.videoTracks, &s.audioTracks})
    for (const Track& track : *list)
      for (const Clip& c : track.clips)
        if (c.linkId == clip.linkId) ids.insert(c.id);
  return ids;
}

// One edit of the five kinds, through the real operations where there is one.
void randomEdit(Random& random, Sequence& s, int kind) {
  const Clip clip = someClip(random, s);
  const MediaLengthLookup lengths = [](const QString&) { return qint64(600'000'000); };
  switch (kind) {
    case 0:
      (void)ops::moveClips(s, pick(random, 0, 1) ? withPartners(s, clip) : QSet<QString>{clip.id},
                           pick(random, -60, 60), 0, 0, pick(random, 0, 1) == 1, false);
      break;
    case 1:
      (void)ops::trimClips(s, clip.id, pick(random, 0, 1) == 1, pick(random, -30, 30), lengths, pick(random, 0, 1) == 1);
      break;
    case 2:
      (void)ops::rippleDeleteClips(s, withPartners(s, clip));
      break;
    case 3: {
      const double speeds[] = {0.5, 0.75, 1.5, 2.0, 3.0};
      (void)ops::setClipSpeed(s, clip.id, speeds[pick(random, 0, 4)], pick(random, 0, 4) == 0, lengths);
      break;
    }
    default: {
      // Two neighbours on one track change places.
      Track& track = s.audioTracks[std::size_t(pick(random, 0, 1))];
      if (track.clips.size() < 2) break;
      const std::size_t i = std::size_t(pick(random, 0, int(track.clips.size()) - 2));
      Clip& first = track.clips[i];
      Clip& second = track.clips[i + 1];
      const qint64 begin = first.start;
      const qint64 end = second.start + second.duration;
      second.start = begin;
      first.start = end - first.duration;
      track.sortClips();
      break;
    }
  }
}

TEST(CaptionsFollowEquivalence, TheIndexedFollowMovesItemsExactlyAsThePlainOne) {
  Random random(20261217);
  int moved = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const Sequence before = randomTimeline(random);
    Sequence edited = before;
    randomEdit(random, edited, round % 5);
    Sequence plain = edited;
    test::plainCaptionsFollowClips(before, plain);
    Sequence indexed = edited;
    captionsFollowClips(before, indexed);
    ASSERT_EQ(indexed.subtitleTracks.front().items.size(), plain.subtitleTracks.front().items.size());
    const auto& want = plain.subtitleTracks.front().items;
    const auto& got = indexed.subtitleTracks.front().items;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(test::span(got[i]), test::span(want[i])) << got[i].id.toStdString();
      EXPECT_EQ(got[i], want[i]) << got[i].id.toStdString();
    }
    if (!(plain.subtitleTracks == edited.subtitleTracks)) ++moved;
  }
  // The rounds must have made the follow do something, or the comparison proves nothing.
  EXPECT_GT(moved, 80);
}

}  // namespace
}  // namespace kd
