#pragma once
// The Sercos III start-up and supervision: as the object registry sees
// it, the flag of the first run-up. One object, g_pSercos3App; null while
// no master exists.

class CL_Sercos3App {
 public:
  CL_Sercos3App() = default;
  CL_Sercos3App(const CL_Sercos3App&) = delete;
  CL_Sercos3App& operator=(const CL_Sercos3App&) = delete;

  // True until the bus has reached its target phase (or given up) for
  // the first time; written by the application task, polled by others.
  volatile bool m_bFirstStartupInProgress = true;
};

extern CL_Sercos3App* g_pSercos3App;
