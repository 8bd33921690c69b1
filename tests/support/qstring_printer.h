#pragma once

// Readable QString and QStringList values in gtest failure messages: gtest finds PrintTo by
// argument-dependent lookup, so it lives beside QString in the global namespace. Include this instead of
// defining another.

#include <QSet>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

// A set of strings sorted, so that the message does not depend on the hash order.
inline void PrintTo(const QSet<QString>& set, std::ostream* os) {
  QStringList items(set.begin(), set.end());
  items.sort();
  PrintTo(items, os);
}
