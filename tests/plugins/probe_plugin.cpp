// A shared library that shows whether it was ever loaded: loading it runs this constructor, which
// creates the file named by KD_PLUGIN_PROBE.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void markLoaded() {
  const char* path = getenv("KD_PLUGIN_PROBE");
  if (!path) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) close(fd);
}

extern "C" const char* kadrelino_plugin_info() {
  return "{\"id\": \"probe\"}";
}
