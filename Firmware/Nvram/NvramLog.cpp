#include "NvramLog.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Global.h"
#include "TimeConvert.h"
#include "TimeMs.h"
#include "card.h"

namespace {

constexpr const char* kColumns = "No;Timestamp;Type;Object;Instance;Code;Message1;Message2\n";
// Wide enough for every form of the time text.
constexpr unsigned short kTimeChars = 40;

}  // namespace

CL_NvramTime::CL_NvramTime() : m_udlTimeMs(CL_TimeMs().m_udlTimeMs) {}

CL_NvramMsg::CL_NvramMsg(const char* pcText) : m_acMsg{} {
  if (pcText != nullptr) strncpy(m_acMsg, pcText, kChars);
}

CL_NvramLog::CL_NvramLog(int32_t lCapacity)
    : m_lCapacity(lCapacity > 0 ? lCapacity : kDefaultCapacity),
      m_pEntries(new (std::nothrow) S_Entry[m_lCapacity]) {
  if (m_pEntries == nullptr) _assert_suspend("CL_NvramLog: no memory for the entries\n");
}

CL_NvramLog::~CL_NvramLog() { delete[] m_pEntries; }

void CL_NvramLog::Append(CL_NvramTime& rTime, CL_NvramInstance& rInstance, CL_NvramMsg& rMsg, CL_NvramType rType) {
  int32_t lSlot = (m_lFirst + m_lCount) % m_lCapacity;
  if (m_lCount == m_lCapacity)
    m_lFirst = (m_lFirst + 1) % m_lCapacity;
  else
    m_lCount++;
  S_Entry& e = m_pEntries[lSlot];
  e.udlTimeMs = rTime.m_udlTimeMs;
  e.stLogAdr = rInstance.m_stLogAdr;
  memcpy(e.acMsg, rMsg.m_acMsg, sizeof e.acMsg);
  e.acMsg[CL_NvramMsg::kChars] = '\0';
  e.lType = rType.m_lType;
}

void CL_NvramLog::Clear() {
  m_lFirst = 0;
  m_lCount = 0;
}

int CL_NvramLog::GetNumberOfEntries() const { return m_lCount; }

const CL_NvramLog::S_Entry& CL_NvramLog::At(int lIndex) const {
  return m_pEntries[(m_lFirst + lIndex) % m_lCapacity];
}

int CL_NvramLog::FormatEntry(int lIndex, char* pcLine, int lSize) const {
  if (lIndex < 0 || lIndex >= m_lCount || pcLine == nullptr || lSize <= 0) return -1;
  const S_Entry& e = At(lIndex);
  char acTime[kTimeChars] = "";
  CL_TimeConvert conv;
  conv.SetTime(static_cast<unsigned long long>(e.udlTimeMs));
  conv.GetTimeString(acTime, sizeof acTime);
  // Type and instance names stay empty until the registry names objects.
  int n = snprintf(pcLine, static_cast<size_t>(lSize), "%s;%i;%s;%s;%s\n", acTime, e.lType, "", "", e.acMsg);
  return n >= 0 && n < lSize ? 0 : -1;
}

int CL_NvramLog::Save(const char* pcPath, const char* pcHeader) const {
  if (pcPath == nullptr || pcHeader == nullptr) return -1;
  FILE* pFile = vx::fopen(pcPath, "w");
  if (pFile == nullptr) return -1;
  bool bOk = fputs(pcHeader, pFile) >= 0 && fputs(kColumns, pFile) >= 0;
  char acLine[kTimeChars + CL_NvramMsg::kChars + 32];
  for (int i = 0; bOk && i < m_lCount; i++)
    bOk = FormatEntry(i, acLine, sizeof acLine) == 0 && fprintf(pFile, "%d;%s", i + 1, acLine) > 0;
  if (fclose(pFile) != 0) bOk = false;
  return bOk ? 0 : -1;
}
