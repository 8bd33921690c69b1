/*
 * Serves tool calls from local socket clients on the open project. onReadyRead cuts the bytes into
 * lines, pump takes the next line of a connection that is not busy, startRequest asks the user
 * where needed, and runApproved runs the tool here or on the thread pool. finishRequest writes the
 * answer and pumps again, so a connection's answers keep the order of its requests. connections_,
 * inRequest_ and pumping_ belong to the GUI thread; a pool job hands its result back through a
 * queued call.
 */
#include "ai/connection/ai_bridge.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <thread>

#include "ai/peer_user.h"
#include "ai/tool_catalogue.h"
#include "ai/pipe_name.h"
#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_dispatch.h"
#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"

namespace kd {
namespace {

// In bytes, 1 MiB. Tested after the complete lines are taken out, so it bounds what a client can
// leave buffered without a line feed.
constexpr qsizetype kMaxUnfinished = 1048576;

// The id goes back as it came, whatever its JSON type. hasId keeps a request without an id apart
// from one whose id is null.
QByteArray answerLine(const QJsonValue& id, bool hasId, const ai::ToolResult& result) {
  QJsonObject answer{{QStringLiteral("text"), result.text}, {QStringLiteral("error"), result.isError}};
  if (hasId) answer.insert(QStringLiteral("id"), id);
  if (!result.image.isNull()) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    result.image.save(&buffer, "JPG", 85);
    answer.insert(QStringLiteral("image"), QString::fromLatin1(jpeg.toBase64()));
  }
  // Compact JSON has no line breaks of its own, and those inside strings are escaped, so the added
  // line feed ends exactly one answer.
  return QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
}

// Beside the socket, inside the private folder, so that its path is valid for an absolute socket
// name too; the shared temporary folder only when the name is relative.
QString lockPathFor(const QString& pipe) {
  if (QFileInfo(pipe).isAbsolute()) return pipe + QStringLiteral(".lock");
  return QDir::temp().filePath(pipe + QStringLiteral(".lock"));
}

bool askFirstSetting() { return QSettings().value(QStringLiteral("ai/askFirst"), false).toBool(); }

}  // namespace

// The document is not owned. It must outlive the requests, since startRequest reads its history
// without a null test.
AiBridge::AiBridge(ProjectDocument* document, QObject* parent)
    : QObject(parent), pipeName_(ai::pipeName()), peerCheck_(&ai::localPeerIsSameUser) {
  toolHost_.document = document;
}

// Closing comes first, so that no new request starts while the jobs are waited for. Results still
// queued for this object are dropped by Qt when it is destroyed.
AiBridge::~AiBridge() {
  setListening(false);
  waitForJobs();
}

ai::ToolContext AiBridge::toolContext() const { return ai::makeToolContext(toolHost_); }

bool AiBridge::isListening() const { return server_ && server_->isListening(); }

// Switching on takes the lock before it removes a leftover socket; the other way round it could
// take the name from a running editor.
bool AiBridge::setListening(bool on, QString* error) {
  if (on == isListening()) return true;
  if (!on) {
    server_->close();
    // The keys are copied because onDisconnected erases from connections_ while the loop runs.
    const auto sockets = connections_.keys();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) it->stop->store(true);
    for (QLocalSocket* socket : sockets) {
      if (!connections_.contains(socket)) continue;
      socket->abort();
      onDisconnected(socket);  // no-op when abort already reported it
    }
    // Drops the decoders the pictures of the connection opened, once no context holds them.
    toolHost_.grabState = std::make_shared<ai::FrameGrabState>();
    lockFile_.reset();
    return true;
  }

  auto lock = std::make_unique<QLockFile>(lockPathFor(pipeName_));
  // Zero switches off expiry by age, so an editor that stays open for days keeps its lock.
  // QLockFile still recognises the lock of a process that has died.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (error) {
      *error = lock->error() == QLockFile::LockFailedError
                   ? tr("The AI connection could not be opened: another Kadrelino is already using it.")
                   : tr("The AI connection could not be opened: %1")
                         .arg(tr("its lock file %1 cannot be written.").arg(lockPathFor(pipeName_)));
    }
    return false;
  }
  if (!server_) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &AiBridge::onNewConnection);
  }
  // Holding the lock, a socket of this name can only be a leftover of an editor that crashed.
  QLocalServer::removeServer(pipeName_);
  if (!server_->listen(pipeName_)) {
    if (error) *error = tr("The AI connection could not be opened: %1").arg(server_->errorString());
    return false;
  }
  // Kept only once listening works; on the failure path above, the local pointer releases the
  // lock.
  lockFile_ = std::move(lock);
  return true;
}

void AiBridge::onNewConnection() {
  // One signal can stand for several waiting clients, so the queue is emptied.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (peerCheck_ && !peerCheck_(socket->socketDescriptor())) {
      Log::dev(__FILE__, __LINE__, QStringLiteral("AI connection: refused a peer that runs as another user"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The reference is not used after the signal below, because a slot could change the hash and
    // leave it dangling.
    Connection& connection = connections_[socket];
    connection.socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    Q_EMIT connectionsChanged(connectionCount());
    // Bytes may have arrived with the connection.
    if (socket->bytesAvailable() > 0) onReadyRead(socket);
  }
}

// May run twice for one socket; the second call finds no entry. The socket is deleted later
// because it may be the sender of the signal being handled.
void AiBridge::onDisconnected(QLocalSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  it->stop->store(true);
  connections_.erase(it);
  socket->deleteLater();
  Q_EMIT connectionsChanged(connectionCount());
}

void AiBridge::onReadyRead(QLocalSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  it->rest.append(socket->readAll());
  qsizetype from = 0;
  // With "a\nb\nc" buffered, the lines a and b are queued, from ends at 4, and c stays in rest.
  for (qsizetype feed = it->rest.indexOf('\n'); feed >= 0; feed = it->rest.indexOf('\n', from)) {
    it->lines.push_back(it->rest.mid(from, feed - from));
    from = feed + 1;
  }
  it->rest.remove(0, from);
  if (it->rest.size() > kMaxUnfinished) {
    socket->abort();
    onDisconnected(socket);
    return;
  }
  pump();
}

void AiBridge::pump() {
  // A tool running on the GUI thread may spin a nested event loop (a question box): lines that arrive
  // meanwhile wait until it is done (finishing it pumps again), so that requests never run inside one
  // another.
  if (inRequest_) return;
  if (pumping_) return;  // the loop below picks the new lines up
  pumping_ = true;
  bool progress = true;
  while (progress) {
    progress = false;
    // Each pass takes at most one line per connection, so a client with a long queue cannot hold
    // up the others. Sockets are looked up again because a request may have closed some.
    const auto sockets = connections_.keys();
    for (QLocalSocket* socket : sockets) {
      auto it = connections_.find(socket);
      if (it == connections_.end() || it->busy || it->lines.empty()) continue;
      const QByteArray line = std::move(it->lines.front());
      it->lines.pop_front();
      startRequest(socket, line);
      progress = true;
    }
  }
  pumping_ = false;
}

void AiBridge::startRequest(QLocalSocket* socket, const QByteArray& line) {
  // A line that is not a JSON object gives an empty one and an empty tool name, and still goes on
  // to be answered.
  const QJsonObject request = QJsonDocument::fromJson(line).object();
  const bool hasId = request.contains(QStringLiteral("id"));
  const QJsonValue id = request.value(QStringLiteral("id"));
  const QJsonValue toolValue = request.value(QStringLiteral("tool"));
  const QString tool = toolValue.isString() ? toolValue.toString() : QString();
  const QJsonValue argumentsValue = request.value(QStringLiteral("arguments"));
  const QJsonObject arguments = argumentsValue.isObject() ? argumentsValue.toObject() : QJsonObject();

  // Taking back a step the user made is asked for even when the user approves nothing else.
  const UndoHistory& history = toolHost_.document->history();
  const bool undoOfUserStep = tool == QLatin1String("undo_last_change") && approval_ && history.index() > 0 &&
                              !ai::isAiStep(history.undoText());
  if (ai::findTool(tool) && ai::needsApproval(tool) && (askFirstSetting() || undoOfUserStep)) {
    if (!approval_) {
      finishRequest(socket, id, hasId, tool,
                    ai::ToolResult::error(QStringLiteral(
                        "The user wants to approve AI changes first, and Kadrelino cannot ask right now.")));
      return;
    }
    // Set before asking, so that pump leaves the later lines of this connection waiting behind the
    // question.
    connections_[socket].busy = true;
    QPointer<QLocalSocket> guard(socket);
    QPointer<AiBridge> self(this);
    approval_(tool, arguments, [self, guard, socket, id, hasId, tool, arguments](bool yes) {
      if (!self) return;
      if (!guard || !self->connections_.contains(socket)) {
        self->pump();
        return;
      }
      if (yes) {
        self->runApproved(socket, id, hasId, tool, arguments, true);
      } else {
        self->finishRequest(socket, id, hasId, tool,
                            ai::ToolResult::error(QStringLiteral("The user did not allow this change.")));
      }
    });
    return;
  }
  runApproved(socket, id, hasId, tool, arguments, false);
}

void AiBridge::runApproved(QLocalSocket* socket, const QJsonValue& id, bool hasId, const QString& tool,
                           const QJsonObject& arguments, bool approved) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  if (ai::findTool(tool) && ai::runsInBackground(tool)) {
    // Made here on the GUI thread; only the tool itself runs on the pool.
    ai::ToolContext context = toolContext();
    context.stopFlag = it->stop;
    it->busy = true;
    // Counted before the job starts, so waitForJobs cannot see zero while one is on its way.
    jobs_->fetch_add(1);
    QPointer<AiBridge> self(this);
    // The job holds its own share of the counter, since the bridge may be gone right after the
    // count drops.
    auto jobs = jobs_;
    QThreadPool::globalInstance()->start([self, jobs, socket, id, hasId, tool, arguments,
                                          context = std::move(context)]() mutable {
      ai::ToolResult result = ai::runTool(tool, arguments, context);
      // Emptied before the job is counted off, so that what the context holds is released while
      // the destructor still waits.
      context = ai::ToolContext();
      // The bridge's destructor waits for this job, so it is alive while the call is posted.
      QMetaObject::invokeMethod(
          self.data(),
          [self, socket, id, hasId, tool, result = std::move(result)]() mutable {
            if (self) self->completeInBackground(socket, id, hasId, tool, std::move(result));
          },
          Qt::QueuedConnection);
      jobs->fetch_sub(1);
    });
    return;
  }
  inRequest_ = true;
  const ai::ToolResult result = ai::runToolWithFollowUp(tool, arguments, [this, approved] {
    ai::ToolContext context = toolContext();
    context.userApproved = approved;
    return context;
  });
  // Must be cleared before finishRequest, whose pump would otherwise return at once.
  inRequest_ = false;
  finishRequest(socket, id, hasId, tool, result);
}

void AiBridge::completeInBackground(QLocalSocket* socket, const QJsonValue& id, bool hasId,
                                    const QString& tool, ai::ToolResult result) {
  if (inRequest_) {
    // Its follow-up is part of the request: not inside another one's nested event loop.
    QTimer::singleShot(10, this, [this, socket, id, hasId, tool, result = std::move(result)]() mutable {
      completeInBackground(socket, id, hasId, tool, std::move(result));
    });
    return;
  }
  if (result.followUp) {
    // The project may have changed while the tool ran on the pool, so the follow-up gets a fresh
    // context, not the job's.
    const ai::ToolContext fresh = toolContext();
    auto followUp = std::move(result.followUp);
    inRequest_ = true;
    result = fresh.insideCompound ? ai::ToolResult::error(ai::compoundRefusal()) : followUp(fresh);
    inRequest_ = false;
    result.followUp = nullptr;
  }
  finishRequest(socket, id, hasId, tool, result);
}

void AiBridge::finishRequest(QLocalSocket* socket, const QJsonValue& id, bool hasId, const QString& tool,
                             const ai::ToolResult& result) {
  Q_EMIT called(tool);
  // The socket may have gone while the tool ran.
  auto it = connections_.find(socket);
  if (it != connections_.end() && it->socket) {
    it->busy = false;
    it->socket->write(answerLine(id, hasId, result));
  }
  pump();
}

void AiBridge::waitForJobs() {
  // This blocks the GUI thread without handling events, so a pool tool must not wait for that
  // thread to finish its work.
  for (auto it = connections_.begin(); it != connections_.end(); ++it) it->stop->store(true);
  while (jobs_->load() > 0) std::this_thread::yield();
}

}  // namespace kd

#include "moc_ai_bridge.cpp"
