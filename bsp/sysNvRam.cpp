// The boot line's NVRAM, emulated by an image file on the card.
#include "sysOrim.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdio>

#include "card.h"
#include "iosLib.h"

namespace {

// Stands in for logMsg: the log task prints the message on the console.
void nvLog(const char* format, const char* routine) {
  printf(format, routine);
  fflush(stdout);
}

// A range outside the NVRAM is refused before the file is touched; the
// sum is formed wide so that large values cannot wrap into range.
bool inRange(int length, int offset) {
  return length >= 0 && offset >= 0 && static_cast<int64_t>(length) + offset <= ORIM_NVRAM_SIZE;
}

}  // namespace

extern "C" int sysNvRamGet(char* buffer, int length, int offset) {
  if (!inRange(length, offset) || (buffer == nullptr && length > 0)) return -1;
  int fd = vx::open(ORIM_NVRAM_FILE, O_RDWR, 0);
  if (fd < 0) {
    nvLog("%s: open failed\n", "sysNvRamGet");
    return -1;
  }
  if (vx::lseek(fd, offset, SEEK_SET) != offset) {
    vx::close(fd);
    return -1;
  }
  ssize_t n = length > 0 ? vx::read(fd, buffer, static_cast<size_t>(length)) : 0;
  if (n < 0) {
    nvLog("%s: read failed\n", "sysNvRamGet");
    vx::close(fd);
    return -1;
  }
  // The zero byte behind a short read stays inside the caller's length: a
  // buffer of exactly length bytes is never written past.
  if (n < length) buffer[n] = '\0';
  vx::close(fd);
  return 0;
}

extern "C" int sysNvRamSet(char* buffer, int length, int offset) {
  if (!inRange(length, offset) || (buffer == nullptr && length > 0)) return -1;
  // Created when missing, never truncated.
  int fd = vx::open(ORIM_NVRAM_FILE, O_RDWR | O_CREAT, 0644);
  if (fd < 0) {
    nvLog("%s: open failed\n", "sysNvRamSet");
    return -1;
  }
  if (vx::lseek(fd, offset, SEEK_SET) != offset) {
    vx::close(fd);
    return -1;
  }
  ssize_t n = length > 0 ? vx::write(fd, buffer, static_cast<size_t>(length)) : 0;
  vx::close(fd);
  if (n != length) {
    nvLog("%s: write failed\n", "sysNvRamSet");
    return -1;
  }
  return 0;
}
