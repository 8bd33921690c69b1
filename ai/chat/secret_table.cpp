/*
 * Keeps the values in one static hash, created at first use and shared by both functions; an
 * unknown name reads as empty.
 */
#include "ai/chat/secret_table.h"

#include <QHash>

namespace kd {
namespace {

QHash<QString, QString>& table() {
  static QHash<QString, QString> secrets;
  return secrets;
}

}  // namespace

QString secretValue(const QString& name) { return table().value(name); }

void setSecretValue(const QString& name, const QString& value) {
  if (value.isEmpty())
    table().remove(name);
  else
    table().insert(name, value);
}

}  // namespace kd
