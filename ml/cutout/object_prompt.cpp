// Segmenting an object from the user's clicks or box on one frame.

#include <algorithm>
#include <array>
#include <vector>

#include "app/core/translation.h"
#include "ml/cutout/mask_finishing.h"
#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_record.h"

namespace kd {
namespace {

// The model input is 1024 / 256 = 4 times as wide as this grid, so one low-resolution cell covers
// 4 x 4 input pixels.
constexpr int kLowResSide = 256;
constexpr int kLowResCells = kLowResSide * kLowResSide;
constexpr int kInputSide = 1024;

// Maps a point in shares of the frame to a row-major cell index. For x = 0.5 and y = 0.25 the
// column is 128 and the row 64, giving 64 * 256 + 128 = 16512. The clamp is needed even for valid
// input: x = 1.0 gives column 256, which would land in the next row.
int cellOf(double x, double y) {
  const int row = std::clamp(static_cast<int>(kLowResSide * y), 0, kLowResSide - 1);
  const int col = std::clamp(static_cast<int>(kLowResSide * x), 0, kLowResSide - 1);
  return row * kLowResSide + col;
}

// Counts cells strictly above zero, the same threshold lowResLogitAt and keepClickedRegions use,
// so the three agree on what is inside the mask.
int areaOf(const LowResLogits& logits) {
  return static_cast<int>(std::count_if(logits.begin(), logits.end(), [](float v) { return v > 0.0f; }));
}

// The clicks in the model's 1024-pixel input, with label 1 for a kept point and 0 for a cut one.
template <typename Label>
void clickPointsOf(const ObjectPrompt& prompt, std::vector<float>& points, std::vector<Label>& labels) {
  for (const PromptPoint& p : prompt.points) {
    points.push_back(static_cast<float>(p.x * kInputSide));
    points.push_back(static_cast<float>(p.y * kInputSide));
    labels.push_back(p.keep ? 1 : 0);
  }
}

// The click becomes a kept point whatever it was before: keepClickedRegions ignores cut points, so
// a cut click passed as it is would select no region.
ObjectPrompt onlyPositive(const PromptPoint& click) {
  ObjectPrompt prompt;
  prompt.points.push_back({click.x, click.y, true});
  return prompt;
}

// The 256 x 256 logits scaled up bilinearly to 1024 x 1024.
std::vector<float> upscale(const LowResLogits& low) {
  struct Tap {
    int a;
    int b;
    float t;
  };
  // One table serves both axes because input and grid are both square. Each entry names the two
  // source cells to blend and the weight of the second.
  std::array<Tap, kInputSide> taps{};
  for (int i = 0; i < kInputSide; ++i) {
    // Aligns pixel centres rather than corners. Pixel 2 gives 2.5 / 4 - 0.5 = 0.125, so it takes
    // 0.875 of cell 0 and 0.125 of cell 1. Pixel 0 gives -0.375 and pixel 1023 gives 255.375; both
    // fall outside the cell centres and copy the edge cell.
    const double s = (i + 0.5) * kLowResSide / kInputSide - 0.5;
    if (s < 0)
      taps[static_cast<size_t>(i)] = {0, 0, 0.0f};
    else if (s > kLowResSide - 1)
      taps[static_cast<size_t>(i)] = {kLowResSide - 1, kLowResSide - 1, 0.0f};
    else {
      const int a = static_cast<int>(s);
      taps[static_cast<size_t>(i)] = {a, std::min(a + 1, kLowResSide - 1), static_cast<float>(s - a)};
    }
  }
  // The horizontal pass comes first and leaves 256 rows of 1024 values, so the vertical pass only
  // has to blend two finished rows for each output line.
  std::vector<float> rows(static_cast<size_t>(kLowResSide) * kInputSide);
  for (int y = 0; y < kLowResSide; ++y)
    for (int x = 0; x < kInputSide; ++x) {
      const Tap& t = taps[static_cast<size_t>(x)];
      const float a = low[static_cast<size_t>(y * kLowResSide + t.a)];
      const float b = low[static_cast<size_t>(y * kLowResSide + t.b)];
      rows[static_cast<size_t>(y) * kInputSide + x] = a + (b - a) * t.t;
    }
  std::vector<float> out(static_cast<size_t>(kInputSide) * kInputSide);
  for (int y = 0; y < kInputSide; ++y) {
    const Tap& t = taps[static_cast<size_t>(y)];
    const float* a = rows.data() + static_cast<size_t>(t.a) * kInputSide;
    const float* b = rows.data() + static_cast<size_t>(t.b) * kInputSide;
    float* line = out.data() + static_cast<size_t>(y) * kInputSide;
    for (int x = 0; x < kInputSide; ++x) line[x] = a[x] + (b[x] - a[x]) * t.t;
  }
  return out;
}

}  // namespace

std::pair<bool, float> lowResLogitAt(const LowResLogits& logits, double x, double y) {
  const float value = logits[static_cast<size_t>(cellOf(x, y))];
  return {value > 0.0f, value};
}

// Flood-fills the positive cells into regions joined by their sides, then erases the regions that
// hold no kept click. The logits must have all 65536 cells, since they are indexed without a
// check.
void keepClickedRegions(LowResLogits& logits, const ObjectPrompt& prompt) {
  std::vector<int> region(kLowResCells, -1);
  std::vector<int> stack;
  int regions = 0;
  for (int start = 0; start < kLowResCells; ++start) {
    if (logits[static_cast<size_t>(start)] <= 0.0f || region[static_cast<size_t>(start)] >= 0) continue;
    // A cell gets its number when it is pushed, not when it is popped, so no cell enters the stack
    // twice.
    region[static_cast<size_t>(start)] = regions;
    stack.push_back(start);
    while (!stack.empty()) {
      const int cell = stack.back();
      stack.pop_back();
      const int x = cell % kLowResSide;
      const int y = cell / kLowResSide;
      // The column tests stop a region from wrapping round: cell 255 ends row 0, and cell 256 next
      // to it in memory starts row 1.
      const int neighbours[4] = {x > 0 ? cell - 1 : -1, x + 1 < kLowResSide ? cell + 1 : -1, y > 0 ? cell - kLowResSide : -1,
                                 y + 1 < kLowResSide ? cell + kLowResSide : -1};
      for (const int next : neighbours) {
        if (next < 0 || logits[static_cast<size_t>(next)] <= 0.0f || region[static_cast<size_t>(next)] >= 0) continue;
        region[static_cast<size_t>(next)] = regions;
        stack.push_back(next);
      }
    }
    ++regions;
  }
  std::vector<char> marked(static_cast<size_t>(regions), 0);
  bool any = false;
  for (const PromptPoint& p : prompt.points) {
    if (!p.keep) continue;
    const int r = region[static_cast<size_t>(cellOf(p.x, p.y))];
    if (r < 0) continue;
    marked[static_cast<size_t>(r)] = 1;
    any = true;
  }
  // When no kept click lies on a positive cell the mask stays as it was; going on would erase
  // every region.
  if (!any) return;
  for (int i = 0; i < kLowResCells; ++i) {
    const int r = region[static_cast<size_t>(i)];
    // Only positive cells of unmarked regions are pushed down to -10; cells already outside the
    // mask keep their own logits.
    if (r >= 0 && !marked[static_cast<size_t>(r)]) logits[static_cast<size_t>(i)] = -10.0f;
  }
}

// Decodes one set of points into three alternative masks. The points hold an x and y pair for each
// label, in input pixels, so they must be twice as long as the labels.
std::array<LowResLogits, 3> ObjectModel::decodeSingleImage(const ImageFeatures& features,
                                                           const std::vector<float>& points,
                                                           const std::vector<int64_t>& labels) const {
  const auto n = static_cast<int64_t>(labels.size());
  const std::vector<float> noBoxes;
  std::vector<Ort::Value> inputs;
  inputs.push_back(floatTensor(points, {1, 1, n, 2}));
  inputs.push_back(int64Tensor(labels, {1, 1, n}));
  inputs.push_back(floatTensor(noBoxes, {1, 0, 4}));
  inputs.push_back(floatTensor(features.features[0], {1, 32, 256, 256}));
  inputs.push_back(floatTensor(features.features[1], {1, 64, 128, 128}));
  // The third embedding is entry 3, the 64 x 64 map that segmentPrompt also gives to decodeMask;
  // entry 2 is the one trackFrame sends through memory attention.
  inputs.push_back(floatTensor(features.features[3], {1, 256, 64, 64}));
  // Run directly: the small single-image decoder never waits for the accelerator lock.
  std::vector<Ort::Value> outputs =
      run(*d_->promptDecoder,
          {"input_points", "input_labels", "input_boxes", "image_embeddings.0", "image_embeddings.1",
           "image_embeddings.2"},
          inputs, {"pred_masks"}, false);
  const std::vector<float> all = checkedValues(outputs[0], size_t(3) * kLowResCells, true);
  std::array<LowResLogits, 3> candidates;
  for (size_t c = 0; c < 3; ++c)
    candidates[c].assign(all.begin() + static_cast<qsizetype>(c * kLowResCells),
                         all.begin() + static_cast<qsizetype>((c + 1) * kLowResCells));
  return candidates;
}

// Decodes each click alone, gathers the kept and the cut regions separately and subtracts the
// second from the first. If a click yields no usable region, that work is dropped and all clicks
// are decoded together.
LowResLogits ObjectModel::decodeClicks(const ImageFeatures& features, const ObjectPrompt& prompt) const {
  // Both masks start as firmly outside. With no cut click the later -neg is 10 everywhere, so the
  // subtraction removes nothing.
  LowResLogits pos(kLowResCells, -10.0f);
  LowResLogits neg = pos;
  bool fallback = false;
  for (const PromptPoint& click : prompt.points) {
    // Every click asks, as a positive point, which region lies under it.
    std::array<LowResLogits, 3> candidates = decodeSingleImage(
        features, {static_cast<float>(click.x * kInputSide), static_cast<float>(click.y * kInputSide)}, {1});
    // Starting at -1 lets a candidate of area 0 win when nothing larger qualifies.
    int bestArea = -1;
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      LowResLogits& candidate = candidates[static_cast<size_t>(c)];
      keepClickedRegions(candidate, onlyPositive(click));
      // A region reaching a click of the opposite kind cannot be right for this one, so the
      // candidate is passed over.
      const bool coversOther = std::any_of(prompt.points.begin(), prompt.points.end(), [&](const PromptPoint& p) {
        return p.keep != click.keep && lowResLogitAt(candidate, p.x, p.y).first;
      });
      if (coversOther) continue;
      const int area = areaOf(candidate);
      // The largest candidate wins, provided it covers less than half the grid: 32767 cells pass
      // and 32768 do not. On equal areas the earlier one stays.
      if (area > bestArea && 2 * area <= kLowResCells - 1) {
        bestArea = area;
        best = c;
      }
    }
    if (best < 0) {
      fallback = true;
      break;
    }
    LowResLogits& into = click.keep ? pos : neg;
    const LowResLogits& chosen = candidates[static_cast<size_t>(best)];
    // The cell-wise maximum is the union of the regions chosen so far.
    for (int i = 0; i < kLowResCells; ++i)
      into[static_cast<size_t>(i)] = std::max(into[static_cast<size_t>(i)], chosen[static_cast<size_t>(i)]);
  }

  if (fallback) {
    std::vector<float> points;
    std::vector<int64_t> labels;
    clickPointsOf(prompt, points, labels);
    std::array<LowResLogits, 3> candidates = decodeSingleImage(features, points, labels);
    int best = 0;
    int bestMisses = -1;
    int bestArea = -1;
    for (int c = 0; c < 3; ++c) {
      LowResLogits& candidate = candidates[static_cast<size_t>(c)];
      // Trimming comes before the count, so the misses describe the mask that would really be
      // returned.
      keepClickedRegions(candidate, prompt);
      const int misses = static_cast<int>(std::count_if(prompt.points.begin(), prompt.points.end(), [&](const PromptPoint& p) {
        return p.keep != lowResLogitAt(candidate, p.x, p.y).first;
      }));
      const int area = areaOf(candidate);
      // Fewest misses win, then the larger area. With misses 1, 0, 0 and areas 900, 400, 700 the
      // choice moves from the first to the second and ends at the third.
      if (bestMisses < 0 || misses < bestMisses || (misses == bestMisses && area > bestArea)) {
        best = c;
        bestMisses = misses;
        bestArea = area;
      }
    }
    return candidates[static_cast<size_t>(best)];
  }

  LowResLogits result(kLowResCells);
  for (int i = 0; i < kLowResCells; ++i)
    result[static_cast<size_t>(i)] = std::min(pos[static_cast<size_t>(i)], -neg[static_cast<size_t>(i)]);
  // The subtraction can split a kept region into pieces, so those without a kept click are removed
  // here.
  keepClickedRegions(result, prompt);
  return result;
}

ObjectMatte ObjectModel::segmentPrompt(const ImageFeatures& features, const ObjectPrompt& prompt,
                                       QString* error) const {
  if (!isLoaded() || features.isEmpty() || (prompt.points.empty() && !prompt.hasBox)) {
    if (error) *error = kd::tr("Click the object first.");
    return {};
  }
  std::vector<float> points;
  std::vector<int32_t> labels;
  clickPointsOf(prompt, points, labels);
  if (prompt.hasBox) {
    // The box travels as two extra points, its top-left corner labelled 2 and its bottom-right
    // corner labelled 3. A boxX of 0.25 with a width of 0.5 gives x values of 256 and 768.
    points.insert(points.end(), {static_cast<float>(prompt.boxX * kInputSide), static_cast<float>(prompt.boxY * kInputSide),
                                 static_cast<float>((prompt.boxX + prompt.boxWidth) * kInputSide),
                                 static_cast<float>((prompt.boxY + prompt.boxHeight) * kInputSide)});
    labels.insert(labels.end(), {2, 3});
  }
  try {
    MaskDecoderResult decoded = decodeMask(features, features.features[3], points, labels);
    // For clicks alone only the mask is replaced; the other decoded values, the object score among
    // them, still come from decodeMask. A prompt with a box keeps the decoder's own mask.
    if (!prompt.hasBox) decoded.highResMask = upscale(decodeClicks(features, prompt));
    decoded.objectScore = std::max(decoded.objectScore, 10.0f);  // the marked frame shows the object
    ObjectMatte result;
    result.memory = encodeMemory(features, decoded, true);
    result.matte = finishMatte(decoded, prompt, features.image);
    return result;
  } catch (const std::exception& e) {
    if (error) *error = kd::tr("The object model failed: %1").arg(QString::fromUtf8(e.what()));
    return {};
  }
}

// Runs the whole of segmentPrompt, the memory encoding included, and keeps just the matte; a
// failure gives the matte of an empty result.
QImage ObjectModel::maskForPrompt(const ImageFeatures& features, const ObjectPrompt& prompt, QString* error) const {
  return segmentPrompt(features, prompt, error).matte;
}

}  // namespace kd
