/*
 * Keeps a 16-bit value recoverable across a power loss by leaving the pair the guard names
 * untouched until the other pair is complete. Set follows this order, and Recover uses the guard
 * to finish or undo an interrupted Set. After a power loss Recover has to run before Get, which
 * reads A1 without asking the guard.
 */
#include "NvramSecureInt.h"

#include <cstdio>

#include "NvramStore.h"

namespace {

constexpr size_t kA1 = offsetof(S_NvramSecureInt, m_wValueA1);
constexpr size_t kA2 = offsetof(S_NvramSecureInt, m_wValueA2);
constexpr size_t kB1 = offsetof(S_NvramSecureInt, m_wValueB1);
constexpr size_t kB2 = offsetof(S_NvramSecureInt, m_wValueB2);

}  // namespace

uint16_t CL_NvramSecureInt::Load(size_t ulOffset) const { return nvram::Load16(At(ulOffset)); }

short CL_NvramSecureInt::Get() const { return static_cast<short>(Load(kA1)); }

void CL_NvramSecureInt::Set(short wValue) {
  const uint16_t uw = static_cast<uint16_t>(wValue);
  CL_NvramSecureBool guard = Guard();
  // A damaged guard takes the else branch too; both pairs and the guard are rewritten there, so
  // Set also repairs it.
  if (guard.GetRaw() == CL_NvramSecureBool::kTrue) {
    nvram::Store16(At(kB2), uw);
    nvram::Store16(At(kB1), uw);
    guard.Set(false);
    nvram::Store16(At(kA2), uw);
    nvram::Store16(At(kA1), uw);
  } else {
    nvram::Store16(At(kA2), uw);
    nvram::Store16(At(kA1), uw);
    guard.Set(true);
    nvram::Store16(At(kB2), uw);
    nvram::Store16(At(kB1), uw);
  }
}

bool CL_NvramSecureInt::IsOK() const {
  const uint16_t uw = Load(kA1);
  return Load(kA2) == uw && Load(kB1) == uw && Load(kB2) == uw && Guard().IsOK();
}

bool CL_NvramSecureInt::Recover() {
  CL_NvramSecureBool guard = Guard();
  if (!guard.IsOK()) return false;
  if (guard.Get()) {
    // Example: Set(7) over 5 stops after B2 with the guard still on A, so 5 goes back over B. Had
    // it stopped after the guard turned, B's 7 would go over A.
    const uint16_t uw = Load(kA1);
    const bool bOk = uw == Load(kA2);
    nvram::Store16(At(kB2), uw);
    nvram::Store16(At(kB1), uw);
    return bOk;
  }
  const uint16_t uw = Load(kB1);
  const bool bOk = uw == Load(kB2);
  nvram::Store16(At(kA2), uw);
  nvram::Store16(At(kA1), uw);
  return bOk;
}

void CL_NvramSecureInt::Show() const {
  printf("CL_NvramSecureInt::Show\n");
  const struct {
    const char* pcName;
    size_t ulOffset;
  } astCopies[] = {{"m_wValueA1", kA1}, {"m_wValueA2", kA2}, {"m_wValueB1", kB1}, {"m_wValueB2", kB2}};
  for (const auto& c : astCopies)
    printf("  %s = %d at %p\n", c.pcName, static_cast<short>(Load(c.ulOffset)), static_cast<void*>(At(c.ulOffset)));
  Guard().Show();
}
