#include "SercosHAL.h"

#include <cstdio>
#include <new>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "SercosDPM.h"
#include "regAccess.h"

// Two user errors of every Sercos II class: bit 0 a numeric code ("Err
// %d"), bit 1 a short text of the failing step.
const UserError ERROR_SERCOS2_HAL[32] = {
    {0, 213, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {1, 213, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_0X4000},
};

#define HAL_LOG(level, ...)                                                                                 \
  do {                                                                                                      \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                     \
      CL_GlobalDebug::Insert(CL_SercosHAL::kDebugModule, CL_SercosHAL::kDebugSubmodule, level, __LINE__, \
                             __VA_ARGS__);                                                                  \
  } while (0)

namespace {

constexpr uint16_t kId410Or816 = 2;
constexpr uint16_t kId816Large = 16;
constexpr uint16_t kSlowClock = 0x10;
constexpr uint16_t kSmallDPMWords = 1024;
constexpr uint16_t kLargeDPMWords = 2048;
// The simulated register block holds the whole map, so that the master's
// and the shell's writes to the upper registers land inside it.
constexpr uint32_t kOwnRegisters = CL_SercosHAL::kLastRegister + 1u;

}  // namespace

CL_SercosHAL::CL_SercosHAL(uint16_t* puwRegisterBase, uint16_t* puwDPMBase, CL_ErrorController* pHighPrio) {
  HAL_LOG(8, "CL_SercosHAL::CL_SercosHAL pRegisterBaseAddress = %x\n",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(puwRegisterBase)));
  HAL_LOG(8, "CL_SercosHAL::CL_SercosHAL pDPMBaseAddress = %x\n",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(puwDPMBase)));
  m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_SERCOS2_HAL, 0);
  if (m_pErrorController == nullptr) throw kErrNoErrorController;
  if (pHighPrio != nullptr) m_pErrorController->RegHighPrioErrorController(pHighPrio);

  uint16_t* puwDPM = puwDPMBase;
  uint16_t uwWords = kSmallDPMWords;
  bool bOwnRegisters = puwRegisterBase == nullptr || puwDPMBase == nullptr;
  bool bOwnDPM = bOwnRegisters;
  if (!bOwnRegisters) {
    m_puwRegisterBaseAddress = puwRegisterBase;
    const uint16_t uwId = regRead16(&puwRegisterBase[SERCON_REG_ID]);
    if (uwId == kId410Or816) {
      m_lChipType = regRead16(&puwRegisterBase[SERCON_REG_ID816]) == kId816Large ? kSercon816 : kSercon410B;
    } else if (uwId == kId816Large) {
      m_lChipType = kSercon816;
      uwWords = kLargeDPMWords;
    } else {
      m_lChipType = kNoChip;
      bOwnDPM = true;
    }
    m_l816MaxBaudrate = (regRead16(&puwRegisterBase[SERCON_REG_MISC0]) & kSlowClock) != 0 ? SERCON816MAXBAUDRATE_4MB
                                                                                          : SERCON816MAXBAUDRATE_16MB;
    // Without a chip the master's few register writes go to a block of the
    // layer's own, never to whatever answers in the window.
    bOwnRegisters = m_lChipType == kNoChip;
  } else {
    m_lChipType = kNoChip;
  }
  if (bOwnDPM) {
    m_puwOwnDPM = new (std::nothrow) uint16_t[kSmallDPMWords]();
    puwDPM = m_puwOwnDPM;
  }
  if (bOwnRegisters) {
    m_puwOwnRegisters = new (std::nothrow) uint16_t[kOwnRegisters]();
    m_puwRegisterBaseAddress = m_puwOwnRegisters;
  }
  if ((bOwnDPM && puwDPM == nullptr) || (bOwnRegisters && m_puwOwnRegisters == nullptr)) {
    m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrBadAlloc));
    m_pErrorController->InsertMsgNonBlock(1, 0, "badAllocInst 0x%x", 0u);
    HAL_LOG(1, "ERROR: %s - bac alloc\n", "CL_SercosHAL");
    return;
  }
  m_pDPM = new (std::nothrow) CL_SercosDPM(puwDPM, uwWords, m_pErrorController);
  if (m_pDPM == nullptr) {
    m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrBadAlloc));
    m_pErrorController->InsertMsgNonBlock(1, 0, "badAllocInst 0x%x", 0u);
    HAL_LOG(1, "ERROR: %s - bac alloc\n", "CL_SercosHAL");
  }
}

CL_SercosHAL::~CL_SercosHAL() {
  delete m_pDPM;
  delete[] m_puwOwnDPM;
  delete[] m_puwOwnRegisters;
  delete m_pErrorController;
}

volatile uint16_t* CL_SercosHAL::Register(uint16_t uwIndex, const char* pcOperation) {
  if (m_puwRegisterBaseAddress == nullptr || uwIndex > kLastRegister) {
    const bool bBase = m_puwRegisterBaseAddress == nullptr;
    if (m_pErrorController != nullptr) {
      m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrRegister));
      m_pErrorController->InsertMsgNonBlock(1, 0, "%s", bBase ? "reg base" : "reg index");
    }
    if (bBase) {
      HAL_LOG(1, "ERROR: %s - m_puwRegisterBaseAddress == NULL\n", pcOperation);
    } else {
      HAL_LOG(1, "ERROR: %s - register index %u\n", pcOperation, uwIndex);
    }
    return nullptr;
  }
  return &m_puwRegisterBaseAddress[uwIndex];
}

uint16_t CL_SercosHAL::ReadRegister(uint16_t uwIndex) {
  volatile uint16_t* p = Register(uwIndex, "ReadRegister");
  return p != nullptr ? regRead16(p) : 0;
}

void CL_SercosHAL::WriteRegister(uint16_t uwIndex, uint16_t uwValue) {
  if (volatile uint16_t* p = Register(uwIndex, "WriteRegister")) regWrite16(p, uwValue);
}

void CL_SercosHAL::SetRegister(uint16_t uwIndex, uint16_t uwBits) {
  if (volatile uint16_t* p = Register(uwIndex, "SetRegister")) regWrite16(p, regRead16(p) | uwBits);
}

void CL_SercosHAL::ClearRegister(uint16_t uwIndex, uint16_t uwBits) {
  if (volatile uint16_t* p = Register(uwIndex, "ClearRegister"))
    regWrite16(p, static_cast<uint16_t>(regRead16(p) & ~uwBits));
}

bool CL_SercosHAL::BaudrateAllowed(int32_t lMBd) const {
  if (lMBd == 2 || lMBd == 4) return true;
  return (lMBd == 8 || lMBd == 16) && m_lChipType == kSercon816 && m_l816MaxBaudrate == SERCON816MAXBAUDRATE_16MB;
}

void CL_SercosHAL::Show(bool bFlags) {
  std::printf("Register base address: %p\n", static_cast<const void*>(m_puwRegisterBaseAddress));
  std::printf("Type                 : ");
  if (m_lChipType == kSercon410B) std::printf("Sercos 410B");
  if (m_lChipType == kSercon816) std::printf("Sercos 816");
  std::printf("\n");
  std::printf("m_l816MaxBaudrate    : %s\n", m_l816MaxBaudrate == SERCON816MAXBAUDRATE_16MB
                                                 ? "SERCON816MAXBAUDRATE_16MB"
                                                 : "SERCON816MAXBAUDRATE_4MB");
  if (m_pDPM != nullptr) m_pDPM->Show(bFlags);
}

void CL_SercosHAL::ResetDiag() {
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  if (m_pDPM != nullptr) m_pDPM->ResetDiag();
}
