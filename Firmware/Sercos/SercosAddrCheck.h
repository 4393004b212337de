#pragma once
// The check of the Sercos II master's configured slaves before a run-up:
// no two slaves share a Sercos address, and the axes do not exceed what
// the controller allows at the phase-4 cycle time. The master's slave
// check makes one, inserts its slaves, checks and deletes it.

#include <cstdint>
#include <vector>

class CL_ErrorController;
class CL_Sercos;

// One configured slave; the key is its Sercos address.
class CL_SercosAddrDescr {
 public:
  CL_SercosAddrDescr(int32_t lKey, int32_t lSercosAddr, int32_t lLogAdr)
      : m_lKey(lKey), m_lSercosAddr(lSercosAddr), m_lLogAdr(lLogAdr) {}
  int32_t m_lKey;
  int32_t m_lSercosAddr;
  int32_t m_lLogAdr;
};

class CL_SercosAddrCheck {
 public:
  static constexpr uint32_t kInitialEntries = 64;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 3;
  // The error controller's entries and their texts.
  static constexpr unsigned kBitAxes = 10;
  static constexpr unsigned kBitAddress = 11;
  // The type bytes of the two kinds of slave that are no axes.
  static constexpr uint32_t kTypeNoAxis1 = 0x37;
  static constexpr uint32_t kTypeNoAxis2 = 0x77;

  CL_SercosAddrCheck(uint32_t ulEntries, CL_ErrorController* pErrorController, CL_Sercos* pMaster);

  // Adds a slave unless its address class is 3 (100 to 199) or 8
  // (200 to 299); equal addresses keep their insertion order.
  void Insert(int32_t lSercosAddr, int32_t lLogAdr);
  // True when the slaves pass; with bReport each failure is reported.
  bool Check(bool bReport);
  const std::vector<CL_SercosAddrDescr>& Entries() const { return m_vEntries; }

  // The controller's axis maximum at a cycle time (ms); null: no limit
  // is known and the count is not checked.
  static int (*m_pfnAxisMaxCount)(int lCycleTimeMs);

 private:
  void ReportAddress(const CL_SercosAddrDescr& rEntry, bool bReport);

  std::vector<CL_SercosAddrDescr> m_vEntries;
  CL_ErrorController* m_pErrorController;
  CL_Sercos* m_pMaster;
};
