#include "usrAppInit.h"

#include <cstdio>
#include <cstring>

#include "bootLine.h"
#include "card.h"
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
}  // namespace

extern "C" void LoadOptModule(int fd) {
  if (loadModule(fd, kLoadAllSymbols) == nullptr) {
    printf("OptModuleFunc konnte nicht geladen werden\n");
    return;
  }
  char* addr = nullptr;
  SYM_TYPE type = 0;
  if (symFindByName(sysSymTbl, const_cast<char*>("OptModuleFunc"), &addr, &type) != OK) {
    printf("OptModuleFunc nicht gefunden\n");
    return;
  }
  if (*addr == 0) {
    printf("OptModuleFunc nicht gestartet\n");
    return;
  }
  if (reinterpret_cast<int (*)()>(addr)() != 0) printf("OptModuleFunc fehlerhaft ausgefuehrt\n");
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
  int fd = vx::open(kOptModule, 0 /* O_RDONLY */, 0644);
  if (fd > 0) {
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
