// Stands in for libFuzzer where clang is not the compiler: mutates seed projects (byte flips,
// insertions, deletions, spliced pieces and JSON-aware token swaps) and feeds each result to the
// reader's fuzz entry for a bounded time. A crash or an abort fails the run.
//
// Usage: fuzz_project_reader [--seconds N] [--seed S] seed-files...

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Pieces that push a reader to its edges: type changes, huge and tiny numbers, deep nesting.
const char* const kTokens[] = {"null",
                               "true",
                               "[]",
                               "{}",
                               "-1",
                               "0",
                               "1e308",
                               "-1e308",
                               "2147483648",
                               "9007199254740993",
                               "1.5",
                               "\"\"",
                               "\"x\"",
                               "[[[[[[[[",
                               "]]]]]]]]",
                               "{\"id\":\"a\"}",
                               "\"compound\"",
                               "\"kind\"",
                               "\"clips\"",
                               "\"compounds\"",
                               "\"version\":1",
                               "\"start\":-5",
                               "\"duration\":1000000000",
                               "\"bezier\"",
                               ",",
                               ":",
                               "\"\\u0000\""};

QByteArray mutate(const QByteArray& input, const std::vector<QByteArray>& seeds, QRandomGenerator& random) {
  QByteArray out = input;
  const int steps = 1 + int(random.bounded(8u));
  for (int i = 0; i < steps; ++i) {
    const int at = out.isEmpty() ? 0 : int(random.bounded(quint32(out.size())));
    switch (random.bounded(6u)) {
      case 0:  // flip a byte
        if (!out.isEmpty()) out[at] = char(out[at] ^ char(1u << random.bounded(8u)));
        break;
      case 1:  // delete a run
        out.remove(at, int(random.bounded(32u)));
        break;
      case 2:  // insert a token
        out.insert(at, kTokens[random.bounded(quint32(std::size(kTokens)))]);
        break;
      case 3: {  // replace a number or string with a token
        const int end = out.indexOf(',', at);
        if (end > at) out.replace(at, end - at, kTokens[random.bounded(quint32(std::size(kTokens)))]);
        break;
      }
      case 4: {  // splice in a piece of another seed
        const QByteArray& other = seeds[random.bounded(quint32(seeds.size()))];
        if (other.isEmpty()) break;
        const int from = int(random.bounded(quint32(other.size())));
        out.insert(at, other.mid(from, int(random.bounded(256u))));
        break;
      }
      default:  // duplicate a run, which repeats ids and overlaps clips
        out.insert(at, out.mid(at, int(random.bounded(512u))));
        break;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  double seconds = 5;
  quint32 seed = 1;
  std::vector<QByteArray> seeds;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = QByteArray(argv[++i]).toDouble();
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = QByteArray(argv[++i]).toUInt();
    } else {
      QFile file(QString::fromLocal8Bit(arg));
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read seed %s\n", argv[i]);
        return 2;
      }
      seeds.push_back(file.readAll());
    }
  }
  if (seeds.empty()) seeds.push_back(QByteArray("{}"));

  QRandomGenerator random(seed);
  QElapsedTimer timer;
  timer.start();
  qint64 runs = 0;
  for (const QByteArray& s : seeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.constData()), s.size());
  while (timer.elapsed() < qint64(seconds * 1000)) {
    const QByteArray input = mutate(seeds[random.bounded(quint32(seeds.size()))], seeds, random);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
    ++runs;
  }
  std::printf("fuzz_project_reader: %lld inputs in %.1f s, no crash\n", static_cast<long long>(runs),
              seconds);
  return 0;
}
