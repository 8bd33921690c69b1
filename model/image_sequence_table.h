#pragma once

// The process-wide table of the image-sequence media of every open project document. A decoder is
// given only a file path; through this table it learns that the path is the first picture of a
// numbered sequence and at which frame rate the project reads it.
//
// Threads: documents write on the GUI thread, decoders read on their own threads. One non-recursive
// mutex guards the whole table for every call, path cleaning included; it is never held while calling
// out. No call fails.

#include <QString>
#include <map>
#include <optional>

#include "model/frame_rate.h"

namespace kd {

// Replaces whatever owner registered with rates, a map from cleaned path (QDir::cleanPath) to frame
// rate, taken over. An empty map removes the owner's entry. The owner is a project document's address,
// used only as a key and never dereferenced.
void registerImageSequences(const void* owner, std::map<QString, FrameRate> rates);

// The frame rate some open document registered for the path (cleaned first, compared
// case-sensitively, no symbolic links resolved). Owners are visited in the order of their addresses;
// the first hit wins. Empty when no document registered the path.
std::optional<FrameRate> lookupImageSequence(const QString& path);

}  // namespace kd
