#pragma once

// A stand-in for the editor's AI connection server, for tests of the bridge: a local socket server
// on its own thread that reads request lines and answers each as a script says. It serves one
// connection at a time, like the bridge uses it.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace kd::test {

class FakeEditor {
 public:
  struct Reply {
    QByteArray bytes;    // written exactly as given: add the line feed yourself
    bool close = false;  // close the connection after writing
    int trickleMs = 0;   // above 0: write the bytes in three pieces with this pause before each
  };
  struct Request {
    int connection;  // 1 for the first connection accepted
    QJsonObject line;
  };
  // Called on the server thread for every request line.
  using Script = std::function<Reply(const Request& request)>;

  // Listens on the absolute socket path; listening() tells whether that worked.
  FakeEditor(const QString& path, Script script);
  ~FakeEditor();

  bool listening() const { return listening_; }
  QList<Request> requests() const;
  int connections() const { return connections_; }

  // A compact answer line {"id", "text", "error"} plus "image" when it is not empty.
  static QByteArray answer(qint64 id, const QString& text, bool error = false,
                           const QString& image = QString());

 private:
  void run(const QString& path);

  Script script_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> listening_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  QList<Request> requests_;  // guarded by mutex_
};

}  // namespace kd::test
