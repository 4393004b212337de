#include "NvramAppl.h"

#include "NvramTest.h"

void CL_NvramAppl::SetNvramTest(CL_NvramTest* pTest) {
  if (pTest != nullptr) m_pNvramTestAppl = pTest;
}

bool CL_NvramAppl::IsOK() { return m_pNvramTestAppl == nullptr || m_pNvramTestAppl->MemTestOk(); }
