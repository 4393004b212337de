#include "SysBauCallAllow.h"

#include <cstdio>
#include <string>
#include <vector>

#include "CmpLog.h"
#include "CmpOrim.h"
#include "Vez2.h"
#include "semLib.h"
#include "symLib.h"

namespace {

constexpr const char* kKeyPrefix = "ExternCall.Allow.";
// The longest name a key holds; a symbol name is shorter.
constexpr int kNameSize = 256;
// The log's info id of a refused call.
constexpr int kLogRefused = 0x2C1;

bool s_bRead = false;
std::vector<std::string> s_vAllowed;

// The list's lock, made at the first question; a caller of the shell or
// a client waits for another's first reading, never a host lock.
class Locked {
 public:
  Locked() {
    static const SEM_ID s_pLock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    m_pLock = s_pLock;
    if (m_pLock != nullptr) semTake(m_pLock, WAIT_FOREVER);
  }
  ~Locked() {
    if (m_pLock != nullptr) semGive(m_pLock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SEM_ID m_pLock = nullptr;
};

// Under the lock: the keys 1, 2, ... up to the first missing or empty one.
void ReadList() {
  s_vAllowed.clear();
  for (int n = 1; n <= kSysBauCallAllowMax; ++n) {
    char acValue[kNameSize + 1] = "";
    int lSize = kNameSize;
    const std::string sKey = kKeyPrefix + std::to_string(n);
    if (CL_Vez2::GetCmpOrimKey(sKey.c_str(), acValue, &lSize) != 0 || acValue[0] == '\0') break;
    acValue[kNameSize] = '\0';
    s_vAllowed.emplace_back(acValue);
  }
  s_bRead = true;
}

void SayRefused(const char* pcName) {
  // The name comes from outside: cut, so that a long one cannot flood the log.
  printf("ExternCall: %.64s refused, not listed as [CmpOrim] ExternCall.Allow.<n>\n", pcName);
  ICmpLog* pLog = CL_Vez2::GetICmpLogOrimRef();
  ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
  if (pLog != nullptr)
    pLog->ILogAdd(nullptr, pOrim != nullptr ? pOrim->IGetComponentId() : CMPID_CmpOrim, LOG_WARNING, ERR_FAILED,
                  kLogRefused, "ExternCall: %.64s refused, not listed as ExternCall.Allow.<n>", pcName);
}

}  // namespace

bool SysBauCallAllowed(const char* pcName) {
  if (pcName == nullptr) return false;
  bool bListed = false;
  {
    Locked lock;
    if (!s_bRead) ReadList();
    for (const std::string& s : s_vAllowed)
      if (s == pcName) bListed = true;
  }
  if (!bListed) SayRefused(pcName);
  return bListed;
}

void* SysBauCallFunction(const char* pcName) {
  if (!SysBauCallAllowed(pcName)) return nullptr;
  char* pValue = nullptr;
  SYM_TYPE type = 0;
  if (symFindByName(sysSymTbl, pcName, &pValue, &type) != OK || (type & SYM_TEXT) == 0) return nullptr;
  return pValue;
}

void SysBauCallAllowForget() {
  Locked lock;
  s_bRead = false;
  s_vAllowed.clear();
}
