/*
 * Builds one log entry in ordinary memory, moves it between there and its NVRAM slot, and prints
 * it as a line of text. The constructor from parts fills the fields and then computes the check
 * value; StoreTo carries the finished bytes into the slot. The constructor from a slot copies them
 * back without judging them, which is left to IsOK. The copy and the slot are judged by the same
 * rule, as both go through CheckOf.
 */
#include "NvramEntry.h"

#include <cstring>

#include "CRC.h"
#include "NvramNeighbours.h"
#include "NvramStore.h"
#include "TimeConvert.h"

namespace {

// Skips the two bytes of the check value itself, so storing the result does not change what it was
// computed from.
uint16_t CheckOf(const unsigned char* pucEntry) {
  return CL_CRC(pucEntry + offsetof(S_NvramEntry, ulTimeLow), CL_NvramEntry::kChecked).GetCRC();
}

const char* OrEmpty(const char* pc) { return pc != nullptr ? pc : ""; }

}  // namespace

CL_NvramEntry::CL_NvramEntry(const CL_NvramTime& rTime, const CL_NvramInstance& rInstance, const CL_NvramMsg& rMsg,
                             const CL_NvramType& rType)
    : m_st{} {
  // A time of 0x18F12345678 is split into low word 0x12345678 and high word 0x18F; GetTime joins
  // them again.
  m_st.ulTimeLow = static_cast<uint32_t>(rTime.m_udlTimeMs);
  m_st.ulTimeHigh = static_cast<uint32_t>(rTime.m_udlTimeMs >> 32);
  m_st.ulModuleType = rInstance.m_stLogAdr.ulModuleType;
  m_st.ulInstance = rInstance.m_stLogAdr.ulInstance;
  m_st.ulParameterId = rInstance.m_stLogAdr.ulParameterId;
  memcpy(m_st.acMsg, rMsg.m_acMsg, sizeof m_st.acMsg);
  m_st.acMsg[CL_NvramMsg::kChars] = '\0';
  m_st.lType = rType.m_lType;
  // Has to come last, because the check value covers each field set above.
  Reset();
}

CL_NvramEntry::CL_NvramEntry(const unsigned char* pucSlot) { memcpy(&m_st, pucSlot, sizeof m_st); }

uint16_t CL_NvramEntry::Check() const { return CheckOf(reinterpret_cast<const unsigned char*>(&m_st)); }

bool CL_NvramEntry::IsOK() const { return m_st.uwCheck == Check(); }

void CL_NvramEntry::Reset() { m_st.uwCheck = Check(); }

bool CL_NvramEntry::IsOKSlot(const unsigned char* pucSlot) { return nvram::Load16(pucSlot) == CheckOf(pucSlot); }

void CL_NvramEntry::ResetSlot(unsigned char* pucSlot) { nvram::Store16(pucSlot, CheckOf(pucSlot)); }

namespace {

typedef uint64_t __attribute__((aligned(1))) U64Unaligned;

// Volatile stores of eight bytes, then of the rest byte by byte: the slot
// lies outside the used entries while it is written, so the width of the
// stores does not matter to a power loss, only that they all happen.
void CopyToNvram(unsigned char* pucTo, const unsigned char* pucFrom, size_t n) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
    uint64_t ull;
    memcpy(&ull, pucFrom + i, sizeof ull);
    *reinterpret_cast<volatile U64Unaligned*>(pucTo + i) = ull;
  }
  for (; i < n; i++) *reinterpret_cast<volatile unsigned char*>(pucTo + i) = pucFrom[i];
}

}  // namespace

void CL_NvramEntry::StoreTo(unsigned char* pucSlot) const {
  const unsigned char* puc = reinterpret_cast<const unsigned char*>(&m_st);
  // 46 bytes go first, as five stores of eight and six single bytes, then the other 47 behind the
  // half-way step.
  CopyToNvram(pucSlot, puc, kSize / 2);
  nvram::Step(NVRAM_STEP_ENTRY_HALF);
  CopyToNvram(pucSlot + kSize / 2, puc + kSize / 2, kSize - kSize / 2);
  nvram::Step(NVRAM_STEP_ENTRY);
}

CL_NvramTime CL_NvramEntry::GetTime() const {
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
  return CL_NvramTime(static_cast<uint64_t>(m_st.ulTimeHigh) << 32 | m_st.ulTimeLow);
}

CL_NvramInstance CL_NvramEntry::GetInstance() const {
  return CL_NvramInstance(S_LogicalAddress{m_st.ulModuleType, m_st.ulInstance, m_st.ulParameterId});
}

CL_NvramMsg CL_NvramEntry::GetMsg() const {
  // Terminated in a local copy: a stored text without a zero is cut, while m_st still matches its
  // check value.
  char ac[sizeof m_st.acMsg];
  memcpy(ac, m_st.acMsg, sizeof ac);
  ac[CL_NvramMsg::kChars] = '\0';
  return CL_NvramMsg(ac);
}

CL_NvramType CL_NvramEntry::GetType() const { return CL_NvramType(m_st.lType); }

int CL_NvramEntry::Save(FILE* pFile, short wNumber) const {
  if (fprintf(pFile, "%d;", wNumber) < 0) return -1;
  char acTime[CL_TimeConvert::kDateStringMin + 1] = "";
  CL_TimeConvert conv;
  conv.SetTime(static_cast<unsigned long long>(GetTime().m_udlTimeMs));
  conv.GetTimeString(acTime, sizeof acTime);
  if (fprintf(pFile, "%s;", acTime) < 0) return -1;
  if (fprintf(pFile, "%i;", m_st.lType) < 0) return -1;
  const S_LogicalAddress st = GetInstance().m_stLogAdr;
  // Both stay null when ObjNames returns false; OrEmpty then gives an empty field, as %s must not
  // get a null pointer.
  const char* pcType = nullptr;
  const char* pcName = nullptr;
  CL_NvramNeighbours::ObjNames(st, &pcType, &pcName);
  if (fprintf(pFile, "%s;%s;", OrEmpty(pcType), OrEmpty(pcName)) < 0) return -1;
  if (fprintf(pFile, "%s\n", GetMsg().m_acMsg) < 0) return -1;
  return 0;
}
