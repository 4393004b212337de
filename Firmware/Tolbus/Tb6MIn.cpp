/*
 * Turns a latch block of the board FPGA and one bit of a terminal's input word into a touch-probe
 * input. Each register access climbs from the input to its group, terminal and bus master, derives
 * channel and slot from them and picks the block, or falls back to a shared dummy word. Init binds
 * the value and the counter once, while the edge, start, flag and reset words are looked up again
 * on each use. Arming goes through the base first and then to the registers; a latched event comes
 * back through ProcessTP into the base's evaluation.
 */
#include "Tb6MIn.h"

#include <cstdio>

#include "Kel7Bit16Par.h"
#include "QuorvanePCFpga.h"
#include "Tb6InG.h"
#include "TolbusPC.h"
#include "TolbusVq5Dio.h"
#include "intLib.h"
#include "regAccess.h"

volatile uint32_t g_lTb6MInDummy = 0;

namespace {

int32_t BitOf(int32_t lLogAdr) {
  const int32_t k = static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) >> 16) & 0xFF);
  // Number 1 gives bit 0 and number 17 bit 0 again. Number 0 would leave -1 after the first
  // remainder, so 16 is added before the second one, which gives 15.
  return ((k - 1) % CL_Tb6MIn::kInputs + CL_Tb6MIn::kInputs) % CL_Tb6MIn::kInputs;
}

}  // namespace

CL_Tb6MIn::CL_Tb6MIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOMInBase(lLogAdr, kParAnzahl, BitOf(lLogAdr), StandardDescs(kClassTerminal), nullptr, pContr),
      CL_QuorvanePCTpHwCounter(this) {
  m_dIODelay = kIODelay;
  // Both values state the same tick, once as 0.00001 seconds and once as 10 microseconds, and have
  // to be changed together.
  m_dCounterResolution = kCounterResolution;
  m_uwCounterResolutionUs = kCounterDivider;
}

CL_Tb6MIn::~CL_Tb6MIn() = default;

// Null without a parent or with a parent that is no input group; the lookups below pass that on as
// null, -1 or kErrNoBlock.
CL_Tb6InG* CL_Tb6MIn::GetTb6InG() const { return dynamic_cast<CL_Tb6InG*>(GetObjParent()); }

CL_TolbusVq5Dio* CL_Tb6MIn::GetTerminal() const {
  CL_Tb6InG* pG = GetTb6InG();
  return pG != nullptr ? pG->GetTolbusVq5Dio() : nullptr;
}

int32_t CL_Tb6MIn::GetBusAddr() const {
  CL_Tb6InG* pG = GetTb6InG();
  return pG != nullptr ? pG->GetBusAddr() : -1;
}

namespace {

// The channel (master's bus channel) and the slot of a terminal, both
// kErrNoBlock when either is missing.
bool ChannelSlot(CL_TolbusVq5Dio* pT, int32_t* plChannel, int32_t* plSlot) {
  *plChannel = *plSlot = CL_Tb6MIn::kErrNoBlock;
  if (pT == nullptr) return false;
  CL_TolbusPC* pM = pT->GetMaster();
  const int32_t c = pM != nullptr ? pM->GetChannel() : -1;
  const int32_t m = pT->m_lModulIndex;
  // Both values become factors of an array index in Block, so the range check here is what keeps
  // that index inside the table.
  if (c < 0 || c >= CL_QuorvanePCFpga::kTolbusChannels || m < 0 || m >= CL_QuorvanePCFpga::kTolbusMessInModules)
    return false;
  *plChannel = c;
  *plSlot = m;
  return true;
}

}  // namespace

int32_t CL_Tb6MIn::GetTolbusIndex() const {
  int32_t c = 0, m = 0;
  ChannelSlot(GetTerminal(), &c, &m);
  return c;
}

int32_t CL_Tb6MIn::GetVq5ModulIndex() const {
  int32_t c = 0, m = 0;
  ChannelSlot(GetTerminal(), &c, &m);
  return m;
}

S_QuorvanePCFpgaTolbusMessIn* CL_Tb6MIn::Block() const {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr) return nullptr;
  int32_t c = 0, m = 0;
  if (!ChannelSlot(GetTerminal(), &c, &m)) return nullptr;
  // With four slots per channel, channel 1 and slot 2 give entry 1 * 4 + 2 = 6. The entry itself
  // may be null, which the callers check.
  return pFpga->m_pTolbusMessInReg[c * CL_QuorvanePCFpga::kTolbusMessInModules + m];
}

volatile uint32_t* CL_Tb6MIn::Ref(uint32_t ulOff) const {
  S_QuorvanePCFpgaTolbusMessIn* p = Block();
  // Accesses without a block land in this one word, shared by all such inputs, so callers need no
  // null check and arming still returns the base's answer.
  if (p == nullptr) return &g_lTb6MInDummy;
  return reinterpret_cast<volatile uint32_t*>(reinterpret_cast<uint8_t*>(p) + ulOff);
}

volatile uint32_t* CL_Tb6MIn::GetTolbusTPCaptureCounterRef(int32_t i) const {
  S_QuorvanePCFpgaTolbusMessIn* p = Block();
  // The index is checked here because the edge word follows the sixteen counters; index 16 gets
  // the dummy word.
  if (p == nullptr || i < 0 || i >= kInputs) return &g_lTb6MInDummy;
  return &p->lCaptureCounter[i];
}

int32_t CL_Tb6MIn::Init(int32_t, int32_t lBit) {
  // The counter register is the input's own, whatever the terminal.
  m_pwCounter = const_cast<uint16_t*>(reinterpret_cast<volatile uint16_t*>(GetTolbusTPCaptureCounterRef(Bit())));
  CL_TolbusVq5Dio* pT = GetTerminal();
  volatile uint8_t* puc = pT != nullptr ? pT->GetVqDioInputRef() : nullptr;
  if (puc == nullptr || m_pParValue == nullptr) return -1;
  void* pVar = const_cast<uint8_t*>(puc);
  SetzeParAdr(kParValue, pVar);
  m_pParValue->SetParAdr(pVar);
  m_pParValue->SetBitnummer(lBit);
  return 0;
}

uint16_t CL_Tb6MIn::GetCounter() {
  if (m_pwCounter == nullptr) {
    m_uwCounterHWRegister = 0;
    return 0;
  }
  // The raw count is passed through the alignment on each read, so callers never get the bare
  // register value from here.
  return static_cast<uint16_t>(GetAlignedCounter(regRead16(m_pwCounter)));
}

void CL_Tb6MIn::SetTPStartReg(uint16_t uwMaske) { regWrite32(GetTolbusTPStartRef(), uwMaske); }

void CL_Tb6MIn::SetResetTPReg(uint16_t uwMaske) { regWrite32(GetTolbusTPResetRef(), uwMaske); }

int32_t CL_Tb6MIn::TPEdge(int32_t lIndex, int32_t lSourceAdr, int32_t lParVariant, bool bEdge, double dLowLimit,
                          double dHighLimit) {
  m_dIODelay = kIODelay;
  // The base decides first; on a refusal the method leaves before the edge or start word is
  // written.
  const int32_t lResult =
      CL_IOMInBase::TPEdge(lIndex % kInputs, lSourceAdr, lParVariant, bEdge ? 1 : 0, dLowLimit, dHighLimit);
  if (lResult != 0) return lResult;
  {
    // All sixteen inputs of the terminal share the edge word.
    volatile uint32_t* pEdge = GetTolbusTPFlankenRef();
    // The lock spans read and write, otherwise another input armed in between would lose its edge
    // bit. For bit 2, a word of 0x000F becomes 0x000B for a rising edge and stays 0x000F for a
    // falling one.
    const int lKey = intLock();
    const uint32_t ul = regRead32(pEdge);
    regWrite32(pEdge, bEdge ? (ul & m_uwNegMaske & 0xFFFFu) : (ul | m_uwMaske) & 0xFFFFu);
    intUnlock(lKey);
  }
  // The start comes last, so the latch is not started with the edge of an earlier arming.
  SetTPStartReg(m_uwMaske);
  return 0;
}

void CL_Tb6MIn::ProcessTP(uint16_t uwFlags) {
  // The flags cover the whole terminal, so each input picks out its own bit: 0x0020 concerns bit 5
  // only.
  if ((uwFlags & (1u << Bit())) != 0) CL_IOMInBase::Cycle(0);
}

void CL_Tb6MIn::Show() {
  printf("CL_Tb6MIn::Show\n");
  printf("---------------\n");
  printf("LogAdr 0x%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  CL_Tb6InG* pG = GetTb6InG();
  printf("GetTb6InG()      =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pG)));
  if (pG != nullptr) printf("Group 0x%x %s\n", static_cast<unsigned>(pG->GibLogAdr()), pG->GibName());
  printf("m_pwCounter = %p\n", static_cast<void*>(m_pwCounter));
  if (m_pwCounter != nullptr) printf("*m_pwCounter = %u\n", static_cast<unsigned>(regRead16(m_pwCounter)));
  printf("GetTolbusTPFlankenRef() = %p\n", static_cast<volatile void*>(GetTolbusTPFlankenRef()));
  printf("GetTolbusTPStartRef()   = %p\n", static_cast<volatile void*>(GetTolbusTPStartRef()));
  printf("GetTolbusTPFlagRef()    = %p\n", static_cast<volatile void*>(GetTolbusTPFlagRef()));
  printf("GetTolbusTPResetRef()   = %p\n", static_cast<volatile void*>(GetTolbusTPResetRef()));
  printf("GetTolbusIndex()   = %d\n", static_cast<int>(GetTolbusIndex()));
  printf("GetVq5ModulIndex() = %d\n", static_cast<int>(GetVq5ModulIndex()));
  CL_TolbusVq5Dio* pT = GetTerminal();
  printf("GetTolbusInputRef() = %p\n", static_cast<volatile void*>(pT != nullptr ? pT->GetVqDioInputRef() : nullptr));
  printf("GetInPutBit015Ref() = %p\n", static_cast<volatile void*>(pG != nullptr ? pG->GetInPutBit015Ref() : nullptr));
  if (m_pParValue != nullptr)
    printf("Value: %p bit %d\n", m_pParValue->GibParAdr(), static_cast<int>(m_pParValue->GibBitnummer()));
  // The loop runs one past the last input on purpose of display: the final line shows the dummy
  // word's address, for comparison with the others.
  for (int i = 0; i <= kInputs; ++i)
    printf("GetTolbusTPCaptureCounterRef(%d) = %p\n", i, static_cast<volatile void*>(GetTolbusTPCaptureCounterRef(i)));
  CL_IOMInBase::Show();
  fflush(stdout);
}
