#include "EncShow.h"

#include <cstdio>

#include "EncSource.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "Sercos3.h"
#include "SumEnc.h"
#include "SumEncContr.h"

int EncShow(void) {
  if (g_pLogGebContr != nullptr)
    for (CL_LogGeb* p : g_pLogGeb)
      if (p != nullptr)
        printf("L_ENC %p 0x%08x %-20s PosDelay %g ms\n", static_cast<void*>(p), static_cast<unsigned>(p->GibLogAdr()),
               p->GibName(), g_pLogGebContr->GetPosDelayMS(p->GibLogAdr()));
  if (g_pSumEncContr != nullptr)
    for (CL_SumEnc* p : g_pSumEnc)
      if (p != nullptr)
        printf("SENC  %p 0x%08x %-20s PosDelay %g ms\n", static_cast<void*>(p), static_cast<unsigned>(p->GibLogAdr()),
               p->GibName(), g_pSumEncContr->GetPosDelayMS(p->GibLogAdr()));
  const double dDeadTimeUs = g_pSercos3 != nullptr ? g_pSercos3->GetDeadTimeUs() : 0.0;
  printf("Sercos III dead time %g us\n", dDeadTimeUs);
  printf("T %g ms\n", EncCycleTimeMs());
  return 0;
}
