/*
 * Runs one digital terminal from its parameters to the evaluation of its status byte. TolbusInit()
 * links the power-fail error controllers to the main one and then moves the diagnosis enables into
 * the configuration word; ConfigureModul() sets up the telegram and clears the outputs. After that
 * AnalyzeVQ5Error() turns the received status into power-fail messages and into m_VqOutState.
 * Diagnosis messages come in through SetDiag(), which keeps an output's message only at the
 * terminal that output belongs to.
 */
#include "TolbusVq5Dio.h"

#include <cstdio>
#include <new>

#include "Kel7Bit16Par.h"
#include "Kel7Identifizierbar.h"
#include "Tb6Out.h"
#include "Tb6OutContr.h"
#include "TolbusPC.h"
#include "regAccess.h"

// Only row 0 carries a message, the one AnalyzePowerFailure() inserts; the next row ends the table
// and the rest are zero-initialised.
const UserError ERROR_TB6_VQDIO_POWERFAIL0_7_ERRORS[32] = {
    {0, 271, "PowerFail0-7", BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

const UserError ERROR_TB6_VQDIO_POWERFAIL8_15_ERRORS[32] = {
    {0, 271, "PowerFail 8-15", BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

namespace {

const Kel7ParMethode kNone = nullptr;

constexpr uint8_t kStatusOutputFault = 0x80;
constexpr uint8_t kStatusOverload = 0x02;

int32_t Packed(S_LogicalAddress st) { return CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st); }

}  // namespace

CL_TolbusVq5Dio::CL_TolbusVq5Dio(S_LogicalAddress stLogAdr)
    : CL_TolbusVQ5(stLogAdr, kParAnzahl, kTelegrams, Packed(stLogAdr), true) {
  // Allocation without exceptions can leave either controller null, so later uses have to test the
  // pointer.
  m_pErrorControllerVqDioPowFail07 =
      new (std::nothrow) CL_ErrorController(ERROR_TB6_VQDIO_POWERFAIL0_7_ERRORS, Packed(stLogAdr));
  m_pErrorControllerVqDioPowFail815 =
      new (std::nothrow) CL_ErrorController(ERROR_TB6_VQDIO_POWERFAIL8_15_ERRORS, Packed(stLogAdr));
  RegisterParameter(kTyp);
}

CL_TolbusVq5Dio::~CL_TolbusVq5Dio() {
  // The two enable parameters are not deleted here; RegisterBaseParameter() handed them to Neu().
  delete m_pErrorControllerVqDioPowFail07;
  delete m_pErrorControllerVqDioPowFail815;
}

void CL_TolbusVq5Dio::RegisterBaseParameter() {
  CL_TolbusVQ5::RegisterBaseParameter();
  auto* p07 = new (std::nothrow) CL_Kel7Bit16Par(kBitPF0_7, true, par(kParDiagPF0_7Enable), "EF", "DiagPF0_7Enable",
                                                 this, kNone, kNone, nullptr, nullptr);
  Neu(p07);
  m_pDiagPF0_7Enable = p07;
  auto* p815 = new (std::nothrow) CL_Kel7Bit16Par(kBitPF8_15, true, par(kParDiagPF8_15Enable), "EF",
                                                  "DiagPF8_15Enable", this, kNone, kNone, nullptr, nullptr);
  Neu(p815);
  m_pDiagPF8_15Enable = p815;
}

volatile uint16_t* CL_TolbusVq5Dio::GetVqDioOutPutRef() {
  CL_TolbusTelegramStruct* p = m_pTransmitTelegramStruct[0];
  return p != nullptr ? p->GetDataWordRef(0) : nullptr;
}

volatile uint8_t* CL_TolbusVq5Dio::GetVqDioInputRef() {
  CL_TolbusTelegramStruct* p = m_pReceiveTelegramStruct[0];
  // The inputs follow one status byte and the two-byte output status, so they start at the odd
  // offset 3, hence the byte pointer.
  return p != nullptr ? p->GetDataWordRefWithByteOffset(3) : nullptr;
}

CL_ErrorController* CL_TolbusVq5Dio::GetErrorControllerVqDioPowFailRef(int32_t lPoint) const {
  // Point 7 still belongs to the first group and 8 to the second; the result is also null if the
  // group's controller could not be allocated.
  if (lPoint >= 0 && lPoint <= 7) return m_pErrorControllerVqDioPowFail07;
  if (lPoint >= 8 && lPoint <= 15) return m_pErrorControllerVqDioPowFail815;
  return nullptr;
}

void CL_TolbusVq5Dio::RegisterErrorController() {
  if (m_pErrorControllerVqDioPowFail07 != nullptr)
    m_pErrorControllerVqDioPowFail07->RegHighPrioErrorController(m_pErrorControllerVq5Main);
  if (m_pErrorControllerVqDioPowFail815 != nullptr)
    m_pErrorControllerVqDioPowFail815->RegHighPrioErrorController(m_pErrorControllerVq5Main);
}

void CL_TolbusVq5Dio::SwitchParameterAddress() {
  // Both enables share one configuration word, as bit 4 (0x10) and bit 5 (0x20).
  MoveBitPar(kParDiagPF0_7Enable, GetConfigRef(), kBitPF0_7);
  MoveBitPar(kParDiagPF8_15Enable, GetConfigRef(), kBitPF8_15);
}

int32_t CL_TolbusVq5Dio::TolbusInit() {
  RegisterErrorController();
  TolbusInitBase();
  SwitchParameterAddress();
  return 0;
}

int32_t CL_TolbusVq5Dio::ConfigureModul() {
  ConfigureVQ5(static_cast<uint8_t>(m_lBusAddr), kType, kLength);
  // The outputs start switched off; without a transmit telegram there is no word to clear.
  if (volatile uint16_t* puw = GetVqDioOutPutRef()) regWrite16(puw, 0);
  return 0;
}

void CL_TolbusVq5Dio::AnalyzePowerFailure(uint8_t ucModuleStatus) {
  // The bit numbers of the enables serve for the status byte too, so changing one constant moves
  // both. Status 0x10 reports points 0 to 7, 0x30 both groups.
  if ((ucModuleStatus & (1u << kBitPF0_7)) != 0 && m_pErrorControllerVqDioPowFail07 != nullptr)
    m_pErrorControllerVqDioPowFail07->InsertMsg(0);
  if ((ucModuleStatus & (1u << kBitPF8_15)) != 0 && m_pErrorControllerVqDioPowFail815 != nullptr)
    m_pErrorControllerVqDioPowFail815->InsertMsg(0);
}

bool CL_TolbusVq5Dio::AnalyzeVQ5Error() {
  // When the base declines, the output state and output status keep their values from the last
  // evaluated cycle.
  if (!AnalyzeVQ5ErrorBase()) return false;
  AnalyzePowerFailure(static_cast<uint8_t>(m_uwVQ5ModuleStatus));
  // Without a receive telegram the status reads as all ones.
  const auto ucStatus = static_cast<uint8_t>(GetVQ5ReceivedModuleStatus());
  // The overload bit counts only together with the fault bit: 0x02 gives no fault, 0x80 an open
  // load, 0x82 an overload. All ones therefore reads as an overload.
  if ((ucStatus & kStatusOutputFault) == 0)
    m_VqOutState = kOutNone;
  else
    m_VqOutState = (ucStatus & kStatusOverload) != 0 ? kOutOverload : kOutOpenLoad;
  m_wVQ5OutputStatus = GetVQ5Dio1ReceivedOutputStatus();
  return false;
}

void CL_TolbusVq5Dio::SetDiag(S_DiagMessage* pMsg) {
  if (pMsg == nullptr) return;
  // An output's message concerns the terminal of its group only.
  if (pMsg->stSource.ulModuleType == kOutputModuleType) {
    if (g_pTb6OutContr == nullptr) return;
    auto* pOut = dynamic_cast<CL_Tb6Out*>(
        g_pTb6OutContr->ErmittleInstanzVonLogAdr(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(pMsg->stSource)));
    // Messages of unknown outputs or of another terminal's outputs are dropped here, so an
    // output's fault is stored at one terminal only. The type byte passed below is 0x31000000.
    if (pOut == nullptr || pOut->GetTolbusVq5Dio() != this) return;
    // Another type byte than the terminal's own: stored under the
    // output's.
    CL_DiagProperties::SetDiag(pMsg, static_cast<int>((kOutputModuleType & 0xFF) << 24));
    return;
  }
  CL_DiagProperties::SetDiag(pMsg);
}

void CL_TolbusVq5Dio::ResetDiag() {
  // m_VqOutState is not touched here; the next evaluation in AnalyzeVQ5Error() sets it anew.
  CL_TolbusVQ5::ResetDiag();
  if (m_pErrorControllerVqDioPowFail07 != nullptr) m_pErrorControllerVqDioPowFail07->Reset();
  if (m_pErrorControllerVqDioPowFail815 != nullptr) m_pErrorControllerVqDioPowFail815->Reset();
}

void CL_TolbusVq5Dio::ShowVqDio() {
  printf("CL_TolbusVq5Dio::ShowVqDio 0x%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  if (CL_TolbusPC* p = GetMaster())
    printf("Parent: 0x%x %s\n", static_cast<unsigned>(p->GibLogAdr()), p->GibName());
  printf("this: %p\n", static_cast<void*>(this));
  printf("m_VqOutState: %d\n", static_cast<int>(m_VqOutState));
  if (m_pErrorControllerVqDioPowFail07 != nullptr) m_pErrorControllerVqDioPowFail07->ShowErrorController();
  if (m_pErrorControllerVqDioPowFail815 != nullptr) m_pErrorControllerVqDioPowFail815->ShowErrorController();
  printf("m_pDiagPF0_7Enable: %p m_pDiagPF8_15Enable: %p\n", static_cast<void*>(m_pDiagPF0_7Enable),
         static_cast<void*>(m_pDiagPF8_15Enable));
  fflush(stdout);
}
