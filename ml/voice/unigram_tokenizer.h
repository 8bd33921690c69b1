#pragma once

// The tokenizer of a translation model: the Unigram vocabulary of its tokenizer.json (pieces, scores,
// the unknown id). A word is looked up with the word mark U+2581 in front and cut into the pieces of
// the best total score; id 0 ends a sentence, the last id pads and starts the decoder.
//
// Thread: loaded once, then only read (encode and decode keep no state).

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace kd {

class UnigramTokenizer {
 public:
  // False with "The translation model's files are incomplete. Download them again." unless the file
  // is a Unigram tokenizer with a vocabulary.
  bool load(const QString& path, QString* error = nullptr);
  // The ids of the text, ending with 0; a run of unknown characters, also across words, is one id.
  std::vector<int64_t> encode(const QString& text) const;
  // The text of the ids; 0, the padding id, the unknown id and ids out of range leave nothing.
  QString decode(const std::vector<int64_t>& ids) const;

  int pieceCount() const { return int(pieces_.size()); }
  int64_t paddingId() const { return int64_t(pieces_.size()) - 1; }
  int unknownId() const { return unknownId_; }
  double unknownScore() const { return unknownScore_; }
  int idOf(const QString& piece) const { return vocabulary_.value(piece, -1); }

 private:
  QHash<QString, int> vocabulary_;
  std::vector<QString> pieces_;
  std::vector<double> scores_;
  int maxPieceLength_ = 1;
  int unknownId_ = 1;
  double unknownScore_ = -20.0;
};

}  // namespace kd
