#pragma once
// One entry of the NVRAM log, 93 bytes: a check value over the other 91
// bytes, the time, the object that logged, the text and the message type.
// Built in ordinary memory and copied into its slot; read back as a copy.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "NvramInstance.h"
#include "NvramMsg.h"
#include "NvramTime.h"
#include "NvramType.h"

struct __attribute__((packed)) S_NvramEntry {
  uint16_t uwCheck;  // CL_CRC over bytes 2 to 92
  uint32_t ulTimeLow;
  uint32_t ulTimeHigh;
  uint32_t ulModuleType;
  uint32_t ulInstance;
  uint32_t ulParameterId;
  char acMsg[CL_NvramMsg::kChars + 1];  // bytes behind the zero are covered but undefined
  int32_t lType;
};
static_assert(sizeof(S_NvramEntry) == 93, "an entry is 93 bytes");
static_assert(offsetof(S_NvramEntry, ulTimeLow) == 2 && offsetof(S_NvramEntry, ulModuleType) == 10 &&
                  offsetof(S_NvramEntry, acMsg) == 22 && offsetof(S_NvramEntry, lType) == 89,
              "check, time, object, text, type");

class CL_NvramEntry {
 public:
  static constexpr size_t kSize = sizeof(S_NvramEntry);
  static constexpr size_t kChecked = kSize - offsetof(S_NvramEntry, ulTimeLow);

  CL_NvramEntry(const CL_NvramTime& rTime, const CL_NvramInstance& rInstance, const CL_NvramMsg& rMsg,
                const CL_NvramType& rType);
  // A copy of the entry in that slot.
  explicit CL_NvramEntry(const unsigned char* pucSlot);

  // The stored check value matches the bytes.
  bool IsOK() const;
  // Entries cannot be repaired: the same as IsOK.
  bool Recover() const { return IsOK(); }
  // Stores the check value of the present bytes.
  void Reset();
  // The same on the entry in that NVRAM slot, one 16-bit store.
  static void ResetSlot(unsigned char* pucSlot);
  static bool IsOKSlot(const unsigned char* pucSlot);

  // Copies the entry into its slot byte by byte.
  void StoreTo(unsigned char* pucSlot) const;

  // One line: "%d;" number, the time text, "%i;" type, the object's type
  // and instance name from the registry (empty when it has none), the
  // text and a line feed. 0, or -1 at the first failed write.
  int Save(FILE* pFile, short wNumber) const;

  CL_NvramTime GetTime() const;
  CL_NvramInstance GetInstance() const;
  // The stored text, cut at the 67th byte whatever the slot holds.
  CL_NvramMsg GetMsg() const;
  CL_NvramType GetType() const;

  S_NvramEntry m_st;

 private:
  uint16_t Check() const;
};
