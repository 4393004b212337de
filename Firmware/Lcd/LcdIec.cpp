// The display functions for programs: C entry points of their own names
// (also shell words), the IEC library's functions and the system
// builder's table.
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "Lcd.h"
#include "SysBauTable.h"

extern "C" {
int DisplayModeSet_IEC(int lMode) { return CL_Lcd::DisplayModeSet_IEC(lMode); }
int DisplayModeGet(void) { return CL_Lcd::DisplayModeGet(); }
int DisplayLineWrite(int16_t sLine, int16_t sColumn, const char* pcText) {
  return CL_Lcd::DisplayLineWrite(sLine, sColumn, pcText);
}
int DisplayMessageWrite(int16_t sLine, int16_t sColumn, const char* pcText, uint8_t byClear) {
  return CL_Lcd::DisplayMessageWrite(sLine, sColumn, pcText, byClear);
}
int DisplayClearLine(int16_t sLine) { return CL_Lcd::DisplayClearLine(sLine); }
int DisplayClear(void) { return CL_Lcd::DisplayClear(); }
int DisplayCharWrite(int16_t sLine, int16_t sColumn, char cChar, int16_t sCount) {
  return CL_Lcd::DisplayCharWrite(sLine, sColumn, cChar, sCount);
}
int DisplayLineShift(uint8_t byDirection) { return CL_Lcd::DisplayLineShift(byDirection); }
int DisplayRefreshed(uint8_t* pbyRefreshed) { return CL_Lcd::DisplayRefreshed(pbyRefreshed); }
int DisplayButtonsGet(uint8_t* pbyButtons) { return CL_Lcd::DisplayButtonsGet(pbyButtons); }
int GetButtonUp(char* pc) { return CL_Lcd::GetButtonUp(pc); }
int GetButtonDown(char* pc) { return CL_Lcd::GetButtonDown(pc); }
int GetButtonEnter(char* pc) { return CL_Lcd::GetButtonEnter(pc); }
int DisplayMessageGet(char* pc) { return CL_Lcd::DisplayMessageGet(pc); }
}

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayModeSet_IEC, &DisplayModeSet_IEC);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayModeGet, &DisplayModeGet);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayClear, &DisplayClear);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayClearLine, &DisplayClearLine);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayLineWrite, &DisplayLineWrite);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayMessageWrite, &DisplayMessageWrite);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayRefreshed, &DisplayRefreshed);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDisplayButtonsGet, &DisplayButtonsGet);

GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayModeSet, reinterpret_cast<T_SysBauFn>(&DisplayModeSet_IEC));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayModeGet, reinterpret_cast<T_SysBauFn>(&DisplayModeGet));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayMessageGet, reinterpret_cast<T_SysBauFn>(&DisplayMessageGet));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayMessageWrite,
                 reinterpret_cast<T_SysBauFn>(&DisplayMessageWrite));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayLineWrite, reinterpret_cast<T_SysBauFn>(&DisplayLineWrite));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayCharWrite, reinterpret_cast<T_SysBauFn>(&DisplayCharWrite));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayClear, reinterpret_cast<T_SysBauFn>(&DisplayClear));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayClearLine, reinterpret_cast<T_SysBauFn>(&DisplayClearLine));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayButtonsGet, reinterpret_cast<T_SysBauFn>(&DisplayButtonsGet));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnGetButtonUp, reinterpret_cast<T_SysBauFn>(&GetButtonUp));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnGetButtonDown, reinterpret_cast<T_SysBauFn>(&GetButtonDown));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnGetButtonEnter, reinterpret_cast<T_SysBauFn>(&GetButtonEnter));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayLineShift, reinterpret_cast<T_SysBauFn>(&DisplayLineShift));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnDisplayRefreshed, reinterpret_cast<T_SysBauFn>(&DisplayRefreshed));

#include "CmpOrim.h"
#include "LcdNeighbours.h"

// The replacement dialog stores a device's serial number in the
// controller's parameter set.
GLOBAL_SEAM_LINK(CL_LcdNeighbours, m_pfnSysSaveParByLogAddr,
                 [](const S_LogicalAddress* pst) -> int32_t { return SysSaveParByLogAddrIec(pst); });
