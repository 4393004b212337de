/*
 * Ties a configured device to a slave found on the Sercos III ring and looks after that slave's IP
 * settings; it also registers the shared parameters and serves the IEC calls. PreparePhaseRunUp
 * freezes the working and identification modes, ConnectSercosSlave searches with the frozen values
 * and sets m_pSercos3Slave, and DisconnectSercosSlave clears it again. The service-channel and IP
 * methods depend on that pointer. CalcIdentificationParams then reads, checks or computes the
 * addresses, depending on m_lIPConfigMode. Several IP methods have a static form that takes every
 * input and a member form that fills these from the object.
 */
#include "SercosDevice.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Axis.h"
#include "AxisCtrl.h"
#include "Diag.h"
#include "DriveOrim.h"
#include "ErrorController.h"
#include "FastDeviceReplacementManager.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "Kel7StringIPPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "SercosDiag.h"
#include "SercosSlave.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "Sercos3PhaseEvent.h"

namespace {

constexpr int kDebugModule = 76;
constexpr int kDebugSubmodule = 1;
constexpr int kDebugMask = 0x40000000;

constexpr int kDiagInvalidIPText = 152;
constexpr int kDiagNotInStaticRange = 323;
constexpr int kDiagNoDynamicAddress = 324;
constexpr int kDiagReadIPFailed = 325;
constexpr int kDiagWriteIPFailed = 326;
constexpr int kDiagGatewayNotInNet = 332;

// The master's StaticAddressCount that leaves no dynamic address.
constexpr uint16_t kNoDynamicAddresses = 1007;
// The flag of a drive that switches the device-type check off.
constexpr uint32_t kDriveNoDeviceTypeCheck = 0x20;
// Characters of a found slave's device-type text shown in the error.
constexpr int kDeviceTypeTextShown = 14;

// The debug flag is tested before the arguments are evaluated, so they must have no side effects
// the code relies on. The do/while makes the macro one statement, which the bare for loop in
// ShowIPParams needs.
#define DEVICE_LOG(level, ...)                                                                                   \
  do {                                                                                                           \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                         \
      CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, (level), kDebugMask, __LINE__, __VA_ARGS__);      \
  } while (0)

// A null text selects the overload without text. Before g_pDiag exists the message is dropped
// silently.
void Diag(int lCode, int32_t lLogAdr, const char* pcText) {
  if (g_pDiag == nullptr) return;
  if (pcText == nullptr)
    g_pDiag->InsertMsg(lCode, lLogAdr);
  else
    g_pDiag->InsertMsg(lCode, lLogAdr, pcText);
}

// Gives null both without a slave and for a slave without a master. ParseMasterNet and
// CheckIPParams then fall back on g_pSercos3, while SetSubdeviceIPSettings refuses.
CL_Sercos3* MasterOf(const CL_Sercos3Slave* pSercos3Slave) {
  return pSercos3Slave != nullptr ? pSercos3Slave->m_pSercos3 : nullptr;
}

// The master's range as the calculator takes it.
S_NetCalculatorIPAddrRange Range(const S_Sercos3IpRange& r) {
  S_NetCalculatorIPAddrRange out{};
  out.bValid = r.bValid ? 1 : 0;
  CL_NetCalculator::ToIPAddr(r.ulFirst, &out.stFirst);
  CL_NetCalculator::ToIPAddr(r.ulLast, &out.stLast);
  return out;
}

const char* IPConfigModeText(int32_t lMode) {
  switch (lMode) {
    case CL_SercosDevice::IPCONFIG_AUTOCONFIG:
      return "AUTOCONFIG";
    case CL_SercosDevice::IPCONFIG_MANUALHW:
      return "MANUALHW";
    case CL_SercosDevice::IPCONFIG_MANUALSW:
      return "MANUALSW";
    default:
      return "";
  }
}

// Cuts to uSize - 1 characters, always ends the text and takes null as an empty text. Source and
// destination must not overlap, as snprintf does not allow it.
void CopyText(char* pcTo, size_t uSize, const char* pcFrom) {
  std::snprintf(pcTo, uSize, "%s", pcFrom != nullptr ? pcFrom : "");
}

// The master writes the slaves no device claimed through this: as their
// only subdevice, outside a finishing configuration, the addresses' bytes
// in network order.
int32_t SetNotUsedSlaveIPSettings(CL_Sercos3Slave* pSlave, int32_t lLogAdr, S_NetCalculatorIPAddr* pNetID,
                                  S_NetCalculatorIPAddr* pMask) {
  constexpr int n = CL_SercosDevice::kIPTextSize;
  // The three texts are scratch space: the static method fills them and sends them to the slave,
  // and nobody needs them afterwards.
  char acIPAddress[n] = {}, acSubnetmask[n] = {}, acGateway[n] = {};
  return CL_SercosDevice::SetSubdeviceIPSettings(1, nullptr, pSlave, 0, 1, 0, lLogAdr, acIPAddress, acSubnetmask,
                                                 acGateway, pNetID, pMask, 0);
}

GLOBAL_SEAM_LINK(CL_Sercos3Neighbours, m_pfnSetNotUsedSlaveIPSettings, &SetNotUsedSlaveIPSettings);

}  // namespace

CL_SercosDevice::CL_SercosDevice(S_LogicalAddress stLogAdr, int iIndex, CL_ObjVerwIdContr* pObjVerwIdContr,
                                 int bSCPNRTSupported)
    : CL_Kel7ObjMitPar(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), iIndex, pObjVerwIdContr),
      CL_TestIecPouCall(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr)),
      m_bSCPNRTSupported(bSCPNRTSupported) {}

CL_SercosDevice::CL_SercosDevice(S_LogicalAddress stLogAdr, int iMaxParameter, int bSCPNRTSupported)
    : CL_Kel7ObjMitPar(stLogAdr, iMaxParameter),
      CL_TestIecPouCall(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr)),
      m_bSCPNRTSupported(bSCPNRTSupported) {}

CL_SercosDevice::~CL_SercosDevice() {
  // The shared parameters belong to this object. m_pIPAddressPar, m_pSubnetmaskPar, m_pGatewayPar
  // and m_pMACAddressPar point at entries of the same array, so they must not be deleted on their
  // own.
  delete m_pSercosDiag;
  for (int i = 0; i < m_nSharedPar; i++) delete m_apSharedPar[i];
}

int32_t CL_SercosDevice::ServiceTimeout() {
  // The timeout is one clock rate's worth of ticks per unit of cycle time. With a clock rate of
  // 1000 a cycle time of 2 gives 2000. A cycle time below 1, or a missing object administration,
  // counts as 1, so that the timeout does not become 0 or negative.
  int32_t lCycleMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  if (lCycleMs < 1) lCycleMs = 1;
  return Sercos3ClockRate() * lCycleMs;
}

// Clears the two values that ConnectSercosSlave takes over from the found slave.
void CL_SercosDevice::ReInitObjParMembers() {
  m_uwSercosAddress = 0;
  std::memset(m_szApplicationType, 0, sizeof m_szApplicationType);
}

// ---------------------------------------------------------------------
// Parameters every device type shares.

void CL_SercosDevice::RegisterSercosDeviceParameters(const char* pcDefaultIPAddress, int32_t lMACAddressParId,
                                                     bool bIPOnly, int32_t lIdentificationModeDefault,
                                                     int32_t lIPConfigModeMin, int32_t lIPConfigModeDefault) {
  const Kel7ParMethode kNone = nullptr;
  // Parameters are registered under the type: the instance byte stays 0.
  const int32_t lBase = static_cast<int32_t>(static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u);
  // A logical address of 0x12000003 gives the base 0x12000000, into which the parameter's id is
  // merged. The id must therefore stay out of the top byte.
  auto par = [lBase](int32_t lId) { return lBase | lId; };
  // Notes the parameter for the destructor and passes the pointer on, null included. A parameter
  // added below needs room in kSharedParameters; beyond that limit it is still returned but not
  // noted, and so not deleted.
  auto keep = [this](CL_Kel7Par* p) {
    if (p != nullptr && m_nSharedPar < kSharedParameters) m_apSharedPar[m_nSharedPar++] = p;
    return p;
  };
  // The lowest mode and the default come from the caller, while the highest mode is fixed at 2.
  keep(new (std::nothrow) CL_Kel7Int32Par(lIPConfigModeMin, 2, lIPConfigModeDefault, par(PAR_IP_CONFIG_MODE), "EF",
                                     "IPConfigMode", this, &m_lIPConfigMode, kNone, kNone, nullptr, nullptr));
  struct IPText {
    int32_t lId;
    const char* pcName;
    char* pcBuffer;
    const char* pcDefault;
    Kel7ParMethode pfnWrite;
    CL_Kel7Par** ppPar;
  };
  const IPText aIP[] = {
      {PAR_IP_ADDRESS, "IPAddress", m_szIPAddress, pcDefaultIPAddress, Kel7Methode(&CL_SercosDevice::WriteIPAddressPar),
       &m_pIPAddressPar},
      {PAR_SUBNETMASK, "Subnetmask", m_szSubnetmask, "255.255.252.0",
       Kel7Methode(&CL_SercosDevice::WriteSubnetmaskPar), &m_pSubnetmaskPar},
      {PAR_GATEWAY, "Gateway", m_szGateway, "172.20.0.1", Kel7Methode(&CL_SercosDevice::WriteGatewayPar),
       &m_pGatewayPar},
  };
  // The table's ppPar stores the parameter in its member, from where WriteIPPar gets it later. If
  // the allocation fails the member is null and WriteIPPar answers -1.
  for (const IPText& t : aIP) {
    *t.ppPar = keep(new (std::nothrow)
        CL_Kel7StringIPPar(kIPTextSize, par(t.lId), "EF", t.pcName, this, t.pcBuffer, kNone, t.pfnWrite, nullptr, this));
    // The constructor gets no default for these texts, so it is put straight into the buffer
    // behind the parameter.
    CopyText(t.pcBuffer, kIPTextSize, t.pcDefault);
  }
  // This parameter has a read method and no write method: ReadMACAddressPar fetches the address
  // from the slave and refreshes the buffer.
  m_pMACAddressPar = keep(new (std::nothrow)
      CL_Kel7StringIPPar(sizeof m_szMACAddress, par(lMACAddressParId), "AS", "MACAddress", this, m_szMACAddress,
                         Kel7Methode(&CL_SercosDevice::ReadMACAddressPar), kNone, this, nullptr));
  // With bIPOnly the identification, working mode and working state parameters are not registered,
  // so their members cannot be set through parameters of this object.
  if (bIPOnly) return;
  keep(new (std::nothrow) CL_Kel7Uint16Par(1, 512, 1, par(PAR_CONFIGURED_TOPOLOGY_ADDRESS), "ED",
                                      "ConfiguredTopologyAddress", this, &m_uwConfiguredTopologyAddress, kNone, kNone,
                                      nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Uint16Par(1, 512, 100, par(PAR_CONFIGURED_SERCOS_ADDRESS), "ED",
                                           "ConfiguredSercosAddress", this, &m_uwConfiguredSercosAddress, kNone, kNone,
                                           nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7StringPar(sizeof m_szConfiguredSerialNumber, par(PAR_CONFIGURED_SERIALNUMBER), "ED",
                                      "ConfiguredSerialNumber", this, m_szConfiguredSerialNumber, kNone, kNone,
                                      nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7StringPar(sizeof m_szConfiguredApplicationType, par(PAR_CONFIGURED_APPLICATION_TYPE),
                                           "ED", "ConfiguredApplicationType", this, m_szConfiguredApplicationType,
                                           kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7StringPar(sizeof m_szApplicationType, par(PAR_APPLICATION_TYPE), "AD", "ApplicationType",
                                      this, m_szApplicationType, kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Uint16Par(1, 299, 1, par(PAR_SERCOS_ADDRESS), "AD", "SercosAddress", this,
                                           &m_uwSercosAddress, kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(0, 5, lIdentificationModeDefault, par(PAR_IDENTIFICATION_MODE), "ED",
                                     "IdentificationMode", this, &m_lIdentificationMode, kNone, kNone, nullptr,
                                     nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, par(PAR_WORKING_MODE), "ED", "WorkingMode", this, &m_lWorkingMode,
                                          kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(0, 2, 0, par(PAR_WORKING_STATE), "AD", "WorkingState", this, &m_lWorkingState,
                                     kNone, kNone, nullptr, nullptr));
}

// ---------------------------------------------------------------------
// IEC handlers.

void CL_SercosDevice::ControllerEnableSet(ControllerEnableSet_struct* p) {
  // Without an axis controller nothing is done and Result keeps what the caller put there.
  // ControllerEnableReset follows the same rule.
  if (p != nullptr && m_pAxisCtrl != nullptr) p->Result = m_pAxisCtrl->UserSetControllerEnable();
}

void CL_SercosDevice::ControllerEnableReset(ControllerEnableReset_struct* p) {
  if (p != nullptr && m_pAxisCtrl != nullptr) p->Result = m_pAxisCtrl->UserResetControllerEnable();
}

int32_t CL_SercosDevice::ServiceAccessCheck() const {
  // A result of 0 guarantees that m_pSercos3Slave is set, and the callers use the pointer without
  // a further test. The master is tested first, so its error wins when both are missing.
  if (g_pSercos3 == nullptr || !g_pSercos3->m_bServiceChannelEnabled) return kErrNoMaster;
  if (m_pSercos3Slave == nullptr) return kErrNotConnected;
  return 0;
}

void CL_SercosDevice::FC_SercosWriteServiceData(FC_SercosWriteServiceData_struct* p) {
  if (p == nullptr) return;
  p->Result = ServiceAccessCheck();
  if (p->Result != 0) return;
  // Without the data nothing goes out: the slave would get whatever the
  // transfer record held before.
  if (!p->puwData && p->uwLength != 0) {
    p->Result = CL_Sercos3Slave::kErrNull;
    return;
  }
  p->Result = m_pSercos3Slave->ServiceDataWrite(p->ulIDN, p->lElement, p->puwData.get(), p->uwLength,
                                                ServiceTimeout(), false);
}

void CL_SercosDevice::FC_SercosReadServiceData(FC_SercosReadServiceData_struct* p) {
  if (p == nullptr) return;
  p->Result = ServiceAccessCheck();
  if (p->Result != 0) return;
  p->Result = m_pSercos3Slave->ServiceDataRead(p->ulIDN, p->lElement, p->puwData.get(), p->uwLength,
                                               p->puwActLength.get(), p->puwMaxLength.get(), ServiceTimeout(), false);
}

// Works in two steps: the number written to kIdnDiagNumber selects the diagnosis, then
// kIdnDiagConfig gives its configuration. The order matters, and the selection stays in force,
// which DiagConfigSubClassSet uses to write the configuration back without selecting again.
int32_t CL_SercosDevice::ReadDiagConfig(uint16_t uwDiagNumber, uint32_t* pulConfig) {
  int32_t r = ServiceAccessCheck();
  if (r != 0) return r;
  r = m_pSercos3Slave->ServiceDataWriteUser2(kIdnDiagNumber, uwDiagNumber, ServiceTimeout());
  if (r != 0) return r;
  return m_pSercos3Slave->ServiceDataReadUser4(kIdnDiagConfig, pulConfig, ServiceTimeout(), false);
}

void CL_SercosDevice::DiagConfigSubClassSet(DiagConfigSubClassSet_struct* p) {
  if (p == nullptr) return;
  uint32_t ulConfig = 0;
  p->Result = ReadDiagConfig(p->uwDiagNumber, &ulConfig);
  if (p->Result != 0) return;
  // Bits 16 to 18 hold the lowest subclass allowed, bits 19 to 21 the one in force. A
  // configuration of 0x2A0000 has minimum 2 and subclass 5, so 2 to 6 are accepted here; 7 is
  // refused in any case.
  const int32_t lMinimum = static_cast<int32_t>((ulConfig >> 16) & 7u);
  if (p->lSubClass < lMinimum || p->lSubClass >= 7) {
    p->Result = kErrSubClass;
    return;
  }
  // Replaces bits 19 to 21 and keeps the rest, which is why the configuration had to be read
  // first. Setting subclass 4 in 0x2A0000 clears it to 0x020000 and gives 0x220000.
  ulConfig = (ulConfig & ~0x380000u) | (static_cast<uint32_t>(p->lSubClass) << 19);
  p->Result = m_pSercos3Slave->ServiceDataWriteUser4(kIdnDiagConfig, ulConfig, ServiceTimeout());
}

void CL_SercosDevice::DiagConfigSubClassRead(DiagConfigSubClassRead_struct* p) {
  if (p == nullptr) return;
  uint32_t ulConfig = 0;
  p->Result = ReadDiagConfig(p->uwDiagNumber, &ulConfig);
  if (p->Result != 0) return;
  // Without a destination the value is dropped, and Result still tells that the read succeeded.
  if (p->plSubClass) *p->plSubClass.get() = static_cast<int32_t>((ulConfig >> 19) & 7u);
}

void CL_SercosDevice::DiagConfigFatalErrorSet(DiagConfigFatalErrorSet_struct* p) {
  if (p == nullptr) return;
  // The value is just kept in this object, with no service-channel access, so this works without a
  // slave too.
  m_lDiagConfigFatalError = p->lValue;
  p->Result = 0;
}

void CL_SercosDevice::DiagConfigFatalErrorRead(DiagConfigFatalErrorRead_struct* p) {
  // Without a destination Result stays untouched, unlike in DiagConfigSubClassRead.
  if (p == nullptr || !p->plValue) return;
  *p->plValue.get() = m_lDiagConfigFatalError;
  p->Result = 0;
}

// ---------------------------------------------------------------------
// Run-up handlers.

void CL_SercosDevice::PreparePhaseRunUp(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp* p) {
  if (p == nullptr) return;
  p->ulCount++;
  // Copies of both modes are taken here and ConnectSercosSlave works with the copies. A parameter
  // written in between takes effect at the next call of this method. Call it before connecting.
  m_lWorkingModeActive = m_lWorkingMode;
  m_lIdentificationModeActive = m_lIdentificationMode;
  switch (m_lWorkingModeActive) {
    case WORKINGMODE_REAL:
      p->ulConfiguredReal++;
      break;
    case WORKINGMODE_OPTIONAL:
      p->ulConfiguredOptional++;
      break;
    case WORKINGMODE_VIRTUAL:
      p->ulConfiguredVirtual++;
      // A virtual or disabled device is not searched on the ring, so it leaves before its
      // identification mode is counted or judged.
      return;
    case WORKINGMODE_DISABLED:
      p->ulConfiguredDisabled++;
      return;
    default:
      // An unknown working mode gives error code -1, an unknown identification mode -2.
      // ConnectSercosSlave treats a device with an unknown working mode like a virtual one.
      p->ulErrors++;
      p->lLastErrorCode = -1;
      return;
  }
  switch (m_lIdentificationModeActive) {
    case IDENTMODE_SERIALNUMBER_CONTROLLER:
      p->ulIdentModeSerialNumberController++;
      break;
    case IDENTMODE_SERIALNUMBER_MOTOR:
      p->ulIdentModeSerialNumberMotor++;
      break;
    case IDENTMODE_TOPOLOGY_ADDRESS:
      p->ulIdentModeTopologyAddress++;
      break;
    case IDENTMODE_APPLICATION_TYPE:
      p->ulIdentModeApplicationType++;
      break;
    case IDENTMODE_SERCOS_ADDRESS:
      p->ulIdentModeSercosAddress++;
      break;
    default:
      p->ulErrors++;
      p->lLastErrorCode = -2;
      break;
  }
}

bool CL_SercosDevice::IsDriveWithoutDeviceTypeCheck() const {
  // The cast gives null when there is no slave object or it is not a drive; in both cases the
  // device type remains subject to the check.
  const auto* pDrive = dynamic_cast<const CL_DriveOrim*>(m_pSercosSlave);
  return pDrive != nullptr && (pDrive->m_ulFlags & kDriveNoDeviceTypeCheck) != 0;
}

// Searches the master's list for the configured slave and binds it when exactly one free slave of
// the right type matches. Every way out after the null test that ends without a match makes the
// slave object virtual, so the device does not keep an active type without a partner. The counters
// in p collect the outcome over the devices that get the event.
void CL_SercosDevice::ConnectSercosSlave(EVTPARAM_CmpOrimSercos3_ConnectSlaves* p) {
  CL_SercosSlave* pSlave = GetSercosSlaveRef();
  CL_ErrorController* pErrors = pSlave != nullptr ? pSlave->GetErrorController() : nullptr;
  const int32_t lLogAdr = GibLogAdr();
  if (p == nullptr) {
    if (pErrors != nullptr) pErrors->InsertMsg(CL_SercosSlave::ERRBIT_DEVICE_TYPE, lLogAdr, "STRUCT NULLPTR");
    return;
  }
  p->ulCount++;
  auto virtualSlave = [pSlave] {
    if (pSlave != nullptr) pSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  };
  if (g_pSercos3 == nullptr) {
    p->ulErrors++;
    virtualSlave();
    return;
  }
  if (m_lWorkingModeActive != WORKINGMODE_REAL && m_lWorkingModeActive != WORKINGMODE_OPTIONAL) {
    virtualSlave();
    return;
  }

  // The record borrows pointers to this object's and the slave object's texts, so it must not
  // outlive this call. Without a slave object the device type fields stay zero.
  T_Sercos3SlaveListFind find{};
  find.lKind = m_lIdentificationModeActive;
  find.uwTopologicalAddress = m_uwConfiguredTopologyAddress;
  find.uwSercosAddress = m_uwConfiguredSercosAddress;
  find.pszSerialNumberController = m_szConfiguredSerialNumber;
  find.pszApplicationType = m_szConfiguredApplicationType;
  if (pSlave != nullptr) {
    find.pszDeviceType = pSlave->m_szExpectedVendorDeviceId;
    find.lDeviceTypeLength = pSlave->m_lExpectedVendorDeviceIdLength;
    find.uwDeviceInfo = pSlave->m_uwIdentificationValue;
  }
  CL_Sercos3Slave* pFound = nullptr;
  switch (m_lIdentificationModeActive) {
    case IDENTMODE_TOPOLOGY_ADDRESS:
      // The search ignores the device type here, so a wrong device at the configured place is
      // still found. The comparison further down then refuses it and can show its type in the
      // message.
      find.bCheckDeviceType = false;
      pFound = g_pSercos3->FindSlave(&find);
      break;
    case IDENTMODE_SERCOS_ADDRESS:
      // The master gets the configured address before the search; apart from that this mode is
      // handled like the two below.
      g_pSercos3->SetFixSercosAddress(m_uwConfiguredSercosAddress);
      [[fallthrough]];
    case IDENTMODE_SERIALNUMBER_CONTROLLER:
    case IDENTMODE_APPLICATION_TYPE:
      find.bCheckDeviceType = true;
      pFound = g_pSercos3->FindSlave(&find);
      break;
    default:
      // IDENTMODE_SERIALNUMBER_MOTOR ends here as well: no search is made, pFound stays null and
      // the device is handled as not found.
      if (pErrors != nullptr) pErrors->InsertMsg(CL_SercosSlave::ERRBIT_IDENT_MODE, lLogAdr, "WrongIdentMode");
      break;
  }

  // Several hits leave it open which slave is meant, so none is bound. This case, and a slave
  // already bound to another device, go on to the handling for a missing slave.
  if (pFound != nullptr && find.lCount > 1) {
    if (pErrors != nullptr) pErrors->InsertMsg(CL_SercosSlave::ERRBIT_SEVERAL_SLAVES, lLogAdr, "%s", "");
  } else if (pFound != nullptr && pFound->m_pDevice == nullptr) {
    bool bTypeOk = true;
    if (!IsDriveWithoutDeviceTypeCheck() && pSlave != nullptr) {
      const int32_t n = pSlave->m_lExpectedVendorDeviceIdLength;
      // The comparison covers just the expected length, limited to the size of the slave's field.
      // With a length of 10 the first 10 characters decide and whatever follows may differ. A
      // length of 0 or less compares nothing, so every type passes.
      const size_t uCompare = n <= 0 ? 0 : (static_cast<size_t>(n) < sizeof pFound->m_szVendorDeviceId
                                                ? static_cast<size_t>(n)
                                                : sizeof pFound->m_szVendorDeviceId);
      if (std::strncmp(pFound->m_szVendorDeviceId, pSlave->m_szExpectedVendorDeviceId, uCompare) != 0) {
        char acFound[kDeviceTypeTextShown + 1] = {};
        std::snprintf(acFound, sizeof acFound, "%.*s", kDeviceTypeTextShown, pFound->m_szVendorDeviceId);
        // bNoConnectErrors silences the message but not the counter. With bTypeOk false the device
        // then goes on to the handling for a missing slave.
        if (!p->bNoConnectErrors && pErrors != nullptr)
          pErrors->InsertMsg(CL_SercosSlave::ERRBIT_DEVICE_TYPE, lLogAdr, "%s", acFound);
        p->ulErrors++;
        bTypeOk = false;
      }
    }
    if (bTypeOk) {
      // With bCheckFDRDevicesOnly this is a trial: the slave is marked as matched and counted as
      // connectable, but nothing is bound and this device keeps its state.
      if (!p->bCheckFDRDevicesOnly) {
        // The link is made in both directions, here and in the next line. DisconnectSercosSlave
        // has to undo both.
        pFound->BindDevice(this, lLogAdr, pErrors);
        m_pSercos3Slave = pFound;
        p->ulSlavesConnected++;
        if (m_bConnectedWithHWAxisLimit) p->ulSlavesConnectedWithHWAxisLimit++;
        if (pSlave != nullptr) {
          pSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
          pSlave->m_eDeviceType = pSlave->E_DeviceType;
        }
        m_lWorkingState = 1;
        m_uwSercosAddress = pFound->m_uwSercosAddress;
        // Copies a fixed number of bytes, so the slave's field must hold at least that many. The
        // last byte is set by hand, so the text ends even when the source fills the whole field.
        std::memcpy(m_szApplicationType, pFound->m_szApplicationType, sizeof m_szApplicationType - 1);
        m_szApplicationType[sizeof m_szApplicationType - 1] = '\0';
        TasksConnectSercosSlave();
      }
      pFound->m_bMatched = true;
      p->ulSlavesConnectable++;
      return;
    }
  }

  // Not found.
  if (m_lWorkingModeActive == WORKINGMODE_REAL) {
    // An optional device skips this part: its absence is neither reported nor counted, and it
    // simply becomes virtual. For a required device ulSlavesNotFound is raised even when the
    // messages are switched off.
    if (!p->bNoConnectErrors) {
      const auto bit = CL_SercosSlave::ERRBIT_NOT_FOUND;
      switch (m_lIdentificationModeActive) {
        case IDENTMODE_TOPOLOGY_ADDRESS:
          if (pErrors != nullptr) pErrors->InsertMsg(bit, lLogAdr, "Topol.Adr=%d", m_uwConfiguredTopologyAddress);
          break;
        case IDENTMODE_SERIALNUMBER_CONTROLLER:
          // During the trial for device replacement a missing serial number is no error; the
          // device is handed to the replacement manager's log instead.
          if (p->bCheckFDRDevicesOnly) {
            if (g_pFastDeviceReplacementManager != nullptr)
              g_pFastDeviceReplacementManager->AddUnconnectedDeviceLog(this);
          } else if (pErrors != nullptr) {
            pErrors->InsertMsg(bit, lLogAdr, "SerialNrContr");
          }
          break;
        case IDENTMODE_APPLICATION_TYPE:
          if (pErrors != nullptr) pErrors->InsertMsg(bit, lLogAdr, "ApplicationType");
          break;
        case IDENTMODE_SERCOS_ADDRESS:
          if (pErrors != nullptr) pErrors->InsertMsg(bit, lLogAdr, "SercosAdr=%d", m_uwConfiguredSercosAddress);
          break;
        default:
          if (pErrors != nullptr) pErrors->InsertMsg(bit, lLogAdr, "%s", "");
          break;
      }
    }
    p->ulSlavesNotFound++;
  }
  virtualSlave();
}

void CL_SercosDevice::DisconnectSercosSlave(EVTPARAM_CmpOrimSercos3_DisconnectSlaves* p) {
  if (p == nullptr) return;
  p->ulCount++;
  if (g_pSercos3 == nullptr) {
    p->ulErrors++;
  } else if (m_pSercos3Slave != nullptr) {
    // The slave is released only while it still names this device as its partner, so a binding
    // made by another device meanwhile survives. The own pointer is cleared in either case.
    if (m_pSercos3Slave->m_pDevice == this) m_pSercos3Slave->BindDevice(nullptr, 0, nullptr);
    m_pSercos3Slave = nullptr;
    p->ulSlavesDisconnected++;
  } else {
    p->ulSlavesNotConnected++;
  }
  CL_SercosSlave* pSlave = GetSercosSlaveRef();
  // Reached with or without a master or a bound slave, so after a valid event the device is
  // virtual and its working state 0.
  if (pSlave != nullptr) pSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  m_lWorkingState = 0;
}

// ---------------------------------------------------------------------
// IP settings.

int32_t CL_SercosDevice::ParseMasterNet(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask) const {
  // The master of the own slave comes first; g_pSercos3 stands in while no slave is bound. The
  // result is 0 only if both the net and the mask could be parsed.
  CL_Sercos3* pMaster = MasterOf(m_pSercos3Slave);
  if (pMaster == nullptr) pMaster = g_pSercos3;
  if (pMaster == nullptr) return -1;
  char acNet[kIPTextSize] = {}, acMask[kIPTextSize] = {};
  pMaster->GetNetID(acNet);
  pMaster->GetMasterSubnetmask(acMask);
  int32_t r = CL_NetCalculator::ParseIPAddr(acNet, pNetID);
  if (r != 0) return r;
  return CL_NetCalculator::ParseIPAddr(acMask, pMask);
}

int32_t CL_SercosDevice::CalcIdentificationParams() {
  // The boot values are applied on the first call for this object and not again, so later calls do
  // not overwrite newer settings with them.
  if (!m_bBootValuesWritten) {
    WriteParameterBootValues();
    m_bBootValuesWritten = 1;
  }
  const bool bVirtual = m_pSercos3Slave == nullptr;
  // A result other than 0 from HandleSubdeviceSettings ends the work here, and the handling by
  // mode below is skipped. A virtual device does not ask at all.
  if (!bVirtual && HandleSubdeviceSettings() != 0) {
    ShowIPParams(1);
    return 0;
  }
  bool bInRange = false, bInNet = false;
  switch (m_lIPConfigMode) {
    case IPCONFIG_MANUALHW:
      if (!bVirtual) {
        // In this mode the slave is the source: its settings are read into the parameters and
        // checked against the master's net, but nothing is written back to it.
        const int32_t lRead = ReadNRTParamIDNs();
        const int32_t lCheck = CheckIPParams(m_szIPAddress, m_szGateway, &bInRange, &bInNet);
        DEVICE_LOG(1, "CalcIdentificationParams MANUALHW read=%d check=%d\n", lRead, lCheck);
      }
      break;
    case IPCONFIG_MANUALSW:
      if (!bVirtual) {
        // Here the parameters are the source. They go to the slave only if the address lies in the
        // static range and the gateway in the master's net; otherwise CheckIPParams has already
        // reported which of the two failed.
        CheckIPParams(m_szIPAddress, m_szGateway, &bInRange, &bInNet);
        if (bInRange && bInNet) WriteNRTParamIDNs();
      }
      break;
    case IPCONFIG_AUTOCONFIG: {
      CL_Sercos3* pMaster = MasterOf(m_pSercos3Slave);
      if (bVirtual || pMaster == nullptr) break;
      // When the static addresses take up the whole net there is nothing left to compute from.
      // This is the one way out of the method with a result other than 0.
      if (pMaster->m_uwStaticAddressCount == kNoDynamicAddresses) {
        Diag(kDiagNoDynamicAddress, GibLogAdr(), nullptr);
        return -1;
      }
      S_NetCalculatorIPAddr net{}, mask{};
      if (ParseMasterNet(&net, &mask) == 0) SetSubdeviceIPSettings(&net, &mask);
      break;
    }
    default:
      break;
  }
  ShowIPParams(1);
  return 0;
}

// Computes the slave's address from its place in the ring, fills the three texts and sends them.
// The texts stay untouched when the computation fails, because they are written after the last
// test.
int32_t CL_SercosDevice::SetSubdeviceIPSettings(int32_t bNoDevice, CL_SercosSlave* pSlave,
                                                CL_Sercos3Slave* pSercos3Slave, int32_t bHSBOrder,
                                                int32_t bLastSubdevice, int32_t bFinishing, int32_t lLogAdr,
                                                char* pcIPAddress, char* pcSubnetmask, char* pcGateway,
                                                S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask,
                                                uint16_t uwSubdevice) {
  CL_Sercos3* pMaster = MasterOf(pSercos3Slave);
  if (pMaster == nullptr || pcIPAddress == nullptr || pcSubnetmask == nullptr || pcGateway == nullptr ||
      pNetID == nullptr || pMask == nullptr)
    return -1;
  char acPrefix[16] = {};
  // Without a device the message cannot be told apart by logical address, so it names the place in
  // the ring, for example t=5.
  if (bNoDevice) std::snprintf(acPrefix, sizeof acPrefix, "t=%d", pSercos3Slave->m_uwTopologicalAddress);
  // The dynamic addresses follow the static ones. With 100 static addresses, topological address 5
  // and subdevice 0 the host index is 105; subdevice 2 of the same slave gets 107.
  const uint32_t ulHost =
      static_cast<uint32_t>(uwSubdevice) + pMaster->m_uwStaticAddressCount + pSercos3Slave->m_uwTopologicalAddress;
  S_NetCalculatorIPAddr addr{};
  const int32_t r = CL_NetCalculator::GetHostAddress(pNetID, pMask, kHostReserve, ulHost, &addr);
  // An index too large for the net and an address outside the dynamic range give the same
  // diagnosis, but the return codes let a caller tell them apart.
  if (r == CL_NetCalculator::kErrHostIndex) {
    Diag(kDiagNoDynamicAddress, lLogAdr, acPrefix);
    return kErrBeyondNetwork;
  }
  if (r != 0) return r;
  const S_NetCalculatorIPAddrRange range = Range(pMaster->m_rDynamicRange);
  bool bInRange = false;
  if (CL_NetCalculator::IsIPAddrInRange(&addr, &range, &bInRange) != 0 || !bInRange) {
    Diag(kDiagNoDynamicAddress, lLogAdr, acPrefix);
    return kErrOutsideDynamicRange;
  }
  CL_NetCalculator::ToString(&addr, pcIPAddress);
  CL_NetCalculator::ToString(pMask, pcSubnetmask);
  // The slaves get the master's own address as gateway. The texts must be complete before the next
  // call, which sends them.
  pMaster->GetMasterIPAddress(pcGateway);
  // A failed transfer is reported there for each setting and does not change the result, so 0
  // means that the address was computed, not that the slave took it.
  WriteNRTParamIDNs(bNoDevice, pSlave, pSercos3Slave, bHSBOrder, bLastSubdevice, bFinishing, lLogAdr, pcIPAddress,
                    pcSubnetmask, pcGateway, 1, 1, 1);
  return 0;
}

int32_t CL_SercosDevice::SetSubdeviceIPSettings(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask,
                                                uint16_t uwSubdevice) {
  // The member form passes the parameter buffers as destination, so the computed settings also
  // show up in this object's IP parameters.
  return SetSubdeviceIPSettings(0, GetSercosSlaveRef(), m_pSercos3Slave, NeedsNRTHSBOrder(), IsLastSubdevice(),
                                m_bFinishConfigurationActive, GibLogAdr(), m_szIPAddress, m_szSubnetmask, m_szGateway,
                                pNetID, pMask, uwSubdevice);
}

int32_t CL_SercosDevice::SetSubdeviceIPSettings(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask) {
  return SetSubdeviceIPSettings(pNetID, pMask, 0);
}

int32_t CL_SercosDevice::SetSubdeviceIPSettings(uint16_t uwSubdevice) {
  S_NetCalculatorIPAddr net{}, mask{};
  // This form fetches net and mask itself, for callers that do not have them at hand.
  const int32_t r = ParseMasterNet(&net, &mask);
  if (r != 0) return r;
  return SetSubdeviceIPSettings(&net, &mask, uwSubdevice);
}

int32_t CL_SercosDevice::WriteNRTParamIDNs(int32_t bNoDevice, CL_SercosSlave* pSlave, CL_Sercos3Slave* pSercos3Slave,
                                           int32_t bHSBOrder, int32_t bLastSubdevice, int32_t bFinishing,
                                           int32_t lLogAdr, const char* pcIPAddress, const char* pcSubnetmask,
                                           const char* pcGateway, int32_t bIPAddress, int32_t bSubnetmask,
                                           int32_t bGateway) {
  // Subdevices before the last one send nothing and still give 0, unless a configuration is being
  // finished.
  if (!bLastSubdevice && !bFinishing) return 0;
  struct Setting {
    int32_t bSelected;
    uint32_t ulIDN;
    const char* pcText;
    const char* pcName;
  };
  const Setting aSetting[] = {
      {bIPAddress, kIdnIPAddress, pcIPAddress, "IPAddress"},
      {bSubnetmask, kIdnSubnetmask, pcSubnetmask, "Subnetmask"},
      {bGateway, kIdnGateway, pcGateway, "Gateway"},
  };
  for (const Setting& s : aSetting) {
    if (!s.bSelected) continue;
    // A setting that fails gets its own diagnosis and the loop goes on with the next one. The
    // method therefore gives 0 even if none could be written.
    if (WriteNRTIPParamIDN(bNoDevice, pSlave, pSercos3Slave, bHSBOrder, kMinNrtFirmwareVersion, s.ulIDN, s.pcText) ==
        0)
      continue;
    // There is room for 15 characters: t=12,Subnetmask just fits, while with t=123 the last letter
    // is cut off.
    char acText[16] = {};
    if (bNoDevice && pSercos3Slave != nullptr)
      std::snprintf(acText, sizeof acText, "t=%d,%s", pSercos3Slave->m_uwTopologicalAddress, s.pcName);
    else
      std::snprintf(acText, sizeof acText, ",%s", s.pcName);
    Diag(kDiagWriteIPFailed, lLogAdr, acText);
  }
  return 0;
}

int32_t CL_SercosDevice::WriteNRTParamIDNs() {
  return WriteNRTParamIDNs(0, GetSercosSlaveRef(), m_pSercos3Slave, NeedsNRTHSBOrder(), IsLastSubdevice(),
                           m_bFinishConfigurationActive, GibLogAdr(), m_szIPAddress, m_szSubnetmask, m_szGateway, 1, 1,
                           1);
}

int32_t CL_SercosDevice::WriteNRTIPParamIDN(int32_t bNoDevice, CL_SercosSlave* pSlave, CL_Sercos3Slave* pSercos3Slave,
                                            int32_t bHSBOrder, uint32_t ulMinFirmwareVersion, uint32_t ulIDN,
                                            const char* pcText) {
  // The test for an active slave object is left out for slaves without a device, since there
  // pSlave is null. It must stay ahead of the null test below, so that an inactive device gives an
  // error and not 0.
  if (!bNoDevice && (pSlave == nullptr || (pSlave->m_lSlaveType & CL_SercosSlave::SLAVETYPE_ACTIVE) == 0))
    return kErrSlaveNotActive;
  if (pSercos3Slave == nullptr) return 0;
  // Slaves without this communication profile have no IP settings to write. ulMinFirmwareVersion
  // serves the log text only; the profile decides, not the version.
  if (!pSercos3Slave->TestSCP(CL_Sercos3Slave::kScpNrt)) {
    DEVICE_LOG(1, "WriteNRTIPParamIDN IDN=%u: slave firmware below %u takes no IP settings\n", ulIDN,
               ulMinFirmwareVersion);
    return kErrNoScpNrt;
  }
  uint32_t ulValue = 0;
  // bHSBOrder selects the byte order in which this slave expects the address. Text that cannot be
  // converted ends here, before anything is sent.
  const int32_t r = bHSBOrder ? CL_NetCalculator::ToUINT32(pcText, &ulValue)
                              : CL_NetCalculator::ToUINT32LSBOrder(pcText, &ulValue);
  if (r != 0) return r;
  uint16_t auw[2];
  // The service channel takes 16-bit words, so the value is copied over bytewise without changing
  // its order. The length passed on counts bytes: 4, not 2.
  std::memcpy(auw, &ulValue, sizeof ulValue);
  return pSercos3Slave->ServiceDataWriteVariableUser(ulIDN, auw, sizeof ulValue, ServiceTimeout());
}

int32_t CL_SercosDevice::WriteNRTIPParamIDN(uint32_t ulIDN, const char* pcText) {
  return WriteNRTIPParamIDN(0, GetSercosSlaveRef(), m_pSercos3Slave, NeedsNRTHSBOrder(), kMinNrtFirmwareVersion,
                            ulIDN, pcText);
}

int32_t CL_SercosDevice::ReadNRTIPParamIDN(uint32_t ulIDN, char* pcText) {
  CL_SercosSlave* pSlave = GetSercosSlaveRef();
  // Here the type must be exactly active, whereas WriteNRTIPParamIDN tests just the one bit.
  if (pSlave == nullptr || pSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) return kErrSlaveNotActive;
  if (m_pSercos3Slave == nullptr) return 0;
  if (!m_pSercos3Slave->TestSCP(CL_Sercos3Slave::kScpNrt)) return kErrNoScpNrt;
  uint16_t auw[2] = {};
  uint16_t uwAct = 0, uwMax = 0;
  const int32_t r =
      m_pSercos3Slave->ServiceDataReadVariableUser(ulIDN, auw, sizeof auw, &uwAct, &uwMax, ServiceTimeout(), false);
  if (r != 0) return r;
  // uwAct counts bytes, and an address needs four of them; a shorter answer is refused before the
  // words are evaluated.
  if (uwAct < 4) return -1;
  uint32_t ulRaw = 0, ulValue = 0;
  std::memcpy(&ulRaw, auw, sizeof ulRaw);
  CL_NetCalculator::ToUINT32HSBOrder(ulRaw, &ulValue);
  // For a slave with the other byte order the conversion is applied a second time, as the
  // counterpart to the choice made when writing. The copy keeps source and destination apart.
  if (NeedsNRTHSBOrder()) {
    const uint32_t ulOnce = ulValue;
    CL_NetCalculator::ToUINT32HSBOrder(ulOnce, &ulValue);
  }
  return CL_NetCalculator::ToString(ulValue, pcText);
}

int32_t CL_SercosDevice::ReadNRTParamIDNs() {
  struct Setting {
    uint32_t ulIDN;
    char* pcText;
    const char* pcName;
  };
  const Setting aSetting[] = {
      {kIdnIPAddress, m_szIPAddress, "IPAddress"},
      {kIdnSubnetmask, m_szSubnetmask, "Subnetmask"},
      {kIdnGateway, m_szGateway, "Gateway"},
  };
  for (const Setting& s : aSetting) {
    // The slave's answer goes into a copy first, so a failed read leaves the parameter's text as
    // it was.
    char acText[kIPTextSize];
    CopyText(acText, sizeof acText, s.pcText);
    const int32_t r = ReadNRTIPParamIDN(s.ulIDN, acText);
    if (r != 0) {
      Diag(kDiagReadIPFailed, GibLogAdr(), s.pcName);
      // Unlike writing, reading stops at the first failure. Settings read before it have already
      // been taken over.
      return r;
    }
    CopyText(s.pcText, kIPTextSize, acText);
  }
  return 0;
}

// Tests the address against the master's static range and the gateway against the master's net,
// and reports each miss. The result covers the gateway test alone, so callers must look at both
// flags. These are false from the start, unless a null argument ends the call first.
int32_t CL_SercosDevice::CheckIPParams(const char* pcIPAddress, const char* pcGateway, bool* pbInRange,
                                       bool* pbInNet) {
  if (pcIPAddress == nullptr || pcGateway == nullptr || pbInRange == nullptr || pbInNet == nullptr)
    return kErrNullArgument;
  *pbInRange = false;
  *pbInNet = false;
  CL_Sercos3* pMaster = MasterOf(m_pSercos3Slave);
  if (pMaster == nullptr) pMaster = g_pSercos3;
  if (pMaster == nullptr) return -1;
  S_NetCalculatorIPAddr addr{};
  if (CL_NetCalculator::ParseIPAddr(pcIPAddress, &addr) == 0) {
    const S_NetCalculatorIPAddrRange range = Range(pMaster->m_rStaticRange);
    // The result can be ignored: if the text cannot be parsed or the test fails, the flag stays
    // false and the diagnosis below follows.
    CL_NetCalculator::IsIPAddrInRange(&addr, &range, pbInRange);
  }
  if (!*pbInRange) Diag(kDiagNotInStaticRange, GibLogAdr(), nullptr);
  char acNet[kIPTextSize] = {}, acMask[kIPTextSize] = {};
  pMaster->GetNetID(acNet);
  pMaster->GetMasterSubnetmask(acMask);
  // Net and mask are the master's, not the mask set for this device, so a gateway that fits the
  // device's own mask can still be refused.
  const int32_t r = CL_NetCalculator::IsIPAddrInNet(pcGateway, acNet, acMask, kHostReserve, pbInNet);
  if (r != 0) *pbInNet = false;
  if (!*pbInNet) Diag(kDiagGatewayNotInNet, GibLogAdr(), nullptr);
  return r;
}

int32_t CL_SercosDevice::WriteIPPar(void* pBuffer, char* pcBoot, int32_t* pbBootStored, CL_Kel7Par* pPar,
                                    const char* pcName, bool bMask) {
  if (pBuffer == nullptr) return -1;
  const char* pcText = static_cast<const char*>(pBuffer);
  // The first text written is kept as boot value before any test, even while no slave is bound.
  // CalcIdentificationParams applies it later through WriteParameterBootValues. Moving this below
  // the next test would lose the value in that case.
  if (!*pbBootStored) {
    CopyText(pcBoot, kIPTextSize, pcText);
    *pbBootStored = 1;
  }
  if (pPar == nullptr || m_pSercos3Slave == nullptr || m_pSercos3Slave->m_pSercos3 == nullptr) return -1;
  // In the other modes the settings come from the slave or are computed, so a written text is
  // accepted with 0 but has no effect on the parameter.
  if (m_lIPConfigMode != IPCONFIG_MANUALSW) return 0;
  bool bValid = false;
  const int32_t r = bMask ? CL_NetCalculator::IsNetmask(pcText, &bValid) : CL_NetCalculator::IsIPAddrValid(pcText, &bValid);
  if (r == 0 && bValid) {
    // A copy cut to kIPTextSize is handed on, so the caller's buffer, which may be the stored boot
    // text, stays out of it.
    char acText[kIPTextSize];
    CopyText(acText, sizeof acText, pcText);
    // The cast holds because the three callers pass members that RegisterSercosDeviceParameters
    // fills with this very type.
    static_cast<CL_Kel7StringIPPar*>(pPar)->SchreibIPPar(acText);
  } else {
    // Invalid text is reported and dropped; the old value stays and the result is still 0.
    Diag(kDiagInvalidIPText, GibLogAdr(), pcName);
  }
  return 0;
}

int32_t CL_SercosDevice::WriteIPAddressPar(void* pBuffer) {
  return WriteIPPar(pBuffer, m_szIPAddressBoot, &m_bIPAddressBootStored, m_pIPAddressPar, "IPAddress", false);
}

int32_t CL_SercosDevice::WriteSubnetmaskPar(void* pBuffer) {
  return WriteIPPar(pBuffer, m_szSubnetmaskBoot, &m_bSubnetmaskBootStored, m_pSubnetmaskPar, "Subnetmask", true);
}

int32_t CL_SercosDevice::WriteGatewayPar(void* pBuffer) {
  return WriteIPPar(pBuffer, m_szGatewayBoot, &m_bGatewayBootStored, m_pGatewayPar, "Gateway", false);
}

int32_t CL_SercosDevice::WriteParameterBootValues() {
  // A value never written has no boot value to apply.
  int32_t r = 0;
  // The stored flag is already set here, so WriteIPPar does not copy the boot text onto itself.
  // The first failure ends the sequence and the values after it are not applied.
  if (m_bIPAddressBootStored && (r = WriteIPAddressPar(m_szIPAddressBoot)) != 0) return r;
  if (m_bSubnetmaskBootStored && (r = WriteSubnetmaskPar(m_szSubnetmaskBoot)) != 0) return r;
  if (m_bGatewayBootStored && (r = WriteGatewayPar(m_szGatewayBoot)) != 0) return r;
  return 0;
}

int32_t CL_SercosDevice::ReadMACAddressPar(void* pBuffer) {
  CL_SercosSlave* pSlave = GetSercosSlaveRef();
  if (pSlave == nullptr || pSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) return kErrSlaveNotActive;
  if (m_pSercos3Slave == nullptr) return -1;
  if (!m_pSercos3Slave->TestSCP(CL_Sercos3Slave::kScpNrt)) return kErrNoScpNrt;
  uint16_t auw[3] = {};
  uint16_t uwAct = 0, uwMax = 0;
  const int32_t r =
      m_pSercos3Slave->ServiceDataReadVariableUser(kIdnMACAddress, auw, sizeof auw, &uwAct, &uwMax, ServiceTimeout(),
                                                   false);
  if (r != 0) return r;
  // Another length than 6 bytes leaves the text from the last successful read, and that text is
  // what the caller gets. Each byte is shown with two digits, so 0x0a appears as 0a.
  if (uwAct == 6) {
    uint8_t auc[6];
    std::memcpy(auc, auw, sizeof auc);
    std::snprintf(m_szMACAddress, sizeof m_szMACAddress, "%02x:%02x:%02x:%02x:%02x:%02x", auc[0], auc[1], auc[2],
                  auc[3], auc[4], auc[5]);
  }
  // pBuffer may be the member itself, and memcpy must not copy a buffer onto itself. Any other
  // buffer must have room for the whole field.
  if (pBuffer != nullptr && pBuffer != m_szMACAddress) std::memcpy(pBuffer, m_szMACAddress, sizeof m_szMACAddress);
  return 0;
}

void CL_SercosDevice::ShowIPParams(int iDebugLog) {
  static const char kLine[] = "===========================================";
  static_assert(sizeof kLine == 44, "43 signs");
  char aacLine[4][64];
  std::snprintf(aacLine[0], sizeof aacLine[0], "IPConfigMode=%s/%d;", IPConfigModeText(m_lIPConfigMode),
                m_lIPConfigMode);
  std::snprintf(aacLine[1], sizeof aacLine[1], "IPAddress=\"%s\";", m_szIPAddress);
  std::snprintf(aacLine[2], sizeof aacLine[2], "Subnetmask=\"%s\";", m_szSubnetmask);
  std::snprintf(aacLine[3], sizeof aacLine[3], "Gateway=\"%s\";", m_szGateway);
  // With 0 the block goes to standard output, otherwise to the debug log, where it appears only
  // while global debugging is on. CalcIdentificationParams uses the log.
  if (iDebugLog == 0) {
    std::printf("%s\n", kLine);
    for (const auto& ac : aacLine) std::printf("%s\n", ac);
    std::printf("%s\n", kLine);
    return;
  }
  DEVICE_LOG(1, "%s\n", kLine);
  for (const auto& ac : aacLine) DEVICE_LOG(1, "%s\n", ac);
  DEVICE_LOG(1, "%s\n", kLine);
}

// The call concerns the tables of the axes as a whole, not those of this one device.
int32_t CL_SercosDevice::CleanupSubdevices() {
  // Only the axes keep subdevice address tables.
  CL_Axis::CleanupSubdevices();
  return 0;
}
