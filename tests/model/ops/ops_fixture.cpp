#include "ops_fixture.h"
