#pragma once

// The editor's end of the AI connection: a private local socket on which outside AI programs, through
// kadrelino-mcp, call the AI tools on the open project. Each connection carries newline-delimited
// JSON, one request line in ({"id", "tool", "arguments"}), one answer line out ({"id", "text",
// "error", "image"}), answers in request order.
//
// Safe by construction: the socket lives in the user's private runtime folder with user-only access,
// every peer is checked to run as this user before a byte is read, a crashed editor's leftover socket
// is taken over once the lock beside it is held, a tool that opens a modal box never lets another
// request run inside it, and slow tools run on the thread pool so the window never freezes.
//
// Thread: GUI thread. Background tools run on QThreadPool::globalInstance() with a context made here.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

#include "ai/tools/tool_context.h"

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace kd {

class ProjectDocument;

class AiBridge : public QObject {
  Q_OBJECT
 public:
  // Asks the user whether the AI may make a change; calls answer(true/false) later, never in a nested
  // event loop. The request waits, and later lines of its connection wait behind it.
  using ApprovalFunction =
      std::function<void(const QString& tool, const QJsonObject& arguments, std::function<void(bool)> answer)>;
  using PeerCheck = std::function<bool(qintptr socketDescriptor)>;

  AiBridge(ProjectDocument* document, QObject* parent = nullptr);
  ~AiBridge() override;

  // Switches listening on or off; true on success and when already in that state. On failure the
  // translated reason goes to *error (when not null).
  bool setListening(bool on, QString* error = nullptr);
  bool isListening() const;
  int connectionCount() const { return static_cast<int>(connections_.size()); }
  const QString& pipeName() const { return pipeName_; }

  // The host-tool callback of the main window (import, save, export, title styles).
  void setHostTool(ai::HostToolFunction function) { toolHost_.runHostTool = std::move(function); }
  // Optional: without it, changes are refused while "ai/askFirst" is on.
  void setApproval(ApprovalFunction function) { approval_ = std::move(function); }
  // Replaces the same-user test of accepted peers (tests).
  void setPeerCheck(PeerCheck check) { peerCheck_ = std::move(check); }
  // A fresh context of the open project, as every request gets.
  ai::ToolContext toolContext() const;

 Q_SIGNALS:
  void connectionsChanged(int count);
  // After a tool ran, before its answer is written.
  void called(const QString& tool);

 private:
  struct Connection {
    QPointer<QLocalSocket> socket;
    QByteArray rest;                 // bytes not yet ended by a line feed
    std::deque<QByteArray> lines;    // complete request lines not yet handled
    bool busy = false;               // a request of this connection waits (pool or approval)
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  };

  void onNewConnection();
  void onReadyRead(QLocalSocket* socket);
  void onDisconnected(QLocalSocket* socket);
  // Handles waiting lines of every connection in order, unless a request is running right now.
  void pump();
  // Starts one request; the answer is written now or, for waiting requests, later.
  void startRequest(QLocalSocket* socket, const QByteArray& line);
  // approved: the user said yes to this call (it may then also undo the user's own step).
  void runApproved(QLocalSocket* socket, const QJsonValue& id, bool hasId, const QString& tool,
                   const QJsonObject& arguments, bool approved);
  void completeInBackground(QLocalSocket* socket, const QJsonValue& id, bool hasId, const QString& tool,
                            ai::ToolResult result);
  void finishRequest(QLocalSocket* socket, const QJsonValue& id, bool hasId, const QString& tool,
                     const ai::ToolResult& result);
  void waitForJobs();

  ai::ToolHost toolHost_;
  QString pipeName_;
  QLocalServer* server_ = nullptr;
  std::unique_ptr<QLockFile> lockFile_;
  QHash<QLocalSocket*, Connection> connections_;
  ApprovalFunction approval_;
  PeerCheck peerCheck_;
  bool inRequest_ = false;  // a tool runs on the GUI thread (maybe inside a nested event loop)
  bool pumping_ = false;
  std::shared_ptr<std::atomic<int>> jobs_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace kd
