#pragma once
// The registry of the records of the last IEC call: each record at most
// once per logical address, sorted by the signed address. The recording
// switch and the operations behind the IEC functions are static.

#include <cstddef>
#include <cstdint>
#include <vector>

class CL_TestIecPouCall;
class RWCollectable;

class CL_TestIecPouCallContr {
 public:
  CL_TestIecPouCallContr();
  ~CL_TestIecPouCallContr();
  CL_TestIecPouCallContr(const CL_TestIecPouCallContr&) = delete;
  CL_TestIecPouCallContr& operator=(const CL_TestIecPouCallContr&) = delete;

  // Null for an absent item, one that is not a record, or an address
  // already present; else the record, entered in order.
  RWCollectable* insert(RWCollectable* p);
  void Register(CL_TestIecPouCall* p);
  void UnRegister(CL_TestIecPouCall* p);
  // Searched from the highest position down; none for address 0.
  CL_TestIecPouCall* FindTestIecPouCall(int32_t lLogAdr) const;
  size_t entries() const { return m_vRecords.size(); }
  CL_TestIecPouCall* at(size_t i) const { return m_vRecords[i]; }

  static int32_t SetTestIecPouCallEnable(bool bEnable);
  static bool GetTestIecPouCallEnable() { return m_bTestIecPouCallEnable; }
  // Address 0 clears every record.
  static int32_t ClearIecPouList(int32_t lLogAdr);
  // lBufferSize is the buffer's size: -3 unless the name and its
  // terminator fit.
  static int32_t GetLastIecPouName(int32_t lLogAdr, char* pcBuffer, int32_t lBufferSize);
  static int32_t CheckLastIecPou(int32_t lLogAdr, const char* pcName, int32_t lNameSize, void* pValue,
                                 int32_t* plSize);
  static int32_t ShowTestIecPouContr(int32_t lLogAdr);
  // Whether an instrumented operation records: the registry exists and
  // recording is on.
  static bool Recording();

  static bool m_bTestIecPouCallEnable;

 private:
  std::vector<CL_TestIecPouCall*> m_vRecords;
};

extern CL_TestIecPouCallContr* g_pTestIecPouCallContr;

extern "C" {
// Shell: one record's dump (address not 0) or all (0) to the debug log.
int ShowAllTestIecPouCalls(int lLogAdr);
}
