#pragma once
// The record of the last operation an IEC program caused on an object:
// its name, its return value (at most 8 bytes kept) and the value's size.
// Every Sercos device carries one (with its packed logical address), and
// one default record (address -1) serves operations that belong to no
// object. Recording is switched on and off by IEC programs; nothing is
// locked, so a reader may see the name of one call with the value of
// another, or a name torn by a write, but never memory that is gone: the
// name lies in a fixed buffer whose last byte stays 0.

#include <cstdint>

#include "RWCollectable.h"

class CL_TestIecPouCall : public RWCollectable {
 public:
  static constexpr RWClassID kClassId = 401;
  static constexpr int32_t kValueBytes = 8;
  // A name as long as an IEC program can ask for (an inline IEC string of
  // 84 bytes); a longer one is kept cut.
  static constexpr int32_t kNameBytes = 84;

  // Neither counted nor registered: what the factory makes.
  CL_TestIecPouCall();
  // Registered with the registry (made by the first such record).
  explicit CL_TestIecPouCall(int32_t lLogAdr);
  ~CL_TestIecPouCall() override;
  CL_TestIecPouCall(const CL_TestIecPouCall&) = delete;
  CL_TestIecPouCall& operator=(const CL_TestIecPouCall&) = delete;

  RWClassID isA() const override { return kClassId; }
  RWCollectable* newSpecies() const override;
  // An independent record with the same address and recorded values.
  RWCollectable* copy() const override;
  int compareTo(const RWCollectable* pOther) const override;
  bool isEqual(const RWCollectable* pOther) const override;
  unsigned hash() const override { return static_cast<unsigned>(m_lIecPouLogAdr); }

  // The value is copied only for a size of 0 to 8; the size is kept.
  int32_t SetLastIecPou(const char* pcName, const void* pValue, int32_t lSize);
  int32_t ClearTestIecPou();
  // Null when the name is empty.
  const char* GetLastIecPouName() const;
  const uint8_t* GetLastIecPouReturn() const { return m_LastIecPou.m_pLastIecPouReturnValue; }
  int32_t GetSizeOfLastIecPouReturn() const { return m_LastIecPou.m_lSizeOfReturnValueInBytes; }
  bool CheckLastIecPouName(const char* pcName) const;
  // 0 equal, 1 when this address is greater, -1 when smaller.
  int CompareLogAdr(int32_t lLogAdr) const;
  CL_TestIecPouCall* GetTestIecPouCallRef() { return this; }
  static int32_t GetNumberOfIecPouCallObjects() { return m_lNumberOfIecPouObjects; }
  void ShowTestIecPouCall();

  int32_t m_lIecPouLogAdr = 0;
  struct {
    uint8_t* m_pLastIecPouReturnValue = nullptr;
    int32_t m_lSizeOfReturnValueInBytes = 0;
    char m_pLastIecPouName[kNameBytes] = {};
  } m_LastIecPou;

  static int32_t m_lNumberOfIecPouObjects;
};

// The record for operations that belong to no object; made by the
// object registry at boot.
extern CL_TestIecPouCall* g_pTestIecPouCallDefaultObjectWithoutLogAddr;

// Records an IEC call that belongs to no object on the default record,
// while recording is on (the NVRAM controller's status query).
void TestIecPouCallRecordWithoutObject(const char* pcName, const void* pValue, int lSize);

// The factory's creator under class id 401 (entered at start-up).
bool TestIecPouCallRegisterCreator();
void TestIecPouCallRemoveCreator();
