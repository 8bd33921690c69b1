// The cut-out job service (no jobs yet).

#include "ml/cutout/cutout_jobs.h"


namespace kd {

CutoutJobs::CutoutJobs(QObject* parent) : QObject(parent) {}

CutoutJobs::~CutoutJobs() = default;

bool CutoutJobs::isBusyWith(const MediaItem&) const { return false; }

bool CutoutJobs::objectModelReady(const CutoutSettings&) const { return objectModelInstalled(); }

}  // namespace kd
