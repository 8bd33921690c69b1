/*
 * Times one catalogue effect over the source frames, sets the named ffmpeg filter's time beside it
 * when there is one, and prints a single row. An effect that is absent or has no apply function
 * still prints a row, with a failure text in place of a figure.
 */
#include "bench/render/effects/effect_rows.h"

#include "bench/support/bench_timing.h"
#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd::bench {

int effectRuns(const BenchOptions& options) {
  return options.runsOr(7);
}

int peerFrames(const BenchOptions& options) {
  return options.quick ? 4 : 60;
}

void timeEffectRow(const BenchOptions& options, const SourceFrames& source, const EffectRowSpec& spec) {
  const EffectCatalogue& catalogue = effectCatalogue();
  const EffectDefinition* d = findEffect(catalogue, spec.effectId);
  Row row;
  row.name = spec.name;
  if (!d || !d->apply) {
    row.limit(QStringLiteral("budget"), kFrameBudgetMs);
    row.failure = QStringLiteral("not in the catalogue");
    printRow(options, row);
    return;
  }
  EffectValues values;
  values.numbers = defaultEffectValues(catalogue, d->id);
  // Written after the defaults so the spec's settings win; a key without a default is added.
  for (const auto& [key, value] : spec.numbers) values.numbers[key] = value;
  values.strings = spec.strings;
  EffectContext context;
  context.scale = options.scale();
  context.time = 17;
  row.figure = medianOnFramesMs(source, effectRuns(options), [&](QImage& picture, int i) {
    // Run 0 draws at time 17 and run 3 at 20.
    context.time = 17 + i;
    d->apply(picture, values, context);
  });
  // Without a peer the budget is the row's one limit, so it applies at either condition.
  if (options.condition == Condition::A || spec.peer.isEmpty()) row.limit(QStringLiteral("budget"), kFrameBudgetMs);
  if (!spec.peer.isEmpty()) {
    row.peer(spec.peer, ffmpegFilterShareMs(source, spec.peer, peerFrames(options), processorCount(),
                                            options.quick ? 1 : 2));
  }
  row.why(spec.why);
  row.note = spec.note;
  printRow(options, row);
}

}  // namespace kd::bench
