#pragma once

// The receive side the three streaming clients share: the bytes of the running reply not yet split
// into lines, with the caps on one unfinished line and on the whole answer.
//
// Thread: GUI thread (the reply's thread).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <QPointer>

class QNetworkReply;

namespace kd::ai {

class ReceiveBuffer {
 public:
  void reset();
  // Reads what the reply has (streamed: into the line buffer; whole: only counted, it stays in the
  // reply). False once a cap was passed; the caller then aborts the request.
  bool read(QNetworkReply* reply, bool streamed);
  // Adds received stream bytes; false once a cap was passed.
  bool append(QByteArrayView bytes);
  // The complete lines received so far, after read.
  QList<QByteArray> takeLines();
  // Appends a line feed so that a last line without one is taken too.
  void endLastLine() { buffer_.append('\n'); hasFeed_ = true; }

 private:
  QByteArray buffer_;
  qint64 total_ = 0;
  qint64 tailLength_ = 0;  // bytes after the last line feed
  bool hasFeed_ = false;  // the buffer holds a line feed: only then is it worth splitting
};

// Forgets the running reply, aborts it and deletes it later (its own signals may still be on the way);
// nothing when there is none.
void abandonReply(QPointer<QNetworkReply>& running);

}  // namespace kd::ai
