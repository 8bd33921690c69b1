/*
 * Counts a reply's bytes against both caps and gives out lines only once a line feed has arrived;
 * the counts run on until reset.
 */
#include "ai/chat/receive_buffer.h"

#include <QNetworkReply>

#include "ai/chat/model.h"

namespace kd::ai {

void ReceiveBuffer::reset() {
  buffer_.clear();
  total_ = 0;
  tailLength_ = 0;
  hasFeed_ = false;
}

bool ReceiveBuffer::read(QNetworkReply* reply, bool streamed) {
  if (!streamed) return reply->bytesAvailable() <= kMaxAnswerBytes;
  return append(reply->readAll());
}

bool ReceiveBuffer::append(QByteArrayView bytes) {
  total_ += bytes.size();
  if (total_ > kMaxAnswerBytes) return false;
  // Splitting only when a line feed arrived keeps a long line read in small pieces linear.
  const qsizetype lastFeed = bytes.lastIndexOf('\n');
  if (lastFeed >= 0) {
    hasFeed_ = true;
    // After "ab\ncd" the tail is 2 bytes; a further "ef" without a feed makes it 4.
    tailLength_ = bytes.size() - lastFeed - 1;
  } else {
    tailLength_ += bytes.size();
  }
  buffer_.append(bytes);
  return tailLength_ <= kMaxStreamLine;
}

QList<QByteArray> ReceiveBuffer::takeLines() {
  if (!hasFeed_) return {};
  hasFeed_ = false;
  return ai::takeLines(buffer_);
}

void abandonReply(QPointer<QNetworkReply>& running) {
  if (!running) return;
  QNetworkReply* reply = running;
  // Cleared before the abort, because abort emits finished at once and a slot run by it must find
  // no running reply.
  running = nullptr;
  reply->abort();
  reply->deleteLater();
}

}  // namespace kd::ai
