#pragma once
// The application (retain) area of an NVRAM segment: where it starts, how
// many bytes it has and the memory test handed in with the segment. The
// object lives in ordinary memory; only the bytes it names are NVRAM.

#include <cstdint>
#include <string>

class CL_NvramTest;
struct ICmpApp;
struct tagRTS_GUID;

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

  // The first application's data GUID: the application manager's result,
  // -1 without interface or application.
  int GetDataGuid(tagRTS_GUID* pGuid);
  // The program identity "d1-d2d3-d4[0..3]-d4[4..7]" in lower-case hex
  // without leading zeros; empty when there is no data GUID.
  std::string GetDataGuidAsString();
  // The area as a retain image file under a prepared name: 0, or -3 (no
  // object registry, no program identity, or the file not written).
  int WriteRetainImageFile(const char* pcFileName, const char* pcUserInfo, const char* pcIecSize,
                           const char* pcRetainSource);
  // An image file back into the area: 0 loaded; -3 no such file; -5 its
  // size or its data's length differs from the area's; -6 digest
  // mismatch; -7 not a readable image. The area changes only on 0.
  int ReadRetainImageFile(const char* pcFileName);

  // The application manager's interface; set by the boot to the runtime
  // adapter's, null before the runtime exists.
  static ICmpApp* (*m_pfnGetICmpAppRef)();
  // Nothing: the applications' retain data survive a reset of the
  // segment's log.
  void Reset() {}

 private:
  int WriteImage(const char* pcFileName, const char* pcUserInfo, const char* pcIecSize, const char* pcRetainSource);
  int ReadImage(const char* pcFileName);

  char* m_pcStartAddr = nullptr;
  int32_t m_lSize = 0;
  CL_NvramTest* m_pNvramTestAppl = nullptr;
};
