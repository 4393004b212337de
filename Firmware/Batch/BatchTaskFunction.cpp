#include "BatchTaskFunction.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SysBau.h"
#include "SysBauCallAllow.h"
#include "lowmem.h"

namespace {

// No value of the file can equal it: a read value is trimmed and has no
// control characters.
constexpr const char* kMissing = "\x01\x02<batch argument missing>\x03";

int32_t Decimal(const std::string& s) { return static_cast<int32_t>(strtol(s.c_str(), nullptr, 10)); }

}  // namespace

CL_BatchTaskFunction::~CL_BatchTaskFunction() { FreeTexts(); }

void CL_BatchTaskFunction::FreeTexts() {
  for (char*& pc : m_apcText) {
    delete[] pc;
    pc = nullptr;
  }
}

void CL_BatchTaskFunction::ReadTask() {
  m_strExternCFunctionname = ReadKey("externcfunctionname", "none", true);
  m_lNumberOfArguments = 0;
  m_bArgumentTooLong = false;
  for (int n = 0; n < kArguments; ++n) {
    char acKey[16];
    snprintf(acKey, sizeof acKey, "arg_%d", n);
    std::string s = ReadKey(acKey, kMissing, true);
    if (s == kMissing) break;
    if (s.size() > kArgumentMax) m_bArgumentTooLong = true;
    m_strArgument[n] = s;
    m_lNumberOfArguments++;
  }
  m_lTrueResult = Decimal(ReadKey("trueresult", "0", true));
}

bool CL_BatchTaskFunction::TransformArguments() {
  FreeTexts();
  for (int32_t& l : m_lArgumentValue) l = 0;
  for (int n = 0; n < m_lNumberOfArguments; ++n) {
    std::string& s = m_strArgument[n];
    if (s.empty() || s.front() != '"' || s.back() != '"') {
      m_lArgumentValue[n] = Decimal(s);
      continue;
    }
    s = s.size() < 2 ? std::string() : s.substr(1, s.size() - 2);
    // The function gets the text as a 32-bit address: a copy on the
    // firmware's heap, which lies below 2 GiB.
    char* pc = new (std::nothrow) char[s.size() + 1];
    if (pc == nullptr) return false;
    memcpy(pc, s.c_str(), s.size() + 1);
    m_apcText[n] = pc;
    const auto ul = reinterpret_cast<uintptr_t>(pc);
    if (!lowmem::contains(pc) || ul > 0x7FFFFFFFu) return false;
    m_lArgumentValue[n] = static_cast<int32_t>(ul);
  }
  return true;
}

int CL_BatchTaskFunction::SysCallFuncByName(const char* pcName, int a0, int a1, int a2, int a3, int a4, int a5,
                                            int a6, int a7, int a8, int a9, int* plResult) {
  if (pcName == nullptr) return -1;
  // A name from the card calls only what its owner listed.
  if (!SysBauCallAllowed(pcName)) {
    char ac[160];
    snprintf(ac, sizeof ac, "'%.64s' refused: not listed as [CmpOrim] ExternCall.Allow.<n>", pcName);
    WriteErrorToLog(ac);
    return -1;
  }
  int32_t lResult = 0;
  if (SysCallFuncByNameIec(pcName, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, &lResult) != 0) return -1;
  if (plResult != nullptr) *plResult = lResult;
  return 0;
}

int CL_BatchTaskFunction::Call(const char* pcName, int32_t* plResult) {
  const int32_t* a = m_lArgumentValue;
  int lResult = 0;
  const int r = SysCallFuncByName(pcName, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], &lResult);
  *plResult = lResult;
  if (r != 0) WriteErrorToLog("Function doesn't exist.");
  return r;
}

bool CL_BatchTaskFunction::Prepare() {
  if (m_bArgumentTooLong) {
    WriteErrorToLog("Argument text longer than 255 characters.");
    return false;
  }
  if (!TransformArguments()) {
    WriteErrorToLog("Argument text could not be copied.");
    return false;
  }
  return true;
}

int CL_BatchTaskFunction::ExecuteExternC(const char* pcName) {
  int32_t lResult = 0;
  return Prepare() && Call(pcName, &lResult) == 0 ? 1 : 0;
}

int CL_BatchTaskFunction::ExecuteExternCInt(const char* pcName) {
  int32_t lResult = 0;
  return Prepare() && Call(pcName, &lResult) == 0 && lResult == m_lTrueResult ? 1 : 0;
}

int CL_BatchTaskFunction::Execute() {
  if (m_strCommand == "callexternc") return ExecuteExternC(m_strExternCFunctionname.c_str());
  if (m_strCommand == "callexterncint") return ExecuteExternCInt(m_strExternCFunctionname.c_str());
  return 0;
}

void CL_BatchTaskFunction::Show() const {
  printf("########## CL_BatchTaskFunction::Show ###########################\n");
  printf("m_strExternCFunctionname=%s\n", m_strExternCFunctionname.c_str());
}

extern "C" int MyTestFunc(char c) { return static_cast<signed char>(c) + 1; }
