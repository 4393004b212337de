// The generic drive's configuration-list write on arbitrary texts, as a
// configuration file or an IEC program hands them over: the first byte
// chooses the list mode, the rest fills the parameter's 100-byte buffer,
// which ends at a guard page (a text of 100 bytes or more has no
// terminator in it). Properties: the result is the one a plain reading of
// the grammar predicts; a refused text leaves text, list and count as they
// were; an accepted one is stored unchanged and, in list mode, gives
// exactly the predicted IDNs; writing the stored text again gives the same.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DriveSercDrv.h"
#include "kernelHost.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
const size_t kBuffer = CL_DriveSercDrv::kConfigurationListSize;
char* g_pRegion;
CL_DriveSercDrv* g_pDrive;

void Check(bool ok) {
  if (!ok) abort();
}

// The grammar: items S(n) or P(n), n from 1 to 32767, separated by ";", a
// ";" at the end allowed; the empty text is an empty list.
bool Predict(const std::string& s, std::vector<uint16_t>* pv) {
  pv->clear();
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != 'S' && s[i] != 'P') return false;
    const bool bP = s[i] == 'P';
    if (i + 1 >= s.size() || s[i + 1] != '(') return false;
    i += 2;
    uint64_t n = 0;
    size_t uDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (n < 100000) n = n * 10 + static_cast<uint64_t>(s[i] - '0');
      ++i;
      ++uDigits;
    }
    if (uDigits == 0 || n == 0 || n > 0x7FFF) return false;
    if (i >= s.size() || s[i] != ')') return false;
    ++i;
    pv->push_back(static_cast<uint16_t>(bP ? 0x8000u | n : n));
    if (i < s.size()) {
      if (s[i] != ';') return false;
      ++i;
    }
  }
  return true;
}

std::vector<uint16_t> List(const CL_DriveSercDrv& d) {
  const uint16_t* p = d.m_puwConfigurationListAT;
  return p == nullptr ? std::vector<uint16_t>{} : std::vector<uint16_t>(p, p + d.m_uwConfigurationListATCount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char* block = static_cast<char*>(lowmem::allocPages(2 * kPage));
  Check(block != nullptr && mprotect(block + kPage, kPage, PROT_NONE) == 0);
  g_pRegion = block;
  host::runInTaskFn([] { g_pDrive = new CL_DriveSercDrv(0x66000000); });
  Check(g_pDrive != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size == 0) return 0;
  CL_DriveSercDrv& d = *g_pDrive;
  const bool bListMode = (data[0] & 1) != 0;
  d.m_lTestSwitch3 = bListMode ? CL_DriveSercDrv::kTestListMode : 0;
  const size_t n = size - 1 < kBuffer ? size - 1 : kBuffer;
  char* pcText = g_pRegion + kPage - kBuffer;
  std::memset(pcText, 0, kBuffer);
  std::memcpy(pcText, data + 1, n);
  const std::string sText(pcText, strnlen(pcText, kBuffer));

  // A known list before each write, so a refused one shows what it kept.
  const int32_t lOld = d.m_lTestSwitch3;
  d.m_lTestSwitch3 = CL_DriveSercDrv::kTestListMode;
  char acKnown[] = "S(5);P(6)";
  Check(d.SetConfigurationListAT(acKnown) == 0);
  d.m_lTestSwitch3 = lOld;
  const std::vector<uint16_t> vBefore = List(d);

  std::vector<uint16_t> vPredicted;
  const bool bFits = sText.size() < kBuffer;
  const bool bValid = bFits && (!bListMode || Predict(sText, &vPredicted));
  const int32_t l = d.SetConfigurationListAT(pcText);
  Check(l == (bValid ? 0 : -1));
  if (!bValid) {
    Check(std::strcmp(d.m_szConfigurationListAT, acKnown) == 0);
    Check(List(d) == vBefore);
    return 0;
  }
  Check(sText == d.m_szConfigurationListAT);
  Check(List(d) == (bListMode ? vPredicted : vBefore));
  Check((d.m_puwConfigurationListAT == nullptr) == (bListMode ? vPredicted.empty() : vBefore.empty()));

  // The stored text written again: the same list.
  char acAgain[kBuffer];
  std::memcpy(acAgain, d.m_szConfigurationListAT, kBuffer);
  const std::vector<uint16_t> vFirst = List(d);
  Check(d.SetConfigurationListAT(acAgain) == 0);
  Check(List(d) == vFirst);
  return 0;
}
