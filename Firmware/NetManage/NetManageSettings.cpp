// The Ethernet settings through the controller's IP parameters, stored in
// the main component's settings on request, the interface's settings as
// text, the broadcast route, and the controller's parameters read for the
// management server.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7ParIPAddress.h"
#include "Kel7ParIPAddressSettings.h"
#include "Kel7ParIPGateway.h"
#include "Kel7ParIPSubNetMask.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ParZugriffe.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "NetCalculator.h"
#include "NetManage.h"
#include "NetUtility.h"
#include "ObjVerwObjektContr.h"
#include "Vez2.h"
#include "ifLib.h"

namespace {

constexpr int kDebugComponent = 41;
constexpr int kDebugModule = 1;

CL_Kel7ParZugriffe* Controller() {
  const auto pfn = CL_ObjVerwObjektContr::m_pfnController;
  return pfn != nullptr ? pfn() : nullptr;
}

template <class P>
P* Par(CL_Kel7ParZugriffe* pCtrl, int32_t lLogAdr) {
  return pCtrl != nullptr ? dynamic_cast<P*>(pCtrl->ErmittleParInstanz(lLogAdr)) : nullptr;
}

void Store(const std::string& s, const char* pcKey) {
  CL_Vez2::SetCmpOrimKey(s.c_str(), static_cast<int>(s.size()), pcKey);
}

// One IP parameter through its direct setter: -1 without controller or
// parameter, else the setter's result.
template <class P>
int32_t WriteDirect(int32_t lLogAdr, const std::string& s, int32_t (P::*pfn)(void*)) {
  P* p = Par<P>(Controller(), lLogAdr);
  if (p == nullptr) return -1;
  std::vector<char> v(s.begin(), s.end());
  v.push_back('\0');
  return (p->*pfn)(v.data());
}

}  // namespace

char CL_NetManage::s_pcMyMacAddress[kMacTextBytes] = "00:00:00:00:00:00";
int CL_NetManage::bMyMacAddressWasRead = 0;

int CL_NetManage::SetIfAddress(const std::string& sAddress, int bPersist) {
  const bool bPar = Par<CL_Kel7ParIPAddress>(Controller(), kParIP_Address) != nullptr;
  const int r = !bPar || WriteDirect(kParIP_Address, sAddress, &CL_Kel7ParIPAddress::SchreibIPAddressDirekt) == 0;
  if (r == 1 && bPersist) Store(sAddress, "IpAddress");
  return r;
}

int CL_NetManage::SetIfMask(const std::string& sMask, int bPersist) {
  const bool bPar = Par<CL_Kel7ParIPSubNetMask>(Controller(), kParIP_SubNetMask) != nullptr;
  const int r = !bPar || WriteDirect(kParIP_SubNetMask, sMask, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMaskDirekt) == 0;
  if (r == 1 && bPersist) Store(sMask, "SubnetMask");
  return r;
}

int CL_NetManage::SetGateway(const std::string& sGateway, int bPersist) {
  if (Par<CL_Kel7ParIPGateway>(Controller(), kParIP_Gateway) == nullptr) return 0;
  const bool bOk = WriteDirect(kParIP_Gateway, sGateway, &CL_Kel7ParIPGateway::SchreibIPGatewayDirekt) == 0;
  if (bOk && bPersist) Store(sGateway, "GatewayAddress");
  return bOk ? 1 : 0;
}

int CL_NetManage::SetIPAddressSettings(const std::string& sAddress, const std::string& sMask, int bPersistAddress,
                                       int bPersistMask) {
  CL_Kel7ParZugriffe* pCtrl = Controller();
  auto* pAddress = Par<CL_Kel7ParIPAddress>(pCtrl, kParIP_Address);
  auto* pMask = Par<CL_Kel7ParIPSubNetMask>(pCtrl, kParIP_SubNetMask);
  int32_t lWrite = 0;
  int32_t lCheck = 0;
  if (pAddress != nullptr && pMask != nullptr) {
    lWrite = CL_Kel7ParIPAddressSettings::SchreibIPAddressSettingsDirekt(sAddress.c_str(), sMask.c_str(), pAddress,
                                                                         pMask);
    lCheck = CheckNetworksOverlapping();
  }
  const int r = lCheck == 0 ? 1 : 0;
  if (r == 1 && lWrite == 0) {
    if (bPersistAddress) Store(sAddress, "IpAddress");
    if (bPersistMask) Store(sMask, "SubnetMask");
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__,
                            "CL_NetManage::SetIPAddressSettings(%s, %s) write=%d check=%d\n", sAddress.c_str(),
                            sMask.c_str(), lWrite, lCheck);
  return r;
}

int32_t CL_NetManage::IsIPAddressValid(const S_NetCalculatorIPAddr* pAddr, int* pbValid) {
  if (pAddr == nullptr || pbValid == nullptr) return CL_NetCalculator::kErrNull;
  bool b = false;
  const int32_t r = CL_NetCalculator::IsIPAddrValid(pAddr, &b);
  *pbValid = b && pAddr->ucAddr4 != 0 ? 1 : 0;
  return r;
}

int32_t CL_NetManage::IsIPAddressValid(const char* pcAddress, int* pbValid) {
  if (pcAddress == nullptr || pbValid == nullptr) return CL_NetCalculator::kErrNull;
  S_NetCalculatorIPAddr st{};
  const int32_t r = CL_NetCalculator::ParseIPAddr(pcAddress, &st);
  if (r != 0) {
    *pbValid = 0;
    return r;
  }
  return IsIPAddressValid(&st, pbValid);
}

std::string CL_NetManage::GetIfAddress() {
  char ac[INET_ADDR_LEN] = {};
  GetIfAddress(ac);
  return ac;
}

void CL_NetManage::GetIfAddress(char* pcAddress) {
  if (pcAddress == nullptr) return;
  char ac[INET_ADDR_LEN] = {};
  if (ifAddrGet(g_pcEthernetContrName, ac) != OK) ac[0] = '\0';
  snprintf(pcAddress, INET_ADDR_LEN, "%s", ac);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__, "CL_NetManage::GetIfAddress %s\n", ac);
}

int32_t CL_NetManage::GetIfMaskInt32() {
  int l = 0;
  return ifMaskGet(g_pcEthernetContrName, &l) == OK ? l : 0;
}

std::string CL_NetManage::GetIfMask() {
  const uint32_t ul = static_cast<uint32_t>(GetIfMaskInt32());
  char ac[INET_ADDR_LEN];
  snprintf(ac, sizeof ac, "%u.%u.%u.%u", ul >> 24, (ul >> 16) & 0xFF, (ul >> 8) & 0xFF, ul & 0xFF);
  return ac;
}

std::string CL_NetManage::GetIfBroadcast() {
  char ac[INET_ADDR_LEN] = {};
  return ifBroadcastGet(g_pcEthernetContrName, ac) == OK ? std::string(ac) : std::string();
}

std::string CL_NetManage::GetGateway() {
  CL_Kel7ParZugriffe* p = CL_Kel7Identifizierbar::m_pObjVerwRegistry;
  if (p == nullptr) return "";
  char ac[64] = {};
  int lSize = sizeof ac - 1;
  if (p->LeseParCom(kParIP_Gateway, ac, &lSize) != 0) return "";
  ac[sizeof ac - 1] = '\0';
  return ac;
}

std::string CL_NetManage::GetMacAddress() {
  if (bMyMacAddressWasRead) return s_pcMyMacAddress;
  ST_MAC_ADDRESS mac;
  if (ifGetMacAddress(g_pcEthernetContrName, mac) != 0) return "";
  char ac[kMacTextBytes];
  snprintf(ac, sizeof ac, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  memcpy(s_pcMyMacAddress, ac, sizeof ac);
  bMyMacAddressWasRead = 1;
  return s_pcMyMacAddress;
}

int CL_NetManage::UpdateRoutingTable(const char* pcAddress) {
  const std::string s = pcAddress != nullptr ? std::string(pcAddress) : GetIfAddress();
  return mRouteAdd("255.255.255.254", s.c_str(), static_cast<long>(0xFFFFFFFEu), 0, 0);
}

int CL_NetManage::delRouteToIf(const char* pcIfName) {
  if (pcIfName == nullptr) return -1;
  std::string sDev;
  int lUnit = 0;
  ifGetDeviceNameAndUnit(pcIfName, sDev, lUnit);
  char ac[INET_ADDR_LEN] = {};
  const bool bBroadcast = ifBroadcastGet(pcIfName, ac) == OK;
  const int r = ifAllRoutesDelete(sDev.c_str(), lUnit);
  if (bBroadcast) ifBroadcastSet(pcIfName, ac);
  return r;
}

int32_t CL_NetManage::GetParameter_INT32ToINT32(int32_t lLogAdr) {
  CL_Kel7ParZugriffe* p = Controller();
  if (p == nullptr) return 0;
  int32_t l = 0;
  int lSize = sizeof l;
  return p->LeseParCom(lLogAdr, &l, &lSize) == 0 ? l : 0;
}

std::string CL_NetManage::GetParameter_INT32ToString(CL_Kel7ParZugriffe* pObj, int32_t lLogAdr) {
  if (pObj == nullptr) return "error: object doesn't exist";
  int32_t l = 0;
  int lSize = sizeof l;
  if (pObj->LeseParCom(lLogAdr, &l, &lSize) != 0) return "error: unknown";
  return std::to_string(l);
}

std::string CL_NetManage::GetParameter_StringToString(CL_Kel7ParZugriffe* pObj, int32_t lLogAdr, size_t size) {
  if (pObj == nullptr) return "error: object doesn't exist";
  // Read with room to spare, then cut to the caller's size: a text
  // parameter never writes past what it is given.
  std::vector<char> v(std::max<size_t>(size, 256) + 1, '\0');
  int lSize = static_cast<int>(v.size() - 1);
  if (pObj->LeseParCom(lLogAdr, v.data(), &lSize) != 0) return "error: unknown";
  v.back() = '\0';
  std::string s(v.data());
  if (size > 0 && s.size() > size - 1) s.resize(size - 1);
  return s;
}

std::string CL_NetManage::CleanString(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c == '\n') c = ' ';
  return r;
}

uint8_t* CL_NetManage::TypeToBuff(uint8_t* pDest, const void* pSource, size_t n) {
  memcpy(pDest, pSource, n);
  return pDest + n;
}

// IP settings given to the controller's parameters are checked as the
// management server checks them.
GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnIsIPAddressValid,
                 [](const char* pcAddress, int* pbValid) { return CL_NetManage::IsIPAddressValid(pcAddress, pbValid); });

extern "C" int NetmanageDebugLowOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 8);
  return 0;
}

extern "C" int NetmanageDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 0);
  return 0;
}

extern "C" int FS_GetGateway(void) {
  printf("Gateway: %s\n", CL_NetManage::GetGateway().c_str());
  fflush(stdout);
  return 0;
}
