#pragma once

// The document-driven check of the clip edits: an edit run through ProjectDocument::edit keeps the
// model's invariants, one undo restores the sequence exactly and redo gives the edited one again.

#include <gtest/gtest.h>

#include <QString>
#include <functional>

#include "model/project.h"

namespace kd::test {

// A project holding the sequence and the media items (in that library order).
Project projectOf(Sequence sequence, std::vector<MediaItem> media = {});

// Opens the project in a fresh document and runs fn through its edit entry point (fn gets the
// document's working copy and the document's project, whose media it may look up). Fails when no
// step was made, when the invariants do not hold afterwards, or when undo or redo does not give the
// sequence before or after exactly. *edited receives the sequence after the edit.
::testing::AssertionResult undoableEdit(const Project& project,
                                        const std::function<bool(Sequence&, const Project&)>& fn,
                                        Sequence* edited = nullptr);

}  // namespace kd::test
