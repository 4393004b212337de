#include "Global.h"

#include <cstdio>

#include "taskLib.h"

// 0xD0000 on the board; the boot takes it from the board support, and 0
// (no window) keeps every reader away until then.
uint32_t g_lHwAdrBaseKel7 = 0;

CL_Global::CL_Global() {}

void _assert_suspend(const char* pcText) {
  fprintf(stderr, "%s", pcText != nullptr ? pcText : "");
  fflush(stderr);
  taskSuspend(taskIdSelf());
}
