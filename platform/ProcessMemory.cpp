/*
 * Reads the resident page count from /proc/self/statm and scales it by the page size;
 * WorkingSetFigure reduces that to decimal megabytes.
 */
#include "platform/ProcessMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

uint64_t WorkingSetBytes() {
  // statm: size resident shared text lib data dt, all in pages.
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  // For example, 2500 resident pages of 4096 bytes give 10240000 bytes, which WorkingSetFigure
  // reports as 10.
  return resident * static_cast<uint64_t>(pageSize);
}

unsigned WorkingSetFigure() { return static_cast<unsigned>(WorkingSetBytes() / 1000000u); }

}  // namespace platform
