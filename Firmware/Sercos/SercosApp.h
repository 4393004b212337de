#pragma once
// The Sercos II application object as the Sercos device model uses it:
// the registry of the slaves in the order they registered, its state and
// target phase. The application itself (the ring's run-up) is not part of
// this controller: g_pSercosApp stays null in talo4.

#include <cstdint>
#include <cstdio>

class CL_SercosSlave;

class CL_SercosApp {
 public:
  static constexpr int kMaxSlaves = 254;

  // The registered slaves in order, with their count and indexed access.
  struct S_RegisteredSlaves {
    CL_SercosSlave* apSlave[kMaxSlaves];
    int lCount;
    CL_SercosSlave* operator[](int i) const { return i >= 0 && i < lCount ? apSlave[i] : nullptr; }
  };

  // Enters a slave once; -1 for a null slave or a full registry.
  int RegisterSlave(CL_SercosSlave* pSlave);
  // Writes the extended-diagnosis file: the frame, and one element per
  // registered drive or power supply with a valid saved trace, in registry
  // order. 0, or kErrFile when the file cannot be opened.
  int SlaveExtDiagSave(const char* pcFileName);
  int ReadApplicationStatePar(int32_t* plValue) const;

  static constexpr int kErrFile = -486;
  // Writes the element of a slave's drive or power supply (other slaves:
  // nothing, *pbWritten false); set by the extended diagnosis at start-up.
  static int32_t (*m_pfnSaveSlaveExtDiag)(CL_SercosSlave* pSlave, FILE* pFile, bool* pbWritten);
  int WritePhaseSetPar(int32_t lValue);

  S_RegisteredSlaves m_RegisteredSlaves{};
  int32_t m_lApplicationState = 0;
  int32_t m_lPhaseSet = 0;
};

extern CL_SercosApp* g_pSercosApp;
