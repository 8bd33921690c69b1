/*
 * Wires one call's context to the live document. The project snapshot and the undo name are taken
 * once, at the start, while the edit, undo and liveProject callbacks go to the document each time
 * they run. A tool that has edited therefore sees its result through liveProject, not through the
 * snapshot.
 */
#include "ai/tools/tool_context.h"

#include "model/document/project_document.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace kd::ai {

// The context is given the raw pool pointer, so the pool must be declared, and thus built, before
// it.
FrameGrabState::FrameGrabState()
    : pool(std::make_unique<DecoderPool>(12, 16)), context(std::make_unique<RenderContext>(pool.get())) {}

FrameGrabState::~FrameGrabState() {
  // The context's warm-up may still use the pool.
  context.reset();
  pool.reset();
}

ToolContext makeToolContext(const ToolHost& host) {
  ToolContext context;
  ProjectDocument* document = host.document;
  context.project = document->wholeProjectShared();
  context.insideCompound = !document->compoundLevels().empty();
  if (document->history().index() > 0) context.newestStep = document->history().undoText();
  context.runHostTool = host.runHostTool;

  // Holding shared pointers keeps renderer and snapshot alive for as long as the callback exists.
  // Pictures show the snapshot, without edits made later in the call.
  std::shared_ptr<FrameGrabState> grab = host.grabState;
  std::shared_ptr<const Project> snapshot = context.project;
  context.grabFrame = [grab, snapshot](qint64 frame, QSize size) -> QImage {
    if (!grab || !snapshot || size.isEmpty()) return {};
    std::lock_guard<std::mutex> lock(grab->mutex);
    RenderOptions options;
    options.showSubtitles = true;
    return renderFrame(*grab->context, *snapshot, frame, size, 1, nullptr, options);
  };

  const ToolHost* h = &host;
  context.applyEdit = [h](const QString& name, std::function<bool(Sequence&)> edit) {
    // No merge key, and merging off on both sides: an AI change never folds into a neighbour step.
    h->document->breakMergeChain();
    const bool changed = h->document->edit(name, edit, QString());
    h->document->breakMergeChain();
    return changed;
  };
  context.liveProject = [h]() -> std::shared_ptr<const Project> { return h->document->wholeProjectShared(); };
  context.applyMediaEdit = [h](const QString& name, std::function<bool(std::vector<MediaItem>&)> edit) {
    return h->document->editMedia(name, edit);
  };
  context.undoLast = [h]() -> QString {
    ProjectDocument* doc = h->document;
    if (doc->history().index() <= 0) return {};
    // The name is read before undo(), since afterwards undoText() would describe another step. An
    // empty result tells the caller that nothing was undone.
    const QString name = doc->history().undoText();
    if (name.isEmpty()) return {};
    doc->undo();
    return name;
  };
  return context;
}

}  // namespace kd::ai
