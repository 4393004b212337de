#include "Kel7ParIPAddressSettings.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "BootLine.h"
#include "Kel7ParIPAddress.h"
#include "Kel7ParIPSubNetMask.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "ifLib.h"
#include "taskLib.h"

namespace {

using N = CL_Kel7ParameterNeighbours;

// The mask's set bits run from the top without a gap.
bool MaskIsContiguous(uint32_t ulMask) {
  while (ulMask & 0x80000000u) ulMask <<= 1;
  return ulMask == 0;
}

void DottedText(uint32_t ul, char* pcText) { inet_ntoa_b(in_addr{htonl(ul)}, pcText); }

}  // namespace

int32_t CL_Kel7ParIPAddressSettings::CopyText(const void* pText, char* pcOut, size_t size) {
  if (pText == nullptr || size == 0) return -113;
  const char* pc = static_cast<const char*>(pText);
  size_t len = strnlen(pc, size);
  if (len >= size) return -113;
  memcpy(pcOut, pc, len + 1);
  return 0;
}

TASK_ID CL_Kel7ParIPAddressSettings::SuspendTask(const char* pcName) {
  TASK_ID tid = taskNameToId(pcName);
  if (tid == TASK_ID_ERROR || tid == taskIdSelf()) return 0;
  return taskSuspend(tid) == OK ? tid : 0;
}

void CL_Kel7ParIPAddressSettings::ResumeTask(TASK_ID tid) {
  if (tid != 0) taskResume(tid);
}

void CL_Kel7ParIPAddressSettings::AfterChange(bool bNodeName) {
  if (bNodeName && N::m_pfnUpdateNodeName != nullptr) N::m_pfnUpdateNodeName();
  if (N::m_pfnLcdSetPredefinedDisplayMessages != nullptr) N::m_pfnLcdSetPredefinedDisplayMessages(6, 0, "");
}

bool CL_Kel7ParIPAddressSettings::VezIsStarted() { return N::m_pfnVezIsStarted != nullptr && N::m_pfnVezIsStarted(); }

int32_t CL_Kel7ParIPAddressSettings::ExecuteIfConfig(const char* pcAddress, const char* pcMask) {
  uint32_t ulAddress, ulMask;
  if (!ipParseOctets(pcAddress, &ulAddress) || !ipParseOctets(pcMask, &ulMask)) return -113;
  char szAddress[INET_ADDR_LEN];
  DottedText(ulAddress, szAddress);
  // Network management runs in the UDP block driver's task: it must not
  // hold itself.
  TASK_ID tid = SuspendTask("BlkDrvUdp");
  STATUS s = ifAddrSet(g_pcEthernetContrName, szAddress);
  if (s == OK) s = ifMaskSet(g_pcEthernetContrName, static_cast<int>(ulMask));
  ResumeTask(tid);
  return s == OK ? 0 : -109;
}

int32_t CL_Kel7ParIPAddressSettings::SchreibIPAddressSettingsDirekt(const char* pcAddress, const char* pcMask,
                                                                    CL_Kel7ParIPAddress* pAddressPar,
                                                                    CL_Kel7ParIPSubNetMask* pMaskPar) {
  if (CL_BootLine::IsSetIpAddrDisabled()) return 0;
  if (N::m_pfnIsIPAddressValid != nullptr) {
    int bValid = 0;
    if (N::m_pfnIsIPAddressValid(pcAddress, &bValid) != 0 || bValid == 0) return -113;
  }
  uint32_t ulAddress, ulMask;
  if (!ipParseOctets(pcAddress, &ulAddress) || !ipParseOctets(pcMask, &ulMask)) return -113;
  char szCurAddress[INET_ADDR_LEN], szAddress[INET_ADDR_LEN], szMask[INET_ADDR_LEN];
  int iCurMask;
  if (ifAddrGet(g_pcEthernetContrName, szCurAddress) != OK || ifMaskGet(g_pcEthernetContrName, &iCurMask) != OK)
    return -109;
  uint32_t ulCurAddress = 0;
  ipParseOctets(szCurAddress, &ulCurAddress);
  if (!MaskIsContiguous(ulMask)) ulMask = static_cast<uint32_t>(iCurMask);
  DottedText(ulAddress, szAddress);
  DottedText(ulMask, szMask);
  if (ulAddress != ulCurAddress || ulMask != static_cast<uint32_t>(iCurMask)) {
    int32_t r = ExecuteIfConfig(szAddress, szMask);
    if (r != 0) return r;
  }
  if (pAddressPar != nullptr) pAddressPar->SchreibPar(szAddress);
  int32_t r = pMaskPar != nullptr ? pMaskPar->SchreibIPPar(szMask) : 0;
  AfterChange(true);
  return r;
}
