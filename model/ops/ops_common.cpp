#include "model/ops/ops_common.h"
