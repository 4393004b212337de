#include "Global.h"

#include <cstdio>

#include "taskLib.h"

uint32_t g_lHwAdrBaseKel7 = 0xD0000;

CL_Global::CL_Global() {}

void _assert_suspend(const char* pcText) {
  fprintf(stderr, "%s", pcText != nullptr ? pcText : "");
  fflush(stderr);
  taskSuspend(taskIdSelf());
}
