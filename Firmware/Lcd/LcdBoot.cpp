// The boot makes the front display after the microcontroller's driver and
// starts it with the object registry; the boot state, the IP address,
// the update, reset and temperature screens, the diagnosis reset and the
// board object's key timings reach it through their owners' seams.
#include <new>

#include "DiagNeighbours.h"
#include "GlobalSeams.h"
#include "LanguageHandler.h"
#include "Kel7ParameterNeighbours.h"
#include "LcdM410M610N610.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "PIC.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCNeighbours.h"
#include "QuorvaneStart.h"
#include "XmlLanguageReader.h"

namespace {

// The boot queues the display's screens from the display's creation to
// the boot's end state.
bool s_bBootQueues = false;

bool LcdCreate(CL_FastDeviceReplacementManager* pFdrManager) {
  if (g_pLcd == nullptr) {
    try {
      new CL_LcdM410M610N610(pFdrManager);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Until the boot ends, every screen is queued for the driver's task:
  // the boot task never waits for the microcontroller, and the task shows
  // the newest screen once a cycle.
  if (g_pLcd != nullptr && g_pPIC != nullptr && !s_bBootQueues) {
    g_pPIC->SetForceAsyncOutput(1);
    s_bBootQueues = true;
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

// The boot states on line 3, and the update, reset and shutdown screens
// of the board's code. The latter go to the module at once also while the
// boot queues: the driver's task holds texts back in its first seconds,
// and an update or a reset during the boot must be seen. With the end
// state the boot's queuing ends: from then on only texts without sync
// are queued.
void BootStatusScreen(int lMessage, int lValue, const char* pcText) {
  const bool bAtOnce = lMessage != eRefreshBootState && s_bBootQueues && g_pPIC != nullptr;
  if (bAtOnce) g_pPIC->SetForceAsyncOutput(0);
  Predefined(lMessage, lValue, pcText);
  if (bAtOnce) g_pPIC->SetForceAsyncOutput(1);
  if (lMessage == eRefreshBootState && lValue == CL_ObjVerwBootStatus::kStateEnd && s_bBootQueues &&
      g_pPIC != nullptr) {
    g_pPIC->SetForceAsyncOutput(0);
    s_bBootQueues = false;
  }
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
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnLcdDisplayModeSetIec, &CL_Lcd::DisplayModeSet_IEC);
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
// The diagnosis language parameter checks a new language on the display's
// reader and switches the display to it; without a display there is
// nothing to switch.
GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnLcdIsLanguageAvailable, [](int lLanguage) -> int {
  if (g_pLcd == nullptr || g_pLcd->GetXmlLanguageReader() == nullptr) return 0;
  return g_pLcd->GetXmlLanguageReader()->IsLanguageAvailable(lLanguage);
});
GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnLcdSetLanguage, [](int lLanguage) -> int {
  if (g_pLcd == nullptr || g_pLcd->GetLanguageHandler() == nullptr) return 0;
  return g_pLcd->GetLanguageHandler()->SetLanguage(lLanguage);
});
