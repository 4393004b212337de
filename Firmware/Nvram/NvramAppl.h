#pragma once
// The application (retain) area of an NVRAM segment: where it starts, how
// many bytes it has and the memory test handed in with the segment. The
// object lives in ordinary memory; only the bytes it names are NVRAM.

#include <cstdint>

class CL_NvramTest;

class CL_NvramAppl {
 public:
  CL_NvramAppl() = default;
  virtual ~CL_NvramAppl() = default;

  char* GetStartAdr() const { return m_pcStartAddr; }
  int GetSize() const { return m_lSize; }
  void SetStartAddr(char* pcStart) { m_pcStartAddr = pcStart; }
  void SetSize(int lSize) { m_lSize = lSize; }
  // Takes a non-null test.
  void SetNvramTest(CL_NvramTest* pTest);
  CL_NvramTest* GetNvramTest() const { return m_pNvramTestAppl; }

  // The memory test's verdict; true without a test.
  bool IsOK();
  bool Recover() { return true; }
  // Nothing: the applications' retain data survive a reset of the
  // segment's log.
  void Reset() {}

 private:
  char* m_pcStartAddr = nullptr;
  int32_t m_lSize = 0;
  CL_NvramTest* m_pNvramTestAppl = nullptr;
};
