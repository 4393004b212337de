/*
 * Passes the segment's check, repair and reset to the log first, then to the area; only the repair
 * stops at a failing log.
 */
#include "Nvram.h"

#include "NvramAppl.h"
#include "NvramLog.h"

CL_Nvram::CL_Nvram() : m_pNvramLog(new CL_NvramLog()), m_pNvramAppl(new CL_NvramAppl()) {}

bool CL_Nvram::IsOK() {
  const bool bLog = m_pNvramLog->IsOK();
  const bool bAppl = m_pNvramAppl->IsOK();
  return bLog && bAppl;
}

bool CL_Nvram::Recover() { return m_pNvramLog->Recover() && m_pNvramAppl->Recover(); }

void CL_Nvram::Reset() {
  m_pNvramLog->Reset();
  m_pNvramAppl->Reset();
}
