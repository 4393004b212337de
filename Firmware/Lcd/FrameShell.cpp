// Shell words of the display's frames: the keys' frame operations on the
// current frame, its debug report, the display's debug switches and the
// service show of a registered frame.
#include <cstdio>

#include "Frame.h"
#include "GlobalDebug.h"
#include "Lcd.h"

namespace {

// Runs one frame operation under the frame lock and prints its result. pcFail must take exactly
// two %p arguments. A missing frame and a refused lock both give -1, but only the first prints a
// message.
int Frame(const char* pcName, int (CL_Frame::*pfn)(), const char* pcFail) {
  if (g_pLcd == nullptr || g_pLcd->GetCurrentFrame() == nullptr) {
    printf(pcFail, static_cast<void*>(g_pLcd),
           static_cast<void*>(g_pLcd != nullptr ? g_pLcd->GetCurrentFrame() : nullptr));
    fflush(stdout);
    return -1;
  }
  if (!g_pLcd->TakeFrameLock()) return -1;
  // The current frame is fetched again under the lock, since it may have changed after the check
  // above.
  const int r = (g_pLcd->GetCurrentFrame()->*pfn)();
  g_pLcd->GiveFrameLock();
  // Skips the nine letters of "TestFrame", so "TestFrameEnter" prints "Enter". Each name passed in
  // must start with that prefix.
  printf("%s(): g_pLcd->GetCurrentFrame()->%s() returned %d;\n", pcName, pcName + 9, r);
  fflush(stdout);
  return r;
}

constexpr const char* kFailed = "Failed! => g_pLcd=%p, g_pLcd->GetCurrentFrame()=%p;\n";

}  // namespace

extern "C" {

int TestFrameEnter(void) {
  // Enter is overloaded; the cast picks the form without arguments, which passes the frame itself.
  // Return has a single form and needs no cast.
  return Frame("TestFrameEnter", static_cast<int (CL_Frame::*)()>(&CL_Frame::Enter), kFailed);
}
int TestFrameReturn(void) { return Frame("TestFrameReturn", &CL_Frame::Return, kFailed); }
int TestFrameScrollDown(void) {
  return Frame("TestFrameScrollDown", static_cast<int (CL_Frame::*)()>(&CL_Frame::ScrollDown), kFailed);
}
int TestFrameScrollUp(void) {
  return Frame("TestFrameScrollUp", static_cast<int (CL_Frame::*)()>(&CL_Frame::ScrollUp),
               "TestFrameScrollUp(): Failed! => g_pLcd=%p, g_pLcd->GetCurrentFrame()=%p;\n");
}

// Prints the report directly, without going through Frame(), because ShowDebugInfo takes
// arguments.
int ShowDebugInfoCurrentFrame(int lToLog, unsigned ulIndent) {
  if (g_pLcd == nullptr || g_pLcd->GetCurrentFrame() == nullptr) {
    printf("TestShowDebugInfo_CurrentFrame(): Failed! => g_pLcd=%p, g_pLcd->GetCurrentFrame()=%p;\n",
           static_cast<void*>(g_pLcd), static_cast<void*>(g_pLcd != nullptr ? g_pLcd->GetCurrentFrame() : nullptr));
    fflush(stdout);
    return -1;
  }
  return g_pLcd->GetCurrentFrame()->ShowDebugInfo(lToLog, ulIndent);
}

int DisplayDebugLowOn(void) {
  CL_GlobalDebug::m_bGlobalDebug = 1;
  CL_GlobalDebug::SetComponentLevel(53, 8);
  CL_GlobalDebug::SetModuleLevel(107, 1, 8);
  CL_GlobalDebug::SetComponentLevel(90, 8);
  // All mask bits except bit 9 are set, 0xFFFFFDFF for 32 bits.
  CL_GlobalDebug::SetComponentMask(90, ~(1u << 9));
  return 0;
}

int DisplayDebugOff(void) {
  CL_GlobalDebug::m_bGlobalDebug = 0;
  CL_GlobalDebug::SetComponentLevel(53, 0);
  CL_GlobalDebug::SetComponentLevel(107, 0);
  CL_GlobalDebug::SetComponentLevel(90, 0);
  // Clears the mask as well as the level, so no bit set by DisplayDebugLowOn remains.
  CL_GlobalDebug::SetComponentMask(90, 0);
  return 0;
}

// Service: a registered frame as the current one (the keys then act on
// it); 0 gives the status screen back.
int LcdFrameShow(int lFrameId) {
  if (g_pLcd == nullptr) {
    printf("No g_pLcd!\n");
    fflush(stdout);
    return -1;
  }
  const int r = g_pLcd->ShowFrameForService(lFrameId);
  printf("LcdFrameShow(%d) returned %d;\n", lFrameId, r);
  fflush(stdout);
  return r;
}

}  // extern "C"
