// The AI page of the settings dialog and the request builder under it: the model listing against an
// HTTP responder on this computer, the keys, the snippets that register the bridge program.

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "ai/chat/model_listing.h"
#include "ai/chat/providers.h"
#include "ai/chat/secret_table.h"
#include "support/wait_for.h"
#include "tests/ui/settings/settings_fixture.h"

namespace kd {
namespace {

// A tiny HTTP server: records each request's head and answers with a fixed reply, optionally late.
class Responder : public QObject {
 public:
  // With no port given, listen() takes a free one from the system, so several responders can run
  // side by side in one test.
  Responder() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request head may arrive in pieces, so bytes gather per socket until the blank line
          // that ends it. take() then removes the entry, which also keeps the table from holding
          // finished requests.
          buffer_[socket] += socket->readAll();
          if (!buffer_[socket].contains("\r\n\r\n")) return;
          heads.append(QString::fromUtf8(buffer_.take(socket)));
          // The reply is put together when the head is complete, so a change to status or body
          // affects later requests only. Because status is pasted in as it stands, it can carry
          // further header lines, which the redirect test uses for Location.
          const QByteArray reply = status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
          // The reply is captured by value since a delayed send runs after this handler has
          // returned. disconnectFromHost() still writes out pending bytes before it closes.
          auto send = [socket, reply] {
            socket->write(reply);
            socket->disconnectFromHost();
          };
          if (delayMs > 0)
            QTimer::singleShot(delayMs, socket, send);
          else
            send();
        });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(port()); }

  QStringList heads;
  QByteArray status = "HTTP/1.1 200 OK";
  // The ids are out of order, one names an embedding model and one has a "models/" prefix, so a
  // single listing exercises sorting, filtering and prefix removal.
  QByteArray body = R"({"data":[{"id":"b-chat"},{"id":"text-embed-1"},{"id":"models/a-chat"}]})";
  int delayMs = 0;

 private:
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffer_;
};

// Each test starts with the AI switch set, no provider keys and a local proxy in place of the
// outside network. Dialogs must be built after SetUp, and values they should start from must be in
// QSettings before that.
class AiPage : public test::SettingsCase {
 protected:
  void SetUp() override {
    SettingsCase::SetUp();
    qputenv("KADRELINO_AI", "1");
    // Keys live outside QSettings and outlast a dialog; KeysSurviveSwitchingAndStayInMemory, for
    // one, leaves a key under ai-key-other. Emptying each provider's entry keeps the tests
    // independent of their order.
    for (const ai::ProviderInfo& row : ai::providers()) setSecretValue(QStringLiteral("ai-key-") + row.id, {});
    // Requests for the built-in https services go to the responder as CONNECT, which it refuses.
    proxy_ = std::make_unique<Responder>();
    proxy_->status = "HTTP/1.1 403 Forbidden";
    proxy_->body = "{}";
    // The application proxy is global to the process and needs the responder's port, so it is set
    // last. Requests to the tests' own loopback services still go direct: they arrive there as
    // plain GET lines with a path.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy_->port()));
  }
  void TearDown() override {
    // Without this, later tests would send their requests to a port whose responder is destroyed
    // along with the fixture.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    SettingsCase::TearDown();
  }

  // Picks the provider by the item's data, not its visible text. The id must be one the box
  // offers, because findData() gives -1 otherwise and the selection would be cleared.
  static void chooseProvider(SettingsDialog& dialog, const char* id) {
    auto* provider = child<QComboBox>(&dialog, "settingsChatProvider");
    provider->setCurrentIndex(provider->findData(QString::fromLatin1(id)));
  }

  std::unique_ptr<Responder> proxy_;
};

TEST_F(AiPage, ListingAgainstAServiceOfOnesOwn) {
  Responder service;
  // These values go in before the dialog is built because the first listing starts without any
  // action on its widgets.
  QSettings().setValue(QStringLiteral("ai/provider"), QStringLiteral("other"));
  QSettings().setValue(QStringLiteral("ai/other/address"), service.base());
  QSettings().setValue(QStringLiteral("ai/other/model"), QStringLiteral("c-chat"));
  SettingsDialog dialog({});
  ASSERT_TRUE(test::waitFor([&] { return service.heads.size() == 1; }, 3000));
  EXPECT_TRUE(service.heads[0].startsWith(QStringLiteral("GET /v1/models HTTP/1.1")));
  EXPECT_FALSE(service.heads[0].contains(QStringLiteral("Authorization"), Qt::CaseInsensitive));
  auto* model = child<QComboBox>(&dialog, "settingsChatModel");
  auto* hint = child<QLabel>(&dialog, "settingsChatModelHint");
  // Three ids come back and two remain: text-embed-1 is dropped, models/a-chat becomes a-chat, and
  // the rest is sorted. The stored c-chat is not among them, yet it stays as the current text and
  // the hint names it.
  ASSERT_TRUE(test::waitFor([&] { return model->count() == 2; }, 3000));
  EXPECT_EQ(model->itemText(0), QStringLiteral("a-chat"));
  EXPECT_EQ(model->itemText(1), QStringLiteral("b-chat"));
  EXPECT_EQ(model->currentText(), QStringLiteral("c-chat"));
  EXPECT_FALSE(hint->isHidden());
  EXPECT_TRUE(hint->text().contains(QStringLiteral("c-chat")));

  auto* key = child<QLineEdit>(&dialog, "settingsChatKey");
  key->setText(QStringLiteral("sk-local"));
  // setText() does not emit editingFinished, so the test emits it to stand for leaving the field.
  // That starts a second listing, this time with the key.
  Q_EMIT key->editingFinished();
  ASSERT_TRUE(test::waitFor([&] { return service.heads.size() == 2; }, 3000));
  EXPECT_TRUE(service.heads[1].contains(QStringLiteral("Authorization: Bearer sk-local")));
}

TEST_F(AiPage, NoListingForAnthropicAnEmptyAddressOrAMissingKey) {
  Responder service;
  QSettings().setValue(QStringLiteral("ai/provider"), QStringLiteral("anthropic"));
  SettingsDialog dialog({});
  chooseProvider(dialog, "other");  // empty address
  chooseProvider(dialog, "openai");  // needs a key
  // Nothing can be waited for when no request is expected, so the loop runs for a while to let an
  // unwanted one show up at either responder.
  QTest::qWait(200);
  EXPECT_TRUE(service.heads.isEmpty());
  EXPECT_TRUE(proxy_->heads.isEmpty());
  auto* key = child<QLineEdit>(&dialog, "settingsChatKey");
  key->setText(QStringLiteral("sk-openai"));
  Q_EMIT key->editingFinished();
  ASSERT_TRUE(test::waitFor([&] { return proxy_->heads.size() == 1; }, 3000));
  // An https request through an HTTP proxy begins with CONNECT, so the proxy's record shows which
  // host was meant. The 403 ends it there, and the real service is not reached.
  EXPECT_TRUE(proxy_->heads[0].startsWith(QStringLiteral("CONNECT api.openai.com:443")));
}

TEST_F(AiPage, LateAnswersChangeNothing) {
  Responder service;
  service.delayMs = 300;
  QSettings().setValue(QStringLiteral("ai/provider"), QStringLiteral("other"));
  QSettings().setValue(QStringLiteral("ai/other/address"), service.base());
  {
    SettingsDialog dialog({});
    // The provider may change only once the request is on its way; otherwise there would be no
    // late answer to ignore.
    ASSERT_TRUE(test::waitFor([&] { return service.heads.size() == 1; }, 3000));
    chooseProvider(dialog, "openai");
    auto* model = child<QComboBox>(&dialog, "settingsChatModel");
    // 500 ms outlasts the 300 ms delay, so the old service's answer has come by now. Had it been
    // applied, the box would hold a-chat and b-chat instead of the single gpt-4o.
    QTest::qWait(500);
    EXPECT_EQ(model->count(), 1);
    EXPECT_EQ(model->itemText(0), QStringLiteral("gpt-4o"));
  }
  // Declared after the responder and so destroyed before it, while the answer is still pending.
  // Tearing the dialog down must cope with a listing in flight.
  SettingsDialog gone({});
  ASSERT_TRUE(test::waitFor([&] { return service.heads.size() == 2; }, 3000));
  // destroyed before the answer comes
}

TEST_F(AiPage, KeysSurviveSwitchingAndStayInMemory) {
  QString logged;
  // qInstallMessageHandler() takes a plain function pointer, so the handler cannot capture
  // anything and reaches the local string through this static pointer.
  static QString* sink = nullptr;
  sink = &logged;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (sink) *sink += text;
  });
  Responder service;
  service.status = "HTTP/1.1 401 Unauthorized";
  // The refusal repeats the key in its body, so any message that quoted the reply would put the
  // key into the log and fail the check below.
  service.body = "Authorization: Bearer sk-secret-123";
  QSettings().setValue(QStringLiteral("ai/provider"), QStringLiteral("other"));
  QSettings().setValue(QStringLiteral("ai/other/address"), service.base());
  {
    SettingsDialog dialog({});
    auto* key = child<QLineEdit>(&dialog, "settingsChatKey");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    key->setText(QStringLiteral("sk-secret-123"));
    Q_EMIT key->editingFinished();
    // The first request comes from opening the dialog without a key, the second from the key just
    // entered. The short wait after it leaves time for the 401 to be handled and possibly logged.
    ASSERT_TRUE(test::waitFor([&] { return service.heads.size() == 2; }, 3000));
    QTest::qWait(100);
    // The field follows the chosen provider: empty for google, and the typed key again on return,
    // although OK has not been pressed yet.
    chooseProvider(dialog, "google");
    EXPECT_TRUE(key->text().isEmpty());
    chooseProvider(dialog, "other");
    EXPECT_EQ(key->text(), QStringLiteral("sk-secret-123"));
    pressOk(dialog);
  }
  qInstallMessageHandler(previous);
  sink = nullptr;
  EXPECT_EQ(secretValue(QStringLiteral("ai-key-other")), QStringLiteral("sk-secret-123"));
  // Writes pending settings to disk, so the raw file read below is up to date. Looking for the
  // prefix "sk-secret" would also catch a shortened key.
  QSettings().sync();
  QFile file(QSettings().fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("sk-secret"));
  EXPECT_FALSE(logged.contains(QStringLiteral("sk-secret")));

  // Cancel keeps the table and the stored keys.
  const QVariantMap before = allSettings();
  SettingsDialog dialog({});
  // The edit is left unfinished on purpose: neither switching provider nor rejecting the dialog
  // may carry "other-key" into the stored keys.
  child<QLineEdit>(&dialog, "settingsChatKey")->setText(QStringLiteral("other-key"));
  chooseProvider(dialog, "openai");
  dialog.reject();
  EXPECT_EQ(secretValue(QStringLiteral("ai-key-other")), QStringLiteral("sk-secret-123"));
  EXPECT_EQ(allSettings(), before);
}

TEST(AiRequest, TheKeyGoesOnlyOverHttpsOrToThisComputer) {
  struct Case {
    const char* address;
    bool keyed;
  };
  const Case cases[] = {{"https://api.example.com/v1", true}, {"http://127.0.0.1:8080/v1", true},
                        {"http://127.5.6.7/v1", true},        {"http://localhost:11434/v1/", true},
                        {"http://[::1]:11434/v1", true},      {"http://192.168.1.5:11434/v1", false},
                        {"http://example.com/v1", false},     {"ftp://127.0.0.1/v1", false}};
  for (const Case& entry : cases) {
    const QNetworkRequest request = openAiRequest(QString::fromLatin1(entry.address), "/models", QStringLiteral("k"));
    EXPECT_EQ(request.hasRawHeader("Authorization"), entry.keyed) << entry.address;
    // The localhost entry ends in a slash; joined carelessly it would give /v1//models, which
    // fails this check.
    EXPECT_TRUE(request.url().path().endsWith(QLatin1String("/v1/models"))) << entry.address;
    if (entry.keyed) {
      // With this policy Qt follows a redirect only to the same scheme, host and port, so the key
      // is not carried elsewhere.
      EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                int(QNetworkRequest::SameOriginRedirectPolicy));
    }
  }
  // An empty key leaves the header out altogether, even over https.
  EXPECT_FALSE(openAiRequest(QStringLiteral("https://a.example"), "/models", {}).hasRawHeader("Authorization"));
}

TEST(AiRequest, ARedirectToAnotherPortNeverGetsTheKey) {
  Responder target;
  Responder first;
  first.status = QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:") + QByteArray::number(target.port()) +
                 "/v1/models";
  QNetworkAccessManager network;
  QObject context;
  bool done = false;
  ai::listServiceModels(&network, first.base(), QStringLiteral("sk-redirect"), &context,
                        [&](const QStringList&) { done = true; });
  // The callback has to run even when the redirect is not followed, or this wait would time out.
  ASSERT_TRUE(test::waitFor([&] { return done; }, 3000));
  ASSERT_EQ(first.heads.size(), 1);
  EXPECT_TRUE(first.heads[0].contains(QStringLiteral("sk-redirect")));
  // Passes whether or not the target is contacted; what counts is that no request there carries
  // the key.
  for (const QString& head : target.heads) EXPECT_FALSE(head.contains(QStringLiteral("sk-redirect")));
}

TEST(AiRequest, ModelNamesAreFilteredAndBounded) {
  // The object with "data" may itself sit inside an array. whisper-1 is dropped as no chat model,
  // and the two others come back sorted.
  EXPECT_EQ(chatModelNames(R"([{"data":[{"id":"z"},{"id":"whisper-1"},{"id":"a"}]}])"),
            QStringList({QStringLiteral("a"), QStringLiteral("z")}));
  EXPECT_TRUE(chatModelNames("not json").isEmpty());
  QJsonArray many;
  // 1500 short names exceed the limit of 1000 names, and the 300-character one appended after them
  // exceeds the limit of 200 characters.
  for (int index = 0; index < 1500; ++index) many.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("m%1").arg(index)}});
  many.append(QJsonObject{{QStringLiteral("id"), QString(300, QLatin1Char('x'))}});
  const QStringList names = chatModelNames(QJsonDocument(QJsonObject{{QStringLiteral("data"), many}}).toJson());
  EXPECT_EQ(names.size(), 1000);
  for (const QString& name : names) EXPECT_LE(name.size(), 200);
}

TEST(AiRequest, AnOversizedListingGivesNothing) {
  Responder service;
  // The JSON is well formed and has one id of 2 << 20 = 2097152 bytes, so size is the reason for
  // refusing it, not syntax.
  service.body = "{\"data\":[{\"id\":\"" + QByteArray(2 << 20, 'a') + "\"}]}";
  QNetworkAccessManager network;
  QObject context;
  bool done = false;
  // The starting entry tells a callback that delivered an empty list from a list that was never
  // assigned.
  QStringList got{QStringLiteral("unset")};
  ai::listServiceModels(&network, service.base(), {}, &context, [&](const QStringList& names) {
    done = true;
    got = names;
  });
  ASSERT_TRUE(test::waitFor([&] { return done; }, 5000));
  EXPECT_TRUE(got.isEmpty());
}

TEST_F(AiPage, SnippetsQuoteThePathAndCopy) {
  // The path holds a space, both kinds of quotes, a $(...) and backticks, each of which a shell
  // would otherwise split, strip or run.
  const QString path = QStringLiteral("/tmp/my dir/\"q\"/$(id)/`b`/it's/kadrelino-mcp");
  const auto snippets = SettingsDialog::connectionSnippets(path);
  ASSERT_EQ(snippets.size(), 3);
  const QString quoted = shellQuoted(path);
  EXPECT_EQ(snippets[0].text, QStringLiteral("claude mcp add kadrelino -- ") + quoted);
  QProcess shell;
  // A real shell undoes the quoting. printf %s adds no newline, so the output must equal the path
  // exactly.
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted});
  ASSERT_TRUE(shell.waitForFinished(5000));
  EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), path);
  // Parsing the snippet back proves the double quotes in the path were escaped for JSON, where
  // shell quoting would be wrong.
  const QJsonObject config = QJsonDocument::fromJson(snippets[1].text.toUtf8()).object();
  EXPECT_EQ(config[QStringLiteral("mcpServers")][QStringLiteral("kadrelino")][QStringLiteral("command")].toString(), path);
  EXPECT_TRUE(snippets[1].text.contains(QLatin1Char('\n')));
  EXPECT_EQ(snippets[2].text, path);

  SettingsDialog dialog({});
  auto* view = child<QPlainTextEdit>(&dialog, "settingsAiEntry");
  EXPECT_TRUE(view->toPlainText().contains(shellQuoted(SettingsDialog::bridgeProgramPath())));
  // Pages count from 0, so 5 is the sixth, which exists here because the fixture sets the AI
  // switch. It is brought up so that the click lands on a visible button.
  dialog.showPage(5);
  dialog.show();
  QTest::mouseClick(child<QPushButton>(&dialog, "settingsAiCopy"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), view->toPlainText());
  bool copiedShown = false;
  for (QLabel* label : dialog.findChildren<QLabel*>()) copiedShown = copiedShown || label->text() == QLatin1String("Copied.");
  EXPECT_TRUE(copiedShown);
  QComboBox* choice = nullptr;
  // This box is recognised by one of its entries. Index 2 matches the third snippet, the bare path
  // without quoting.
  for (QComboBox* box : dialog.findChildren<QComboBox*>())
    if (box->findText(QStringLiteral("Another program")) >= 0) choice = box;
  ASSERT_NE(choice, nullptr);
  choice->setCurrentIndex(2);
  // Changing the choice must take the note away, since the clipboard no longer matches the text in
  // view.
  for (QLabel* label : dialog.findChildren<QLabel*>()) EXPECT_NE(label->text(), QStringLiteral("Copied."));
  EXPECT_EQ(view->toPlainText(), SettingsDialog::bridgeProgramPath());
}

}  // namespace
}  // namespace kd
