#pragma once

// Parsing project.json text as QJsonDocument::fromJson does, faster on large files: text in the
// indented layout saveProjectFile writes is cut at the main sequence's tracks, and the tracks (nearly
// all of a long timeline) are parsed side by side on the project-file pool. Any other text, and any
// cut that does not check out, takes the whole-file parse, so results and error texts are always
// fromJson's. Pure function, any thread.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <optional>

namespace kd {

// Files below this size are not worth cutting.
inline constexpr qsizetype kSplitParseMinBytes = 4 * 1024 * 1024;

// The document and *error as QJsonDocument::fromJson(bytes, error) gives them (error may be null).
// minBytes: texts shorter than this take the whole-file parse (tests pass 0 to exercise the cut).
QJsonDocument parseProjectText(const QByteArray& bytes, QJsonParseError* error,
                               qsizetype minBytes = kSplitParseMinBytes);

namespace detail {
// The cut parse alone: the document when the text follows the layout and every piece parses and goes
// back where it was cut, else nothing.
std::optional<QJsonDocument> parseByTracks(const QByteArray& bytes);
}  // namespace detail

}  // namespace kd
