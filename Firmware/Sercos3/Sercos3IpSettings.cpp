// The master's IP channel settings: the channel's enable flag and MTU, the
// bus network (NetID under the master's subnet mask), the master's own
// address and the address ranges handed to the slaves.

#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "GlobalSeams.h"
#include "Kel7StringIPPar.h"
#include "NetCalculator.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "ipcomNet.h"

// Keeps the bus network's address settings consistent and derives the addresses from them.
// CalcIdentificationParams is the centre: it tests the NetID and mask texts against the Ethernet
// port's network, on an overlap moves to a substitute network through WriteNetIDPar and switches
// the channel through WriteNRTChannelEnablePar, then computes the master address and both ranges
// into the object's members. The getters, ShowIPParams and CalcIdentificationParamsNotUsedSlaves
// work from those stored texts, so they reflect the last calculation. Bad settings are reported as
// diagnosis messages, often with a return value of 0.
GLOBAL_SEAM_DEFINE(CL_Sercos3Neighbours, m_pfnNrtConfig, "Sercos III IP channel", 10, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Sercos3Neighbours, m_pfnNrtConfigIf, "Sercos III IP channel", 10, E_SeamNeed::AtBootEnd);
// While this is false, WriteNRTChannelEnablePar drops every request and still returns 0.
bool g_bSercos3NrtStarted = false;
GLOBAL_SEAM_DEFINE(CL_Sercos3Neighbours, m_pfnSetNotUsedSlaveIPSettings, "Sercos device layer", 9,
                   E_SeamNeed::AtBootEnd);

namespace {

constexpr int32_t kDiagBadParValue = 152;
constexpr int32_t kDiagIpCom = 328;
constexpr int32_t kErrIfconfig = -488;
constexpr int32_t kErrSettings = -103;
// Passed to every host address and host count call here; the calls must agree on it, or the
// indexes of master, static and dynamic addresses no longer line up.
constexpr uint32_t kHostReserve = 14;
constexpr uint32_t kTestSwitchNoIpCalc = 1u << 23;
constexpr const char* kSercIf = "serc0";
constexpr const char* kDefaultNetID = "172.20.0.0";
constexpr const char* kSecondNetID = "172.21.0.0";

void Diag152(int32_t lLogAdr, const char* pcSetting) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagBadParValue, lLogAdr, pcSetting);
}

int32_t CopyText(const char* pcFrom, char* pcBuffer) {
  if (pcBuffer == nullptr) return -1;
  std::snprintf(pcBuffer, 16, "%s", pcFrom);
  return 0;
}

// Whether the bus network overlaps the Ethernet port's; false when the
// port's settings cannot be read.
bool OverlapsEthernet(const S_NetCalculatorIPAddr& net, const S_NetCalculatorIPAddr& mask) {
  S_NetCalculatorIPAddr feiAddr, feiMask, feiNet;
  bool b = false;
  // The calls depend on each other's results, so the chain stops at the first failure; the caller
  // then keeps its network as if nothing overlapped.
  if (CL_NetCalculator::ReadIPAddrFei(&feiAddr) != 0 || CL_NetCalculator::ReadSubnetmaskFei(&feiMask) != 0 ||
      CL_NetCalculator::GetNetID(&feiAddr, &feiMask, &feiNet) != 0 ||
      CL_NetCalculator::IsNetOverlapping(&net, &mask, &feiNet, &feiMask, &b) != 0)
    return false;
  return b;
}

}  // namespace

// Only the first byte of the buffer counts. A request for the state already in force returns
// before the interface is touched.
int32_t CL_Sercos3::WriteNRTChannelEnablePar(void* pBuffer) {
  if (pBuffer == nullptr || !g_bSercos3NrtStarted) return 0;
  const bool bEnable = *static_cast<const uint8_t*>(pBuffer) != 0;
  if (bEnable == (m_bNRTChannelEnable != 0)) return 0;
  char ac[32];
  std::snprintf(ac, sizeof ac, bEnable ? "%s up" : "%s down", kSercIf);
  if (ifconfig(ac) != 0) return kErrIfconfig;
  // Stored only after ifconfig succeeded: after a failure the same request is not taken for a
  // repetition and can be tried again.
  m_bNRTChannelEnable = bEnable ? 1 : 0;
  return 0;
}

int32_t CL_Sercos3::SetNRTChannelMTU(uint16_t uwMTU) {
  // An MTU too small for the timing of phase 2 would stop the next
  // run-up; the interface refuses one too large itself.
  if (uwMTU < QSMD_IP_MTU_MIN) return kErrSettings;
  const int32_t r = CL_NetCalculator::SetMTUSerc(uwMTU);
  if (r == 0) m_uwNRTChannelMTU = uwMTU;
  return r;
}

// Returns the number of slaves whose write failed, not an error code; one failure does not keep
// the rest from being written.
int32_t CL_Sercos3::SetSlavesMTU(uint16_t uwMTU) {
  int32_t lFailed = 0;
  if (m_pSlaveList == nullptr) return 0;
  for (CL_Sercos3Slave* p = ExamineSlave(0); p != nullptr; p = ExNextSlave(0, p))
    if (p->WriteNRTChannelMTUIDN(uwMTU) != 0) lFailed++;
  return lFailed;
}

// Returns 0 for a refused network too. A caller that must know whether the value was taken
// compares m_szNetID afterwards, as CalcIdentificationParams does.
int32_t CL_Sercos3::WriteNetIDPar(void* pBuffer) {
  if (pBuffer == nullptr) return 0;
  const char* pc = static_cast<const char*>(pBuffer);
  S_NetCalculatorIPAddr net, mask;
  uint32_t ulNet = 0;
  if (CL_NetCalculator::ParseIPAddr(pc, &net) != 0 || (CL_NetCalculator::ToUINT32(&net, &ulNet), ulNet == 0)) {
    Diag152(GibLogAdr(), "NetID");
    return 0;
  }
  if (CL_NetCalculator::ParseIPAddr(m_szMasterSubnetmask, &mask) != 0) {
    Diag152(GibLogAdr(), "MasterSubnetmask");
    return 0;
  }
  bool bNetID = false;
  CL_NetCalculator::IsNetID(&net, &mask, &bNetID);
  bool bMask = false;
  CL_NetCalculator::IsNetmask(&mask, &bMask);
  if (!bNetID || !bMask) {
    // When both checks fail the mask is named, since a NetID can only be judged under a valid
    // mask.
    Diag152(GibLogAdr(), bMask ? "NetID" : "MasterSubnetmask");
    return 0;
  }
  auto* pPar = static_cast<CL_Kel7StringIPPar*>(m_pNetIDPar);
  char ac[16];
  // The parameter gets the text rebuilt from the parsed address, not the caller's own spelling.
  CL_NetCalculator::ToString(&net, ac);
  if (pPar == nullptr || pPar->SchreibIPPar(ac) != 0) Diag152(GibLogAdr(), "NetID");
  return 0;
}

int32_t CL_Sercos3::GetNetID(char* pcBuffer) const { return CopyText(m_szNetID, pcBuffer); }
int32_t CL_Sercos3::GetMasterIPAddress(char* pcBuffer) const { return CopyText(m_szMasterIPAddress, pcBuffer); }
int32_t CL_Sercos3::GetMasterSubnetmask(char* pcBuffer) const { return CopyText(m_szMasterSubnetmask, pcBuffer); }

int32_t CL_Sercos3::CalcIdentificationParams() {
  // With this bit set, addresses, ranges and interface stay as they are.
  if ((g_ulKel7TestSwitch & kTestSwitchNoIpCalc) != 0) return 0;
  S_NetCalculatorIPAddr net, mask;
  const bool bNetOk = CL_NetCalculator::ParseIPAddr(m_szNetID, &net) == 0;
  bool bMaskOk = CL_NetCalculator::ParseIPAddr(m_szMasterSubnetmask, &mask) == 0;
  if (bMaskOk) CL_NetCalculator::IsNetmask(&mask, &bMaskOk);
  // Both settings are checked before returning, so one run can report both.
  if (!bNetOk) Diag152(GibLogAdr(), "NetID");
  if (!bMaskOk) Diag152(GibLogAdr(), "MasterSubnetmask");
  if (!bNetOk || !bMaskOk) return kErrSettings;

  if (OverlapsEthernet(net, mask)) {
    S_NetCalculatorIPAddr cand;
    CL_NetCalculator::ParseIPAddr(kDefaultNetID, &cand);
    const char* pcCand = kDefaultNetID;
    if (OverlapsEthernet(cand, mask) || std::strcmp(m_szNetID, kDefaultNetID) == 0) {
      pcCand = kSecondNetID;
      CL_NetCalculator::ParseIPAddr(kSecondNetID, &cand);
    }
    bool bEnable = false;
    const char* pcText = "ip com.deact.";
    if (!OverlapsEthernet(cand, mask)) {
      WriteNetIDPar(const_cast<char*>(pcCand));
      if (std::strcmp(m_szNetID, pcCand) == 0) {
        bEnable = true;
        pcText = "corrected";
      }
    }
    uint8_t ucEnable = bEnable ? 1 : 0;
    // Without a usable substitute the channel is switched off; with one it is requested on,
    // whatever its state was. The calculation below runs in both cases.
    WriteNRTChannelEnablePar(&ucEnable);
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagIpCom, GibLogAdr(), pcText);
    // WriteNetIDPar may have replaced the text; without parsing again, the addresses below would
    // belong to the old network.
    CL_NetCalculator::ParseIPAddr(m_szNetID, &net);
  }

  S_NetCalculatorIPAddr master;
  // Host index 0 is the master's; the static range starts at 1 and the dynamic one follows it.
  if (CL_NetCalculator::GetHostAddress(&net, &mask, kHostReserve, 0, &master) == 0)
    CL_NetCalculator::ToString(&master, m_szMasterIPAddress);

  char acAddr[16], acMask[16];
  // The interface is configured only when its address or mask differs or cannot be read back, so
  // an unchanged result leaves it alone.
  const bool bSame = CL_NetCalculator::ReadIPAddrSerc(acAddr) == 0 && CL_NetCalculator::ReadSubnetmaskSerc(acMask) == 0 &&
                     std::strcmp(acAddr, m_szMasterIPAddress) == 0 && std::strcmp(acMask, m_szMasterSubnetmask) == 0;
  if (!bSame && CL_Sercos3Neighbours::m_pfnNrtConfigIf != nullptr) CL_Sercos3Neighbours::m_pfnNrtConfigIf();

  S_NetCalculatorIPAddrRange r{};
  // Cleared first, so that a count of 0 or a failed calculation leaves no earlier range marked
  // valid.
  m_rStaticRange = S_Sercos3IpRange{};
  std::snprintf(m_szIPAddressRangeStatic, sizeof m_szIPAddressRangeStatic, "no static adresses");
  if (m_uwStaticAddressCount > 0 &&
      CL_NetCalculator::GetHostAddress(&net, &mask, kHostReserve, 1, &r.stFirst) == 0 &&
      CL_NetCalculator::GetHostAddress(&net, &mask, kHostReserve, m_uwStaticAddressCount, &r.stLast) == 0) {
    r.bValid = 1;
    CL_NetCalculator::ToString(&r, m_szIPAddressRangeStatic);
    m_rStaticRange.bValid = true;
    CL_NetCalculator::ToUINT32(&r.stFirst, &m_rStaticRange.ulFirst);
    CL_NetCalculator::ToUINT32(&r.stLast, &m_rStaticRange.ulLast);
  }
  uint32_t n = 0;
  CL_NetCalculator::GetHostAddressesCount(&mask, kHostReserve, &n);
  r = S_NetCalculatorIPAddrRange{};
  m_rDynamicRange = S_Sercos3IpRange{};
  std::snprintf(m_szIPAddressRangeDynamic, sizeof m_szIPAddressRangeDynamic, "no dynamic addresses");
  // The test for n >= 1 keeps the unsigned n - 1 from wrapping at 0. With n = 200 and 10 static
  // addresses, the static range is indexes 1 to 10 and the dynamic one 11 to 199; with n = 11
  // nothing remains for it.
  if (n >= 1 && n - 1 > m_uwStaticAddressCount &&
      CL_NetCalculator::GetHostAddress(&net, &mask, kHostReserve, m_uwStaticAddressCount + 1u, &r.stFirst) == 0 &&
      CL_NetCalculator::GetHostAddress(&net, &mask, kHostReserve, n - 1, &r.stLast) == 0) {
    r.bValid = 1;
    CL_NetCalculator::ToString(&r, m_szIPAddressRangeDynamic);
    m_rDynamicRange.bValid = true;
    CL_NetCalculator::ToUINT32(&r.stFirst, &m_rDynamicRange.ulFirst);
    CL_NetCalculator::ToUINT32(&r.stLast, &m_rDynamicRange.ulLast);
  }
  return 0;
}

// Covers only slaves without a device object. It reads the stored NetID, so a run before
// CalcIdentificationParams would hand out a network that may still be replaced.
int32_t CL_Sercos3::CalcIdentificationParamsNotUsedSlaves() {
  S_NetCalculatorIPAddr net, mask;
  if (CL_NetCalculator::ParseIPAddr(m_szNetID, &net) != 0 || CL_NetCalculator::ParseIPAddr(m_szMasterSubnetmask, &mask) != 0)
    return 0;
  if (m_pSlaveList == nullptr || CL_Sercos3Neighbours::m_pfnSetNotUsedSlaveIPSettings == nullptr) return 0;
  // A failed write is reported by the device layer, for the master.
  for (CL_Sercos3Slave* p = ExamineSlave(0); p != nullptr; p = ExNextSlave(0, p))
    if (p->m_pDevice == nullptr) CL_Sercos3Neighbours::m_pfnSetNotUsedSlaveIPSettings(p, GibLogAdr(), &net, &mask);
  return 0;
}

void CL_Sercos3::ShowIPParams() {
  std::printf("==================================================\n");
  std::printf("StaticAddressCount=%u;\n", m_uwStaticAddressCount);
  std::printf("NetID=\"%s\";\n", m_szNetID);
  std::printf("MasterIPAddress=\"%s\";\n", m_szMasterIPAddress);
  std::printf("MasterSubnetmask=\"%s\";\n", m_szMasterSubnetmask);
  std::printf("IPAddressRangeStatic=\"%s\";\n", m_szIPAddressRangeStatic);
  std::printf("IPAddressRangeDynamic=\"%s\";\n", m_szIPAddressRangeDynamic);
  std::printf("==================================================\n");
}

extern "C" int s3ShowIPParams() {
  if (g_pSercos3 == nullptr) return -1;
  g_pSercos3->ShowIPParams();
  return 0;
}

// Returns -2 without a master object, otherwise the method's own result, such as -488 when
// ifconfig failed.
extern "C" int s3WriteNRTChannelEnablePar(bool bEnable) {
  if (g_pSercos3 == nullptr) return -2;
  uint8_t uc = bEnable ? 1 : 0;
  return g_pSercos3->WriteNRTChannelEnablePar(&uc);
}

extern "C" int s3SetNRTChannelMTUPar(uint16_t uwMTU) {
  if (g_pSercos3 == nullptr) return -2;
  return g_pSercos3->SetNRTChannelMTU(uwMTU);
}
