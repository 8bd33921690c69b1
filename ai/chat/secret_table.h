#pragma once

// The process-wide table of credentials the user handed over during this run (AI service keys). It is
// held in memory only: nothing here writes a value to the settings, a file or the log, so every key
// has to be given again after a restart.
//
// Thread: GUI thread only (no lock). No failure.

#include <QString>

namespace kd {

// The value stored under name (exact, case-sensitive), or empty.
QString secretValue(const QString& name);
// Stores value under name as given; an empty value removes the name.
void setSecretValue(const QString& name, const QString& value);

}  // namespace kd
