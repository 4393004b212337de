// The boot makes the front display after the microcontroller's driver and
// starts it with the object registry; the boot state, the IP address,
// the update, reset and temperature screens, the diagnosis reset and the
// board object's key timings reach it through their owners' seams.
#include <new>

#include "GlobalSeams.h"
#include "Kel7ParameterNeighbours.h"
#include "LcdM410M610N610.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "PIC.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCNeighbours.h"
#include "QuorvaneStart.h"

namespace {

bool LcdCreate(CL_FastDeviceReplacementManager* pFdrManager) {
  if (g_pLcd == nullptr) {
    try {
      new CL_LcdM410M610N610(pFdrManager);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return g_pLcd != nullptr;
}

void LcdMessage(const char* pcText) {
  auto* p = dynamic_cast<CL_LcdM410M610N610*>(g_pLcd);
  if (p != nullptr) p->BootMessage(pcText);
}

void LcdInit() {
  if (g_pLcd != nullptr && TestHwType(GLOBAL_HW_TYPE_0)) g_pLcd->Init();
}

void Predefined(int lMessage, int lValue, const char* pcText) {
  if (g_pLcd != nullptr)
    g_pLcd->SetPredefinedDisplayMessages(static_cast<E_Display_PredefinedMessages>(lMessage), lValue,
                                         pcText != nullptr ? pcText : "");
}

// The update, reset and shutdown screens of the board's code; the boot
// states themselves are not drawn: each would be a direct send that holds
// the boot for its length.
void BootStatusScreen(int lMessage, int lValue, const char* pcText) {
  if (lMessage != eRefreshBootState) Predefined(lMessage, lValue, pcText);
}

int FourLines(char cClear, char cWrite, const char* pc1, const char* pc2, const char* pc3, const char* pc4) {
  return g_pLcd != nullptr ? g_pLcd->SetDisplayMessage(cClear, cWrite, pc1, pc2, pc3, pc4) : -1;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnLcdCreate, &LcdCreate);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnLcdMessage, &LcdMessage);
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnLcdInit, &LcdInit);
GLOBAL_SEAM_LINK(CL_ObjVerwBootStatus, m_pfnLcdSetPredefinedDisplayMessages, &BootStatusScreen);
GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnLcdSetPredefinedDisplayMessages, &Predefined);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnLcdSetPredefinedDisplayMessages, &Predefined);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnLcdSetDisplayMessage, &FourLines);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnLcdHexCode, &CL_Lcd::GetDisplayHexCodeFromAsciiCode);
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnLcdResetDiag, [] {
  if (g_pLcd != nullptr) g_pLcd->ResetDiag();
});
GLOBAL_SEAM_LINK(CL_QuorvanePCNeighbours, m_pfnLcdBatteryEmptyAsync, [] {
  if (g_pLcd != nullptr) g_pLcd->BatteryEmptyAsync();
});
// Null without a display: the board then leaves the parameters out.
GLOBAL_SEAM_LINK(CL_QuorvanePCNeighbours, m_pfnLcdDelay2ButtonsPressRef,
                 [] { return g_pLcd != nullptr ? g_pLcd->Delay2ButtonsPressRef() : nullptr; });
GLOBAL_SEAM_LINK(CL_QuorvanePCNeighbours, m_pfnLcdDelay3ButtonsPressRef,
                 [] { return g_pLcd != nullptr ? g_pLcd->Delay3ButtonsPressRef() : nullptr; });
GLOBAL_SEAM_LINK(CL_QuorvanePCNeighbours, m_pfnLcdModeChangeLockRef,
                 [] { return g_pLcd != nullptr ? g_pLcd->ModeChangeLockRef() : nullptr; });
