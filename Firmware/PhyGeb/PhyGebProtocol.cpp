#include "PhyGebProtocol.h"

#include <climits>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "Kel7NumPar.h"
#include "PhyGeb.h"
#include "taskLib.h"

namespace {

const Kel7ParMethode kNone = nullptr;

uint32_t Shift(uint32_t ul, int32_t lRight) {
  if (lRight >= 32 || lRight <= -32) return 0;
  return lRight > 0 ? ul >> lRight : ul << -lRight;
}

}  // namespace

CL_PhyGebProtocol::CL_PhyGebProtocol(CL_PhyGeb* pPhyGeb) : CL_PhyGebSerial(pPhyGeb) {
  if (pPhyGeb == nullptr) return;
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, CL_PhyGeb::par(0x0D), "AD",
                                                  "InitPositionIncr", pPhyGeb, &m_lInitPositionIncr, kNone, kNone,
                                                  nullptr, nullptr));
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, CL_PhyGeb::par(0x1D), "AD",
                                                  "InitPositionIncrDiff", pPhyGeb, &m_lInitPositionIncrDiff, kNone,
                                                  kNone, nullptr, nullptr));
}

uint8_t CL_PhyGebProtocol::Xor(const uint8_t* puc, int32_t n, uint8_t ucStart) {
  uint8_t x = ucStart;
  for (int32_t i = 0; i < n; i++) x ^= puc[i];
  return x;
}

uint32_t CL_PhyGebProtocol::LineToSystem(uint32_t ulLine) const {
  return Shift(ulLine, m_pPhyGeb != nullptr ? m_pPhyGeb->m_lSerialPositionRightShiftTo19Bit : 0);
}

uint32_t CL_PhyGebProtocol::SystemToLine(uint32_t ulSystem) const {
  return Shift(ulSystem, m_pPhyGeb != nullptr ? -m_pPhyGeb->m_lSerialPositionRightShiftTo19Bit : 0);
}

bool CL_PhyGebProtocol::SendMsg(const uint8_t* pucMsg, int32_t lLength) {
  taskDelay(ClockRate() / 200);
  // The frame buffer holds 37 message bytes: a longer one is refused.
  if (pucMsg == nullptr || lLength < 0 || lLength > kMaxMsg) return false;
  uint8_t auc[kMaxMsg + 2];
  auc[0] = 0xFF;
  std::memcpy(&auc[1], pucMsg, static_cast<size_t>(lLength));
  auc[lLength + 1] = Xor(pucMsg, lLength, 0xFF);
  return SendBlock(auc, lLength + 2);
}

bool CL_PhyGebProtocol::RecvMsg(uint8_t* pucBuffer, int32_t* plLength) {
  if (pucBuffer == nullptr || plLength == nullptr) return false;
  const int32_t lWanted = *plLength;
  // Checked before and after reception: never more than the buffer.
  if (lWanted < 0 || lWanted > kMaxMsg) return false;
  uint8_t auc[kMaxMsg + 2];
  int32_t n = lWanted + 2;
  if (!RecvBlock(auc, &n)) return false;
  if (n < 2 || n > lWanted + 2) return false;
  const bool bCheck = Xor(auc, n - 1, 0) == auc[n - 1];
  std::memcpy(pucBuffer, &auc[1], static_cast<size_t>(n - 2));
  *plLength = n - 2;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_PhyGeb::kDebugModule, kDebugSubmodule, 5, 1, __LINE__, "RecvMsg %d bytes check %d\n",
                            static_cast<int>(n), bCheck ? 1 : 0);
  return bCheck;
}

bool CL_PhyGebProtocol::ReadPosition(uint32_t* pulPosition) {
  uint32_t ul = 0;
  bool bOk = false;
  const uint8_t ucCmd = kCmdReadPosition;
  uint8_t auc[kMaxMsg] = {};
  int32_t n = 5;
  if (SendMsg(&ucCmd, 1) && RecvMsg(auc, &n) && auc[0] == kCmdReadPosition && n >= 5) {
    ul = LineToSystem(uint32_t(auc[1]) << 24 | uint32_t(auc[2]) << 16 | uint32_t(auc[3]) << 8 | auc[4]);
    bOk = true;
  }
  if (pulPosition != nullptr) *pulPosition = ul;
  return bOk;
}

bool CL_PhyGebProtocol::ReadInitialPosition() {
  uint32_t ul = 0;
  if (!ReadPosition(&ul)) return false;
  m_lInitPositionIncrDiff = static_cast<int32_t>(ul - static_cast<uint32_t>(m_lInitPositionIncr));
  m_lInitPositionIncr = static_cast<int32_t>(ul);
  return true;
}

bool CL_PhyGebProtocol::WritePosition(uint32_t ulPosition) {
  const uint32_t ul = SystemToLine(ulPosition);
  const uint8_t aucMsg[6] = {kCmdWritePosition, uint8_t(ul >> 24), uint8_t(ul >> 16), uint8_t(ul >> 8), uint8_t(ul),
                             kAccessCode};
  uint8_t auc[kMaxMsg] = {};
  int32_t n = 1;
  return SendMsg(aucMsg, 6) && RecvMsg(auc, &n) && n >= 1 && auc[0] == kCmdWritePosition;
}

bool CL_PhyGebProtocol::ReadErrorMsg(uint8_t* pucCode) {
  const uint8_t ucCmd = kCmdReadErrorMsg;
  uint8_t auc[kMaxMsg] = {};
  int32_t n = 2;
  // The code byte only from an answer that has it.
  const bool bOk = SendMsg(&ucCmd, 1) && RecvMsg(auc, &n) && auc[0] == kCmdReadErrorMsg && n >= 2;
  if (pucCode != nullptr) *pucCode = bOk ? auc[1] : 0xFF;
  return bOk;
}

bool CL_PhyGebProtocol::ReadSettings(uint8_t* pucType) {
  const uint8_t ucCmd = kCmdReadSettings;
  uint8_t auc[kMaxMsg] = {};
  int32_t n = 5;
  const bool bOk = SendMsg(&ucCmd, 1) && RecvMsg(auc, &n) && auc[0] == kCmdReadSettings && n >= 5;
  if (pucType != nullptr) *pucType = bOk ? auc[2] : 0;
  return bOk;
}

bool CL_PhyGebProtocol::ResetEncoder() {
  const uint8_t ucCmd = kCmdResetEncoder;
  (void)SendMsg(&ucCmd, 1);
  // The encoder restarts and does not answer.
  return true;
}

bool CL_PhyGebProtocol::Check() {
  bool bNoError = false;
  for (int i = 0; i < 5 && !bNoError; i++) {
    ResetEncoder();
    taskDelay(ClockRate() / 10);
    uint8_t ucCode = 0xFF;
    bNoError = ReadErrorMsg(&ucCode) && ucCode == 0;
  }
  if (!bNoError) return false;
  uint8_t ucType = 0;
  bool bOk = false;
  for (int i = 0; i < 5 && !bOk; i++) bOk = ReadSettings(&ucType);
  m_cEncoderType = ucType;
  return bOk;
}

extern "C" {

int PhyGebProtocolDebugLowOn(void) {
  CL_GlobalDebug::m_bGlobalDebug = true;
  CL_GlobalDebug::SetModuleLevel(CL_PhyGeb::kDebugModule, CL_PhyGebProtocol::kDebugSubmodule, 255);
  return 0;
}

int PhyGebProtocolDebugOff(void) {
  CL_GlobalDebug::m_bGlobalDebug = false;
  CL_GlobalDebug::SetModuleLevel(CL_PhyGeb::kDebugModule, CL_PhyGebProtocol::kDebugSubmodule, 0);
  return 0;
}

int DebugTestFuncPhyGebProtocol(int lValue, int lLevel) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_PhyGeb::kDebugModule, CL_PhyGebProtocol::kDebugSubmodule, lLevel, 1, __LINE__, "%c",
                            static_cast<char>(lValue));
  if (++g_ulGlobalDebugFunctionCounter % 3 == 0) taskDelay(1);
  return lValue;
}

}
