/*
 * Keeps a boolean in one NVRAM byte as one of two patterns, so that a byte holding neither is
 * recognised as damaged.
 */
#include "NvramSecureBool.h"

#include <cstdio>

#include "NvramStore.h"

void CL_NvramSecureBool::Set(bool bValue) { nvram::Store8(m_pucAt, bValue ? kTrue : kFalse); }

unsigned char CL_NvramSecureBool::GetRaw() const { return nvram::Load8(m_pucAt); }

bool CL_NvramSecureBool::IsOK() const {
  const unsigned char uc = GetRaw();
  return uc == kTrue || uc == kFalse;
}

// A damaged byte reads as false; only IsOK tells it from a stored false.
bool CL_NvramSecureBool::Get() const { return GetRaw() == kTrue; }

void CL_NvramSecureBool::Show() const {
  printf("CL_NvramSecureBool::Show\n");
  printf("  m_ucValue = 0x%02X at %p\n", GetRaw(), static_cast<void*>(m_pucAt));
}
