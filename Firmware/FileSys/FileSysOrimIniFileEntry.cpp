#include "FileSysOrimIniFileEntry.h"

#include <climits>
#include <cstdint>

#include "SysMem.h"

CL_FileSysOrimIniFileEntry::CL_FileSysOrimIniFileEntry(const char* pcLine, int lParameterCapacity)
    : m_sFullEntry(pcLine != nullptr ? pcLine : ""), m_lCapacity(lParameterCapacity > 0 ? lParameterCapacity : 1) {
  const std::string& s = m_sFullEntry;
  if (s.empty()) return;
  if (s[0] == ';') {
    m_lEntryType = kTypeComment;
    return;
  }
  size_t ulClose = s.find(']');
  if (s[0] != '[' || ulClose == std::string::npos) return;
  m_lEntryType = kTypeCommand;
  m_sCommand = s.substr(0, ulClose + 1);
  size_t ulFrom = ulClose + 1;
  for (int lIndex = 0;; lIndex++) {
    size_t ulSemicolon = s.find(';', ulFrom);
    if (ulSemicolon == std::string::npos) break;
    SetParameter(lIndex, s.substr(ulFrom, ulSemicolon - ulFrom).c_str());
    ulFrom = ulSemicolon + 1;
    if (ulFrom == s.size()) break;
  }
}

void CL_FileSysOrimIniFileEntry::SetFullEntry(const char* pcText) { m_sFullEntry = pcText != nullptr ? pcText : ""; }

const char* CL_FileSysOrimIniFileEntry::GetParameter(int lIndex) const {
  if (lIndex < 0 || lIndex >= m_lCapacity || static_cast<size_t>(lIndex) >= m_vParameter.size()) return "";
  return m_vParameter[static_cast<size_t>(lIndex)].c_str();
}

void CL_FileSysOrimIniFileEntry::SetParameter(int lIndex, const char* pcValue) {
  if (lIndex < 0) return;
  int lCapacity = m_lCapacity;
  if (lIndex >= lCapacity) {
    int64_t llGrown = static_cast<int64_t>(lIndex) + lCapacity + kGrowth;
    lCapacity = llGrown > INT_MAX ? INT_MAX : static_cast<int>(llGrown);
    // At the largest index the capacity cannot grow past it.
    if (lIndex >= lCapacity) return;
  }
  size_t ulSlots = static_cast<size_t>(lIndex) + 1;
  if (ulSlots > m_vParameter.size()) {
    // The index may come from a file or a caller: slots the heap cannot
    // hold beside its reserve must not reach the allocation that halts.
    if (!SysMemOutsideSizeFits((ulSlots - m_vParameter.size()) * sizeof(std::string))) return;
    m_vParameter.resize(ulSlots);
  }
  m_lCapacity = lCapacity;
  m_vParameter[static_cast<size_t>(lIndex)] = Trim(pcValue != nullptr ? pcValue : "");
  if (lIndex > m_lHighestIndex) m_lHighestIndex = lIndex;
}

std::string CL_FileSysOrimIniFileEntry::Trim(const std::string& s) {
  size_t ulFirst = s.find_first_not_of(' ');
  if (ulFirst == std::string::npos) return s;
  size_t ulLast = s.find_last_not_of(' ');
  return s.substr(ulFirst, ulLast - ulFirst + 1);
}
