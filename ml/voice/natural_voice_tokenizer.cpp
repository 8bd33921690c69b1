/*
 * Turns text into the speech model's token ids by byte-pair merging that starts from whole Unicode
 * characters. loadTokenizer fills the vocabulary and the merge ranks; encode cuts the text into
 * runs of word or other characters and passes each run to applyMerges, which appends its ids. The
 * tables must be loaded first: with empty ones each character that is not a space becomes the
 * unknown id 1.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/translation.h"
#include "ml/voice/natural_voice.h"
#include "ml/voice/natural_voice_state.h"

namespace kd {
namespace {

constexpr int64_t kUnknownTokenId = 1;
constexpr int64_t kSpaceTokenId = 2;

bool isWordCharacter(char32_t c) {
  // The zero-width non-joiner and joiner are format characters, which the categories below leave
  // out; without this line a word written with them would be cut in two.
  if (c == 0x200C || c == 0x200D) return true;
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Punctuation_Connector:
      return true;
    default:
      return false;
  }
}

// The plain space U+0020 is not among these, because encode gives it a token of its own; a tab or
// line break only ends the run.
bool isOtherSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || (c >= 0x80 && QChar::isSpace(c));
}

}  // namespace

bool NaturalVoice::loadTokenizer(const QString& path, QString* error) {
  QJsonObject root;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) root = QJsonDocument::fromJson(file.readAll()).object();
  const QJsonObject model = root.value(QStringLiteral("model")).toObject();
  const QJsonObject vocab = model.value(QStringLiteral("vocab")).toObject();
  // Checked before the tables are cleared, so a failed load keeps the old ones. A file that cannot
  // be opened or parsed leaves an empty root and fails here too.
  if (model.value(QStringLiteral("type")).toString() != QLatin1String("BPE") || vocab.isEmpty()) {
    if (error) *error = kd::tr("The natural voice's files are incomplete. Download them again.");
    return false;
  }
  State& s = *state_;
  s.vocabulary.clear();
  s.mergeRanks.clear();
  for (auto it = vocab.constBegin(); it != vocab.constEnd(); ++it) s.vocabulary.insert(it.key(), it.value().toInt(0));
  // Inserted after the vocabulary, so an added token replaces an entry with the same text.
  for (const QJsonValue& added : root.value(QStringLiteral("added_tokens")).toArray()) {
    const QJsonObject token = added.toObject();
    s.vocabulary.insert(token.value(QStringLiteral("content")).toString(), token.value(QStringLiteral("id")).toInt(0));
  }
  const QJsonArray merges = model.value(QStringLiteral("merges")).toArray();
  for (qsizetype i = 0; i < merges.size(); ++i) {
    const QJsonValue merge = merges.at(i);
    QString key;
    // A merge is written either as ["t", "h"] or as "t h"; both become the key "t h", the form
    // applyMerges looks up. Its index is its rank, and a lower rank merges first.
    if (merge.isArray()) {
      const QJsonArray pair = merge.toArray();
      key = pair.at(0).toString() + QLatin1Char(' ') + pair.at(1).toString();
    } else {
      key = merge.toString();
    }
    s.mergeRanks.insert(key, static_cast<int>(i));
  }
  return true;
}

void NaturalVoice::applyMerges(std::vector<QString> pieces, std::vector<int64_t>* ids) const {
  const State& s = *state_;
  while (pieces.size() > 1) {
    size_t best = pieces.size();
    int bestRank = 0;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
      const auto rank = s.mergeRanks.constFind(pieces[i] + QLatin1Char(' ') + pieces[i + 1]);
      if (rank == s.mergeRanks.constEnd()) continue;
      // The strict comparison keeps the leftmost of equal ranks. If "h e" has rank 2 and "t h"
      // rank 5, the pieces t, h, e become t, he, and the next pass looks up "t he".
      if (best == pieces.size() || *rank < bestRank) {
        best = i;
        bestRank = *rank;
      }
    }
    if (best == pieces.size()) break;
    pieces[best] += pieces[best + 1];
    pieces.erase(pieces.begin() + qsizetype(best) + 1);
  }
  for (const QString& piece : pieces) ids->push_back(s.vocabulary.value(piece, int(kUnknownTokenId)));
}

std::vector<int64_t> NaturalVoice::encode(const QString& piece, const QString& language) const {
  std::vector<int64_t> ids{6563, 255};
  ids.push_back(state_->vocabulary.value(QLatin1Char('[') + language + QLatin1Char(']'), int(kUnknownTokenId)));
  std::vector<QString> pending;
  bool previousIsWord = false;
  auto endWord = [&] {
    if (pending.empty()) return;
    applyMerges(std::move(pending), &ids);
    pending.clear();
  };
  for (const char32_t c : piece.toUcs4()) {
    if (c == U' ') {
      endWord();
      ids.push_back(kSpaceTokenId);
      continue;
    }
    if (isOtherSpace(c)) {
      endWord();
      continue;
    }
    const bool word = isWordCharacter(c);
    // "don't" gives the runs "don", "'" and "t", while "?!" stays one run. After a space
    // previousIsWord is out of date, but pending is empty then, so it is not acted on.
    if (word != previousIsWord && !pending.empty()) endWord();
    const char32_t one[] = {c};
    pending.push_back(QString::fromUcs4(one, 1));
    previousIsWord = word;
  }
  endWord();
  ids.insert(ids.end(), {0, 6561, 6561});
  return ids;
}

}  // namespace kd
