#include "Kel7ParIPSubNetMask.h"

#include <cstring>

#include "Kel7ParIPAddressSettings.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "ifLib.h"

using S = CL_Kel7ParIPAddressSettings;

CL_Kel7ParIPSubNetMask::CL_Kel7ParIPSubNetMask(unsigned int ulSize, int lLogAdr, const char* pcAccess,
                                               const char* pcName, CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7StringIPPar(
          ulSize, lLogAdr, pcAccess, pcName, pOwner, Kel7Methode(&CL_Kel7ParIPSubNetMask::LeseIPSubNetMask),
          CL_Kel7ParIPAddressSettings::WriteSide(pcAccess, Kel7Methode(&CL_Kel7ParIPSubNetMask::SchreibIPSubNetMask)),
          nullptr, nullptr) {
  S::StartValue(this, m_bDirektWrite, CL_Kel7ParameterNeighbours::m_pfnVezIPAddrMaskConf, "255.255.0.0",
                &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMask);
}

int32_t CL_Kel7ParIPSubNetMask::LeseIPSubNetMask(void* pBuffer) {
  int iMask;
  if (ifMaskGet(g_pcEthernetContrName, &iMask) == OK)
    IPUint2String(static_cast<unsigned>(iMask), static_cast<char*>(pBuffer));
  return 0;
}

int32_t CL_Kel7ParIPSubNetMask::SchreibIPSubNetMask(void* pText) {
  return S::StagedWrite(this, m_bDirektWrite, pText, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMaskDirekt);
}

int32_t CL_Kel7ParIPSubNetMask::SchreibIPSubNetMaskDirekt(void* pText) {
  char szText[64];
  int32_t r = S::CopyText(pText, szText, sizeof szText);
  if (r == 0) r = CheckIPString(szText);
  if (r != 0) return r;
  uint32_t ulMask;
  if (!ipParseOctets(szText, &ulMask)) return -113;
  if (ulMask == 0xFFFFFFFFu) return -1;
  TASK_ID tid = S::SuspendTask("CommThread");
  STATUS s = ifMaskSet(g_pcEthernetContrName, static_cast<int>(ulMask));
  S::ResumeTask(tid);
  if (s != OK) return -108;
  r = SchreibPar(szText);
  S::AfterChange(false);
  return r;
}
