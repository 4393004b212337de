#pragma once
// The Sercos III start-up and supervision: as the object registry and the
// master object see it, the flag of the first run-up, the target phase
// and the state. One object, g_pSercos3App; null while no master exists.

#include <cstdint>

class CL_Sercos3;

class CL_Sercos3App {
 public:
  // Registers itself as the application object.
  CL_Sercos3App();
  ~CL_Sercos3App();
  CL_Sercos3App(const CL_Sercos3App&) = delete;
  CL_Sercos3App& operator=(const CL_Sercos3App&) = delete;

  // Starts the application task; 0. Until the task exists nothing runs.
  int32_t Init();
  // Parameter PhaseSet: stores the target phase (0..4; -103 beyond).
  int32_t WritePhaseSetPar(void* pBuffer);
  // Parameter State: the state word.
  int32_t ReadApplicationStatePar(void* pBuffer);
  // The state of the start-up machine, one "<name> = <value>" line each.
  void Show();
  // The controller's 10-ms timer since the first start-up ended; 0 until
  // it has (defined with the shell, which links the controller).
  uint32_t GetFirstStartupInProgressTime10MS() const;

  // True until the bus has reached its target phase (or given up) for
  // the first time; written by the application task, polled by others.
  // False while no application task runs, so nothing waits for it.
  volatile bool m_bFirstStartupInProgress = false;
  // The target phase (parameter PhaseSet).
  uint32_t m_ulPhaseSet = 4;
  // The state of the start-up machine (parameter State).
  uint32_t m_eState = 0;
  // The bus stays down: the core could not be initialised.
  bool m_bShutDownRequestForever = false;
  // The 10-ms timer when the first start-up ended; 0 until then.
  uint32_t m_ulFirstStartupInProgressAnfTime = 0;
  // A reset of the diagnosis was asked for while shut down.
  bool m_bResetUserPhaseError = false;
  CL_Sercos3* m_pSercos3 = nullptr;
  int32_t m_eRingState = 0;
  // Set by the cycle when the bus must be shut down after an error.
  volatile bool m_bErrShutDownRequest = false;
  // Ring recovery: the cycle asks for the service channels of all slaves
  // to be reserved (and released again); reserved while held.
  volatile bool m_bRingRecoveryReleaseRequest = false;
  volatile bool m_bRingRecoveryReserveRequest = false;
  volatile bool m_bRingRecoveryReserved = false;
};

extern CL_Sercos3App* g_pSercos3App;
