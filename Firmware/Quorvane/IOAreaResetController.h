#pragma once
// The I/O-area reset registry: the entries of every object with a
// resettable I/O area, in the order the objects were built. After an
// application's download, reset or stop the main component walks it, and
// each entry resets its object's I/O area when the object's mode selects
// that occasion; the shell's AllResetIO walks it as a reset does.
//
// Objects are built and destroyed in other tasks than the walks run in,
// and a walk from the shell may meet one after an application event: a
// lock guards the list, and each walk keeps its own position, moved back
// when an entry before it leaves. The lock is not held while an object
// resets, so an object's reset that blocks stalls only its own walk.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vxWorks.h"

class CL_IOAreaResetRefObject;

class CL_IOAreaResetController {
 public:
  // Made once by the main component at CH_INIT and kept; it links the
  // main component's walks after download, reset and stop.
  CL_IOAreaResetController();
  // Tests only: the firmware never destroys the registry.
  ~CL_IOAreaResetController();
  CL_IOAreaResetController(const CL_IOAreaResetController&) = delete;
  CL_IOAreaResetController& operator=(const CL_IOAreaResetController&) = delete;

  // Appends the entry; false for null or without memory.
  bool Register(const CL_IOAreaResetRefObject* pEntry);
  // Removes the first element that is this entry; nothing for null. Waits
  // while another task's walk is inside that entry's operation.
  void UnRegister(const CL_IOAreaResetRefObject* pEntry);
  // Calls the operation on every entry, first to last.
  void CallAllIOAreaReset(void (CL_IOAreaResetRefObject::*pfnOperation)());
  void ResetIO();
  void DownloadIECPrg();
  void StopIECPrgEnd();
  void ShowAllIOAreaReset();
  size_t Entries();

 private:
  struct S_Walk {
    size_t ulNext;
    const CL_IOAreaResetRefObject* pCurrent;
    TASK_ID tid;
    S_Walk* pNext;
  };
  bool Lock();
  void Unlock(bool bLocked);
  bool InsideElsewhere(const CL_IOAreaResetRefObject* pEntry) const;

  SEM_ID m_semList = nullptr;
  std::vector<CL_IOAreaResetRefObject*> m_vEntries;
  S_Walk* m_pWalks = nullptr;
};

extern CL_IOAreaResetController* g_pIOAreaResetController;

// The main component's seam: 1 stop, 2 reset, 3 download.
void IOAreaResetControllerOperation(int lOperation);

extern "C" {
// Resets every object of mode 2 or 3, with the registry's trace on.
int AllResetIO(void);
int ShowIOAreaResetController(void);
// Debug switch on, the registry's component at level 8.
int SetIOAreaResetGlobalDebug(void);
}
