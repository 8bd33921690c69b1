// Loading plugin files: the registry, the scan and the refusals in child processes (each run is a
// fresh start), and the plugins loaded into this process end to end (effects, transitions and titles
// rendered).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "plugin_test_support.h"
#include "../render/compositor_fixtures.h"
#include "media/media_probe.h"
#include "model/transition.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "plugins/plugin_signature.h"
#include "render/decoder_pool.h"
#include "render/effect_catalogue.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "render/titles/letter_poses.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_rendering.h"
#include "render/transitions/transition_renderer.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Gives an empty folder under the scratch folder. Whatever an earlier test or run left under the
// same name is deleted first, because the tests below compare whole entry lists and log lists, and
// one stale library would add a line. A name with a slash, such as "load/program", makes the
// nested path.
QString folderNamed(const QString& name) {
  const QString path = QDir(test::scratchDir()).filePath(name);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// Stores the list that the child loader reads from its own QSettings, so sync() has it on disk
// before the child starts. The value outlives the test that wrote it, which is why each test sets
// its own list before calling runLoader.
void setDisabled(const QStringList& ids) {
  QSettings settings;
  settings.setValue(QStringLiteral("plugins/disabled"), ids);
  settings.sync();
}

// With two entries under one id the lookup gives the first in list order. It compares case exactly
// and returns null when nothing matches.
TEST(PluginRegistryLookups, FindByIdAndPurge) {
  // The registry is shared by the whole process, so its real entries are put back once the lookups
  // are done.
  const QList<PluginEntry> saved = pluginEntries();
  PluginEntry first;
  first.id = QStringLiteral("a.b");
  first.name = QStringLiteral("First");
  PluginEntry second = first;
  second.name = QStringLiteral("Second");
  setPluginEntries({first, second});
  ASSERT_NE(PluginRegistry::instance().findById(QStringLiteral("a.b")), nullptr);
  EXPECT_EQ(PluginRegistry::instance().findById(QStringLiteral("a.b"))->name, QStringLiteral("First"));
  EXPECT_EQ(PluginRegistry::instance().findById(QStringLiteral("A.B")), nullptr);
  setPluginEntries(saved);

  const QString folder = folderNamed(QStringLiteral("purge"));
  // Only "fx.so.replaced" ends in the suffix and has to go. The other names hold the word
  // elsewhere, so a purge that merely searched for it would delete too much.
  for (const char* name : {"fx.so", "fx.so.replaced", "replaced.so", "notes.replaced.txt"}) {
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  purgeReplacedPluginFiles(folder);
  // A folder that does not exist must be passed over without harm.
  purgeReplacedPluginFiles(folder + QStringLiteral("/missing"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("fx.so"), QStringLiteral("notes.replaced.txt"), QStringLiteral("replaced.so")}));
}

// The program folder is scanned first and is also given as the program folder for retired files,
// so a retired name is deleted there but loads from the user's folder.
TEST(PluginLoading, TwoFoldersRetiredDanglingAndDuplicates) {
  const QString program = folderNamed(QStringLiteral("load/program"));
  const QString user = folderNamed(QStringLiteral("load/user"));
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v3"), program, QStringLiteral("a_fx.so")).isEmpty());
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v2"), program, QStringLiteral("kadrelino_posterize.so")).isEmpty());
  // A link to a file that does not exist. It must give no entry at all, not even a failed one,
  // which is why three entries are expected below.
  ASSERT_TRUE(QFile::link(program + QStringLiteral("/gone.so"), program + QStringLiteral("/dead.so")));
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("copy"), user, QStringLiteral("b_fx.so")).isEmpty());
  // The retired name in the user's folder loads as usual.
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v2"), user, QStringLiteral("kadrelino_posterize.so")).isEmpty());
  setDisabled({});

  const test::LoadRun run = test::runLoader({program, user}, program);
  ASSERT_TRUE(run.ran);
  EXPECT_FALSE(QFile::exists(program + QStringLiteral("/kadrelino_posterize.so")));
  // The lines follow folder order, then file name: a_fx.so, b_fx.so, kadrelino_posterize.so. Both
  // of the first two carry the id test.fx, and the one met first wins. V2 appears once because its
  // copy in the program folder was removed before it could load.
  EXPECT_EQ(run.log, (QStringList{QStringLiteral("Plugin Test FX (loaded): 2 effects"),
                                  QStringLiteral("Plugin Test FX Copy (failed): Another plugin with the id test.fx is "
                                                 "already loaded."),
                                  QStringLiteral("Plugin Test V2 (loaded): 1 effect")}));
  ASSERT_EQ(run.entries.size(), 3);
  // Status 0 is a loaded plugin, and the empty field after the version is its status text. Effects
  // are listed as category:name, in the order of the plugin's table.
  EXPECT_EQ(run.entries[0],
            QStringLiteral("test.fx|0|Test FX|1.0||Colour:Invert,Light:Gain|Wipe|Sparkle|Hi"));
  EXPECT_TRUE(run.effectIds.contains(QStringLiteral("plugin.test.fx.invert")));
  EXPECT_TRUE(run.effectIds.contains(QStringLiteral("plugin.test.v2.gain")));
  // The effect "negative" is compiled in only with KD_VARIANT_NEWER, so the plain v3 build must
  // not offer it.
  EXPECT_FALSE(run.effectIds.contains(QStringLiteral("plugin.test.fx.negative")));
}

// Each file in the second folder is turned away for a different reason, and the names are chosen
// so that the entries come out in a known order.
TEST(PluginLoading, OrderLinksAndRefusals) {
  const QString first = folderNamed(QStringLiteral("order/first"));
  const QString second = folderNamed(QStringLiteral("order/second"));
  // "B.so" is expected before "a.so": names sort by character code, where capitals come first, not
  // by the alphabet.
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v1"), first, QStringLiteral("B.so")).isEmpty());
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v2"), first, QStringLiteral("a.so")).isEmpty());
  // Leads to a file already taken from the first folder, so it must not appear as a second entry
  // or as a duplicate id.
  ASSERT_TRUE(QFile::link(first + QStringLiteral("/a.so"), second + QStringLiteral("/link.so")));
  {
    // The inner scope closes the file, so its bytes are on disk before signPlugin reads them.
    QFile bad(second + QStringLiteral("/bad.so"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a library\n");
  }
  // With a valid signature the file gets past the signature check, and the refusal has to come
  // from opening the library.
  ASSERT_TRUE(test::signPlugin(second + QStringLiteral("/bad.so")));
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("nosym"), second, QStringLiteral("c_nosym.so")).isEmpty());
  ASSERT_TRUE(QFile::copy(test::testPlugin(QStringLiteral("fail")), second + QStringLiteral("/d_unsigned.so")));
  // A copy changed after signing.
  const QString tampered = test::installSignedCopy(QStringLiteral("copy"), second, QStringLiteral("e_tampered.so"));
  // The signature file still belongs to the old bytes, so it no longer matches.
  ASSERT_TRUE(test::flipOneByte(tampered));
  // Tests in the same process share the probe folder, and a "copy" probe left by an earlier load
  // would make the checks at the end fail.
  test::clearProbes();
  setDisabled({});

  // The first folder is named twice, and its second pass must add nothing. That leaves two entries
  // from the first folder and four from the second, six in all.
  const test::LoadRun run = test::runLoader({first, second, first});
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.entries.size(), 6) << run.entries.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(run.entries[0].startsWith(QStringLiteral("test.v1|0|Test V1|")));
  EXPECT_TRUE(run.entries[1].startsWith(QStringLiteral("test.v2|0|Test V2|")));
  // Only the start is compared, since the rest is the system loader's own message. A plugin that
  // never gave its id is listed under its file name without the ending, here "bad".
  EXPECT_TRUE(run.entries[2].startsWith(QStringLiteral("bad|2|||Could not load the library: "))) << run.entries[2].toStdString();
  EXPECT_EQ(run.entries[3], QStringLiteral("c_nosym|2|||Not a Kadrelino plugin (no kadrelino_plugin_info function).||||"));
  EXPECT_TRUE(run.entries[4].startsWith(QStringLiteral("d_unsigned|2|||It is not signed by Kadrelino (d_unsigned.so.sig")));
  EXPECT_EQ(run.entries[5], QStringLiteral("e_tampered|2|||It was changed after Kadrelino signed it, or it is not "
                                           "from Kadrelino. It is not loaded.||||"));
  // No probe means the constructor never ran: the unsigned and the changed library were refused
  // before being opened. The nosym library is properly signed, so it has to be opened before the
  // absent function can be noticed.
  EXPECT_FALSE(test::probed(QStringLiteral("fail")));
  EXPECT_FALSE(test::probed(QStringLiteral("copy")));
  EXPECT_TRUE(test::probed(QStringLiteral("nosym")));
}

// glibc keeps a C++ library with a unique symbol mapped after dlclose. The refused duplicate's
// descriptor stays open, so the next plugin is not mistaken for it.
TEST(PluginLoading, ALibraryKeptAfterCloseDoesNotStandInForTheNextOne) {
  // The file names fix the order: the refused duplicate b.so must be closed before c.so and d.so
  // are opened.
  const QString folder = folderNamed(QStringLiteral("cpp"));
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v3"), folder, QStringLiteral("a.so")).isEmpty());
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("cpp"), folder, QStringLiteral("b.so")).isEmpty());
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v2"), folder, QStringLiteral("c.so")).isEmpty());
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v1"), folder, QStringLiteral("d.so")).isEmpty());
  setDisabled({});
  const test::LoadRun run = test::runLoader({folder});
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.log.size(), 4);
  EXPECT_EQ(run.log[1], QStringLiteral("Plugin Test FX C++ (failed): Another plugin with the id test.fx is already loaded."));
  // Had c.so been taken for the library still mapped, it would have reported the id test.fx and
  // been refused as another duplicate.
  EXPECT_EQ(run.log[2], QStringLiteral("Plugin Test V2 (loaded): 1 effect"));
  EXPECT_EQ(run.log[3], QStringLiteral("Plugin Test V1 (loaded): 2 effects"));
}

// A plugin switched off is described once and never opened again.
TEST(PluginLoading, SwitchedOffPluginIsNotOpenedAtTheNextStart) {
  const QString folder = folderNamed(QStringLiteral("disabled"));
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v3"), folder, QStringLiteral("fx.so")).isEmpty());
  setDisabled({});
  const test::LoadRun first = test::runLoader({folder});
  // This run loads the plugin and leaves its description behind for the next start, which the
  // second run depends on.
  ASSERT_EQ(first.log, QStringList{QStringLiteral("Plugin Test FX (loaded): 2 effects")});

  setDisabled({QStringLiteral("test.fx")});
  // The first run opened the library and left its probe. Without clearing it, the check that v3
  // stays closed could not pass.
  test::clearProbes();
  const test::LoadRun second = test::runLoader({folder});
  EXPECT_EQ(second.log, QStringList{QStringLiteral("Plugin Test FX (disabled): Disabled")});
  // Status 1 is switched off. Name, version, effects and the rest are still filled in although the
  // library stays closed, so they come from what the first run remembered.
  EXPECT_EQ(second.entries, QStringList{QStringLiteral("test.fx|1|Test FX|1.0|Disabled|Colour:Invert,Light:Gain|Wipe|"
                                                       "Sparkle|Hi")});
  // A switched-off plugin is listed but adds nothing to the effect catalogue.
  EXPECT_TRUE(second.effectIds.isEmpty());
  EXPECT_FALSE(test::probed(QStringLiteral("v3")));

  // Not described yet (another file): it is opened once to learn its id, then let go.
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v3_newer"), folder, QStringLiteral("fx.so")).isEmpty());
  const test::LoadRun third = test::runLoader({folder});
  EXPECT_EQ(third.log, QStringList{QStringLiteral("Plugin Test FX (disabled): Disabled")});
  EXPECT_TRUE(test::probed(QStringLiteral("v3_newer")));
  // Empties the stored list again, so later starts do not find test.fx switched off.
  setDisabled({});
}

// Encodes one second of plain red, 64x36 at 30 frames a second, and probes it as an import would.
// EXPECT is used because ASSERT cannot leave a function that returns a value, so after a failure
// the item still comes back, with whatever the probe gave.
MediaItem redClip(const QString& folder) {
  const QString path = folder + QStringLiteral("/red.mp4");
  EXPECT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x36:r=30", "-t", "1", "-c:v", "libx264",
                               "-pix_fmt", "yuv420p", path}));
  const ProbeResult probe = probeMedia(path);
  EXPECT_TRUE(probe.ok);
  MediaItem item;
  item.id = QStringLiteral("red");
  item.name = item.id;
  item.path = path;
  item.info = probe.info;
  return item;
}

// The signed plugin in the user's folder, loaded into this process as at start.
TEST(PluginsInTheEditor, EffectTransitionAndTitleRenderAndATamperedCopyIsRefused) {
  const QString user = userPluginFolder();
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("v3"), user, QStringLiteral("test_fx.so")).isEmpty());
  // The name sorts after test_fx.so. Its contents would give the id test.fx, but as the file is
  // never opened its entry goes by the file name, zz_copy.
  const QString tampered = test::installSignedCopy(QStringLiteral("copy"), user, QStringLiteral("zz_copy.so"));
  ASSERT_TRUE(test::flipOneByte(tampered));
  test::clearProbes();
  PluginRegistry::instance().loadAll(pluginFolders(), {});
  const PluginEntry* entry = PluginRegistry::instance().findById(QStringLiteral("test.fx"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->status, PluginEntry::Loaded);
  // A full id is "plugin.", the plugin's id, a dot and the effect's own id, which keeps equal
  // effect names of different plugins apart.
  EXPECT_EQ(entry->effectIds, (QStringList{QStringLiteral("plugin.test.fx.invert"), QStringLiteral("plugin.test.fx.gain")}));
  const PluginEntry* refused = PluginRegistry::instance().findById(QStringLiteral("zz_copy"));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->status, PluginEntry::Failed);
  EXPECT_TRUE(test::probed(QStringLiteral("v3")));
  EXPECT_FALSE(test::probed(QStringLiteral("copy")));

  // The effect on a real clip: red comes out cyan.
  Project project = test::makeProject(1);
  project.media = {redClip(folderNamed(QStringLiteral("media")))};
  Clip clip = test::mediaClip(QStringLiteral("c1"), project.media[0], 0, 30);
  clip.effects.push_back(test::effect(QStringLiteral("plugin.test.fx.invert")));
  project.sequence.videoTracks[0].clips = {clip};
  DecoderPool pool;
  RenderContext context{&pool};
  QStringList problems;
  const QImage frame = renderFrame(context, project, 10, QSize(64, 36), 1, &problems, RenderOptions{});
  EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString();
  // Inversion turns each channel c into alpha - c, so opaque red (255, 0, 0) becomes (0, 255,
  // 255). The tolerance of 16 allows for the colour lost in the YUV conversion and the H.264
  // encoding.
  EXPECT_TRUE(test::near(test::pixel(frame, 32, 18), qRgb(0, 255, 255), 16)) << test::describe(test::pixel(frame, 32, 18));

  // The wipe: its own picture halfway, not a crossfade.
  Transition wipe;
  wipe.type = QStringLiteral("plugin.test.fx.wipe");
  const QImage red = test::uniformColour(QSize(40, 10), qRgb(255, 0, 0));
  const QImage blue = test::uniformColour(QSize(40, 10), qRgb(0, 0, 255));
  // At progress 0.5 the edge lies at 0.5 * 40 = 20. Column 5 is before it and shows the incoming
  // blue, column 35 is past it and still shows the outgoing red. A crossfade would mix both
  // colours in both places.
  const QImage middle = renderTransition(red, blue, wipe, 0, 0.5);
  EXPECT_EQ(test::pixel(middle, 5, 5), qRgb(0, 0, 255));
  EXPECT_EQ(test::pixel(middle, 35, 5), qRgb(255, 0, 0));

  // The title, stored with the full id of the plugin's letter animation, drawn through its pose.
  const TitleTemplate* title = findTitleStyle(QStringLiteral("plugin.test.fx.hi"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->style.letterAnim, QStringLiteral("plugin.test.fx.sparkle"));
  EXPECT_EQ(title->style.text, QStringLiteral("Hi"));
  TextStyle still = title->style;
  // The same title without its animation is the baseline for the comparison.
  still.letterAnim.clear();
  const QImage animated = renderTitle(title->style, 1, 1, 96, 0.2, 3).image;
  const QImage plain = renderTitle(still, 1, 1, 96, 0.2, 3).image;
  EXPECT_FALSE(animated.isNull());
  // The animation enlarges the letters and gives them a glow, so its picture cannot have the size
  // of the plain one.
  EXPECT_NE(animated.size(), plain.size());
  // The pose the title renderer asks for is the plugin's own.
  const LetterPose pose = letterPose(title->style.letterAnim, 0, 2, false, 0.2, 1.0, 3.0);
  // Glow and hue shift are constants in the plugin. Its scale is 2.0 - progress * 0.5, which stays
  // between 1.5 and 2.0 for progress from 0 to 1, so the bound of 1.4 holds whatever progress is
  // passed on.
  EXPECT_DOUBLE_EQ(pose.glow, 0.8);
  EXPECT_DOUBLE_EQ(pose.hueShift, 120);
  EXPECT_GT(pose.scale, 1.4);

  // A second start over another folder: the twin, switched off and a duplicate, ends switched off.
  const QString other = folderNamed(QStringLiteral("twin"));
  ASSERT_FALSE(test::installSignedCopy(QStringLiteral("copy"), other, QStringLiteral("twin.so")).isEmpty());
  // The twin's id is both in the disabled set and already in use in this process. Being switched
  // off has to win, or the user would see a failure for a plugin they turned off.
  PluginRegistry::instance().loadAll({other}, {QStringLiteral("test.fx")});
  EXPECT_EQ(PluginRegistry::instance().entries().constLast().status, PluginEntry::Disabled);
}

}  // namespace
}  // namespace kd
