#pragma once
// An encoder terminal as a test scripts it: a Tolbus object (its own
// packed address, type byte 0x72) implementing the terminal interface,
// with state, bus address, status registers, Tolbus-active flag,
// counters, service-channel transactions that fail on demand (each
// recorded) and an error controller of its own. Per channel it has the
// A/D bytes and the telegram flag of its cyclic data, and a UART through
// the service channel with a sine/cosine encoder on its line: every byte
// sent echoes, a complete request's answer arrives with the next tick.
//
// Its incremental output, stepped by the test once per telegram (Step):
// with the output on (0x400) it emits the counts of its frequency word
// (1/8.192 counts a ms, the fraction carried to the next telegram), or,
// with input 2 routed to it (0x200), the counts input 2 moved; routed to
// input 3 (0x800), input 3 counts what it emits.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ErrorController.h"
#include "Kel7ObjMitPar.h"
#include "SimSinCosEncoder.h"
#include "TolbusVQ5Enc1Itf.h"
#include "tickLib.h"

inline const UserError kScriptedTerminalErrors[32] = {
    {1, 246, nullptr, NON_BLOCKING_ERROR, 15, GLOBAL_MSG_TYPE_DEFAULT},
    {3, 246, nullptr, NON_BLOCKING_ERROR, 15, GLOBAL_MSG_TYPE_DEFAULT},
    {4, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

class ScriptedEncTerminal final : public CL_Kel7ObjMitPar, public CL_TolbusVQ5Enc1Itf {
 public:
  struct Call {
    std::string what;
    uint32_t bits, mask, timeoutUs;
  };
  explicit ScriptedEncTerminal(int32_t lLogAdr = 0x72010000)
      : CL_Kel7ObjMitPar(lLogAdr, 1, nullptr), m_error(kScriptedTerminalErrors, lLogAdr) {}

  int32_t GetState() override { return m_lState; }
  bool TestIsRealBusAddr() override { return m_bReal && m_lBusAddr >= 1 && m_lBusAddr <= 99; }
  int32_t GetBusAddr() override { return m_lBusAddr; }
  bool HasMaster() override { return m_bMaster; }
  int32_t GetMasterBusState() override { return m_bMaster ? m_lMasterBusState : 0; }
  CL_ErrorController* GetErrorController() override { return m_bErrorController ? &m_error : nullptr; }
  volatile uint16_t* GetEnc1IncCounterRef(int32_t n) override {
    return n >= 1 && n <= 3 ? &m_auwCounter[n - 1] : nullptr;
  }
  int32_t GetEnc1StatusReg1(uint8_t* puc, uint32_t us) override {
    m_calls.push_back({"GetEnc1StatusReg1", 0, 0, us});
    if (m_bStatusFails) return -1;
    *puc = m_ucDeviceStatusReg1;
    return 0;
  }
  int32_t GetEnc1ContrRegIncInIncOutSave(uint16_t* puw, uint32_t us) override {
    m_calls.push_back({"GetEnc1ContrRegIncInIncOutSave", 0, 0, us});
    if (m_bServiceFails) return -1;
    *puw = m_uwContr;
    return 0;
  }
  int32_t ResetEnc1ContrRegIncInIncOut(uint16_t uwBits, uint16_t uwMask, uint32_t us) override {
    m_calls.push_back({"ResetEnc1ContrRegIncInIncOut", uwBits, uwMask, us});
    if (m_bServiceFails) return -1;
    m_uwContr = static_cast<uint16_t>((m_uwContr & ~uwMask) | (uwBits & uwMask));
    if (m_bPowerFollowsActiv)
      m_ucDeviceStatusReg1 = static_cast<uint8_t>((m_ucDeviceStatusReg1 & 0x1F) | ((m_uwContr & 0x7u) << 5));
    return 0;
  }
  int32_t SetEnc1ContrRegZeroTrackContr(uint8_t ucBits, uint8_t ucMask, uint32_t us) override {
    m_calls.push_back({"SetEnc1ContrRegZeroTrackContr", ucBits, ucMask, us});
    if (m_bServiceFails) return -1;
    m_ucZeroTrackContr = static_cast<uint8_t>((m_ucZeroTrackContr & ~ucMask) | (ucBits & ucMask));
    return 0;
  }
  int32_t SetEnc1ContrRegPosGathering(uint8_t ucValue, uint32_t us) override {
    m_calls.push_back({"SetEnc1ContrRegPosGathering", ucValue, 0, us});
    if (m_bServiceFails) return -1;
    m_ucPosGathering = ucValue;
    return 0;
  }
  bool IsModuleActiv() override { return m_bModuleActiv; }
  bool GetTolbusActiv() override { return m_bTolbusActiv; }
  bool GetRealtimeDataReceived() override { return m_bTelegram; }
  // Recorded in the order called; the wait answers as scripted.
  int32_t WaitOnRealtimeDataReceivied() override {
    m_calls.push_back({"WaitOnRealtimeDataReceivied", 0, 0, 0});
    return m_lWaitResult;
  }
  void VerifyRealtimeData() override { m_calls.push_back({"VerifyRealtimeData", 0, 0, 0}); }
  uint16_t GetEnc1IncCounter(int32_t n) override { return n >= 1 && n <= 3 ? m_auwCounter[n - 1] : 0; }
  void GetEnc1SinCosAdwReg(int32_t n, uint8_t* pucSin, uint8_t* pucCos) override {
    const bool b = n >= 1 && n <= 3;
    *pucSin = b ? m_aucSin[n - 1] : 0;
    *pucCos = b ? m_aucCos[n - 1] : 0;
  }
  int32_t GetEnc1UartPkData(int32_t n, uint8_t* puc, uint32_t) override {
    m_ulUartCalls++;
    if (m_bUartFails || n < 1 || n > 3) return -1;
    Uart& u = m_aUart[n - 1];
    Arrive(u);
    if (!u.rx.empty()) {
      u.last = u.rx.front().b;
      u.rx.pop_front();
    }
    *puc = u.last;
    return 0;
  }
  int32_t SetEnc1UartPkData(uint8_t uc, int32_t n, uint8_t* pucLsr, uint32_t) override {
    m_ulUartCalls++;
    if (m_bUartFails || n < 1 || n > 3) return -1;
    Uart& u = m_aUart[n - 1];
    u.sent.push_back(uc);
    u.rx.push_back({uc, false});
    if (m_aEncoder[n - 1].receive(uc)) {
      u.answer = m_aEncoder[n - 1].takeAnswer();
      u.answerTick = tickGet() + 1;
    }
    *pucLsr = Lsr(u);
    return 0;
  }
  int32_t GetEnc1UartPkGetLineStatus(int32_t n, uint8_t* pucLsr, uint32_t) override {
    m_ulUartCalls++;
    if (m_bUartFails || n < 1 || n > 3) return -1;
    Arrive(m_aUart[n - 1]);
    *pucLsr = Lsr(m_aUart[n - 1]);
    return 0;
  }
  // Channel n's A/D bytes and counter as the encoder on it gives them.
  void SampleEncoder(int32_t n) {
    const uint32_t ul = m_aEncoder[n - 1].sinCosWord();
    m_aucSin[n - 1] = static_cast<uint8_t>(ul);
    m_aucCos[n - 1] = static_cast<uint8_t>(ul >> 8);
    m_auwCounter[n - 1] = static_cast<uint16_t>(ul >> 16);
  }
  int32_t SetEnc1IncOutIncPerRev(uint16_t uw, uint32_t us) override {
    m_calls.push_back({"SetEnc1IncOutIncPerRev", uw, 0, us});
    if (m_bServiceFails) return -1;
    m_uwIncPerRev = uw;
    return 0;
  }
  int32_t SetEnc1IncOutDivider(uint8_t uc, uint32_t us) override {
    m_calls.push_back({"SetEnc1IncOutDivider", uc, 0, us});
    if (m_bServiceFails) return -1;
    m_ucDivider = uc;
    return 0;
  }
  void SetEnc1IncOutFrequency(uint16_t uw) override {
    m_uwFreq = uw;
    m_nFreqWrites++;
  }
  // One telegram of lMs ms.
  void Step(int32_t lMs = 1) {
    const uint16_t uwIn2 = m_auwCounter[1];
    if ((m_uwContr & 0x400) != 0) {
      int32_t lCounts;
      if ((m_uwContr & 0x200) != 0) {
        lCounts = static_cast<int16_t>(static_cast<uint16_t>(uwIn2 - m_uwLastIn2));
      } else {
        // In 1/8192 counts: F / 8.192 counts a ms.
        const int64_t ll = static_cast<int64_t>(static_cast<int16_t>(m_uwFreq)) * lMs * 1000 + m_lFraction;
        const int64_t llCounts = ll >= 0 ? ll / 8192 : -((-ll + 8191) / 8192);
        m_lFraction = static_cast<int32_t>(ll - llCounts * 8192);
        lCounts = static_cast<int32_t>(llCounts);
      }
      m_llEmitted += lCounts;
      if ((m_uwContr & 0x800) != 0) m_auwCounter[2] = static_cast<uint16_t>(m_auwCounter[2] + lCounts);
    }
    m_uwLastIn2 = uwIn2;
  }
  int Count(const char* pcWhat) const {
    int n = 0;
    for (const Call& c : m_calls) n += c.what == pcWhat;
    return n;
  }

  int32_t m_lState = 3;
  int32_t m_lBusAddr = 5;
  bool m_bReal = true;
  bool m_bMaster = true;
  bool m_bErrorController = true;
  bool m_bStatusFails = false;
  bool m_bServiceFails = false;
  uint8_t m_ucDeviceStatusReg1 = 0;
  // A channel switched on is powered: the power-OK bits 5 to 7 of the
  // status register follow the channels' bits 0 to 2 of each control
  // register write, as the terminal has them.
  bool m_bPowerFollowsActiv = false;
  uint16_t m_uwContr = 0;
  uint8_t m_ucZeroTrackContr = 0;
  uint8_t m_ucPosGathering = 0;
  volatile uint16_t m_auwCounter[3] = {};
  bool m_bModuleActiv = true;
  bool m_bTolbusActiv = false;
  bool m_bTelegram = true;
  int32_t m_lWaitResult = 0;
  uint8_t m_aucSin[3] = {128, 128, 128};
  uint8_t m_aucCos[3] = {128, 128, 128};
  bool m_bUartFails = false;
  unsigned long m_ulUartCalls = 0;
  struct RxByte {
    uint8_t b;
    bool framing;
  };
  struct Uart {
    std::deque<RxByte> rx;
    uint8_t last = 0;
    unsigned lineErrorAt = 0;  // the k-th byte (from 1) of the next answer
    std::vector<uint8_t> sent;
    std::vector<uint8_t> answer;  // arrives at answerTick
    ULONG answerTick = 0;
  };
  Uart m_aUart[3];
  SimSinCosEncoder m_aEncoder[3];

  static void Arrive(Uart& u) {
    if (u.answer.empty() || static_cast<long>(tickGet() - u.answerTick) < 0) return;
    unsigned k = 0;
    for (uint8_t b : u.answer) {
      ++k;
      u.rx.push_back({b, u.lineErrorAt == k});
    }
    u.answer.clear();
    u.lineErrorAt = 0;
  }
  static uint8_t Lsr(const Uart& u) {
    uint8_t uc = 0x60;
    if (!u.rx.empty()) uc |= u.rx.front().framing ? 0x09 : 0x01;
    return uc;
  }
  int32_t m_lMasterBusState = 1;
  uint16_t m_uwIncPerRev = 0;
  uint8_t m_ucDivider = 0;
  uint16_t m_uwFreq = 0;
  int m_nFreqWrites = 0;
  int32_t m_lFraction = 0;
  uint16_t m_uwLastIn2 = 0;
  int64_t m_llEmitted = 0;  // the counts the output emitted, signed
  std::vector<Call> m_calls;
  CL_ErrorController m_error;
};

// A connector X2, X3 or X4 (input 1, 2, 3) of a terminal.
class ScriptedEncConnector final : public CL_Kel7ObjMitPar {
 public:
  ScriptedEncConnector(ScriptedEncTerminal* pTerminal, int32_t lNummer)
      : CL_Kel7ObjMitPar(static_cast<int32_t>((0x72u + static_cast<uint32_t>(lNummer)) << 24 | 0x10000u), 1,
                         nullptr) {
    SetObjParent(pTerminal);
  }
};
