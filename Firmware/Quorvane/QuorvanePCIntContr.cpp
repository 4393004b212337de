#include "QuorvanePCIntContr.h"

#include <cstdio>

#include "GlobalException.h"
#include "GlobalSeams.h"
#include "PciDevice.h"
#include "QuorvaneHwType.h"
#include "GlobalDebug.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "intLib.h"
#include "regAccess.h"

CL_QuorvanePCIntContr* g_pQuorvanePCIntContr = nullptr;
extern "C" {
volatile uint32_t g_QrvIntCount = 0;
}
GLOBAL_SEAM_DEFINE(CL_QuorvanePCIntContrNeighbours, m_pfnQuorvaneC, "controller board object", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCIntContrNeighbours, m_pfnSercos3Int, "Sercos III interrupt object", 13,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCIntContrNeighbours, m_pfnSercos3Dma, "Sercos III interrupt object", 13,
                   E_SeamNeed::AtBootEnd);

namespace {

using C = CL_QuorvanePCIntContr;

constexpr volatile uint32_t C::* kFastDigInCounter[C::kFastDigInInts] = {
    &C::m_ulFastDigInInt0Counter, &C::m_ulFastDigInInt1Counter, &C::m_ulFastDigInInt2Counter,
    &C::m_ulFastDigInInt3Counter};
constexpr SEM_ID C::* kFastDigInSem[C::kFastDigInInts] = {&C::m_pSemInIrq0, &C::m_pSemInIrq1, &C::m_pSemInIrq2,
                                                          &C::m_pSemInIrq3};
constexpr SEM_ID C::* kAllSems[] = {&C::m_pSemInIrq0, &C::m_pSemInIrq1, &C::m_pSemInIrq2, &C::m_pSemInIrq3,
                                    &C::m_pSemInIrq0_3};

VOIDFUNCPTR* VectorOf(int32_t lIrq, uint32_t ulOffset) {
  return INUM_TO_IVEC(static_cast<int>(ulOffset) + lIrq);
}

}  // namespace

CL_QuorvanePCIntContr::CL_QuorvanePCIntContr(uint32_t ulInterrupt0Offset)
    : m_lActualInterrupt(-1),
      m_ulFastDigInInt0Counter(0),
      m_ulFastDigInInt1Counter(0),
      m_ulFastDigInInt2Counter(0),
      m_ulFastDigInInt3Counter(0),
      m_ulFastDigInInt0_3Counter(0),
      m_ulSercosInt0Counter(0),
      m_ulSercosInt1Counter(0),
      m_ulSercosDmaCounter(0),
      m_ulQk1Dpm0Counter(0),
      m_ulQk1Dpm1Counter(0),
      m_ulOrimFBus0Counter(0),
      m_ulOrimFBus1Counter(0),
      m_ulFastAnalogCounter(0),
      m_ulFastTimerCounter(0),
      m_ulFlagRegister(0),
      m_pPciDevice(nullptr),
      m_lStatus(0),
      m_pSemInIrq0(nullptr),
      m_pSemInIrq1(nullptr),
      m_pSemInIrq2(nullptr),
      m_pSemInIrq3(nullptr),
      m_pSemInIrq0_3(nullptr),
      m_ulInerrupt0Offset(ulInterrupt0Offset) {
  for (SEM_ID C::* pSem : kAllSems) {
    this->*pSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (this->*pSem != nullptr) continue;
    // No half-made controller: what was made goes again.
    for (SEM_ID C::* p : kAllSems)
      if (this->*p != nullptr) semDelete(this->*p);
    throw CL_GlobalException(-1, "semBCreate failed", __PRETTY_FUNCTION__, __LINE__, "CL_QuorvanePCIntContr");
  }
  g_pQuorvanePCIntContr = this;
}

CL_QuorvanePCIntContr::~CL_QuorvanePCIntContr() {
  if (m_lConnectedInterrupt >= 0)
    intDisconnect(VectorOf(m_lConnectedInterrupt, m_ulInerrupt0Offset), reinterpret_cast<VOIDFUNCPTR>(&IntHandlerCall),
                  reinterpret_cast<_Vx_usr_arg_t>(this));
  if (g_pQuorvanePCIntContr == this) g_pQuorvanePCIntContr = nullptr;
  for (SEM_ID C::* p : kAllSems) semDelete(this->*p);
}

int32_t CL_QuorvanePCIntContr::GetIntNumber(int32_t lVendorId, int32_t lDeviceId, int32_t lIndex) {
  if (lVendorId != 0 || lDeviceId != 0 || lIndex != 0) {
    CL_PciDevice o(lDeviceId, lVendorId, 0, 0);
    return o.GetInterrupt();
  }
  return m_pPciDevice != nullptr ? m_pPciDevice->GetInterrupt() : kErrNoPciFunction;
}

int32_t CL_QuorvanePCIntContr::Init() {
  if (g_pQuorvanePCFpga == nullptr || !g_pQuorvanePCFpga->GetQuorvanePCFpgaReady()) {
    if (m_lStatus == 0) m_lStatus = kErrFpgaNotReady;
    return kErrFpgaNotReady;
  }
  const int32_t lIrq = GetIntNumber(0, 0, 0);
  if (lIrq < 0) {
    if (m_lStatus == 0) m_lStatus = lIrq;
    return 0;
  }
  m_lActualInterrupt = lIrq;
  // One connection for the controller's life: a second Init adds none.
  if (TestHwType(GLOBAL_HW_TYPE_0) && m_lConnectedInterrupt < 0) {
    sysIntDisablePIC(lIrq);
    if (intConnect(VectorOf(lIrq, m_ulInerrupt0Offset), reinterpret_cast<VOIDFUNCPTR>(&IntHandlerCall),
                   reinterpret_cast<_Vx_usr_arg_t>(this)) == OK)
      m_lConnectedInterrupt = lIrq;
    sysIntEnablePIC(lIrq);
  }
  return 0;
}

void CL_QuorvanePCIntContr::IntHandler() {
  g_QrvIntCount = g_QrvIntCount + 1;
  // The object's block; before the object, the one the board start found.
  const RegWindow block(CL_QuorvanePCFpga::GetInterruptReg());
  if (!block) return;
  // One read: the FPGA hands over its latched flags with it.
  const uint32_t ulFlag = block.read32(CL_QuorvanePCFpga::kInterruptFlag);
  m_ulFlagRegister = ulFlag;
  if (ulFlag & QUORVANEINTCONTR_SERCOS_INT0_INT) {
    m_ulSercosInt0Counter = m_ulSercosInt0Counter + 1;
    if (CL_QuorvanePCIntContrNeighbours::m_pfnSercos3Int != nullptr) CL_QuorvanePCIntContrNeighbours::m_pfnSercos3Int();
  }
  if (ulFlag & QUORVANEINTCONTR_SERCOS_DMA_INT) {
    m_ulSercosDmaCounter = m_ulSercosDmaCounter + 1;
    if (CL_QuorvanePCIntContrNeighbours::m_pfnSercos3Dma != nullptr) CL_QuorvanePCIntContrNeighbours::m_pfnSercos3Dma();
  }
  if (ulFlag & QUORVANEINTCONTR_ORIM_FIELDBUS0_INT) m_ulOrimFBus0Counter = m_ulOrimFBus0Counter + 1;
  if (ulFlag & QUORVANEINTCONTR_ORIM_FIELDBUS1_INT) m_ulOrimFBus1Counter = m_ulOrimFBus1Counter + 1;
  for (int n = 0; n < kFastDigInInts; ++n) {
    if (!(ulFlag & (QUORVANEINTCONTR_FAST_DIGIN0_INT << n))) continue;
    this->*kFastDigInCounter[n] = this->*kFastDigInCounter[n] + 1;
    semFlush(this->*kFastDigInSem[n]);
  }
  if (ulFlag & QUORVANEINTCONTR_FAST_DIGIN0_3_INT) {
    m_ulFastDigInInt0_3Counter = m_ulFastDigInInt0_3Counter + 1;
    semFlush(m_pSemInIrq0_3);
  }
  if (ulFlag & QUORVANEINTCONTR_FAST_ANALOG_INT) m_ulFastAnalogCounter = m_ulFastAnalogCounter + 1;
}

void CL_QuorvanePCIntContr::IntHandlerCall(long) {
  if (g_pQuorvanePCIntContr != nullptr) g_pQuorvanePCIntContr->IntHandler();
}

volatile uint32_t* CL_QuorvanePCIntContr::GetFastDigInIntCounterRef(int lInput) {
  if (lInput < 0 || lInput >= kFastDigInInts) return nullptr;
  return &(this->*kFastDigInCounter[lInput]);
}

void CL_QuorvanePCIntContr::Show() {
  printf("CL_QuorvanePCIntContr::Show()\n");
  const struct {
    const char* pcName;
    uint32_t ulValue;
  } kCounters[] = {
      {"m_ulFastDigInInt0Counter", m_ulFastDigInInt0Counter}, {"m_ulFastDigInInt1Counter", m_ulFastDigInInt1Counter},
      {"m_ulFastDigInInt2Counter", m_ulFastDigInInt2Counter}, {"m_ulFastDigInInt3Counter", m_ulFastDigInInt3Counter},
      {"m_ulFastDigInInt0_3Counter", m_ulFastDigInInt0_3Counter}, {"m_ulSercosInt0Counter", m_ulSercosInt0Counter},
      {"m_ulSercosInt1Counter", m_ulSercosInt1Counter},       {"m_ulSercosDmaCounter", m_ulSercosDmaCounter},
      {"m_ulQk1Dpm0Counter", m_ulQk1Dpm0Counter},             {"m_ulQk1Dpm1Counter", m_ulQk1Dpm1Counter},
      {"m_ulOrimFBus0Counter", m_ulOrimFBus0Counter},         {"m_ulOrimFBus1Counter", m_ulOrimFBus1Counter},
      {"m_ulFastAnalogCounter", m_ulFastAnalogCounter},       {"m_ulFastTimerCounter", m_ulFastTimerCounter},
  };
  for (const auto& c : kCounters) printf("  %-28s = %u\n", c.pcName, c.ulValue);
  printf("  %-28s = 0x%08X\n", "m_ulFlagRegister", m_ulFlagRegister);
  for (int n = 0; n < kFastDigInInts; ++n)
    printf("  GetEnableFastDigInInt%dBitNumber() = %d\n", n, GetEnableFastDigInIntBitNumber(n));
  printf("  %-28s = %d\n", "GetIntNumber()", GetIntNumber(0, 0, 0));
  printf("  %-28s = %d\n", "m_lActualInterrupt", m_lActualInterrupt);
  printf("  %-28s = %d\n", "m_lStatus", m_lStatus);
  printf("  %-28s = 0x%X\n", "m_ulInerrupt0Offset", m_ulInerrupt0Offset);
  const VOIDFUNCPTR pfn =
      m_lActualInterrupt >= 0 ? intVecGet(VectorOf(m_lActualInterrupt, m_ulInerrupt0Offset)) : nullptr;
  printf("  Intvektor intVecGet()= 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pfn)));
  if (m_lConnectedInterrupt >= 0)
    printf("  routine connected to interrupt line %d\n", m_lConnectedInterrupt);
  else if (m_lActualInterrupt < 0)
    printf("  no interrupt line: nothing connected\n");
  else
    printf("  nothing connected on this board: the Sercos III hook runs the routine\n");
  printf("  %-28s = 0x%lx\n", "m_pPciDevice", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pPciDevice)));
  const char* const kSemNames[] = {"m_pSemInIrq0", "m_pSemInIrq1", "m_pSemInIrq2", "m_pSemInIrq3", "m_pSemInIrq0_3"};
  for (size_t i = 0; i < sizeof kSemNames / sizeof kSemNames[0]; ++i)
    printf("  %-28s = 0x%lx\n", kSemNames[i], static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this->*kAllSems[i])));
  fflush(stdout);
  ShowInt();
}

void QuorvanePCIntContrCreate() {
  if (g_pQuorvanePCIntContr != nullptr) return;
  CL_QuorvanePCIntContr* p = nullptr;
  try {
    p = new CL_QuorvanePCIntContr(static_cast<uint32_t>(sysVectorIRQ0));
  } catch (CL_GlobalException& e) {
    CL_GlobalDebug::Insert(CL_QuorvanePCIntContr::kDebugComponent, CL_QuorvanePCIntContr::kDebugModule, 1, __LINE__,
                           "QuorvanePCIntContrCreate: %s, no interrupt controller\n",
                           e.GetDescription() != nullptr ? e.GetDescription() : "");
    return;
  }
  if (g_pQuorvanePCFpga != nullptr) p->m_pPciDevice = g_pQuorvanePCFpga->m_pPciDevice;
  p->Init();
}

SEM_ID QuorvanePCIntContrFastInputSem(int lTrigger) {
  const CL_QuorvanePCIntContr* p = g_pQuorvanePCIntContr;
  if (p == nullptr) return nullptr;
  if (lTrigger >= 1 && lTrigger <= C::kFastDigInInts) return p->*kFastDigInSem[lTrigger - 1];
  return lTrigger == C::kFastDigInInts + 1 ? p->m_pSemInIrq0_3 : nullptr;
}

void ShowQuorvanePCIntContr() {
  if (g_pQuorvanePCIntContr != nullptr)
    g_pQuorvanePCIntContr->Show();
  else
    printf("CL_QuorvanePCIntContr: no object on this board\n");
}

int32_t QuorvanePIntHandlerGetCount(int32_t lCounter) {
  using N = CL_QuorvanePCIntContrNeighbours;
  const CL_QuorvanePCIntContr* p = N::m_pfnQuorvaneC != nullptr ? N::m_pfnQuorvaneC() : nullptr;
  if (p == nullptr) return -1;
  switch (lCounter) {
    case 0: return static_cast<int32_t>(p->m_ulSercosInt0Counter);
    case 1: return static_cast<int32_t>(p->m_ulSercosInt1Counter);
    case 2: return static_cast<int32_t>(p->m_ulQk1Dpm0Counter);
    case 3: return static_cast<int32_t>(p->m_ulQk1Dpm1Counter);
    case 4: return static_cast<int32_t>(p->m_ulOrimFBus0Counter);
    case 5: return static_cast<int32_t>(p->m_ulOrimFBus1Counter);
    case 6: return static_cast<int32_t>(p->m_ulFastAnalogCounter);
    case 7: return static_cast<int32_t>(p->m_ulFastTimerCounter);
    case 8: return static_cast<int32_t>(p->m_ulSercosDmaCounter);
    default: return 0;
  }
}

int32_t QuorvaneCSerc0En() {
  using N = CL_QuorvanePCIntContrNeighbours;
  CL_QuorvanePCIntContr* p = N::m_pfnQuorvaneC != nullptr ? N::m_pfnQuorvaneC() : nullptr;
  if (p == nullptr) return -1;
  return p->EnableSercosIIIInt0(true);
}

int32_t DeIntEn() {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(CL_QuorvanePCIntContr::kDebugComponent, CL_QuorvanePCIntContr::kDebugModule, -1);
  return 0;
}

int32_t DebugTestFuncQuorvanePCIntContr(int32_t lValue, int32_t lLevel) {
  return QuorvanePCDebugTestFunc(CL_QuorvanePCIntContr::kDebugModule, lValue, lLevel);
}

