/*
 * Pins down the sound catalogue: its order, its lengths, its lookup by id and its first use from
 * two threads. The catalogue and the list of definitions are parallel, so row i of one must
 * describe the same sound as row i of the other. The rows fall into three blocks, 41 effects from
 * files, 39 computed effects and 24 music tracks, and the tests find the block from the row
 * number. Adding, removing or moving a sound therefore means changing the sizes and limits here as
 * well.
 */
#include "ui/library/sounds/sound_catalogue.h"

#include <gtest/gtest.h>

#include <QSet>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace kd {
namespace {

// The length is in seconds, and frames is that length at 48000 frames per second, such as 2.5 *
// 48000 = 120000. Both are written out so that a changed length or rounding shows up.
struct Binding {
  const char* id;
  double length;
  int frames;
};

// Every sound computed in code with its length, in catalogue order.
const Binding kSynthesised[] = {
    {"riser", 2.5, 120000},     {"downer", 2.0, 96000},        {"revcymbal", 1.6, 76800},
    {"boom", 2.6, 124800},      {"impact", 3.0, 144000},       {"bassdrop", 2.0, 96000},
    {"pop", 0.15, 7200},        {"click", 0.06, 2880},         {"ding", 1.8, 86400},
    {"notify", 0.8, 38400},     {"coin", 0.55, 26400},         {"levelup", 1.2, 57600},
    {"laser", 0.4, 19200},      {"powerup", 0.9, 43200},       {"error", 0.55, 26400},
    {"glitch", 0.6, 28800},     {"scratch", 0.7, 33600},       {"airhorn", 2.3, 110400},
    {"tada", 2.0, 96000},       {"fail", 2.6, 124800},         {"tapestop", 1.2, 57600},
    {"rewind", 1.4, 67200},     {"deepwhoosh", 1.3, 62400},    {"thud", 0.6, 28800},
    {"success", 1.2, 57600},    {"warning", 1.0, 48000},       {"toggle", 0.12, 5760},
    {"softswipe", 0.35, 16800}, {"jump", 0.25, 12000},         {"explosion8bit", 1.0, 48000},
    {"gem", 0.8, 38400},        {"gameover", 2.0, 96000},      {"slidewhistle", 1.2, 57600},
    {"bonk", 0.3, 14400},       {"zip", 0.4, 19200},           {"sting_suspense", 3.2, 153600},
    {"sting_success", 2.4, 115200}, {"sting_sad", 3.4, 163200}, {"epic_hit", 3.5, 168000},
};

TEST(SoundCatalogue, RecordingsThenComputedSoundsThenMusic) {
  const std::vector<SoundInfo>& catalogue = soundCatalogue();
  ASSERT_EQ(catalogue.size(), 104u);
  const std::vector<SoundDefinition>& definitions = soundDefinitions();
  // Has to hold before the loop, which uses one index for both lists.
  ASSERT_EQ(definitions.size(), catalogue.size());
  EXPECT_EQ(catalogue.front().id, QStringLiteral("whoosh"));
  EXPECT_EQ(catalogue.back().id, QStringLiteral("suspense-dark-2"));
  QSet<QString> ids;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const SoundInfo& row = catalogue[i];
    SCOPED_TRACE(row.id.toStdString());
    EXPECT_FALSE(row.name.isEmpty());
    EXPECT_FALSE(row.description.isEmpty());
    EXPECT_FALSE(row.description.contains(QStringLiteral("real")));  // nothing here was recorded
    // A repeated id would be swallowed by the set, so the size check after the loop proves that
    // the ids are unique.
    ids.insert(row.id);
    // The definition behind row i is the same sound.
    const SoundDefinition& d = definitions[i];
    EXPECT_EQ(d.id, row.id);
    EXPECT_EQ(d.name, row.name);
    EXPECT_EQ(d.group, row.group);
    EXPECT_EQ(d.description, row.description);
    EXPECT_EQ(d.length, row.length);
    EXPECT_EQ(d.fromFile, row.fromFile);
    EXPECT_EQ(d.isMusic, row.isMusic);
    // Rows 0 to 40 are effects read from files. They carry no synthesize function, and their
    // resource path follows from the id.
    if (i < 41) {
      EXPECT_TRUE(row.fromFile && !row.isMusic && !d.synthesize);
      EXPECT_EQ(d.resourcePath, QStringLiteral(":/sounds/%1.ogg").arg(row.id));
    } else if (i < 80) {
      // The computed block starts at row 41, so row 41 is entry 0, the riser, and row 79 is entry
      // 38, the epic hit.
      const Binding& bound = kSynthesised[i - 41];
      EXPECT_EQ(row.id, QLatin1String(bound.id));
      EXPECT_DOUBLE_EQ(row.length, bound.length);
      // A product such as 0.15 * 48000 may fall just beside the whole number in floating point, so
      // it is rounded and not cut off.
      EXPECT_EQ(std::llround(row.length * 48000), bound.frames);
      // A computed sound has a function and no resource path, the reverse of the two other blocks.
      EXPECT_TRUE(!row.fromFile && !row.isMusic && d.synthesize && d.resourcePath.isEmpty());
    } else {
      // Music comes from files too, but from its own folder and in another format than the
      // effects.
      EXPECT_TRUE(row.fromFile && row.isMusic && !d.synthesize);
      EXPECT_EQ(d.resourcePath, QStringLiteral(":/music/%1.opus").arg(row.id));
    }
  }
  EXPECT_EQ(ids.size(), qsizetype(catalogue.size()));
  EXPECT_EQ(findSound(QStringLiteral("punch"))->description, QStringLiteral("A punch, hard and short."));
  EXPECT_EQ(findSound(QStringLiteral("shutter"))->description, QStringLiteral("A camera taking a photo."));
  EXPECT_EQ(findSound(QStringLiteral("heartbeat"))->description, QStringLiteral("A heartbeat for suspense."));
}

TEST(SoundCatalogue, FindsByExactIdOnly) {
  const SoundInfo* thud = findSound(QStringLiteral("thud"));
  ASSERT_NE(thud, nullptr);
  EXPECT_EQ(thud->name, QStringLiteral("Thud"));
  EXPECT_DOUBLE_EQ(thud->length, 0.6);
  EXPECT_EQ(findSound(QStringLiteral("tada"))->name, QStringLiteral("Ta-da!"));
  // The pointer is into the one list, which every call returns.
  EXPECT_EQ(&soundCatalogue(), &soundCatalogue());
  // Asking again yields the same address, not an equal copy, so callers can keep and compare these
  // pointers.
  EXPECT_EQ(findSound(QStringLiteral("thud")), thud);
  EXPECT_GE(thud, soundCatalogue().data());
  // Together with the line before, this places the pointer within the catalogue's own storage.
  EXPECT_LT(thud, soundCatalogue().data() + soundCatalogue().size());
  // Checked first because the next line dereferences the result, and an unknown id gives null.
  ASSERT_NE(findSound(QStringLiteral("gong")), nullptr);
  EXPECT_DOUBLE_EQ(findSound(QStringLiteral("gong"))->length, 10);
  EXPECT_EQ(findSound(QStringLiteral("lofi-chill-1"))->name, QStringLiteral("Lo-Fi Chill 1"));
  // Other capitals, a leading space, an empty id and a number beyond the series all have to fail.
  // "Thud" is a display name, which shows that names are not searched.
  for (const char* missing : {"Thud", "THUD", "", " thud", "Riser", "Whoosh", "lofi-chill-3"}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(findSound(QString::fromLatin1(missing)), nullptr);
  }
}

TEST(SoundCatalogue, GroupsInOrderOfFirstAppearance) {
  // The order comes from the catalogue and is not alphabetical. A group takes its place from its
  // first sound, so moving a sound can reorder this list.
  EXPECT_EQ(soundGroups(), (QStringList{"Whooshes", "Impacts", "UI & Alerts", "Reactions", "Cartoon", "Ambience",
                                        "Everyday", "Animals", "Game", "Music Stingers", "Calm", "Upbeat", "Energy",
                                        "Film"}));
  QStringList impacts;
  for (const SoundInfo& row : soundCatalogue())
    if (row.group == QLatin1String("Impacts")) impacts << row.id;
  // The group spans two blocks: punch, doorslam and gong come from files, the other four are
  // computed. They keep catalogue order.
  EXPECT_EQ(impacts, (QStringList{"punch", "doorslam", "gong", "boom", "impact", "bassdrop", "thud"}));
}

// In a fresh process, where neither list exists yet, one thread asks for the catalogue (which builds
// the definitions first) while another asks for the definitions: both wait for complete lists, and
// the lists agree.
TEST(SoundCatalogue, TwoThreadsFirstCallsSeeTheSameCompleteLists) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs this test anew, lists unbuilt
  // The statement runs in a child process, whose exit code is the one result that reaches this
  // test. That is why it gathers everything in one bool and ends with std::exit.
  EXPECT_EXIT(
      {
        std::atomic<bool> go{false};
        const std::vector<SoundInfo>* catalogue = nullptr;
        const std::vector<SoundDefinition>* definitions = nullptr;
        std::thread first([&] {
          while (!go) std::this_thread::yield();
          // Both threads spin until go is set, so the two first calls start as close together as
          // possible. Each thread writes its own pointer, which is read after join(), so the
          // pointers need no lock.
          catalogue = &soundCatalogue();
        });
        std::thread second([&] {
          while (!go) std::this_thread::yield();
          definitions = &soundDefinitions();
        });
        go = true;
        first.join();
        second.join();
        bool same = catalogue->size() == 104 && definitions->size() == 104 && definitions == &soundDefinitions() &&
                    catalogue == &soundCatalogue();
        for (size_t i = 0; same && i < catalogue->size(); ++i) same = (*catalogue)[i].id == (*definitions)[i].id;
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kd
