// Versions, the update source and the update information document.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "app/core/version.h"
#include "support/qstring_printer.h"
#include "update/manifest.h"
#include "update/update_source.h"

namespace kd {
namespace {

using update::Version;

// Checks how versions are read and compared, where the update information is looked for, and how
// that JSON document is turned into a manifest and then an offer. A small valid document is
// changed one piece at a time and read again, so each result can be traced to a single edit.
// Faults in required fields refuse the whole document with a fixed message, while faulty optional
// entries are dropped and the rest is kept. Nothing here goes over the network: the documents are
// built in memory.
const QString kDigest = QStringLiteral("ab").repeated(32);
const QStringList kHosts = {QStringLiteral("updates.example.org")};

// The same shape serves the installer, the AppImage, the file list and the pictures. The digest is
// 64 hex characters, for 32 bytes. The default size of 1000 is within every limit, so a test sets
// it only when size matters.
QJsonObject download(const QString& url, qint64 size = 1000) {
  return {{"url", url}, {"sha256", kDigest}, {"size", double(size)}};
}

// The version and the installer are all a document needs. Each call builds a new object, so edits
// from one case do not reach the next.
QJsonObject validManifest() {
  return {{"version", "1.4.7"},
          {"installer", download(QStringLiteral("https://updates.example.org/Kadrelino-1.4.7-setup.exe"))}};
}

// Compact output has no blanks between its parts, which the exact size sum further down relies on.
QByteArray bytesOf(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Blanks around the text are ignored, a missing third part becomes 0, and leading zeros are
// allowed. A part may have four digits, so 9999 passes and 12345 does not. One part alone, four
// parts, a prefix or a suffix give no version at all.
TEST(Versions, ParsedOnlyFromTwoOrThreeShortParts) {
  const struct {
    const char* text;
    std::optional<Version> version;
  } cases[] = {{"1.4.6", Version{1, 4, 6}},  {" 2.0 ", Version{2, 0, 0}},   {"01.02.03", Version{1, 2, 3}},
               {"9999.0.1", Version{9999, 0, 1}}, {"1", std::nullopt},     {"1.4.6.2", std::nullopt},
               {"v1.4.6", std::nullopt},     {"1.4.6-beta", std::nullopt}, {"12345.0", std::nullopt},
               {"1.\xd9\xa3.0", std::nullopt}, {"", std::nullopt}};
  // Read as UTF-8 because one of the texts holds bytes outside ASCII, which must not pass as part
  // of a version.
  for (const auto& c : cases) EXPECT_EQ(update::parseVersion(QString::fromUtf8(c.text)), c.version) << c.text;
  EXPECT_EQ(update::versionText({1, 4, 6}), QStringLiteral("1.4.6"));
  // The parts are compared as numbers: 6 is below 10, although as text "10" would sort before "6".
  EXPECT_EQ(update::compareVersions({1, 4, 6}, {1, 4, 10}), -1);
  EXPECT_EQ(update::compareVersions({2, 0, 0}, {1, 9, 9}), 1);
  EXPECT_EQ(update::compareVersions({1, 4, 6}, {1, 4, 6}), 0);
}

TEST(UpdateSource, TheEnvironmentReplacesOnlyTheAddress) {
  // The variable may already be set where the tests run, and the first block needs the built-in
  // address.
  qunsetenv("KADRELINO_UPDATE_URL");
  const update::Source builtIn = update::defaultSource();
  EXPECT_EQ(builtIn.manifestUrl.scheme(), QStringLiteral("https"));
  EXPECT_EQ(builtIn.manifestUrl.path(), QStringLiteral("/download/latest.json"));
  // The only trusted host is the one the document itself comes from.
  EXPECT_EQ(builtIn.trustedHosts, QStringList{builtIn.manifestUrl.host()});
  EXPECT_FALSE(builtIn.overridden);
  EXPECT_EQ(builtIn.running, update::parseVersion(QString::fromLatin1(kVersion)));

  qputenv("KADRELINO_UPDATE_URL", "");
  // A variable that is set but empty counts as not set, so it does not lead to an empty address.
  EXPECT_FALSE(update::defaultSource().overridden);

  qputenv("KADRELINO_UPDATE_URL", "https://127.0.0.1:8443/download/latest.json");
  const update::Source overridden = update::defaultSource();
  EXPECT_EQ(overridden.manifestUrl, QUrl(QStringLiteral("https://127.0.0.1:8443/download/latest.json")));
  EXPECT_TRUE(overridden.overridden);
  // Another address changes neither the key nor the trusted hosts, so what is found there is still
  // held to the built-in ones.
  EXPECT_EQ(overridden.publicKey, builtIn.publicKey);
  EXPECT_EQ(overridden.trustedHosts, builtIn.trustedHosts);
  // The environment belongs to the whole process, so a value left here would reach the tests that
  // run later.
  qunsetenv("KADRELINO_UPDATE_URL");

  EXPECT_EQ(update::userAgent(), QStringLiteral("Kadrelino/%1 (Linux; update check)").arg(QLatin1String(kVersion)));
  // The old version number inside the file name is swapped for the new one and the rest is kept. A
  // name without a version stays as it is, so the path does not change.
  EXPECT_EQ(update::pathForVersion(QStringLiteral("/apps/Kadrelino-1.4.6-x86_64.AppImage"), {1, 4, 6}, {1, 4, 7}),
            QStringLiteral("/apps/Kadrelino-1.4.7-x86_64.AppImage"));
  EXPECT_EQ(update::pathForVersion(QStringLiteral("/apps/Kadrelino.AppImage"), {1, 4, 6}, {1, 4, 7}),
            QStringLiteral("/apps/Kadrelino.AppImage"));
}

// Each case edits a fresh valid document, reads it, and then expects either the exact error text
// or a manifest that passes the case's own check.
TEST(Manifest, ReadWithEveryLimit) {
  using Edit = std::function<void(QJsonObject&)>;
  using Check = std::function<void(const update::Manifest&)>;
  const QString tooLarge = QStringLiteral("The update information is too large.");
  const QString invalid = QStringLiteral("The update information is not valid.");
  const QString noVersion = QStringLiteral("The update information names no version.");
  // Also the answer when the installer is missing, since there is then no address to trust. Plain
  // http, a subdomain of a trusted host and a local file give it as well.
  const QString untrusted = QStringLiteral("The update would come from an address Kadrelino does not trust.");
  const QString checksum = QStringLiteral("The update information has no valid checksum.");
  const QString size = QStringLiteral("The update information has no valid size.");
  // toObject() returns a copy, so the changed entry has to be put back, or the document would stay
  // as it was. The key is kept as a pointer, which is fine for the string literals passed here.
  const auto installerKey = [](const char* key, QJsonValue value) {
    return [key, value](QJsonObject& o) {
      QJsonObject entry = o["installer"].toObject();
      entry[QLatin1String(key)] = value;
      o["installer"] = entry;
    };
  };
  struct Case {
    const char* name;
    Edit edit;
    QString error;
    // May be empty, for cases where being accepted is all that matters.
    Check check;
    // Off unless a case sets it. The same file address is refused without it and accepted with it.
    bool allowLocalFiles = false;
  };
  const QString paddingKey = QStringLiteral("padding");
  // Sizes are cut to whole numbers before the test for zero, so 1.9 becomes 1 but 0.5 becomes 0
  // and is refused. The installer limit includes its end: 2147483648 passes and one more does not.
  // Host names and digests may be in capitals. A file list with 1048577 bytes or an untrusted host
  // is left out without an error.
  const Case cases[] = {
      {"valid", [](QJsonObject&) {}, {}, [](const update::Manifest& m) {
         EXPECT_EQ(m.version, (Version{1, 4, 7}));
         EXPECT_FALSE(m.mandatory);
         EXPECT_EQ(m.installer.size, 1000);
         // The digest is kept as 32 raw bytes, so upper and lower case in the document make no
         // difference later.
         EXPECT_EQ(m.installer.sha256, QByteArray::fromHex(kDigest.toLatin1()));
         // A missing optional download is no error. It shows as an address that is not valid.
         EXPECT_FALSE(m.appimage.url.isValid());
       }},
      {"two-part version", [](QJsonObject& o) { o["version"] = "1.5"; }, {},
       [](const update::Manifest& m) { EXPECT_EQ(m.version, (Version{1, 5, 0})); }},
      {"four-part version", [](QJsonObject& o) { o["version"] = "1.5.0.1"; }, noVersion, {}},
      {"number version", [](QJsonObject& o) { o["version"] = 1.4; }, noVersion, {}},
      {"no version", [](QJsonObject& o) { o.remove("version"); }, noVersion, {}},
      {"http installer", installerKey("url", "http://updates.example.org/setup.exe"), untrusted, {}},
      {"subdomain installer", installerKey("url", "https://evil.updates.example.org/setup.exe"), untrusted, {}},
      {"capital host", installerKey("url", "https://UPDATES.example.org/setup.exe"), {}, {}},
      {"file installer", installerKey("url", "file:///tmp/setup.exe"), untrusted, {}},
      {"file installer allowed", installerKey("url", "file:///tmp/setup.exe"), {}, {}, true},
      {"no installer", [](QJsonObject& o) { o.remove("installer"); }, untrusted, {}},
      {"checksum 63", installerKey("sha256", kDigest.left(63)), checksum, {}},
      {"checksum 65", installerKey("sha256", QString(kDigest + QLatin1Char('a'))), checksum, {}},
      {"checksum not hex", installerKey("sha256", QString(kDigest.left(63) + QStringLiteral("z"))), checksum, {}},
      {"checksum upper case", installerKey("sha256", kDigest.toUpper()), {}, {}},
      {"size 0", installerKey("size", 0), size, {}},
      {"size -5", installerKey("size", -5), size, {}},
      {"size 0.5", installerKey("size", 0.5), size, {}},
      {"size as text", installerKey("size", "100"), size, {}},
      {"size 2147483649", installerKey("size", 2147483649.0), size, {}},
      {"size 2147483648", installerKey("size", 2147483648.0), {},
       [](const update::Manifest& m) { EXPECT_EQ(m.installer.size, 2147483648LL); }},
      {"size 1.9", installerKey("size", 1.9), {}, [](const update::Manifest& m) { EXPECT_EQ(m.installer.size, 1); }},
      {"files too large",
       [](QJsonObject& o) { o["files"] = download(QStringLiteral("https://updates.example.org/files.json"), 1048577); },
       {}, [](const update::Manifest& m) { EXPECT_FALSE(m.files.url.isValid()); }},
      {"files untrusted",
       [](QJsonObject& o) { o["files"] = download(QStringLiteral("https://elsewhere.org/files.json")); }, {},
       [](const update::Manifest& m) { EXPECT_FALSE(m.files.url.isValid()); }},
      {"appimage",
       [](QJsonObject& o) { o["appimage"] = download(QStringLiteral("https://updates.example.org/a.AppImage"), 5); },
       {}, [](const update::Manifest& m) { EXPECT_EQ(m.appimage.size, 5); }},
      {"mandatory as text", [](QJsonObject& o) { o["mandatory"] = "true"; }, {},
       [](const update::Manifest& m) { EXPECT_FALSE(m.mandatory); }},
      {"mandatory", [](QJsonObject& o) { o["mandatory"] = true; }, {},
       [](const update::Manifest& m) { EXPECT_TRUE(m.mandatory); }},
      {"fourteen notes, the second blank",
       [](QJsonObject& o) {
         QJsonArray notes;
         for (int i = 0; i < 14; ++i) notes.append(i == 1 ? QStringLiteral("  ") : QStringLiteral(" line\t %1 ").arg(i));
         o["notes"] = notes;
       },
       {},
       [](const update::Manifest& m) {
         ASSERT_EQ(m.notes.size(), 12);
         EXPECT_EQ(m.notes.first(), QStringLiteral("line 0"));
         EXPECT_EQ(m.notes.last(), QStringLiteral("line 12"));
       }},
      {"history",
       [](QJsonObject& o) {
         QJsonArray history;
         for (int i = 0; i < 30; ++i) {
           QJsonObject entry{{"version", QStringLiteral("1.3.%1").arg(i)}};
           // Entries 0 to 2 have no notes and are dropped before the limit is applied. Of the 27
           // left, the first 24 stay, which are 3 to 26.
           if (i >= 3) entry["notes"] = QJsonArray{QStringLiteral("n%1").arg(i)};
           history.append(entry);
         }
         o["history"] = history;
       },
       {},
       [](const update::Manifest& m) {
         ASSERT_EQ(m.history.size(), 24);
         EXPECT_EQ(m.history.first().version, (Version{1, 3, 3}));
         EXPECT_EQ(m.history.last().version, (Version{1, 3, 26}));
       }},
      {"highlights and pictures",
       [](QJsonObject& o) {
         // A picture of 2097152 bytes is still accepted. One byte more costs the highlight its
         // picture but not its place, while an entry without a title is dropped, so two remain.
         o["highlights"] = QJsonArray{
             QJsonObject{{"title", "Pictures"},
                         {"image", download(QStringLiteral("https://updates.example.org/p.jpg"), 2097152)},
                         {"image_de", "1.4.7-p-de.jpg"}},
             QJsonObject{{"title", "Too large"},
                         {"image", download(QStringLiteral("https://updates.example.org/q.jpg"), 2097153)}},
             QJsonObject{{"text", "no title"}}};
         // "Faster" is not taken as a known kind and falls back to New, while "safer" is
         // recognised. The last entry has no text and is dropped.
         o["changes"] = QJsonArray{QJsonObject{{"kind", "Faster"}, {"text", "a"}},
                                   QJsonObject{{"kind", "safer"}, {"text", "b"}}, QJsonObject{{"kind", "fixed"}}};
       },
       {},
       [](const update::Manifest& m) {
         ASSERT_EQ(m.highlights.size(), 2);
         EXPECT_EQ(m.highlights[0].image.size, 2097152);
         // A file name means nothing in the update information.
         EXPECT_TRUE(m.highlights[0].imageDe.fileName.isEmpty());
         EXPECT_FALSE(m.highlights[1].image.url.isValid());
         ASSERT_EQ(m.changes.size(), 2);
         EXPECT_EQ(m.changes[0].kind, update::ChangeKind::New);
         EXPECT_EQ(m.changes[1].kind, update::ChangeKind::Safer);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject object = validManifest();
    c.edit(object);
    // A marker that shows whether the reader wrote to the error. On success it must be left alone.
    QString error = QStringLiteral("untouched");
    const std::optional<update::Manifest> manifest =
        update::readManifest(bytesOf(object), kHosts, c.allowLocalFiles, &error);
    if (c.error.isEmpty()) {
      ASSERT_TRUE(manifest) << error.toStdString();
      EXPECT_EQ(error, QStringLiteral("untouched"));
      if (c.check) c.check(*manifest);
    } else {
      EXPECT_FALSE(manifest);
      EXPECT_EQ(error, c.error);
    }
  }

  // Sizes of the document itself, and what is not an object.
  QByteArray exact = bytesOf(validManifest());
  // Goes in right after the opening brace. The key, quotes, colon and comma take 13 bytes (7 for
  // the key, 6 around it), so the filling is 65536 less the old size less 13. The unknown key
  // itself is ignored.
  exact.insert(1, "\"" + paddingKey.toLatin1() + "\":\"" + QByteArray(65536 - exact.size() - 13, 'p') + "\",");
  ASSERT_EQ(exact.size(), 65536);
  // Passing no error string is allowed. Exactly 65536 bytes is the largest size accepted.
  EXPECT_TRUE(update::readManifest(exact, kHosts, false, nullptr));
  QString error;
  // A blank at the end is still valid JSON, so only the size can be the reason for refusing this
  // one.
  EXPECT_FALSE(update::readManifest(exact + ' ', kHosts, false, &error));
  EXPECT_EQ(error, tooLarge);
  // An array, nothing at all and a document that breaks off are three different failures, but they
  // share one message.
  for (const QByteArray& bytes : {QByteArray("[]"), QByteArray(), QByteArray("{\"version\":")}) {
    EXPECT_FALSE(update::readManifest(bytes, kHosts, false, &error));
    EXPECT_EQ(error, invalid) << bytes.constData();
  }
}

// An equal version gives no offer, and neither does an older one, so 1.5.0 is not led back to
// 1.4.7.
TEST(Manifest, OffersOnlyANewerVersion) {
  update::Manifest manifest;
  manifest.version = {1, 4, 7};
  EXPECT_EQ(update::offerFor(manifest, {1, 4, 6}), update::Offer::Optional);
  EXPECT_EQ(update::offerFor(manifest, {1, 4, 7}), update::Offer::None);
  EXPECT_EQ(update::offerFor(manifest, {1, 5, 0}), update::Offer::None);
  // The flag changes the kind of offer for a newer version, from Optional to Mandatory, with the
  // same two versions as in the first check.
  manifest.mandatory = true;
  EXPECT_EQ(update::offerFor(manifest, {1, 4, 6}), update::Offer::Mandatory);
}

}  // namespace
}  // namespace kd
