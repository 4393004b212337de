/*
 * Drives one output through a bit of the terminal's transmit word and turns the terminal's
 * feedback into a diagnosis for that output. Init ties the parameters to the shared words of
 * terminal and group and ranks the error controllers; it should run before the cyclic evaluation.
 * AnalyzeTolbusOutputState then combines the terminal's fault kind with its per-output status
 * word, sends the message and sets m_VqOutState, which the Status parameter reads. The same method
 * lets that state age out once the fault is gone.
 */
#include "Tb6Out.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "IOGBase.h"
#include "Kel7Bit16Par.h"
#include "Tb6OutG.h"
#include "TolbusVq5Dio.h"

// The first column is the bit handed to the error controller when a message is inserted. The chain
// row has no text because the evaluation supplies it, and the END_OF_ERROR_TABLE row closes the
// used part; the remaining entries are zero.
const UserError ERROR_TB6_VQDIO_OUTPUT_ERRORS[32] = {
    {CL_Tb6Out::kBitOpenLoad, 272, "Openload", NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {CL_Tb6Out::kBitOverload, 272, "Overload", NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {CL_Tb6Out::kBitChain, 307, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

CL_Tb6OutParStatus::CL_Tb6OutParStatus(int32_t lLogAdr, CL_Tb6Out* pOut)
    : CL_Kel7Int32Par(0, 2, 0, lLogAdr, "AF", "Status", pOut, Kel7Methode(&CL_Tb6OutParStatus::ReadStatusPar),
                      nullptr, nullptr, nullptr),
      m_pOut(pOut) {}

int32_t CL_Tb6OutParStatus::ReadStatusPar(void* pBuffer) {
  const int32_t l = m_pOut != nullptr ? m_pOut->m_VqOutState : 0;
  // Copies four bytes, so the buffer must hold an int32_t but need not be aligned for one.
  std::memcpy(pBuffer, &l, sizeof l);
  return 0;
}

volatile uint16_t* CL_Tb6OutParStatus::GetTolbusOutPutRef() {
  return m_pOut != nullptr ? m_pOut->GetTolbusOutPutRef(0) : nullptr;
}

// Returns the status word by value, not a reference to it; 0 can mean no flagged output as well as
// no terminal.
uint16_t CL_Tb6OutParStatus::GetTolbusOutStateRef() {
  CL_TolbusVq5Dio* p = m_pOut != nullptr ? m_pOut->GetTolbusVq5Dio() : nullptr;
  return p != nullptr ? p->GetVQ5Dio1ReceivedOutputStatus() : 0;
}

uint16_t CL_Tb6OutParStatus::GetTolbusGetVQ5ModuleState() {
  CL_TolbusVq5Dio* p = m_pOut != nullptr ? m_pOut->GetTolbusVq5Dio() : nullptr;
  return p != nullptr ? static_cast<uint16_t>(p->GetVQ5ReceivedModuleStatus()) : 0;
}

CL_Tb6Out::CL_Tb6Out(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lParAnzahl, pContr),
      CL_DiagProperties(lLogAdr, this, true, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, 0, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                        static_cast<int>(0xFFFF0000u)) {
  // Owned by this object and deleted in the destructor; the deleted copy operations keep it from
  // being freed twice.
  m_pErrorControllerOut = new (std::nothrow) CL_ErrorController(ERROR_TB6_VQDIO_OUTPUT_ERRORS, lLogAdr);
  if (m_pErrorControllerOut == nullptr) _assert_suspend("CL_Tb6Out: no memory for the error controller\n");
  RegisterParameter(0);
}

CL_Tb6Out::~CL_Tb6Out() {
  // Counterpart of the RegisterName call in RegisterBaseParameter, with the same parameter number.
  io_base::FreeName(this, kParName);
  delete m_pErrorControllerOut;
}

void CL_Tb6Out::RegisterBaseParameter() {
  // The bit first comes from the object's address; Init later replaces it with the bit it is
  // given.
  const int32_t lBit = GetBit();
  auto* pValue = new (std::nothrow)
      CL_Kel7Bit16Par(lBit, false, kTyp | kParValue, "ED", "Value", this, nullptr, nullptr, nullptr, nullptr);
  Neu(pValue);
  m_pValue = pValue;
  auto* pStatus = new (std::nothrow) CL_Tb6OutParStatus(kTyp | kParStatus, this);
  Neu(pStatus);
  m_pStatus = pStatus;
  auto* pEnable = new (std::nothrow) CL_Kel7Bit16Par(lBit, true, kTyp | kParEnableDiagMsg, "EF", "EnableDiagMsg",
                                                     this, nullptr, nullptr, nullptr, nullptr);
  Neu(pEnable);
  m_pEnableDiagMsg = pEnable;
  io_base::RegisterName(this, kTyp, kParName, false);
}

// Null without a parent or with a parent of another type. The terminal, bus address and both word
// references depend on this lookup and pass the broken chain on as null or -1.
CL_Tb6OutG* CL_Tb6Out::GetTb6OutG() const { return dynamic_cast<CL_Tb6OutG*>(GetObjParent()); }

CL_TolbusVq5Dio* CL_Tb6Out::GetTolbusVq5Dio() const {
  CL_Tb6OutG* pG = GetTb6OutG();
  return pG != nullptr ? pG->GetTolbusVq5Dio() : nullptr;
}

int32_t CL_Tb6Out::GetBusAddr() const {
  CL_Tb6OutG* pG = GetTb6OutG();
  return pG != nullptr ? pG->GetBusAddr() : -1;
}

volatile uint16_t* CL_Tb6Out::GetTolbusOutPutRef(int32_t) const {
  CL_Tb6OutG* pG = GetTb6OutG();
  return pG != nullptr ? pG->GetTolbusOutPutRef() : nullptr;
}

uint16_t* CL_Tb6Out::GetTolbusOutMaskRef(int32_t) const {
  CL_Tb6OutG* pG = GetTb6OutG();
  return pG != nullptr ? pG->GetTolbusOutMaskRef() : nullptr;
}

// The three steps are independent: each is skipped if its link is missing, and the result is 0
// even if nothing was bound. The evaluation works with GetBit() and not with lBit, so lBit has to
// be the same point for the value and its diagnosis to concern one output.
int32_t CL_Tb6Out::Init(int32_t, int32_t lBit) {
  CL_TolbusVq5Dio* pT = GetTolbusVq5Dio();
  // Output messages rank below the terminal's power fail of the
  // output's group of eight.
  if (pT != nullptr && m_pErrorControllerOut != nullptr)
    m_pErrorControllerOut->RegHighPrioErrorController(pT->GetErrorControllerVqDioPowFailRef(lBit));
  if (volatile uint16_t* puw = GetTolbusOutPutRef(0); puw != nullptr && m_pValue != nullptr) {
    void* pVar = const_cast<uint16_t*>(puw);
    // The object's table and the parameter both get the new address, and the bit number follows,
    // because the word is shared with the terminal's other outputs.
    SetzeParAdr(kTyp | kParValue, pVar);
    m_pValue->SetParAdr(pVar);
    m_pValue->SetBitnummer(lBit);
  }
  if (uint16_t* puwMask = GetTolbusOutMaskRef(0); puwMask != nullptr && m_pEnableDiagMsg != nullptr) {
    SetzeParAdr(kTyp | kParEnableDiagMsg, puwMask);
    m_pEnableDiagMsg->SetParAdr(puwMask);
    m_pEnableDiagMsg->SetBitnummer(lBit);
  }
  return 0;
}

void CL_Tb6Out::AnalyzeTolbusOutputState(bool bTerminalError) {
  uint8_t ucEnable = 0;
  // Read through the parameter, so it follows the group's mask bit after Init and the parameter's
  // own storage before. Without the parameter the diagnosis counts as disabled.
  if (m_pEnableDiagMsg != nullptr) m_pEnableDiagMsg->LesePar(&ucEnable);
  if (ucEnable == 0) {
    // Disabling clears a shown fault at once instead of letting it age.
    m_VqOutState = 0;
    return;
  }
  CL_Tb6OutG* pG = GetTb6OutG();
  CL_TolbusVq5Dio* pT = pG != nullptr ? pG->GetTolbusVq5Dio() : nullptr;
  // With a broken chain there is no feedback to judge, so the method leaves here and the last
  // state neither changes nor ages. The text tells which link is missing, the group or the
  // terminal.
  if (pT == nullptr) {
    if (m_pErrorControllerOut != nullptr)
      // Sent again on every evaluation, not only once until the reset.
      m_pErrorControllerOut->InsertMsgText(kBitChain, GibLogAdr(), false, true, "%s",
                                           pG == nullptr ? "GetTb6OutG() = 0" : "pTolbusVq5DioTemp = 0");
    return;
  }
  // The status word tells which outputs are faulty, the terminal's state only which kind of fault
  // it is. Output number 4 has bit 3 and is concerned when 0x0008 is set.
  if (bTerminalError && (pT->GetVQ5Dio1ReceivedOutputStatus() & (1u << GetBit())) != 0) {
    const int32_t lTerminalState = pT->m_VqOutState;
    // Any other terminal state is not taken as a fault of this output and falls through to the
    // ageing below.
    if (lTerminalState == CL_TolbusVq5Dio::kOutOverload || lTerminalState == CL_TolbusVq5Dio::kOutOpenLoad) {
      const bool bOverload = lTerminalState == CL_TolbusVq5Dio::kOutOverload;
      if (m_pErrorControllerOut != nullptr)
        m_pErrorControllerOut->InsertMsg(bOverload ? kBitOverload : kBitOpenLoad, GibLogAdr());
      m_VqOutState = lTerminalState;
      // Each new fault restarts the ageing, so the state is held for the full time after the last
      // one.
      m_lNoModuleErrorCount = 0;
      return;
    }
  }
  if (m_VqOutState == 0) return;
  // With kAgeing 3, the first three evaluations without a fault raise the counter from 0 to 3 and
  // the fourth clears the state and the counter.
  if (m_lNoModuleErrorCount >= kAgeing) {
    m_VqOutState = 0;
    m_lNoModuleErrorCount = 0;
  } else {
    ++m_lNoModuleErrorCount;
  }
}

void CL_Tb6Out::ResetDiag() {
  // The inherited part is reset first, then the output's own error controller. The fault state is
  // left alone here and goes only by ageing or by disabling the diagnosis.
  CL_DiagProperties::ResetDiag();
  if (m_pErrorControllerOut != nullptr) m_pErrorControllerOut->Reset();
}

void CL_Tb6Out::Show() {
  printf("CL_Tb6Out:: Show 0x%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  printf("GetTolbusOutMaskRef()  =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetTolbusOutMaskRef(0))));
  printf("GetTolbusOutPutRef()   =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetTolbusOutPutRef(0))));
  if (m_pErrorControllerOut != nullptr) m_pErrorControllerOut->ShowErrorController();
  CL_Tb6OutG* pG = GetTb6OutG();
  printf("GetTb6OutG()           =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pG)));
  printf("m_VqOutState: %d\n", static_cast<int>(m_VqOutState));
  printf("m_lNoModuleErrorCount: %d\n", static_cast<int>(m_lNoModuleErrorCount));
  printf("GetBusAddr(): %d\n", static_cast<int>(GetBusAddr()));
  CL_TolbusVq5Dio* pT = GetTolbusVq5Dio();
  printf("GetTolbusVq5Dio()      =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pT)));
  if (pT != nullptr) {
    // Read once, so the printed word and the yes or no derived from it belong together.
    const uint16_t uw = pT->GetVQ5Dio1ReceivedOutputStatus();
    printf("OutputStatus: 0x%04x output faulty: %s\n", uw, (uw & (1u << GetBit())) != 0 ? "yes" : "no");
  }
  fflush(stdout);
}
