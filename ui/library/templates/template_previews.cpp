/*
 * Renders a still picture of a template at a given second. The first request for an id builds its
 * clips into a project that stays in a static map; later requests, at any size or moment, only
 * render from it. The map has no lock, so calls must stay on one thread.
 */
#include "ui/library/templates/template_previews.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>

#include "model/project.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "render/render_options.h"
#include "ui/library/templates/template_build.h"

namespace kd {

namespace {

int& buildCount() {
  static int count = 0;
  return count;
}

QHash<QString, std::shared_ptr<const Project>>& previewProjects() {
  static QHash<QString, std::shared_ptr<const Project>> projects;
  return projects;
}

}  // namespace

QImage renderTemplatePreview(const QString& templateId, QSize size, double seconds) {
  const TemplateInfo* info = findTemplate(templateId);
  if (!info) return {};
  // Inserts an empty entry for a new id; unknown ids have returned before this, so they leave
  // none.
  std::shared_ptr<const Project>& entry = previewProjects()[templateId];
  if (!entry) {
    auto project = std::make_shared<Project>(makeDefaultProject());
    project->sequence.width = 1920;
    project->sequence.height = 1080;
    project->sequence.frameRate = FrameRate{30, 1};
    (void)buildTemplateClips(project->sequence, *info, 0, {}, {}, nullptr);
    entry = std::move(project);
    ++buildCount();
  }
  DecoderPool pool(12, 16);
  RenderContext context(&pool);
  const qint64 wanted = qint64(std::lround(30 * seconds));
  const qint64 last = std::max<qint64>(0, entry->sequence.duration() - 1);
  // With 120 frames, second 10 asks for frame 300 and gets 119, the last one.
  const qint64 frame = wanted < 0 ? 0 : std::min(wanted, last);
  RenderOptions options;
  options.showSubtitles = true;
  QImage image = renderFrame(context, *entry, frame, size, 0, nullptr, options);
  context.waitForWarmUp();
  return image;
}

int templatePreviewBuilds() {
  return buildCount();
}

}  // namespace kd
