/*
 * Turns the station's connector in the I/O configuration into module objects, channel bit offsets
 * and connection lengths. UpdateConfiguration goes through a seam pointer to LayOutModules, which
 * empties the old list, walks the module groups and lets AddModule create, append and lay out one
 * module at a time. Both bit counters run on from module to module, so they are zeroed before the
 * first one. The check word, the safety count and the lengths come last, because they need the
 * complete list and the final counters.
 */
#include "Sercos3IODevice.h"

#include <cstring>
#include <new>
#include <vector>

#include "CRC.h"
#include "CmpIoMgr.h"
#include "CmpOrim.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "IoDrvOrim.h"
#include "Vez2.h"

GLOBAL_SEAM_DEFINE(CL_Sercos3IODeviceNeighbours, m_pfnUpdateConfiguration, "Sercos III I/O station", 24,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

int32_t LayOutStation(CL_Sercos3IODevice* pDevice) { return pDevice != nullptr ? pDevice->LayOutModules() : 0; }

}  // namespace

GLOBAL_SEAM_LINK(CL_Sercos3IODeviceNeighbours, m_pfnUpdateConfiguration, &LayOutStation);

CL_Sercos3IODevice::~CL_Sercos3IODevice() { DeleteModules(); }

void CL_Sercos3IODevice::RegisterBaseParameter() {
  RegisterSercosDeviceParameters("172.20.0.3", kParMACAddress, false, IDENTMODE_SERIALNUMBER_CONTROLLER);
}

int32_t CL_Sercos3IODevice::UpdateConfiguration() {
  if (CL_Sercos3IODeviceNeighbours::m_pfnUpdateConfiguration != nullptr)
    return CL_Sercos3IODeviceNeighbours::m_pfnUpdateConfiguration(this);
  return 0;
}

void CL_Sercos3IODevice::DeleteModules() {
  // The station owns its modules: the objects go first, then the list is emptied so that no
  // deleted pointer stays in it.
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++) delete m_ModuleList[i];
  m_ModuleList.DeleteWithoutObjects();
}

namespace {

// One direction's channels of a module at the running bit counter: each
// channel on the next byte, whole bytes; one that passes the data area
// gets the offset beyond it. True when one was left unmapped.
template <class Len, class Par>
bool LayOutChannels(uint16_t uwCount, uint32_t& rulBits, Len len, Par par) {
  bool bUnmapped = false;
  // The counter is wider than uwCount, so a count of 65535 still ends the loop.
  for (uint32_t n = 1; n <= uwCount; n++) {
    tagIoConfigParameter* pPar = par(static_cast<uint16_t>(n));
    if (pPar != nullptr) {
      const uint32_t ulLen = len(static_cast<uint16_t>(n));
      // With 12000 data bits, an 8-bit channel at 11992 ends exactly at the limit and is mapped. A
      // 16-bit channel there would end at 12008, so it gets the offset 12000 instead.
      if (rulBits + ulLen <= CL_Sercos3IODevice::kDataBits) {
        pPar->dwDriverSpecific = rulBits;
      } else {
        pPar->dwDriverSpecific = CL_Sercos3IODevice::kUnmappedOffset;
        bUnmapped = true;
      }
      rulBits += ulLen;
      // Past the area every later channel is unmapped too: the counter
      // stops just beyond it and never wraps.
      if (rulBits > CL_Sercos3IODevice::kDataBits) rulBits = CL_Sercos3IODevice::kDataBits + 1;
    }
    // A 1-bit channel at bit 0 moves the counter to 8. A channel without a parameter takes no
    // space, as the counter is already on a byte.
    rulBits = (rulBits + 7u) & ~7u;
  }
  return bUnmapped;
}

// 4 bytes of words, the data bytes, even; at most the whole image.
uint16_t ConnectionLength(uint32_t ulBits) {
  // 20 bits need 3 bytes, which makes 7 with the header and 8 after evening up. A counter that ran
  // past the area would give 1506 and is held at 1504.
  uint32_t ul = CL_Sercos3IODevice::kConnectionHeaderBytes + (ulBits + 7u) / 8u;
  if ((ul & 1u) != 0) ul++;
  const uint32_t ulMax = CL_Sercos3IODevice::kConnectionHeaderBytes + CL_Sercos3IODevice::kDataBytes;
  return static_cast<uint16_t>(ul < ulMax ? ul : ulMax);
}

}  // namespace

void CL_Sercos3IODevice::AddModule(tagIoConfigConnector* pModuleConnector, tagIoConfigConnector* pStation,
                                   uint16_t uwNumber) {
  auto* pModule = new (std::nothrow) CL_Sercos3IOModule(pModuleConnector, uwNumber);
  if (pModule == nullptr) return;
  // A non-zero result means the list did not take the module, so it is still owned here and must
  // be deleted. Its channels then use no bits.
  if ((m_ModuleList += pModule) != 0) {
    delete pModule;
    return;
  }
  // The I/O manager routes the module's channels to the station's driver.
  pModuleConnector->hIoDrv = pStation->hIoDrv;
  // Both directions are laid out before the results are combined; joining the two calls with ||
  // would skip the outputs once an input did not fit.
  const bool bInputs = LayOutChannels(
      pModule->GetNumberOfInputs(), m_ulNumberOfInputBits, [&](uint16_t n) { return pModule->GetInputChannelLen(n); },
      [&](uint16_t n) { return pModule->GetInputChannelParameter(n); });
  const bool bOutputs = LayOutChannels(
      pModule->GetNumberOfOutputs(), m_ulNumberOfOutputBits,
      [&](uint16_t n) { return pModule->GetOutputChannelLen(n); },
      [&](uint16_t n) { return pModule->GetOutputChannelParameter(n); });
  // One message per rebuild is enough; LayOutModules clears the flag.
  if ((bInputs || bOutputs) && !m_bUnmappedLogged) {
    m_bUnmappedLogged = true;
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 1, 0x10, __LINE__,
                              "%s: module %u on: channels beyond the %u data bytes are not mapped\n", __FUNCTION__,
                              static_cast<unsigned>(uwNumber), static_cast<unsigned>(kDataBytes));
  }
}

uint32_t CL_Sercos3IODevice::ModuleListCheck() const {
  const uint32_t ulCount = m_ModuleList.GetCount();
  if (ulCount == 0) return 0;
  std::vector<uint8_t> vCodes(static_cast<size_t>(ulCount) * 8u);
  for (uint32_t i = 0; i < ulCount; i++) {
    const uint64_t ull = m_ModuleList[i]->GetModuleTypeCode();
    // The low half goes first: 0x1122334455667788 enters the CRC as 0x55667788, then 0x11223344.
    // Since the codes follow in list order, swapping two different modules changes the data
    // checked as well.
    const uint32_t aul[2] = {static_cast<uint32_t>(ull), static_cast<uint32_t>(ull >> 32)};
    std::memcpy(vCodes.data() + static_cast<size_t>(i) * 8u, aul, 8);
  }
  return CL_CRC(vCodes.data(), static_cast<unsigned>(vCodes.size())).GetCRC();
}

int32_t CL_Sercos3IODevice::LayOutModules() {
  m_ulNumberOfInputBits = 0;
  m_ulNumberOfOutputBits = 0;
  m_bUnmappedLogged = false;
  DeleteModules();
  tagIoConfigConnector* pStation = m_pConnector;
  // Without a connector the list stays empty, yet the steps after the walk still run and both
  // connection lengths become 4, the header alone.
  if (pStation == nullptr) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 1, 0x10, __LINE__, "ERROR %s: pConnectorWithPar==NULL\n",
                              __FUNCTION__);
  } else if (g_pCIoDrvOrim != nullptr) {
    std::vector<tagIoConfigConnector*> vGroups;
    g_pCIoDrvOrim->IGetChildConnectorList(pStation, &vGroups);
    uint32_t ulNumber = 0;
    for (tagIoConfigConnector* pGroup : vGroups) {
      if (pGroup->wType != kConnectorModuleGroup) continue;
      std::vector<tagIoConfigConnector*> vModules;
      g_pCIoDrvOrim->IGetChildConnectorList(pGroup, &vModules);
      for (tagIoConfigConnector* pModule : vModules) {
        // Module numbers are 16 bits wide. Modules after number 65535 are left out, so the number
        // never wraps to 0.
        if (pModule->wType != kConnectorModule || ulNumber == 0xFFFFu) continue;
        AddModule(pModule, pStation, static_cast<uint16_t>(++ulNumber));
      }
    }
  }
  const uint32_t ulCheck = ModuleListCheck();
  // A stored 0 means there is nothing to compare with, so the first layout asks for no reset. The
  // comparison takes the low 16 bits of both check words.
  if (m_ulModuleListCheck != 0 && (m_ulModuleListCheck & 0xFFFFu) != (ulCheck & 0xFFFFu)) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 1, 0x10, __LINE__,
                              "Configuration is INVALID !!!!!!!!!!!!!!\n");
    CL_Vez2::SetResetRelevant(true);
  }
  m_ulModuleListCheck = ulCheck;
  m_uwNumberOfSafetyModules = 0;
  // A module counts as a safety module when its logic ID is not 0. TasksPhase2 writes the logbook
  // settings only when this count is above 0.
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++)
    if (m_ModuleList[i]->SafeNode().GetSafeLogicID() != 0) m_uwNumberOfSafetyModules++;
  m_uwByteSizeInputConnection = ConnectionLength(m_ulNumberOfInputBits);
  m_uwByteSizeOutputConnection = ConnectionLength(m_ulNumberOfOutputBits);
  return 0;
}

namespace {

void SetStationDebug(bool bOn, unsigned char ucLevel) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  CL_GlobalDebug::SetModuleLevel(CL_Sercos3IODevice::kDebugModule, CL_Sercos3IODevice::kDebugSubmodule, ucLevel);
}

}  // namespace

extern "C" {

int Sercos3IODeviceDebugOff() {
  SetStationDebug(false, 0);
  return 0;
}

int Sercos3IODeviceDebugLowOn() {
  SetStationDebug(true, 8);
  return 0;
}

}  // extern "C"
