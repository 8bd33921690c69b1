#pragma once

// Readable QString and QStringList values in gtest failure messages: gtest finds PrintTo by
// argument-dependent lookup, so it lives beside QString in the global namespace. Include this instead of
// defining another.

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
