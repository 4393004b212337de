#pragma once
// The diagnosis object of a Sercos device: the real-time cycle notices in
// the slave's status word that a diagnosis class changed (Cycle) and wakes
// the device's own diagnosis task, which reads the drive's diagnosis word
// of that class over the service channel and raises one diagnosis message
// per newly set bit, by the code tables of the derived type. Sercos III
// I/O stations and safety controllers use the class bits of the status
// word and of their device status word without reading a word. The
// acknowledgement resets the drive's class-1 diagnosis (S-0-0099).

#include <cstdint>

#include "DiagProperties.h"
#include "vxWorks.h"

class CL_SercosSlave;

// The words GetClass1 and GetClass2 give for a slave that is not active
// (set from the kernel shell for tests).
extern uint32_t g_ulClass1;
extern uint16_t g_uwClass2;
extern uint16_t g_uwClass3;

class CL_SercosDiag : public CL_DiagProperties {
 public:
  static constexpr int kDefaultPriority = 110;
  static constexpr int kStackSize = 5000;
  static constexpr int kExtendedTextChars = 56;
  // Status-word class bits and the device-status bits of a Sercos III device.
  static constexpr uint16_t kStatusClass1 = 0x2000;
  static constexpr uint16_t kStatusClass2 = 0x1000;
  static constexpr uint16_t kStatusClass3 = 0x0800;
  static constexpr uint16_t kDeviceStatusClass1 = 0x80;
  static constexpr uint16_t kDeviceStatusClass2 = 0x40;

  CL_SercosDiag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin, int lClassMax,
                int lClassInit, int lClassAdr, const char* pcClassAccess, const char* pcClassName, int lCodeMin,
                int lCodeMax, int lCodeInit, int lCodeAdr, const char* pcCodeAccess, const char* pcCodeName,
                int lMsgLen, int lMsgAdr, const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit,
                int lExtLen, int lExtAdr, const char* pcExtAccess, const char* pcExtName, const char* pcExtInit,
                int lSourceAdr, const char* pcSourceAccess, const char* pcSourceName, int lFilterMask,
                CL_SercosSlave* pSlave, const int* plClass1Codes, const int* plClass2Codes, const int* plClass3Codes,
                int lClass1Count, int lClass2Count, int lClass3Count, uint16_t uwClass1IDN, uint16_t uwClass2IDN,
                uint16_t uwClass3IDN, bool bSercos3Device);
  // Ends the task at its next wake-up and waits for it.
  ~CL_SercosDiag() override;
  CL_SercosDiag(const CL_SercosDiag&) = delete;
  CL_SercosDiag& operator=(const CL_SercosDiag&) = delete;

  // Spawns "TskSercosD_<type>.<instance>"; the task id, 0 when it failed.
  int Init();
  // False without task (the priority is then kept).
  bool SetPriority(int32_t lPriority);
  // Real-time cycle: wakes the task when a class bit newly appears.
  void Cycle();
  int32_t GetClass1();
  int32_t GetClass2();
  int32_t GetClass3() { return 0; }
  // Raises the messages of the bits set in ulNew and not in *pulLast.
  void DoZK(uint32_t ulNew, int lBitCount, const int* plCodes, uint32_t* pulLast, int lClass);
  // The single-bit check of Sercos III devices; true when it raised.
  bool CheckDiag(uint16_t uwStatusBits, uint16_t uwMask, uint32_t* pulLast, int lCode);
  void GetExtendedDiag();

  void SetDiag(S_DiagMessage* pMsg, int lMask) override;
  using CL_DiagProperties::SetDiag;
  void ResetDiag() override;
  // Waits until the task took every acknowledgement.
  void ResetDiagEnd() override;
  virtual void Run();
  virtual void ResetDiagCallback() {}

  static int SercosDiagFunc(CL_SercosDiag* pThis);

  CL_SercosSlave* m_pSlave;
  bool m_bResetNeeded = false;
  int* m_plClass1Codes = nullptr;
  int* m_plClass2Codes = nullptr;
  int* m_plClass3Codes = nullptr;
  int m_lClass1Count;
  int m_lClass2Count;
  int m_lClass3Count;
  uint16_t m_uwClass1IDN;
  uint16_t m_uwClass2IDN;
  uint16_t m_uwClass3IDN;
  SEM_ID m_pSemZK = nullptr;
  volatile uint16_t uwZKFlags = 0;
  uint32_t m_ulLastClass1 = 0;
  uint32_t m_ulLastClass2 = 0;
  uint32_t m_ulLastClass3 = 0;
  int32_t m_lZKPollTime = -1;
  TASK_ID m_tid = 0;
  int32_t m_lPriority = kDefaultPriority;
  volatile int32_t m_lResetPending = 0;
  bool m_bSercos3Device;

 private:
  // True when the master is in phase 4 with its service channel enabled.
  static bool ServiceChannelUsable();
  int32_t ReadClassWord(uint16_t uwIDN, uint16_t uwShortIDN, uint32_t ulInactive, int lClass);
  uint16_t DeviceStatusBits() const;
  void ClearFlags(uint16_t uwBits);
  void SetFlags(uint16_t uwBits);
  void Acknowledge();
  // Given by the task as it ends.
  SEM_ID m_pSemEnded = nullptr;
  volatile bool m_bEnded = false;

 protected:
  // A task body of a derived type ends its loop on the stop and marks its
  // wait, as the base's does.
  volatile bool m_bStop = false;
  volatile bool m_bWaiting = false;
};
