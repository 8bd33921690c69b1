#pragma once

// The desktop seam lives in the UI kit now, so that panels below the window can use it.
#include "ui/kit/desktop_services.h"
