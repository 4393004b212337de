/*
 * Keeps the configured slaves in a list sorted by Sercos address, so that slaves sharing an
 * address lie next to each other and one pass finds them. Insert has to file the entries first;
 * Check then counts the axes against the limit it gets through the seam and, if that passes,
 * compares neighbours. A failed axis count ends the check before any address is compared.
 */
#include "SercosAddrCheck.h"

#include <algorithm>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Sercos.h"
#include "SercosSlave.h"

GLOBAL_SEAM_DEFINE(CL_SercosAddrCheck, m_pfnAxisMaxCount, "controller object", 8, E_SeamNeed::AtBootEnd);

#define ADDR_LOG(level, ...)                                                                                  \
  do {                                                                                                        \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                       \
      CL_GlobalDebug::Insert(CL_SercosAddrCheck::kDebugModule, CL_SercosAddrCheck::kDebugSubmodule, level,    \
                             __LINE__, __VA_ARGS__);                                                          \
  } while (0)

CL_SercosAddrCheck::CL_SercosAddrCheck(uint32_t ulEntries, CL_ErrorController* pErrorController, CL_Sercos* pMaster)
    : m_pErrorController(pErrorController), m_pMaster(pMaster) {
  m_vEntries.reserve(ulEntries);
}

void CL_SercosAddrCheck::Insert(int32_t lSercosAddr, int32_t lLogAdr) {
  ADDR_LOG(8, "%s lSercosAddr=%d lLogAdr=0x%04lx\n", "Insert", static_cast<int>(lSercosAddr),
           static_cast<unsigned long>(static_cast<uint32_t>(lLogAdr)));
  // A negative address is given class 0 without asking the slave class, whose function is handed
  // an unsigned value; such an entry is therefore kept.
  const int32_t lClass =
      lSercosAddr < 0 ? 0 : CL_SercosSlave::ComputeSercosAddressType(static_cast<uint32_t>(lSercosAddr));
  if (lClass == CL_SercosSlave::ADDRESS_VIRTUAL || lClass == CL_SercosSlave::ADDRESS_DISABLED) return;
  // Behind every entry with the same key.
  auto it = std::upper_bound(m_vEntries.begin(), m_vEntries.end(), lSercosAddr,
                             [](int32_t lKey, const CL_SercosAddrDescr& r) { return lKey < r.m_lKey; });
  m_vEntries.insert(it, CL_SercosAddrDescr(lSercosAddr, lSercosAddr, lLogAdr));
}

void CL_SercosAddrCheck::ReportAddress(const CL_SercosAddrDescr& rEntry, bool bReport) {
  if (bReport && m_pErrorController != nullptr)
    m_pErrorController->InsertMsgNonBlock(kBitAddress, rEntry.m_lLogAdr, "Adr=%d", static_cast<int>(rEntry.m_lSercosAddr));
}

bool CL_SercosAddrCheck::Check(bool bReport) {
  if (m_vEntries.size() < 2) {
    ADDR_LOG(8, "%s -> %s\n", "Check", "OK");
    return true;
  }
  int iAxes = 0;
  for (const CL_SercosAddrDescr& r : m_vEntries) {
    // The top byte of the logical address is the slave type: 0x37000001 gives 0x37 and is not
    // counted as an axis.
    const uint32_t ulType = static_cast<uint32_t>(r.m_lLogAdr) >> 24;
    if (ulType != kTypeNoAxis1 && ulType != kTypeNoAxis2) ++iAxes;
  }
  if (m_pfnAxisMaxCount != nullptr) {
    // The division leaves whole milliseconds: 2000 gives 2, and 500 gives 0. Without a master 0 is
    // passed as well.
    const int iCycleMs = m_pMaster != nullptr ? m_pMaster->m_uwCycleTimes[4] / 1000 : 0;
    const int iMax = m_pfnAxisMaxCount(iCycleMs);
    if (iMax < iAxes) {
      if (m_pErrorController != nullptr)
        m_pErrorController->InsertMsgNonBlock(kBitAxes, m_pMaster != nullptr ? m_pMaster->GibLogAdr() : 0,
                                              "HW  %d/%d", iMax, iAxes);
      ADDR_LOG(8, "%s -> %s\n", "Check", "BAD");
      return false;
    }
  }
  bool bOk = true;
  for (size_t i = 1; i < m_vEntries.size(); i++) {
    // Equal keys are neighbours because Insert keeps the list sorted. With the keys 5, 5, 5 the
    // pass at i = 1 reports entries 0 and 1 and the pass at i = 2 only entry 2, so each is
    // reported once.
    if (m_vEntries[i].m_lKey != m_vEntries[i - 1].m_lKey) continue;
    // The first repeat of a run reports the entry before it too.
    if (i == 1 || m_vEntries[i - 2].m_lKey != m_vEntries[i].m_lKey) ReportAddress(m_vEntries[i - 1], bReport);
    ReportAddress(m_vEntries[i], bReport);
    bOk = false;
  }
  ADDR_LOG(8, "%s -> %s\n", "Check", bOk ? "OK" : "BAD");
  return bOk;
}
