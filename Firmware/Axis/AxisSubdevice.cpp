// The pairing of the two axes of a double drive. Each subdevice reports
// the device's serial number with "-A" or "-B"; both share the device's IP
// interface, so both must end with the settings computed for subdevice B.
// The axes are configured one after the other in either order: the first
// of a pair waits in a table until the second arrives.
#include "AxisSubdevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Sercos3Slave.h"

void* (*g_pfnAxisSubdevMalloc)(size_t) = &std::malloc;
void (*g_pfnAxisSubdevFree)(void*) = &std::free;

HASH_TBL* CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig = nullptr;
HASH_TBL* CL_Axis::s_pAxisIPAddrSubdevTblSettings = nullptr;
int32_t CL_Axis::s_lNodesCount = 0;

namespace {

constexpr int kComp = CL_Axis::kDebugComponent;
constexpr int kMod = CL_Axis::kDebugModule;
// The lines of the IP settings, shown by AxisDebugNRTIPAddrOn's mask.
constexpr int kMaskNRTIPAddr = 0x40000000;
constexpr int kTblSizeLog2 = 9;
constexpr int kErrNullArgument = CL_SercosDevice::kErrNullArgument;
constexpr int kDiagSubdeviceSettingsDiffer = 327;
constexpr const char* kFrameLine = "==============================================";

#define SUBDEV_DEBUG(level, ...)                                                         \
  do {                                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                  \
      CL_GlobalDebug::InsertM(kComp, kMod, level, kMaskNRTIPAddr, __LINE__, __VA_ARGS__); \
  } while (0)

// Copies at most size - 1 characters of src and terminates dst.
void CopyBounded(char* pcDst, size_t size, const char* pcSrc, size_t len) {
  if (len > size - 1) len = size - 1;
  std::memcpy(pcDst, pcSrc, len);
  pcDst[len] = '\0';
}

void CopyText(char* pcDst, size_t size, const char* pcSrc) { CopyBounded(pcDst, size, pcSrc, strnlen(pcSrc, size - 1)); }

// The IP address, subnet mask and gateway of one axis into the other.
void CopyIPSettings(const CL_Axis& from, CL_Axis& to) {
  CopyText(to.m_szIPAddress, sizeof to.m_szIPAddress, from.m_szIPAddress);
  CopyText(to.m_szSubnetmask, sizeof to.m_szSubnetmask, from.m_szSubnetmask);
  CopyText(to.m_szGateway, sizeof to.m_szGateway, from.m_szGateway);
}

bool SameText(const char* a, const char* b) { return std::strncmp(a, b, CL_SercosDevice::kIPTextSize) == 0; }

// Only the modes count, unless both are given by software settings.
bool SettingsDiffer(const CL_Axis& a, const CL_Axis& b) {
  if (a.m_lIPConfigMode != b.m_lIPConfigMode) return true;
  if (a.m_lIPConfigMode != CL_SercosDevice::IPCONFIG_MANUALSW) return false;
  return !SameText(a.m_szIPAddress, b.m_szIPAddress) || !SameText(a.m_szSubnetmask, b.m_szSubnetmask) ||
         !SameText(a.m_szGateway, b.m_szGateway);
}

void FreeNode(S_AxisIPAddrSubdevNode* p) {
  g_pfnAxisSubdevFree(p->pData);
  g_pfnAxisSubdevFree(p->pcKey);
  g_pfnAxisSubdevFree(p);
}

HASH_TBL* CreateTbl() { return hashTblCreate(kTblSizeLog2, &hashKeyStrCmp, &hashFuncIterScale, 0); }

S_AxisIPAddrSubdevNode* AsNode(HASH_NODE* p) { return reinterpret_cast<S_AxisIPAddrSubdevNode*>(p); }

BOOL CountNode(HASH_NODE*, _Vx_usr_arg_t) {
  CL_Axis::s_lNodesCount++;
  return TRUE;
}

int32_t CountNodes(HASH_TBL* pTbl) {
  CL_Axis::s_lNodesCount = 0;
  if (pTbl != nullptr) hashTblEach(pTbl, &CountNode, 0);
  return CL_Axis::s_lNodesCount;
}

BOOL FinishNode(HASH_NODE* p, _Vx_usr_arg_t arg) {
  HASH_TBL* pTbl = reinterpret_cast<HASH_TBL*>(arg);
  // Copied: a finished entry is freed with its key.
  char acKey[CL_Axis::kSerialSize];
  CopyText(acKey, sizeof acKey, AsNode(p)->pcKey);
  const int32_t r = CL_Axis::SubdeviceTblFinishConfig(pTbl, acKey);
  if (r != 0) SUBDEV_DEBUG(8, "CleanupSubdevices: key=\"%s\" not finished: %d\n", acKey, static_cast<int>(r));
  return TRUE;
}

BOOL DeleteNode(HASH_NODE* p, _Vx_usr_arg_t arg) {
  hashTblRemove(reinterpret_cast<HASH_TBL*>(arg), p);
  FreeNode(AsNode(p));
  CL_Axis::s_lNodesCount++;
  return TRUE;
}

// Deletes every entry and the table; the count of entries deleted.
int32_t DeleteTbl(HASH_TBL*& pTbl) {
  CL_Axis::s_lNodesCount = 0;
  hashTblEach(pTbl, &DeleteNode, reinterpret_cast<_Vx_usr_arg_t>(pTbl));
  hashTblDelete(pTbl);
  pTbl = nullptr;
  return CL_Axis::s_lNodesCount;
}

BOOL ShowNode(HASH_NODE* p, _Vx_usr_arg_t) {
  const S_AxisIPAddrSubdevNode* pNode = AsNode(p);
  if (pNode->pData == nullptr) {
    std::printf("Node: NULL => EXIT;\n");
    return FALSE;
  }
  const char acId[2] = {pNode->pData->cSubdeviceId, '\0'};
  std::printf("Node: key=\"%s\", subdeviceId='%s', pAxis=%p;\n", pNode->pcKey, acId,
              static_cast<void*>(pNode->pData->pAxis));
  return TRUE;
}

}  // namespace

int32_t CL_Axis::SubdeviceTblsCreate() {
  if (s_pAxisIPAddrSubdevTblAutoconfig == nullptr) s_pAxisIPAddrSubdevTblAutoconfig = CreateTbl();
  if (s_pAxisIPAddrSubdevTblSettings == nullptr) s_pAxisIPAddrSubdevTblSettings = CreateTbl();
  return s_pAxisIPAddrSubdevTblAutoconfig != nullptr && s_pAxisIPAddrSubdevTblSettings != nullptr ? 0 : ERROR;
}

int32_t CL_Axis::SubdeviceTblFind(HASH_TBL* pTbl, const char* pcKey, S_AxisIPAddrSubdevNode** ppNode) {
  if (pTbl == nullptr || pcKey == nullptr || ppNode == nullptr) return kErrNullArgument;
  SubdeviceTblsCreate();
  S_AxisIPAddrSubdevNode match{};
  match.pcKey = const_cast<char*>(pcKey);
  *ppNode = AsNode(hashTblFind(pTbl, &match.node, 0));
  return 0;
}

int32_t CL_Axis::SubdeviceTblFind(HASH_TBL* pTbl, const char* pcKey, S_AxisIPAddrSubdev** ppData) {
  if (ppData == nullptr) return kErrNullArgument;
  S_AxisIPAddrSubdevNode* pNode = nullptr;
  const int32_t r = SubdeviceTblFind(pTbl, pcKey, &pNode);
  *ppData = pNode != nullptr ? pNode->pData : nullptr;
  return r;
}

int32_t CL_Axis::GetSubdeviceSerialnumberInfo(const char* pcFull, char* pcId, char* pcSerial) {
  if (pcFull == nullptr || pcId == nullptr || pcSerial == nullptr) return kErrNullArgument;
  // A serial number is at most kSerialSize - 1 characters, terminated or not.
  const size_t len = strnlen(pcFull, kSerialSize - 1);
  size_t dash = len;
  for (size_t i = len; i > 0; --i) {
    if (pcFull[i - 1] == '-') {
      dash = i - 1;
      break;
    }
  }
  if (dash == len || dash == 0) {
    CopyBounded(pcSerial, kSerialSize, pcFull, len);
    pcId[0] = '\0';
    return kErrSubdevNoSuffix;
  }
  CopyBounded(pcSerial, kSerialSize, pcFull, dash);
  CopyBounded(pcId, kSerialSize, pcFull + dash + 1, len - dash - 1);
  return 0;
}

int32_t CL_Axis::GetSubdeviceSerialnumberInfo(char* pcId, char* pcSerial) {
  if (m_pSercos3Slave == nullptr) return kErrSubdevNoSlave;
  return GetSubdeviceSerialnumberInfo(m_pSercos3Slave->m_szSerialNumberController, pcId, pcSerial);
}

int32_t CL_Axis::SubdeviceTblInsert(HASH_TBL* pTbl, const char* pcFull, CL_Axis* pAxis) {
  if (pTbl == nullptr || pcFull == nullptr) return kErrNullArgument;
  char acId[kSerialSize], acSerial[kSerialSize];
  const int32_t r = GetSubdeviceSerialnumberInfo(pcFull, acId, acSerial);
  if (r != 0) return r;
  S_AxisIPAddrSubdevNode* pFound = nullptr;
  SubdeviceTblFind(pTbl, acSerial, &pFound);
  // The first entry stays; nothing of the refused one is kept.
  if (pFound != nullptr) return kErrSubdevKeyExists;
  const size_t keySize = std::strlen(acSerial) + 1;
  auto* pNode = static_cast<S_AxisIPAddrSubdevNode*>(g_pfnAxisSubdevMalloc(sizeof(S_AxisIPAddrSubdevNode)));
  auto* pData = static_cast<S_AxisIPAddrSubdev*>(g_pfnAxisSubdevMalloc(sizeof(S_AxisIPAddrSubdev)));
  auto* pcKey = static_cast<char*>(g_pfnAxisSubdevMalloc(keySize));
  if (pNode == nullptr || pData == nullptr || pcKey == nullptr) {
    g_pfnAxisSubdevFree(pcKey);
    g_pfnAxisSubdevFree(pData);
    g_pfnAxisSubdevFree(pNode);
    SUBDEV_DEBUG(8, "SubdeviceTblInsert: no memory for key=\"%s\"\n", acSerial);
    return ERROR;
  }
  std::memcpy(pcKey, acSerial, keySize);
  *pData = S_AxisIPAddrSubdev{acId[0], pAxis};
  pNode->node.pNext = nullptr;
  pNode->pcKey = pcKey;
  pNode->pData = pData;
  const STATUS s = hashTblPut(pTbl, &pNode->node);
  if (s != OK) FreeNode(pNode);
  return s;
}

int32_t CL_Axis::SubdeviceTblDeleteNode(HASH_TBL* pTbl, const char* pcKey) {
  if (pTbl == nullptr || pcKey == nullptr) return kErrNullArgument;
  S_AxisIPAddrSubdevNode* pNode = nullptr;
  SubdeviceTblFind(pTbl, pcKey, &pNode);
  if (pNode == nullptr) return kErrSubdevKeyMissing;
  const STATUS s = hashTblRemove(pTbl, &pNode->node);
  FreeNode(pNode);
  return s;
}

int32_t CL_Axis::SubdeviceTblFinishConfig(HASH_TBL* pTbl, const char* pcKey) {
  if (pTbl == nullptr || pcKey == nullptr) return kErrNullArgument;
  S_AxisIPAddrSubdev* pData = nullptr;
  SubdeviceTblFind(pTbl, pcKey, &pData);
  if (pData == nullptr) return kErrSubdevKeyMissing;
  if (pData->cSubdeviceId != 'A' || pData->pAxis == nullptr) return kErrSubdevNotFinishable;
  const int32_t r = pData->pAxis->FinishConfiguration();
  if (r != 0) return r;
  return SubdeviceTblDeleteNode(pTbl, pcKey);
}

int32_t CL_Axis::FinishSubdeviceConfiguration() {
  m_bFinishConfigurationActive = 1;
  return CL_SercosDevice::SetSubdeviceIPSettings(static_cast<uint16_t>(1));
}

namespace {

// An axis's subdevice and the partner that waits for it.
struct S_SubdeviceLookup {
  char acId[CL_Axis::kSerialSize];
  char acSerial[CL_Axis::kSerialSize];
  char cId;  // 'A', 'B', or 0 for any other subdevice
  CL_Axis* pPartner;
};

// Splits the axis's serial number and, for subdevice A or B, looks the
// serial up in the table (created when missing); the split's or the
// look-up's result.
int32_t LookUpPartner(CL_Axis& axis, HASH_TBL* const& pTbl, S_SubdeviceLookup& l) {
  l.cId = 0;
  l.pPartner = nullptr;
  int32_t r = axis.GetSubdeviceSerialnumberInfo(l.acId, l.acSerial);
  if (r != 0) return r;
  if (std::strcmp(l.acId, "A") == 0) l.cId = 'A';
  if (std::strcmp(l.acId, "B") == 0) l.cId = 'B';
  if (l.cId == 0) return 0;
  CL_Axis::SubdeviceTblsCreate();
  S_AxisIPAddrSubdev* pData = nullptr;
  r = CL_Axis::SubdeviceTblFind(pTbl, l.acSerial, &pData);
  if (r == 0 && pData != nullptr && pData->cSubdeviceId == (l.cId == 'A' ? 'B' : 'A')) l.pPartner = pData->pAxis;
  return r;
}

}  // namespace

int32_t CL_Axis::PairSubdeviceIPSettings(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask) {
  S_SubdeviceLookup l;
  const int32_t r = LookUpPartner(*this, s_pAxisIPAddrSubdevTblAutoconfig, l);
  if (r == kErrSubdevNoSuffix) {
    CL_SercosDevice::SetSubdeviceIPSettings(pNetID, pMask);
    return r;
  }
  if (r != 0 || l.cId == 0) return r;
  // Subdevice B computes the pair's settings; A only takes them.
  if (l.cId == 'B') CL_SercosDevice::SetSubdeviceIPSettings(pNetID, pMask);
  if (l.pPartner == nullptr)
    return SubdeviceTblInsert(s_pAxisIPAddrSubdevTblAutoconfig, m_pSercos3Slave->m_szSerialNumberController, this);
  if (l.cId == 'A')
    CopyIPSettings(*l.pPartner, *this);
  else
    CopyIPSettings(*this, *l.pPartner);
  SUBDEV_DEBUG(8, "SetSubdeviceIPSettings: key=\"%s\" paired, IPAddress=\"%s\"\n", l.acSerial, m_szIPAddress);
  return SubdeviceTblDeleteNode(s_pAxisIPAddrSubdevTblAutoconfig, l.acSerial);
}

int32_t CL_Axis::CompareSubdeviceSettings() {
  SubdeviceTblsCreate();
  S_SubdeviceLookup l;
  const int32_t r = LookUpPartner(*this, s_pAxisIPAddrSubdevTblSettings, l);
  if (r == kErrSubdevNoSuffix) return 0;
  if (r != 0) return r;
  if (l.cId == 0) {
    SUBDEV_DEBUG(8, "HandleSubdeviceSettings: wrong subdevice identifier '%s'\n", l.acId);
    return 0;
  }
  if (l.pPartner == nullptr)
    return SubdeviceTblInsert(s_pAxisIPAddrSubdevTblSettings, m_pSercos3Slave->m_szSerialNumberController, this);
  // The diagnosis cuts the partner's name to its extended text.
  if (SettingsDiffer(*this, *l.pPartner) && g_pDiag != nullptr)
    g_pDiag->InsertMsg(kDiagSubdeviceSettingsDiffer, GibLogAdr(), l.pPartner->GibName());
  return SubdeviceTblDeleteNode(s_pAxisIPAddrSubdevTblSettings, l.acSerial);
}

bool CL_Axis::LastSubdevice() {
  if (m_pSercos3Slave == nullptr) return true;
  char acId[kSerialSize], acSerial[kSerialSize];
  GetSubdeviceSerialnumberInfo(acId, acSerial);
  return std::strcmp(acId, "A") != 0;
}

int32_t CL_Axis::CleanupSubdevices() {
  if (s_pAxisIPAddrSubdevTblAutoconfig != nullptr) {
    // Subdevices A whose B never came compute their own settings.
    hashTblEach(s_pAxisIPAddrSubdevTblAutoconfig, &FinishNode,
                reinterpret_cast<_Vx_usr_arg_t>(s_pAxisIPAddrSubdevTblAutoconfig));
    const int32_t n = DeleteTbl(s_pAxisIPAddrSubdevTblAutoconfig);
    SUBDEV_DEBUG(8, "CleanupSubdevices: s_pAxisIPAddrSubdevTblAutoconfig %d nodes deleted\n", static_cast<int>(n));
  }
  if (s_pAxisIPAddrSubdevTblSettings != nullptr) {
    const int32_t n = DeleteTbl(s_pAxisIPAddrSubdevTblSettings);
    SUBDEV_DEBUG(8, "CleanupSubdevices: s_pAxisIPAddrSubdevTblSettings %d nodes deleted\n", static_cast<int>(n));
  }
  return 0;
}

int32_t CL_Axis::ShowSubdeviceTblNodesCount(int32_t bSilent) {
  const int32_t nAuto = CountNodes(s_pAxisIPAddrSubdevTblAutoconfig);
  const int32_t nSettings = CountNodes(s_pAxisIPAddrSubdevTblSettings);
  constexpr const char* kAuto = "CL_Axis::ShowSubdeviceTblNodesCount(): s_pAxisIPAddrSubdevTblAutoconfig NodesCount=%d;\n";
  constexpr const char* kSettings =
      "CL_Axis::ShowSubdeviceTblNodesCount(): s_pAxisIPAddrSubdevTblSettings NodesCount=%d;\n";
  if (bSilent) {
    SUBDEV_DEBUG(8, kAuto, static_cast<int>(nAuto));
    SUBDEV_DEBUG(8, kSettings, static_cast<int>(nSettings));
  } else {
    std::printf(kAuto, static_cast<int>(nAuto));
    std::printf(kSettings, static_cast<int>(nSettings));
  }
  return 0;
}

// The device layer's run-up counts and clears the tables.
GLOBAL_SEAM_LINK(CL_SercosDeviceNeighbours, m_pfnCleanupSubdevices, CL_Axis::CleanupSubdevices);
GLOBAL_SEAM_LINK(CL_SercosDeviceNeighbours, m_pfnShowSubdeviceTblNodesCount, CL_Axis::ShowSubdeviceTblNodesCount);

int AxisSubdeviceTblShow(void) {
  std::printf("%s\n===   NODES in hashtable:   ==================\n", kFrameLine);
  if (CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig != nullptr)
    hashTblEach(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig, &ShowNode, 0);
  std::printf("%s\n", kFrameLine);
  return 0;
}
