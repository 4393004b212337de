/*
 * Implements the controller object for the PC board by joining the general controller with the
 * board's battery register, EEPROM, interrupt, error and event handling. The constructor registers
 * the battery parameters and fixes the axis limits; InitAfterNewObject then brings the board parts
 * up in a set order, and Cycle serves events and the watchdog. The FPGA, NVRAM, Sercos and
 * watchdog parts are reached through global pointers tested at each use, so an absent part yields
 * a neutral answer such as 0, null or -1. The battery delay links several paths: a parameter write
 * arms it, a diagnosis reset starts it and the error register's battery bit leads to its
 * evaluation.
 */
#include "QuorvaneBoardPC.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Eeprom.h"
#include "EepromSpiBus.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "Kel7Parameter.h"
#include "PciDevice.h"
#include "QuorvaneAxisSercCycleContr.h"
#include "QuorvaneOutGrp.h"
#include "QuorvanePCErrors.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCNeighbours.h"
#include "QuorvanePCNvram.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvanePCResetWD.h"
#include "ifLib.h"
#include "intLib.h"
#include "regAccess.h"
#include "portIo.h"
#include "sysLib.h"

CL_QuorvanePC* g_pQuorvanePC = nullptr;

namespace {
using PN = CL_QuorvanePCNeighbours;
constexpr const char* kSeparator = "============================================================\n";
}  // namespace

CL_QuorvanePC::CL_QuorvanePC(int32_t lLogAdr, const char* pcName)
    : CL_Quorvane(lLogAdr, pcName),
      CL_QuorvaneBatteryStateRegBase(kUserErrorBatteryLow, kUserErrorPowerFail),
      CL_EepromSerialHWCodeBase(kUserErrorEeprom),
      CL_QuorvanePCIntContr(static_cast<uint32_t>(sysVectorIRQ0)) {
  // From here on the battery seam near the end of the unit can reach this object.
  g_pQuorvanePC = this;
  // If the allocation fails the pointer is null, and the battery code then skips its reports and
  // starts no delay on a diagnosis reset.
  m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_QUORVANE_PC, GibLogAdr());
  UnderControllerType([this] {
    const int32_t a = kParLogAdr;
    // The pointer is kept because the parameter's write method, SetBatteryLowWarningDelay, stores
    // the value through the parameter itself before it derives the milliseconds and the task
    // state.
    m_pBatteryLowWarningDelayPar = Own(new (std::nothrow) CL_Kel7FloatPar(
        0.0f, kMaxWarningDelayHours, 0.0f, a | kParBatteryLowWarningDelay, "EF", "BatteryLowWarningDelay", this,
        &m_fBatteryLowWarningDelay, nullptr, Kel7Methode(&CL_QuorvanePC::SetBatteryLowWarningDelay), nullptr, this));
    // This parameter has no variable behind it: each read calls GetBatteryLowWarningTime, which
    // works out the hours left at that moment.
    Own(new (std::nothrow) CL_Kel7FloatPar(1.17e-38f, 3.4e38f, 0.0f, a | kParBatteryLowWarningTime, "AF",
                                           "BatteryLowWarningTime", this,
                                           Kel7Methode(&CL_QuorvanePC::GetBatteryLowWarningTime), nullptr, this,
                                           nullptr));
    // The parameter reads the enum through an int32_t pointer, so an enum of another size would
    // make it read the wrong bytes.
    static_assert(sizeof(m_BatteryLowWarningTaskState) == sizeof(int32_t), "the state is a 32-bit word");
    Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, a | kParBatteryLowWarningDelayTaskState, "AD",
                                           "BatteryLowWarningDelayTaskState", this,
                                           reinterpret_cast<int32_t*>(&m_BatteryLowWarningTaskState), nullptr,
                                           nullptr, nullptr, nullptr));
  });
  // The NVRAM and FPGA objects must exist before this constructor runs. Otherwise no limits object
  // is made, GetAxisMaxCount answers 0 and GetSercosCycleTimeValid refuses every code.
  if (g_pQuorvanePCNvram != nullptr && g_pQuorvanePCFpga != nullptr) {
    CL_Eeprom* pEeprom = CL_QuorvanePCFpga::m_pEeprom;
    S_EepromTypePlate st{};
    if (pEeprom != nullptr) st = pEeprom->GetTypePlate();
    // A missing EEPROM passes null and leaves 99 axes for each cycle time. The local record may go
    // out of scope afterwards, since the limits object copies the counts and keeps no pointer to
    // it.
    m_pAxisSercCycleContr = new (std::nothrow)
        CL_QuorvaneAxisSercCycleContr(pEeprom != nullptr ? reinterpret_cast<const uint8_t*>(&st) : nullptr);
  }
}

CL_QuorvanePC::~CL_QuorvanePC() {
  // The parameters go first, because they hold pointers to this object and its variables.
  for (int i = 0; i < m_iOwnPar; ++i) delete m_apOwnPar[i];
  delete m_pAxisSercCycleContr;
  delete m_pErrorController;
  // Cleared only if it still names this object, so destroying an older instance does not cut off a
  // newer one.
  if (g_pQuorvanePC == this) g_pQuorvanePC = nullptr;
}

CL_Kel7Par* CL_QuorvanePC::Own(CL_Kel7Par* pPar) {
  // The pointer is noted for the destructor and handed back unchanged, so a creation can be
  // wrapped in place; a failed allocation passes through as null and takes no slot.
  if (pPar != nullptr && m_iOwnPar < kMaxOwnPar) m_apOwnPar[m_iOwnPar++] = pPar;
  return pPar;
}

int32_t CL_QuorvanePC::InitAfterNewObject() {
  CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  // The PCI device is taken from the FPGA object before the base class and the board parts are
  // initialised, so it is already set while they run.
  if (pFpga != nullptr) m_pPciDevicePC = pFpga->m_pPciDevice;
  m_pPciDevice = m_pPciDevicePC;
  CL_Quorvane::InitAfterNewObject();
  if (pFpga != nullptr) pFpga->Init();
  if (g_pQuorvanePCNvram != nullptr) g_pQuorvanePCNvram->Init();
  ResetBatteryStatRegister();
  CL_QuorvanePCErrorContr::Init();
  CL_QuorvanePCEventContr::Init();
  // This needs the NVRAM object initialised above. The bit has to be read before
  // AnalyzeBatteryStatRegister acknowledges it, or the power fail would be missed here; the
  // battery reset above touches bit 0 only.
  if (g_pQuorvanePCNvram != nullptr) g_pQuorvanePCNvram->SetPowerFailBitState(GetPowerFailState());
  CL_QuorvanePCIntContr::Init();
  if (TestHwType(GLOBAL_HW_TYPE_0)) {
    SetEnableDigInSpi(true);
    SetEnableDigOutSpi(true);
    SetEnableAnalogInSpi(true);
    SetEnableDigInRevPowerFail(true);
  }
  RegisterDisplayParameters();
  return 0;
}

// The display's three timings, when the display is there: its own words
// are the parameters' variables.
void CL_QuorvanePC::RegisterDisplayParameters() {
  // All or nothing: if one accessor is unset, or one of them returns null, none of the three
  // parameters is made. The display's words must outlive the parameters, which point straight at
  // them.
  if (PN::m_pfnLcdDelay2ButtonsPressRef == nullptr || PN::m_pfnLcdDelay3ButtonsPressRef == nullptr ||
      PN::m_pfnLcdModeChangeLockRef == nullptr)
    return;
  uint32_t* pul2 = PN::m_pfnLcdDelay2ButtonsPressRef();
  uint32_t* pul3 = PN::m_pfnLcdDelay3ButtonsPressRef();
  uint32_t* pulLock = PN::m_pfnLcdModeChangeLockRef();
  if (pul2 == nullptr || pul3 == nullptr || pulLock == nullptr) return;
  UnderControllerType([&] {
    const int32_t a = kParLogAdr;
    Own(new (std::nothrow) CL_Kel7Uint32Par(0, 10000, 0, a | kParDelay2ButtonsPress, "ED", "Delay_2ButtonsPress",
                                            this, pul2, nullptr, nullptr, nullptr, nullptr));
    Own(new (std::nothrow) CL_Kel7Uint32Par(0, 10000, 5000, a | kParDelay3ButtonsPress, "ED", "Delay_3ButtonsPress",
                                            this, pul3, nullptr, nullptr, nullptr, nullptr));
    Own(new (std::nothrow) CL_Kel7Uint32Par(0, 300, 30, a | kParModeChangeLock, "ED", "ModeChangeLock", this, pulLock,
                                            nullptr, nullptr, nullptr, nullptr));
  });
}

void CL_QuorvanePC::Cycle() {
  // Without the FPGA object neither step runs. The watchdog is triggered last, so an event read
  // that never returns also leaves it untriggered.
  if (g_pQuorvanePCFpga == nullptr) return;
  ReadEventRegister();
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->TriggerWD();
}

int CL_QuorvanePC::GetAxisMaxCount(int iCycleTimeCode) {
  return m_pAxisSercCycleContr != nullptr ? static_cast<int>(m_pAxisSercCycleContr->GetAxisMaxCount(iCycleTimeCode))
                                          : 0;
}

bool CL_QuorvanePC::GetSercosCycleTimeValid(int iCycleTimeCode) {
  // Without a limits object no code is valid; with one, a code other than 1, 2 and 4 is accepted.
  return m_pAxisSercCycleContr != nullptr && m_pAxisSercCycleContr->GetSercosCycleTimeValid(iCycleTimeCode);
}

int CL_QuorvanePC::GetNVMemSize() {
  return g_pQuorvanePCNvram != nullptr ? static_cast<int>(g_pQuorvanePCNvram->m_ulNvramSize) : 0;
}

uint16_t CL_QuorvanePC::GetConfigReg() {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pFirmwareReg == nullptr) return 0;
  // The configuration is the upper half of the 32-bit register: 0x12345678 gives 0x1234.
  return static_cast<uint16_t>(regRead32(&pFpga->m_pFirmwareReg->lValue) >> 16);
}

uintptr_t CL_QuorvanePC::GetSerconRegBaseAddress() {
  const CL_QuorvanePCOrfbusQk1Serc* p = g_pQuorvanePCOrfbusQk1Serc;
  return p != nullptr ? reinterpret_cast<uintptr_t>(p->m_pSercosReg) : 0;
}

uintptr_t CL_QuorvanePC::GetSerconDPMBaseAddress() {
  const CL_QuorvanePCOrfbusQk1Serc* p = g_pQuorvanePCOrfbusQk1Serc;
  return p != nullptr ? reinterpret_cast<uintptr_t>(p->m_pSercosDpm) : 0;
}

int CL_QuorvanePC::GetSerconIRQ() {
  const CL_QuorvanePCOrfbusQk1Serc* p = g_pQuorvanePCOrfbusQk1Serc;
  // The address getters answer 0 when there is no Sercos object, but here 0 could be a real
  // interrupt number, so -1 marks its absence.
  return p != nullptr ? static_cast<int>(p->m_lSercosIrq) : -1;
}

CL_Eeprom* CL_QuorvanePC::GetEepromRef() {
  // The EEPROM pointer is a static member and could be read without an FPGA object; the test ties
  // it to the object's existence all the same.
  return g_pQuorvanePCFpga != nullptr ? CL_QuorvanePCFpga::m_pEeprom : nullptr;
}

void CL_QuorvanePC::ResetIO() {
  // Resets the digital outputs and does not call the base class version.
  if (g_pQuorvaneOutGrp != nullptr) CL_QuorvaneOutGrp::ResetDigOut();
}

void CL_QuorvanePC::ResetDiag() {
  // Must come before anything that clears the errors: the delay starts only while the battery-low
  // error is still set.
  ResetBatteryMessageandCreateBatteryLowWarningDelay();
  CL_Quorvane::ResetDiag();
}

CL_ErrorController* CL_QuorvanePC::GetErrorControllerBaseRef() { return m_pErrorController; }

int CL_QuorvanePC::GetIpAddrString(char* pcBuffer, size_t ulLength) {
  if (pcBuffer == nullptr || ulLength == 0) return -1;
  char ac[INET_ADDR_LEN] = {};
  const STATUS s = ifAddrGet(g_pcEthernetContrName, ac);
  ac[sizeof ac - 1] = '\0';
  // A failed query yields an empty string together with -1, so the caller's buffer is terminated
  // either way. A buffer shorter than the address gets it cut off, still with 0.
  if (s != OK) ac[0] = '\0';
  snprintf(pcBuffer, ulLength, "%s", ac);
  return s == OK ? 0 : -1;
}

volatile uint8_t* CL_QuorvanePC::GetBatteryStateRef() {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pBatteryStateReg == nullptr) return nullptr;
  return &pFpga->m_pBatteryStateReg->ucBatteryState;
}

int32_t CL_QuorvanePC::SetBatteryLowWarningDelay(void* pBuffer) {
  CL_Kel7Par* pPar = m_pBatteryLowWarningDelayPar;
  if (pPar == nullptr) return -101;
  // SchreibPar puts the new value into m_fBatteryLowWarningDelay, which is read back below; if it
  // refuses the value, the state and the milliseconds stay as they were.
  const int32_t r = pPar->SchreibPar(pBuffer);
  if (r != 0) return r;
  const float f = m_fBatteryLowWarningDelay;
  // A running delay keeps its state, and with it its task and recorded end time; the new length
  // counts from the next start.
  if (GetBatteryLowWarningState() != BATTERY_WARNING_TASKSTATE_RUNNING)
    SetBatteryLowWarningState(f > 0.0f ? BATTERY_WARNING_TASKSTATE_ARMED_DELAY
                                       : BATTERY_WARNING_TASKSTATE_ARMED_NO_DELAY);
  // Within 0 to 50 hours: at most 180000000 ms, well inside 32 bits.
  m_ulBatteryLowWarningDelayinMS = static_cast<uint32_t>(static_cast<double>(f) * 3600000.0);
  return 0;
}

int32_t CL_QuorvanePC::GetBatteryLowWarningTime(void* pBuffer) {
  const float f = GetBatteryLowWarningTimeinFloat();
  // Copied as bytes, so the buffer needs room for a float but no particular alignment.
  std::memcpy(pBuffer, &f, sizeof f);
  return 0;
}

void CL_QuorvanePC::Show() {
  printf("%s", kSeparator);
  ShowParTab(0, 0);
  printf("GetBatteryStateRef() = 0x%lx\n",
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetBatteryStateRef())));
  printf("m_pPciDevicePC = 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pPciDevicePC)));
  if (m_pPciDevicePC != nullptr) m_pPciDevicePC->Show();
  printf("m_pErrorController = 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pErrorController)));
  printf("%s", kSeparator);
  fflush(stdout);
  CL_Quorvane::Show();
  if (g_pQuorvanePCFpga != nullptr) g_pQuorvanePCFpga->Show();
  if (g_pQuorvanePCNvram != nullptr) g_pQuorvanePCNvram->Show();
  if (g_pQuorvanePCOrfbusQk1Serc != nullptr) g_pQuorvanePCOrfbusQk1Serc->Show();
  CL_QuorvanePCIntContr::Show();
  CL_QuorvanePCErrorContr::Show();
  CL_QuorvanePCEventContr::Show();
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->Show();
  printf("%s", kSeparator);
  fflush(stdout);
}

namespace {

// The error register's battery bit: the board object evaluates its
// battery register.
void AnalyzeBatteryStatRegister() {
  // Does nothing while no board object exists, so the error controller may call it before
  // construction or after destruction.
  if (g_pQuorvanePC != nullptr) g_pQuorvanePC->AnalyzeBatteryStatRegister();
}

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeBatteryStatRegister, &AnalyzeBatteryStatRegister);

int QuorvanePCShowLpc(void) {
  for (const int32_t lDevice : {0x24C0, 0x2440}) {
    CL_PciDevice lpc(lDevice, 0x8086, 0, 0);
    // Both device ids are probed in turn, and one that is not found is skipped without output.
    if (!lpc.GetDeviceSearchState()) continue;
    lpc.Show();
    const uint32_t ulPmBase = lpc.ReadPciDeviceLongWord(0x40);
    printf("Reg 0x40 PMBASE = 0x%x\n", ulPmBase);
    // Bit 0 is a flag and not part of the port address, so it is masked off: a PMBASE of 0x1001
    // gives 0x1000, and SMI_EN is then read at port 0x1030.
    const uint32_t ulPort = (ulPmBase & ~1u & 0xFFFFu) + 0x30;
    printf("SMI_EN (0x%x) = 0x%x\n", ulPort, sysInLong(ulPort));
  }
  fflush(stdout);
  return 0;
}
