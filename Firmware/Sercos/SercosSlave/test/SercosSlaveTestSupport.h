#pragma once
// What the slave tests share: a device with nothing but what its slave
// part reaches, a drive slave on it, the queued diagnosis texts and the
// slave code's debug lines.

#include <memory>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "GlobalDebug.h"
#include "SercosDevice.h"
#include "SercosErrorTexts.h"
#include "SercosSlave.h"
#include "msgQLib.h"

namespace slavetest {

using namespace diagtest;

constexpr int32_t kLogAdr = 0x84000001;

// A device with nothing but what its slave part reaches.
class TestDevice : public CL_SercosDevice {
 public:
  explicit TestDevice(int32_t lLogAdr = kLogAdr)
      : CL_SercosDevice(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), 0xE6, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  int32_t CalcIdentificationParams() override {
    ++m_lIdentCalls;
    return 0;
  }
  int m_lIdentCalls = 0;
};

inline std::unique_ptr<CL_SercosSlave> NewSlave(CL_SercosDevice* pDevice) {
  return std::make_unique<CL_SercosSlave>(kLogAdr, false, "DRIVE-X", 5, true, false,
                                          CL_SercosSlave::DEVICE_SERCOS_DRIVE, pDevice);
}

using sercostest::Texts;

// The slave code's debug lines, caught in a queue of the test's own.
class DebugLines {
 public:
  DebugLines() {
    m_pSaved = CL_GlobalDebug::m_pMsgQueue;
    CL_GlobalDebug::m_pMsgQueue = m_pQueue = msgQCreate(200, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    CL_GlobalDebug::SetModuleLevel(5, 2, 8);
    CL_GlobalDebug::m_bGlobalDebug = true;
  }
  ~DebugLines() {
    CL_GlobalDebug::m_bGlobalDebug = false;
    CL_GlobalDebug::SetModuleLevel(5, 2, 0);
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    S_GlobalDebugMsg msg;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) ==
           static_cast<ssize_t>(sizeof msg))
      v.push_back(msg.acText);
    return v;
  }
  bool Has(const std::string& s) {
    for (const std::string& l : Lines())
      if (l.find(s) != std::string::npos) return true;
    return false;
  }

 private:
  MSG_Q_ID m_pQueue = nullptr;
  MSG_Q_ID m_pSaved = nullptr;
};

}  // namespace slavetest
