/*
 * Converts text to the ids of a Unigram vocabulary and back. load() must succeed first: it fills
 * the pieces, their scores and the look-up table that the other two methods read. encode() takes
 * each word by itself and finds the split with the highest sum of scores; decode() joins the
 * pieces and turns word marks back into spaces.
 */
#include "ml/voice/unigram_tokenizer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

#include "app/core/translation.h"

namespace kd {
namespace {

// This character stands in the pieces for the space before a word, so a piece at a word's start
// differs from the same letters inside it.
const QChar kWordMark(0x2581);

}  // namespace

bool UnigramTokenizer::load(const QString& path, QString* error) {
  QFile file(path);
  QJsonObject model;
  if (file.open(QIODevice::ReadOnly))
    model = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("model")).toObject();
  const QJsonArray vocab = model.value(QStringLiteral("vocab")).toArray();
  if (!file.isOpen() || model.value(QStringLiteral("type")).toString() != QLatin1String("Unigram") || vocab.isEmpty()) {
    if (error) *error = kd::tr("The translation model's files are incomplete. Download them again.");
    return false;
  }
  unknownId_ = model.value(QStringLiteral("unk_id")).toInt(1);
  double lowest = 0.0;
  // The position in the list is the id, so pieces_ and scores_ must keep the order of the file.
  for (qsizetype i = 0; i < vocab.size(); ++i) {
    const QJsonArray entry = vocab.at(i).toArray();
    const QString piece = entry.at(0).toString();
    const double score = entry.at(1).toDouble(0.0);
    pieces_.push_back(piece);
    scores_.push_back(score);
    vocabulary_.insert(piece, int(i));
    lowest = std::min(lowest, score);
    maxPieceLength_ = std::max(maxPieceLength_, int(piece.size()));
  }
  // Lower than every known piece: with a lowest score of -15 an unknown character costs -25.
  unknownScore_ = lowest - 10.0;
  return true;
}

std::vector<int64_t> UnigramTokenizer::encode(const QString& text) const {
  std::vector<int64_t> ids;
  const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  std::vector<double> best;
  std::vector<int> back;
  std::vector<int> idAt;
  for (const QString& word : words) {
    const QString s = kWordMark + word;
    const int n = int(s.size());
    // best[i] is the highest score for the first i characters, back[i] where the last piece of
    // that split starts, and idAt[i] its id. With "▁" at -2, "ab" at -3, "▁a" at -4 and "b" at -5,
    // the word "ab" scores -5 as "▁" + "ab" and -9 as "▁a" + "b", so the first wins.
    best.assign(size_t(n) + 1, -std::numeric_limits<double>::infinity());
    back.assign(size_t(n) + 1, -1);
    idAt.assign(size_t(n) + 1, -1);
    best[0] = 0.0;
    for (int i = 1; i <= n; ++i) {
      for (int j = std::max(0, i - maxPieceLength_); j < i; ++j) {
        if (best[size_t(j)] == -std::numeric_limits<double>::infinity()) continue;
        // A view on the word's own characters, not a copy: the look-up allocates nothing.
        const auto found = vocabulary_.constFind(QString::fromRawData(s.constData() + j, i - j));
        int id = -1;
        double score = 0.0;
        if (found != vocabulary_.constEnd()) {
          id = *found;
          score = scores_[size_t(id)];
        } else if (i - j == 1) {
          id = unknownId_;
          score = unknownScore_;
        } else {
          continue;
        }
        // On a tie the split found first stays, which is the one with the longer last piece, as j
        // rises.
        if (best[size_t(j)] + score > best[size_t(i)]) {
          best[size_t(i)] = best[size_t(j)] + score;
          back[size_t(i)] = j;
          idAt[size_t(i)] = id;
        }
      }
    }
    std::vector<int> wordIds;
    for (int i = n; i > 0; i = back[size_t(i)]) wordIds.push_back(idAt[size_t(i)]);
    std::reverse(wordIds.begin(), wordIds.end());
    for (const int id : wordIds) {
      // Unknown ids in a row are merged into one, also across words.
      if (id == unknownId_ && !ids.empty() && ids.back() == unknownId_) continue;
      ids.push_back(id);
    }
  }
  // Closes every sequence, so empty text gives just this id; decode() skips it.
  ids.push_back(0);
  return ids;
}

QString UnigramTokenizer::decode(const std::vector<int64_t>& ids) const {
  QString text;
  const int64_t count = int64_t(pieces_.size());
  for (const int64_t id : ids) {
    // Id 0, the last id, the unknown id and ids outside the vocabulary add no text.
    if (id == 0 || id == count - 1 || id < 0 || id >= count || id == unknownId_) continue;
    text += pieces_[size_t(id)];
  }
  // "▁Hallo" and "▁Welt" become " Hallo Welt"; simplified() then removes the leading space.
  text.replace(kWordMark, QLatin1Char(' '));
  return text.simplified();
}

}  // namespace kd
