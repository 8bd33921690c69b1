#pragma once

// What a tool may use during one call (ToolContext), made fresh for every call from what an AI client
// keeps for its whole life (ToolHost). A tool reads only the context's immutable snapshot and changes
// the project only through the edit callbacks, each call one named undo step of the live document.

#include <QImage>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ai/tools/tool_result.h"

namespace kd {
class DecoderPool;
class ProjectDocument;
class RenderContext;
struct MediaItem;
struct Project;
struct Sequence;
}  // namespace kd

namespace kd::ai {

using HostToolFunction = std::function<ToolResult(const QString& name, const QJsonObject& arguments)>;

// A client's private renderer for timeline pictures: decoders stay open between calls, one picture at
// a time. Never shared with the viewer's renderer.
struct FrameGrabState {
  FrameGrabState();
  ~FrameGrabState();
  FrameGrabState(const FrameGrabState&) = delete;
  FrameGrabState& operator=(const FrameGrabState&) = delete;

  std::mutex mutex;
  std::unique_ptr<DecoderPool> pool;  // 12 video and 16 audio decoders
  std::unique_ptr<RenderContext> context;
};

struct ToolHost {
  ProjectDocument* document = nullptr;  // not owned, never null
  HostToolFunction runHostTool;         // installed by the main window; may be empty
  std::shared_ptr<FrameGrabState> grabState = std::make_shared<FrameGrabState>();
};

struct ToolContext {
  std::shared_ptr<const Project> project;  // null: no project is open
  std::function<QImage(qint64 frame, QSize size)> grabFrame;
  std::function<bool(const QString& undoName, std::function<bool(Sequence&)> edit)> applyEdit;
  std::function<bool(const QString& undoName, std::function<bool(std::vector<MediaItem>&)> edit)>
      applyMediaEdit;
  std::function<QString()> undoLast;
  // The whole project as it is now, after this call's edits (null when not set).
  std::function<std::shared_ptr<const Project>()> liveProject;
  HostToolFunction runHostTool;
  bool insideCompound = false;
  // The name of the step undo would take back when the context was made; empty when there is none.
  QString newestStep;
  // The user approved this very call, so it may also take back a step the AI did not make.
  bool userApproved = false;
  std::shared_ptr<std::atomic<bool>> stopFlag;  // null never stops anything

  bool stopped() const { return stopFlag && stopFlag->load(); }
};

// A context of the host's document as it is now. GUI thread (it reads the document). The edit
// callbacks keep a plain pointer to the host, so the context must not outlive the client.
ToolContext makeToolContext(const ToolHost& host);

}  // namespace kd::ai
