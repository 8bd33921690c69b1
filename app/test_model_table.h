#pragma once

// The model tables a test of the built program puts in place of the built-in ones: the file named by
// KADRELINO_TEST_MODELS holds rows for speech recognition ("speech"), the object model ("object") and
// voice isolation ("voice"), each with a file name, an address, a SHA-256 and a size, so the program's
// own download, digest check and loading run on stand-in files served from this computer. Without the variable nothing changes.
// A file that cannot be read or holds a bad row changes nothing either and is logged.
//
// Thread: GUI thread, at start-up before the window exists.

#include <QString>

namespace kd {

// Applies the table of KADRELINO_TEST_MODELS when that variable names a file. True when a table was
// applied.
bool applyTestModelTable();
// The same for the file at path (the tests of this step use it directly); error tells why not.
bool applyTestModelTableFile(const QString& path, QString* error);

}  // namespace kd
