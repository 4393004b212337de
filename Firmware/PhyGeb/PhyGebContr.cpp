// The lookups of physical encoders among the I/O configuration's
// connectors, the terminals' power and converter check of every one, and
// the shell's operations on the controller board's encoder.
#include <cstdio>

#include "CmpIoMgr.h"
#include "PhyGeb.h"
#include "Vez2.h"
#include "Vez2Connector.h"

namespace {

// The encoder of the connector at index i of the list, or null.
CL_PhyGeb* At(IoConfigConnector* pList, int i) {
  // The module type is compared first, so only P_ENC entries reach the instance lookup; the cast
  // then gives null if the object found is not a CL_PhyGeb.
  if (pList[i].wType != CL_PhyGeb::kModuleType) return nullptr;
  return dynamic_cast<CL_PhyGeb*>(CL_Vez2Connector::GetInstanzFromConnector(&pList[i]));
}

// Calls f in list order with non-null encoders only. The walk has no early exit, so a caller that
// wants the first match must keep it itself.
template <class F>
void ForEach(F&& f) {
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  const int n = CL_Vez2::GetConnectorCount();
  if (pList == nullptr) return;
  for (int i = 0; i < n; i++)
    if (CL_PhyGeb* p = At(pList, i)) f(p);
}

}  // namespace

CL_PhyGeb* CL_PhyGebContr::GetPhyGeb(S_LogicalAddress stLogAdr) {
  // Only the low 16 bits take part: 0x0001800C passes just as 0x800C does.
  if ((stLogAdr.ulModuleType & 0xFFFF) != CL_PhyGeb::kModuleType) return nullptr;
  return dynamic_cast<CL_PhyGeb*>(CL_Vez2Connector::GetInstanzFromLogAddr(stLogAdr, false));
}

CL_PhyGeb* CL_PhyGebContr::GetPhyGeb(int32_t lLogAdr) {
  // Drops the low 16 bits, where par() puts the parameter number, so 0x0C020005 and 0x0C020000
  // find the same encoder.
  const uint32_t ulObj = static_cast<uint32_t>(lLogAdr) & 0xFFFF0000u;
  CL_PhyGeb* pFound = nullptr;
  ForEach([&](CL_PhyGeb* p) {
    if (pFound == nullptr && (static_cast<uint32_t>(p->GibLogAdr()) & 0xFFFF0000u) == ulObj) pFound = p;
  });
  return pFound;
}

int32_t* CL_PhyGebContr::GetVelocityRef(S_LogicalAddress stLogAdr) {
  CL_PhyGeb* p = GetPhyGeb(stLogAdr);
  // Points into the encoder object itself, so it must not be used after that object is deleted.
  return p != nullptr ? p->GetVelocityRef() : nullptr;
}

void CL_PhyGebContr::ProcessPowerStatusADConverterStatus() {
  ForEach([](CL_PhyGeb* p) { p->ProcessPowerStatusADConverterStatus(); });
}

CL_PhyGeb* CL_PhyGebContr::GetInstFromPcDriveFather() {
  CL_PhyGeb* pFound = nullptr;
  ForEach([&](CL_PhyGeb* p) {
    // The enable flag is read anew on each call, so switching an encoder on or off can change
    // which one the shell operations reach.
    if (pFound == nullptr && p->m_pQuorvane != nullptr && p->m_bEnable != 0) pFound = p;
  });
  return pFound;
}

int CL_PhyGebContr::PhyEncGetCmdState() {
  CL_PhyGeb* p = GetInstFromPcDriveFather();
  return p != nullptr ? p->PhyEncGetCmdState2() : 0;
}

bool CL_PhyGebContr::PhyEncResetEncoder() {
  CL_PhyGeb* p = GetInstFromPcDriveFather();
  // False means either that no encoder was found or that the job was not started.
  return p != nullptr && p->GetJob().StartResetEncoder(true);
}

bool CL_PhyGebContr::PhyEncGetPosition() {
  CL_PhyGeb* p = GetInstFromPcDriveFather();
  return p != nullptr && p->GetJob().StartReadPosition(true);
}

bool CL_PhyGebContr::PhyEncSetPosition(double dPosition) {
  CL_PhyGeb* p = GetInstFromPcDriveFather();
  // Goes through the encoder rather than straight to its job, because StartWritePosition checks
  // the range first.
  return p != nullptr && p->StartWritePosition(dPosition);
}

int CL_PhyGebContr::SetPriority(int lPriority) {
  int lResult = -1;
  // A refusal does not end the walk; later encoders still get the priority.
  ForEach([&](CL_PhyGeb* p) { lResult = p->GetJob().SetPriority(lPriority) ? 1 : 0; });
  return lResult;
}

extern "C" {

int PhyEncGetCmdState(void) { return CL_PhyGebContr::PhyEncGetCmdState(); }
int PhyEncResetEncoder(void) { return CL_PhyGebContr::PhyEncResetEncoder() ? 1 : 0; }
int PhyEncGetPosition(void) { return CL_PhyGebContr::PhyEncGetPosition() ? 1 : 0; }
int PhyEncSetPosition(int lPosition) { return CL_PhyGebContr::PhyEncSetPosition(lPosition) ? 1 : 0; }
int PhyGebSetPriority(int lPriority) { return CL_PhyGebContr::SetPriority(lPriority); }

int PhyGebShow(void) {
  int n = 0;
  // Disabled encoders and those without hardware are dumped and counted too.
  ForEach([&](CL_PhyGeb* p) {
    p->Show();
    n++;
  });
  if (n == 0) printf("No P_ENC!\n");
  return n;
}

}
