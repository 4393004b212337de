#include "usrAppInit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bootLine.h"
#include "card.h"
#include "crc32Lib.h"
#include "iosLib.h"
#include "loadLib.h"
#include "symLib.h"
#include "taskLib.h"

namespace {
constexpr const char* kOptModule = "ide0:/QSystem/OptModule.o";
constexpr int kBootTaskPriority = 220;
constexpr size_t kBootTaskStack = 20000;
constexpr int kLoadAllSymbols = 12;
constexpr size_t kOtherMax = 80;

// The optional module is code from the card run at every boot: its name,
// size and CRC-32 go on the console before it is loaded, so what ran can
// always be told afterwards. The file is read from the start and left
// there for the loader.
void reportOptModule(int fd, const char* name) {
  struct stat st;
  long size = vx::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
  uint32_t crc = 0xFFFFFFFFu;
  unsigned char buf[4096];
  vx::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = vx::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    crc = host::crc32Register(crc, buf, static_cast<size_t>(n));
  }
  vx::lseek(fd, 0, SEEK_SET);
  printf("OptModule %s: %ld bytes, CRC-32 0x%08x\n", name, size, static_cast<unsigned>(crc ^ 0xFFFFFFFFu));
  fflush(stdout);
}
}  // namespace

extern "C" void LoadOptModule(int fd) {
  if (loadModule(fd, kLoadAllSymbols) == nullptr) {
    printf("OptModuleFunc konnte nicht geladen werden\n");
    fflush(stdout);
    return;
  }
  char* addr = nullptr;
  SYM_TYPE type = 0;
  if (symFindByName(sysSymTbl, const_cast<char*>("OptModuleFunc"), &addr, &type) != OK) {
    printf("OptModuleFunc nicht gefunden\n");
    fflush(stdout);
    return;
  }
  if (*addr == 0) {
    printf("OptModuleFunc nicht gestartet\n");
    fflush(stdout);
    return;
  }
  if (reinterpret_cast<int (*)()>(addr)() != 0) printf("OptModuleFunc fehlerhaft ausgefuehrt\n");
  fflush(stdout);
}

extern "C" int bootlineSearchOther(const char* flag) {
  BOOT_PARAMS params{};
  bootStringToStruct(sysBootLine, &params);
  char other[kOtherMax + 1];
  strncpy(other, params.other, kOtherMax);
  other[kOtherMax] = '\0';
  size_t flagLen = strlen(flag);
  // The first piece is the network device and is not a flag; a piece that
  // merely begins with the flag matches too.
  const char* piece = strchr(other, ';');
  while (piece) {
    ++piece;
    if (strncmp(piece, flag, flagLen) == 0) return 1;
    piece = strchr(piece, ';');
  }
  return 0;
}

extern "C" void usrAppInit(void) {
  int fd = vx::open(kOptModule, O_RDONLY, 0644);
  if (fd > 0) {
    reportOptModule(fd, kOptModule);
    LoadOptModule(fd);
    vx::close(fd);
  }
  if (bootlineSearchOther("noStart")) return;
  char* start = nullptr;
  SYM_TYPE type = 0;
  if (symFindByName(sysSymTbl, const_cast<char*>("QuorvaneStart"), &start, &type) != OK) {
    printf("Fehler beim Starten der Firmware");
    fflush(stdout);
    return;
  }
  taskSpawn(const_cast<char*>("TskKEl7"), kBootTaskPriority, VX_FP_TASK, kBootTaskStack,
            reinterpret_cast<FUNCPTR>(start), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
