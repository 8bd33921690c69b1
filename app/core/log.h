#pragma once

// The process-wide log: every line goes to standard error and, once installed, to
// "kadrelino.log" in the log folder, flushed per line. Any thread may log; one mutex
// serialises the writes so lines never interleave.

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace kd {

class Log : public QObject {
  Q_OBJECT
 public:
  static Log* instance();

  // A "user" line; also emits userMessage(text) on the calling thread.
  static void user(const QString& text);
  // A "dev" line; " (file:line)" is added when file is not null.
  static void dev(const char* file, int line, const QString& text);

  static void writeLine(const QString& line);
  static QString formatPrefix(const char* level);
  static QString filePath();
  static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

  // Moves the last run's log to "kadrelino.previous.log", opens a fresh one, routes Qt's messages here.
  static void install(const QString& folder);

 Q_SIGNALS:
  void userMessage(const QString& text);

 private:
  Log() = default;
};

}  // namespace kd
