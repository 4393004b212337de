#pragma once
// The extended diagnosis of a drive or power supply on the Sercos II ring:
// it reads the drive's telegram-error counters and its diagnosis trace
// (at most ten recorded telegram events) through the slave's service
// channel, keeps the last trace read, and writes it as one element of the
// extended-diagnosis file. Transfers are made only for an active slave
// whose firmware knows these parameters (version 1630 .. 999999), each
// waiting at most one second.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Kel7AnyObjekt.h"
#include "semLib.h"

class CL_SercosSlave;

class CL_SercosSlaveExtDiag : public CL_Kel7AnyObjekt {
 public:
  // One read of the drive's next trace entry, as it arrives.
  struct tTraceEntry {
    uint32_t TimeStamp;
    uint16_t Reg04;
    uint16_t Reg05;
    uint16_t MDT_Head1;
    uint16_t MDT_NERR;
    uint16_t CntRDIST;
    uint16_t CntRERR;
  };
  static constexpr int kMaxEntries = 10;
  struct tTrace {
    bool bValid;
    uint16_t uwEntries;
    uint16_t uwRDISTCounter;
    uint16_t uwFIBBRCounter;
    uint16_t uwMSTEarlyCounter;
    uint16_t uwMSTLateCounter;
    uint16_t uwRERRCounter;
    tTraceEntry aEntries[kMaxEntries];
  };

  // The drive's parameters (P-0-0655 .. P-0-0673 as sent).
  enum : uint16_t {
    IDN_TRACE_COMMAND = 0x828F,
    IDN_TRACE_COUNT = 0x8290,
    IDN_TRACE_ENTRY = 0x8292,
    IDN_RDIST = 0x8293,
    IDN_FIBBR = 0x8294,
    IDN_MST_EARLY = 0x8295,
    IDN_MST_LATE = 0x8296,
    IDN_RERR = 0x8297,
    IDN_RDIST_S = 0x82A0,
    IDN_FIBBR_S = 0x82A1,
  };
  static constexpr uint16_t kCommandBeforeRead = 0;
  static constexpr uint16_t kCommandAfterRead = 5;
  static constexpr int32_t kFirstVersion = 1630;
  static constexpr int32_t kFirstVersionS = 2420;
  static constexpr int32_t kLastVersion = 999999;

  // Throws CL_GlobalException when the lock cannot be made.
  explicit CL_SercosSlaveExtDiag(CL_SercosSlave* pSlave);
  ~CL_SercosSlaveExtDiag() override;
  CL_SercosSlaveExtDiag(const CL_SercosSlaveExtDiag&) = delete;
  CL_SercosSlaveExtDiag& operator=(const CL_SercosSlaveExtDiag&) = delete;

  // 0 or the service channel's error (the value is 0 then).
  int32_t ReadDiagTraceWordParameter(int32_t lIDN, uint16_t* puwValue);
  int32_t WriteDiagTraceCmd(uint16_t uwCommand);
  int32_t ReadDiagTraceReadEntries(tTraceEntry& rEntry);

  // Parameter read methods: the counter into its member and its two bytes
  // into pBuffer; 0 (a failed read gives 0). ReadCounters reads the five
  // telegram-error counters into their members, as a run-up does.
  void ReadCounters();
  int32_t ReadRDISTCounter(void* pBuffer);
  int32_t ReadRERRCounter(void* pBuffer);
  int32_t ReadFIBBRCounter(void* pBuffer);
  int32_t ReadMSTLateCounter(void* pBuffer);
  int32_t ReadMSTEarlyCounter(void* pBuffer);
  int32_t ReadRDISTCounterS(void* pBuffer);
  int32_t ReadFIBBRCounterS(void* pBuffer);

  // Reads the drive's trace into the saved trace: 0 or the first error
  // (the trace then holds what was read).
  int32_t Load();
  // Writes the saved trace as one SSED_SLAVE element when it is valid; 0.
  int32_t Save(FILE* pFile, bool& rbWritten);
  void SaveTraceClear(tTrace& rTrace);
  void SaveTraceCopy(const tTrace& rSource, tTrace& rDestination);

  // The extended diagnosis that belongs to this slave, or null.
  static CL_SercosSlaveExtDiag* OfSlave(const CL_SercosSlave* pSlave);

  uint16_t m_uwRDISTCounter = 0;
  uint16_t m_uwRERRCounter = 0;
  uint16_t m_uwFIBBRCounter = 0;
  uint16_t m_uwMSTLateCounter = 0;
  uint16_t m_uwMSTEarlyCounter = 0;
  uint16_t m_uwRDISTCounterS = 0;
  uint16_t m_uwFIBBRCounterS = 0;
  CL_SercosSlave* m_pSlave;
  tTrace m_SaveTrace{};
  SEM_ID m_pLock = nullptr;

 private:
  bool TransfersAllowed(int32_t lFirstVersion) const;
  int32_t Timeout() const;
  int32_t ReadCounter(const char* pcFunction, const char* pcName, uint16_t uwIDN, uint16_t& ruwMember,
                      void* pBuffer, int32_t lFirstVersion);
  int32_t LoadSteps(tTrace& rTrace);
  void LogError(const char* pcFunction, int32_t lError) const;
};

static_assert(sizeof(CL_SercosSlaveExtDiag::tTraceEntry) == 16, "one trace entry is the drive's 16 bytes");
static_assert(offsetof(CL_SercosSlaveExtDiag::tTraceEntry, Reg04) == 4 &&
                  offsetof(CL_SercosSlaveExtDiag::tTraceEntry, CntRERR) == 14,
              "entry fields as the drive sends them");
