#pragma once
// The NVRAM log: a ring of checked entries behind a redundant header, laid
// over the first bytes of an NVRAM segment. The header (19 bytes: read
// index, write index, empty flag) is followed by the entries of 93 bytes.
// The read index names the oldest entry, the write index the slot the
// next goes to; equal indices without the empty flag mean a full ring,
// whose oldest entry the next append overwrites. Every store goes directly
// into NVRAM in an order that lets a power loss at any point leave a log
// the start-up check accepts, the earlier entries intact.

#include <cstdint>

#include "NvramEntry.h"
#include "NvramInstance.h"
#include "NvramMsg.h"
#include "NvramTime.h"
#include "NvramType.h"

class CL_NvramTest;
class CL_NvramSecure;

class CL_NvramLog {
 public:
  // Indices are signed 16-bit values.
  static constexpr int32_t kMaxCapacity = 0x7FFF;

  CL_NvramLog() = default;
  virtual ~CL_NvramLog() = default;

  // Capacity (bytes - 19) / 93: 0 below 112 bytes, at most kMaxCapacity.
  void SetSize(int lBytes);
  void SetStartAddr(char* pcStart);
  // The bytes the log covers: capacity * 93 + 19, 0 for capacity 0.
  int GetSize() const;
  // Takes a non-null test.
  void SetNvramTest(CL_NvramTest* pTest);

  // Drops the oldest entry when full, stores the entry into slot w, then
  // moves the write index and clears the empty flag. Stores nothing on a
  // log without capacity or with indices outside it.
  virtual void Append(CL_NvramTime& rTime, CL_NvramInstance& rInstance, CL_NvramMsg& rMsg, CL_NvramType rType);
  virtual int GetNumberOfEntries() const;
  bool IsEmpty() const;
  // Read index below write index: the entries lie in one block.
  bool IsOneBlock() const;
  // The header only: the slots keep their bytes.
  virtual void Clear();
  // The header, then every slot's check value over its present bytes.
  void Reset();
  // Header intact, 0 <= r, w < capacity, each used entry's check value
  // right, and the memory test passed (asked exactly once).
  bool IsOK();
  // Repairs the header; then the same index and entry checks as IsOK,
  // without the memory test.
  bool Recover();
  // The heading unchanged, the column line, one line per entry from the
  // oldest, numbered from 1, waiting a millisecond after each. 0, or -1
  // at the first failed open or write.
  virtual int Save(const char* pcFileName, const char* pcHeading) const;
  void Show() const;

  // The entry in that slot (tests and Save).
  CL_NvramEntry GetEntry(int lSlot) const;
  short GetReadIndex() const;
  short GetWriteIndex() const;

  int32_t m_lMaxEntries = 0;
  unsigned char* m_pNvramSecure = nullptr;
  unsigned char* m_pNvramEntry = nullptr;
  CL_NvramTest* m_pNvramTestLog = nullptr;

 private:
  CL_NvramSecure Header() const;
  unsigned char* Slot(int lSlot) const;
  bool IndicesInRange() const;
  // The used entries, [r, w) wrapped: all when full, none when empty.
  bool UsedEntriesOK() const;
};

// Shell switches of the log's debug traces.
extern "C" {
int NvramLogDebugLowOn(void);
int NvramLogDebugLowOff(void);
}
