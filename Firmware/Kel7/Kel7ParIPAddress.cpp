#include "Kel7ParIPAddress.h"

#include <arpa/inet.h>

#include <cstring>

#include "BootLine.h"
#include "Kel7ParIPAddressSettings.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "ifLib.h"

using S = CL_Kel7ParIPAddressSettings;

CL_Kel7ParIPAddress::CL_Kel7ParIPAddress(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                                         CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7StringIPPar(
          ulSize, lLogAdr, pcAccess, pcName, pOwner, Kel7Methode(&CL_Kel7ParIPAddress::LeseIPAddress),
          CL_Kel7ParIPAddressSettings::WriteSide(pcAccess, Kel7Methode(&CL_Kel7ParIPAddress::SchreibIPAddress)),
          nullptr, nullptr) {
  S::StartValue(this, m_bDirektWrite, CL_Kel7ParameterNeighbours::m_pfnVezIPAddrConf, "192.168.100.1",
                &CL_Kel7ParIPAddress::SchreibIPAddress);
}

int32_t CL_Kel7ParIPAddress::LeseIPAddress(void* pBuffer) {
  char sz[INET_ADDR_LEN];
  if (ifAddrGet(g_pcEthernetContrName, sz) == OK) memcpy(pBuffer, sz, strlen(sz) + 1);
  return 0;
}

int32_t CL_Kel7ParIPAddress::SchreibIPAddress(void* pText) {
  return S::StagedWrite(this, m_bDirektWrite, pText, &CL_Kel7ParIPAddress::SchreibIPAddressDirekt);
}

int32_t CL_Kel7ParIPAddress::SchreibIPAddressDirekt(void* pText) {
  if (CL_BootLine::IsSetIpAddrDisabled()) return 0;
  char szText[64];
  int32_t r = S::CopyText(pText, szText, sizeof szText);
  if (r == 0) r = CheckIPString(szText);
  if (r != 0) return r;
  // Short forms pass the text check, but the interface takes four octets.
  uint32_t ulAddress;
  if (!ipParseOctets(szText, &ulAddress)) return -113;

  // The host table's entry of this controller names the old address.
  char szHost[64], szOld[INET_ADDR_LEN];
  if (vx::gethostname(szHost, sizeof szHost) == OK) {
    int iOld = hostGetByName(szHost);
    if (iOld != ERROR) {
      inet_ntoa_b(in_addr{static_cast<in_addr_t>(iOld)}, szOld);
      hostDelete(szHost, szOld);
    }
  }
  int iMask;
  if (ifMaskGet(g_pcEthernetContrName, &iMask) != OK) return -109;
  char szAddress[INET_ADDR_LEN];
  inet_ntoa_b(in_addr{htonl(ulAddress)}, szAddress);
  TASK_ID tid = S::SuspendTask("CommThread");
  STATUS s = ifAddrSet(g_pcEthernetContrName, szAddress);
  S::ResumeTask(tid);
  if (s != OK) return -109;
  r = SchreibPar(szText);
  S::AfterChange(true);
  return r;
}
