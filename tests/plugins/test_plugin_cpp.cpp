// The C++ build of the test plugin (see test_plugin.c).
#include "test_plugin.c"
