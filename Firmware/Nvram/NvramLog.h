#pragma once
// The NVRAM message log: a ring of entries (time, source, text, type),
// the oldest overwritten when full, written out as a ".MEL" text file.
// Stands in for the NVRAM controller's log segment: the ring lives in
// firmware memory and is not kept across restarts.

#include <cstdint>

#include "Kel7LogicalAddress.h"

// Time of an entry: milliseconds, relative times with bit 42.
class CL_NvramTime {
 public:
  CL_NvramTime();  // now
  explicit CL_NvramTime(uint64_t udlTimeMs) : m_udlTimeMs(udlTimeMs) {}
  uint64_t m_udlTimeMs;
};

class CL_NvramInstance {
 public:
  CL_NvramInstance() : m_stLogAdr{0, 0, 0} {}
  explicit CL_NvramInstance(S_LogicalAddress stLogAdr) : m_stLogAdr(stLogAdr) {}
  S_LogicalAddress m_stLogAdr;
};

// The text cut to 66 characters and terminated.
class CL_NvramMsg {
 public:
  static constexpr int kChars = 66;
  CL_NvramMsg() : m_acMsg{} {}
  explicit CL_NvramMsg(const char* pcText);
  char m_acMsg[kChars + 1];
};

class CL_NvramType {
 public:
  CL_NvramType() : m_lType(0) {}
  explicit CL_NvramType(int32_t lType) : m_lType(lType) {}
  int32_t m_lType;
};

class CL_NvramLog {
 public:
  static constexpr int32_t kDefaultCapacity = 500;

  explicit CL_NvramLog(int32_t lCapacity = kDefaultCapacity);
  virtual ~CL_NvramLog();

  virtual void Append(CL_NvramTime& rTime, CL_NvramInstance& rInstance, CL_NvramMsg& rMsg, CL_NvramType rType);
  virtual void Clear();
  // Writes the header, the column line and one line per entry, oldest
  // first; 0, or -1 when the file cannot be opened or written.
  virtual int Save(const char* pcPath, const char* pcHeader) const;
  virtual int GetNumberOfEntries() const;

  // The entry's line without its running number (tests).
  int FormatEntry(int lIndex, char* pcLine, int lSize) const;

  // Entries the ring holds at most; the logger's queue is as long.
  int32_t m_lCapacity;

 private:
  struct S_Entry {
    uint64_t udlTimeMs;
    S_LogicalAddress stLogAdr;
    char acMsg[CL_NvramMsg::kChars + 1];
    int32_t lType;
  };
  const S_Entry& At(int lIndex) const;

  S_Entry* m_pEntries;
  int32_t m_lFirst = 0;
  int32_t m_lCount = 0;
};
