/*
 * Saves, loads, looks up and removes title templates in a temporary data folder, checking the JSON
 * on disk, the returned ids, the error texts and the count of change signals. The fixture
 * redirects the data folder first, then tests either save clips through a store or plant files and
 * build the store afterwards, since it reads the folder when constructed. A live store is also
 * reachable through a global instance, which is how findTitleStyle sees saved templates without
 * being handed the store. The slug rules are tested last, without a folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "model/clip.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_template_store.h"

namespace kd {
namespace {

class TitleTemplateStoreTest : public ::testing::Test {
 protected:
  // Order matters: the variable is redirected before defaultFolder() is asked, so folder_ lies
  // inside the temporary directory and not in the user's own data.
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    previous_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    folder_ = TitleTemplateStore::defaultFolder();
  }
  // The environment belongs to the whole process, so leaving the redirect in place would point
  // later tests at a folder that has been deleted.
  void TearDown() override { qputenv("XDG_DATA_HOME", previous_); }

  // Creates the folder on demand, because a fresh temporary directory has none. The QFile closes
  // as the helper returns, so the bytes are on disk before a store reads them. A failed ASSERT
  // here ends only this helper, not the test that called it.
  void write(const QString& fileName, const QByteArray& bytes) {
    QDir().mkpath(folder_);
    QFile file(folder_ + QLatin1Char('/') + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static QByteArray titleJson(const QString& name, const QString& format = QStringLiteral("KadrelinoTitle")) {
    QJsonObject o{{"format", format}, {"name", name}, {"style", QJsonObject{{"text", "Saved words"}}}};
    return QJsonDocument(o).toJson();
  }
  // A file that can't be opened gives an empty object, so the value checks in the caller fail on
  // defaults instead of crashing.
  static QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
  // The default position is a tenth of a 1920 x 1080 frame: 192 / 1920 = 0.1 and -108 / 1080 =
  // -0.1, the fractions expected in the saved file.
  static Clip titleClip(double x = 192, double y = -108) {
    Clip clip;
    clip.kind = ClipKind::Text;
    clip.text.text = QStringLiteral("Hello");
    clip.transform.positionX = x;
    clip.transform.positionY = y;
    return clip;
  }

  // Each test gets a new fixture and so an empty directory, which is deleted with its files when
  // the fixture is destroyed.
  QTemporaryDir data_;
  QByteArray previous_;
  QString folder_;
};

TEST_F(TitleTemplateStoreTest, SavesAndFindsATemplate) {
  EXPECT_TRUE(folder_.endsWith(QStringLiteral("/presets/titles")));
  TitleTemplateStore store(folder_);
  EXPECT_EQ(TitleTemplateStore::instance(), &store);
  QSignalSpy changed(&store, &TitleTemplateStore::changed);
  QString error;
  const QString id = store.saveFromClip(QStringLiteral("  My Title! "), titleClip(), 1920, 1080, &error);
  // The name is trimmed first, then lower-cased, with the space and the "!" each turned into a
  // dash. The trailing dash is kept.
  EXPECT_EQ(id, QStringLiteral("user-my-title-"));
  EXPECT_EQ(changed.count(), 1);
  const QJsonObject json = readJson(folder_ + QStringLiteral("/user-my-title-.kdtitle"));
  EXPECT_EQ(json.value("format").toString(), QStringLiteral("KadrelinoTitle"));
  EXPECT_EQ(json.value("version").toInt(), 1);
  EXPECT_EQ(json.value("name").toString(), QStringLiteral("My Title!"));
  EXPECT_DOUBLE_EQ(json.value("positionX").toDouble(), 0.1);
  EXPECT_DOUBLE_EQ(json.value("positionY").toDouble(), -0.1);

  const TitleTemplate* saved = findTitleStyle(id);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->category, QStringLiteral("Saved"));
  EXPECT_EQ(saved->style.text, QStringLiteral("Hello"));
  EXPECT_FALSE(saved->fadeIn);

  // Same name: same id, the file is overwritten. Another name with the same slug: a new id.
  EXPECT_EQ(store.saveFromClip(QStringLiteral("My Title!"), titleClip(), 1920, 1080, &error), id);
  // "My Title?" also slugs to "user-my-title-", but that id belongs to another name, so "-2" is
  // appended and two dashes meet.
  EXPECT_EQ(store.saveFromClip(QStringLiteral("My Title?"), titleClip(), 1920, 1080, &error),
            QStringLiteral("user-my-title--2"));
  EXPECT_EQ(store.templates().size(), 2u);
  // Three successful saves, three signals; the overwrite counts too. A reload that finds the
  // folder unchanged adds none.
  EXPECT_EQ(changed.count(), 3);
  store.reload();
  EXPECT_EQ(changed.count(), 3);

  // A name of spaces is empty once trimmed. Refused saves return an empty id, fill in the error
  // and emit nothing.
  EXPECT_EQ(store.saveFromClip(QStringLiteral("   "), titleClip(), 1920, 1080, &error), QString());
  EXPECT_EQ(error, QStringLiteral("Give the template a name."));
  Clip notTitle = titleClip();
  notTitle.kind = ClipKind::Element;
  EXPECT_EQ(store.saveFromClip(QStringLiteral("x"), notTitle, 1920, 1080, &error), QString());
  EXPECT_EQ(error, QStringLiteral("Only title clips can be saved as title templates."));
  EXPECT_EQ(changed.count(), 3);

  EXPECT_TRUE(store.remove(id));
  EXPECT_EQ(changed.count(), 4);
  EXPECT_FALSE(store.remove(id));
  EXPECT_EQ(changed.count(), 4);
  EXPECT_EQ(findTitleStyle(id), nullptr);
}

TEST_F(TitleTemplateStoreTest, HeldPointersSurviveSavesAndRemovals) {
  TitleTemplateStore store(folder_);
  QString error;
  const QString id = store.saveFromClip(QStringLiteral("Keep"), titleClip(), 1920, 1080, &error);
  const TitleTemplate* held = findTitleStyle(id);
  ASSERT_NE(held, nullptr);
  // Saving "Keep" again with other words tells a replaced template from one edited in place: the
  // held pointer must still read "Hello", the words of the first save.
  Clip other = titleClip();
  other.text.text = QStringLiteral("Changed words");
  ASSERT_FALSE(store.saveFromClip(QStringLiteral("Keep"), other, 1920, 1080, &error).isEmpty());
  ASSERT_FALSE(store.saveFromClip(QStringLiteral("Other"), other, 1920, 1080, &error).isEmpty());
  ASSERT_TRUE(store.remove(id));
  // Read after the list was rebuilt three times (AddressSanitizer checks this read).
  EXPECT_EQ(held->style.text, QStringLiteral("Hello"));
  EXPECT_EQ(held->name, QStringLiteral("Keep"));
}

TEST_F(TitleTemplateStoreTest, FadesFollowTheOpacityKeys) {
  TitleTemplateStore store(folder_);
  struct Case {
    std::vector<Keyframe> keys;
    bool fadeIn, fadeOut;
  };
  // Each row gives the opacity keys as position and value, then the expected fadeIn and fadeOut. A
  // lone key at 0 with value 0.0 is a fade in only, while a lone key at 10 with 0.2 counts as
  // both.
  const Case cases[] = {{{{0, 0.0}}, true, false},
                        {{{10, 0.2}}, true, true},
                        {{{0, 1.0}, {30, 0.0}}, false, true},
                        {{{0, 0.0}, {15, 1.0}}, true, false},
                        {{}, false, false}};
  int n = 0;
  for (const Case& c : cases) {
    Clip clip = titleClip();
    // The last row leaves the clip with no Opacity entry at all, rather than one with an empty key
    // list.
    if (!c.keys.empty()) clip.keyframes[param::Opacity].keys = c.keys;
    QString error;
    // n++ gives each row its own name, so no save overwrites another. The messages below print n
    // after the increment: row 0 shows as 1.
    const QString id = store.saveFromClip(QStringLiteral("fade %1").arg(n++), clip, 1920, 1080, &error);
    const QJsonObject json = readJson(store.loadedPath(id));
    EXPECT_EQ(json.value("fadeIn").toBool(), c.fadeIn) << n;
    EXPECT_EQ(json.value("fadeOut").toBool(), c.fadeOut) << n;
    EXPECT_FALSE(json.value("typeOn").toBool());
  }
  Clip typed = titleClip();
  typed.keyframes[param::TextReveal].keys = {{0, 0.0}, {30, 1.0}};
  QString error;
  // A frame size of 0 x 0 can't turn 192 into a fraction, so the position is stored as 0.0 and the
  // save still succeeds.
  EXPECT_TRUE(store.find(store.saveFromClip(QStringLiteral("typed"), typed, 0, 0, &error))->typeOn);
  EXPECT_EQ(store.find(QStringLiteral("user-typed"))->positionX, 0.0);
}

TEST_F(TitleTemplateStoreTest, LoadsOnlyWhatIsATemplate) {
  write("user-upper.kdtitle", titleJson("Upper", "kadrelinotitle"));
  write("user-notjson.kdtitle", "{ not json");
  write("user-array.kdtitle", "[1, 2, 3]");
  write("user-nostyle.kdtitle", R"({"format": "KadrelinoTitle", "name": "No style", "fadeIn": true})");
  // Out-of-range positions are held at 10 and -10, and a missing name falls back to the id.
  write("user-noname.kdtitle", R"({"format": "KadrelinoTitle", "positionX": 1e308, "positionY": -50})");
  write("title.kdtitle", titleJson("Planted"));
  write("user-x.KDTITLE", titleJson("Shouting"));
  // Leading spaces are valid JSON, so only the size, just over 1 MiB, can keep this file out.
  write("user-big.kdtitle", QByteArray(1024 * 1024 + 10, ' ') + titleJson("Big"));
  QJsonObject longText{{"format", "KadrelinoTitle"}, {"style", QJsonObject{{"text", QString(20000, 'a')}}}};
  write("user-long.kdtitle", QJsonDocument(longText).toJson());
  QDir().mkpath(folder_ + QStringLiteral("/user-folder.kdtitle"));
  {
    QFile outside(data_.path() + QStringLiteral("/outside.json"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(titleJson("Outside"));
  }
  // The target holds a valid template, so the link can only be left out for being a link.
  QFile::link(data_.path() + QStringLiteral("/outside.json"), folder_ + QStringLiteral("/user-link.kdtitle"));

  TitleTemplateStore store(folder_);
  QStringList ids;
  for (const TitleTemplate* t : store.templates()) ids << t->id;
  // Ids are the file names without the suffix, in sorted order. "title" shows that the "user-"
  // prefix isn't required for loading.
  EXPECT_EQ(ids, QStringList({"title", "user-long", "user-noname", "user-nostyle"}));

  const TitleTemplate* noStyle = store.find(QStringLiteral("user-nostyle"));
  ASSERT_NE(noStyle, nullptr);
  EXPECT_EQ(noStyle->style, TextStyle());
  EXPECT_TRUE(noStyle->fadeIn);
  EXPECT_FALSE(noStyle->fadeOut);
  EXPECT_EQ(noStyle->description, QStringLiteral("Your saved title template."));
  const TitleTemplate* noName = store.find(QStringLiteral("user-noname"));
  EXPECT_EQ(noName->name, QStringLiteral("user-noname"));
  EXPECT_EQ(noName->positionX, 10.0);
  EXPECT_EQ(noName->positionY, -10.0);
  EXPECT_EQ(store.find(QStringLiteral("user-long"))->style.text.size(), 10000);

  // A file named like a built-in row loads, but the built-in row wins and it cannot be removed.
  EXPECT_EQ(findTitleStyle(QStringLiteral("title")), &titleCatalogue().front());
  EXPECT_FALSE(store.remove(QStringLiteral("title")));
  // An id with a path in it is refused too, even though it starts with "user-".
  EXPECT_FALSE(store.remove(QStringLiteral("user-../title")));
  EXPECT_TRUE(QFile::exists(folder_ + QStringLiteral("/title.kdtitle")));

  // A base-id file that did not load is never overwritten.
  QString error;
  EXPECT_EQ(store.saveFromClip(QStringLiteral("notjson"), titleClip(), 1920, 1080, &error),
            QStringLiteral("user-notjson-2"));
  EXPECT_EQ(store.saveFromClip(QStringLiteral("folder"), titleClip(), 1920, 1080, &error),
            QStringLiteral("user-folder-2"));
  // Writing to the base name would go through the link and replace outside.json, so the save has
  // to look at the disk and not just at the loaded list.
  EXPECT_EQ(store.saveFromClip(QStringLiteral("link"), titleClip(), 1920, 1080, &error),
            QStringLiteral("user-link-2"));

  // The upper-case suffix is not a template: saving "x" writes its own file, removing removes only it.
  const QString x = store.saveFromClip(QStringLiteral("x"), titleClip(), 1920, 1080, &error);
  EXPECT_EQ(x, QStringLiteral("user-x"));
  EXPECT_EQ(store.loadedPath(x), folder_ + QStringLiteral("/user-x.kdtitle"));
  EXPECT_TRUE(store.remove(x));
  EXPECT_TRUE(QFile::exists(folder_ + QStringLiteral("/user-x.KDTITLE")));
  EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("/user-x.kdtitle")));
  EXPECT_TRUE(QFile::exists(data_.path() + QStringLiteral("/outside.json")));
}

TEST_F(TitleTemplateStoreTest, SaveFailureIsReported) {
  write("blocker", "a file where the folder should be");
  // The parent of this path is a plain file, so the folder can't be created, whatever permissions
  // the test runs with.
  TitleTemplateStore store(folder_ + QStringLiteral("/blocker/titles"));
  QSignalSpy changed(&store, &TitleTemplateStore::changed);
  QString error;
  EXPECT_EQ(store.saveFromClip(QStringLiteral("x"), titleClip(), 1920, 1080, &error), QString());
  EXPECT_TRUE(error.startsWith(QStringLiteral("Could not save the template to ")));
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(TitleTemplateStoreTest, InstanceIsNullOnceTheStoreIsGone) {
  // Held by pointer so that the store can be destroyed in mid-test. Its destructor must clear the
  // instance, or the lookup below would follow a dangling pointer.
  auto store = std::make_unique<TitleTemplateStore>(folder_);
  EXPECT_EQ(TitleTemplateStore::instance(), store.get());
  store.reset();
  EXPECT_EQ(TitleTemplateStore::instance(), nullptr);
  EXPECT_EQ(findTitleStyle(QStringLiteral("user-anything")), nullptr);
}

TEST(TitleTemplateIdTest, Slugs) {
  // A run of other characters becomes one dash: "../../" shrinks to "-", which leaves no dots or
  // slashes to reach another folder. The non-ASCII letter is replaced as well, not transliterated.
  const std::pair<const char*, const char*> cases[] = {{"My Title!", "user-my-title-"},
                                                       {"!!!", "user--"},
                                                       {"\u00dcber Cool", "user--ber-cool"},
                                                       {"../../etc/passwd", "user--etc-passwd"}};
  for (const auto& [name, id] : cases)
    EXPECT_EQ(TitleTemplateStore::templateId(QString::fromUtf8(name)), id) << name;
  // Long names are cut: 5 characters of "user-" plus 60 of the slug make 65.
  EXPECT_EQ(TitleTemplateStore::templateId(QString(200, QLatin1Char('a'))).size(), 65);
}

}  // namespace
}  // namespace kd
