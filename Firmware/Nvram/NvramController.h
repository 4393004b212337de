#pragma once
// The registry of NVRAM segments. The board registers its battery-backed
// memory as a segment during the boot; late in the object start-up the
// start-up check makes exactly one segment the active one, tests it,
// repairs or resets it, and falls back to 256 KB of ordinary RAM when the
// NVRAM cannot be used. From then on the retain area, the message log and
// the boot-state words are reached through the active segment.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GlobalSeams.h"

class CL_NvramSegment;
class CL_NvramTest;
class CL_NvramLog;
class CL_NvramAppl;

// What IEC programs receive of a retain image file.
struct S_RetainImageInfoIEC {
  char szFileName[256];
  int32_t lDate;
  char szHardwareType[81];
  char szIecSize[81];
  char szUserInfo[256];
  char szMd5Sum[33];
  char cReserved;
  int32_t lImageSize;
};
static_assert(sizeof(S_RetainImageInfoIEC) == 716, "IEC record layout");
static_assert(offsetof(S_RetainImageInfoIEC, szFileName) == 0, "IEC record layout");
static_assert(offsetof(S_RetainImageInfoIEC, lDate) == 256, "IEC record layout");
static_assert(offsetof(S_RetainImageInfoIEC, szHardwareType) == 260, "IEC record layout");
static_assert(offsetof(S_RetainImageInfoIEC, szIecSize) == 341, "IEC record layout");
static_assert(offsetof(S_RetainImageInfoIEC, szUserInfo) == 422, "IEC record layout");
static_assert(offsetof(S_RetainImageInfoIEC, szMd5Sum) == 678, "IEC record layout");
static_assert(offsetof(S_RetainImageInfoIEC, lImageSize) == 712, "IEC record layout");

class CL_NvramController {
 public:
  // Result codes.
  static constexpr int kErrOverlap = -1080;
  static constexpr int kErrRegistrationOff = -1081;
  static constexpr int kErrIndex = -1084;
  static constexpr int kErrNoBootStateSegment = -1085;
  static constexpr int kErrNotBootStateAddr = -1086;
  static constexpr int kErrBootStateRoom = -1087;
  static constexpr int kErrSize = -1088;
  static constexpr int kErrSegmentSmaller = -1121;
  static constexpr int kErrSegmentLarger = -1122;
  static constexpr int kErrNoActiveSegment = -1123;

  // The board's NVRAM window: its segment carries the boot-state words.
  static constexpr int32_t kLogAdrBoardNvram = static_cast<int32_t>(0x82010000);
  // The UPS object; its segment's area may be the whole segment.
  static constexpr int32_t kLogAdrUsv = 0x5E010000;
  static constexpr int kRamSegmentBytes = 262144;
  static constexpr int kRamSegmentPriority = 1;
  static constexpr int kNameSize = 48;
  static constexpr uint16_t kInnerBootState = 0xEEEE;

  // Sets g_pNvramController.
  CL_NvramController();
  // Destroys the segment objects; their logs and areas stay.
  ~CL_NvramController();
  CL_NvramController(const CL_NvramController&) = delete;
  CL_NvramController& operator=(const CL_NvramController&) = delete;

  int RegisterSegment(int lStartAddr, unsigned int ulSize, int lPriority, int lLogAdr, CL_NvramTest* pLogTest,
                      CL_NvramTest* pApplTest);
  // The start-up check; 0.
  int InitQuorvane();
  void SetNvramTest(int lLogAdr, CL_NvramTest* pLogTest, CL_NvramTest* pApplTest);
  int SetBootStateAddr(int lLogAdr);

  // Lookups from the last element to the first; null for none.
  CL_NvramSegment* FindSegmentPriority(int lPriority) const;
  CL_NvramSegment* FindSegment(int lLogAdr) const;
  CL_NvramSegment* FindSegment(char* pcStartAddr) const;
  CL_NvramSegment* FindActiveSegment() const;
  CL_NvramSegment* last(int lPriority) const;

  int GetSegmentCount() const { return static_cast<int>(m_vecSegments.size()); }
  // The segment at a collection index; null outside the collection.
  CL_NvramSegment* At(int lIndex) const;
  int GetSegmentSize(int lIndex) const;
  char* GetSegmentAddr(int lIndex) const;
  int GetSegmentApplSize(int lIndex) const;
  int GetSegmentApplSize(char* pcStartAddr) const;
  int GetSegmentSizeLogAddr(int lLogAdr) const;
  char* GetSegmentAddrLogAddr(int lLogAdr) const;
  int GetSegmentApplSizeLogAddr(int lLogAdr) const;
  int GetMaxSegmentApplSize(int lPriority) const;
  char* GetMaxSegmentAddr(int lPriority) const;
  bool CheckNvramSegmentActive(int lLogAdr) const;
  bool GetActualNvramState() const;
  bool GetActualReadNvramBootState() const;
  int SetActualNvramSegBootState(bool b);
  int GetActualNvramSize() const;
  char* GetActualNvramSegStartAddr() const;
  int GetActualNvramSegApplSize() const;
  // Null when no segment is active.
  char* GetActiveSegmentApplStartAddr() const;
  CL_NvramLog* GetActiveSegmentLog() const;
  int SetApplSize(int lSize, int lIndex);
  int SetApplSize(int lSize, char* pcStartAddr);
  int CheckParActualNvramSize(int lSize);
  void CheckNvramRetainParameterDiagMsg(uint8_t ucTypeByte);
  // 1 when the active segment passed its first check in this start.
  static bool GetNVRamStatus();

  int AddExternalNvramLog(int lLogAdr);
  int AddExternalNvramLog(int lLogAdr, int lLogAdrLent);
  int RestoreNvramLog(int lLogAdr);

  void ShowAllNvramSegments() const;

  // Retain image files of the active area. Results: see each function.
  // Prepared names hold at most this many characters with terminator:
  // "ide0:\" + a 255-character name + ".ret".
  static constexpr int kRetainImageNameSize = 6 + 255 + 4 + 1;
  // 0 written; -1 bad name; -2 device or directory missing; -3 no active
  // area, no file system, registry or program identity, or not written.
  int RetainImageSave(const char* pcFileName, const char* pcUserInfo);
  // 0 loaded; -1, -2 name; -3 no file; -4 identities differ; -5 identity
  // unreadable or sizes differ; -6 digest; -7 image unreadable; -8 no
  // file system, active area or application for the check. ucCheck 1
  // compares the identities first.
  int RetainImageLoad(const char* pcFileName, unsigned char ucCheck);
  // 0 filled; -1, -2 name (record cleared); -3 no file; -4 no file
  // system (record cleared) or unreadable (record kept).
  int GetRetainImageInfo(const char* pcFileName, S_RetainImageInfoIEC* pInfo);
  // 0 equal; -1, -2 name; -3 no file; -4 differ; -5 unreadable; -6 no
  // file system, active area or application.
  int CheckProgramIdent(const char* pcFileName);

  static int IecRetainImageSave(char* pcFileName, char* pcUserInfo);
  static int IecRetainImageLoad(char* pcFileName, unsigned char ucCheck);
  static int IecGetRetainImageInfo(char* pcFileName, S_RetainImageInfoIEC* pInfo);
  static int IecCheckProgramIdent(char* pcFileName);
  // Clears the record; 1, also for none.
  static int ST_RETAIN_IMAGE_INFOinit(S_RetainImageInfoIEC* pInfo, unsigned char ucDummy);
  // The card path of an image name into pcResult (kRetainImageNameSize
  // bytes): 0; -1 bad name or too long; -2 device or directory missing;
  // -4 no file system.
  static int PrepareRetainImageFileName(const char* pcName, char* pcResult);

  CL_NvramSegment* GetActualSegment() const { return m_pActualSegment; }
  char* GetActualSegmentName() { return m_szActualSegmentName; }

  // The neighbours the start-up check and the status query call while
  // set: the IEC-call recorder (name, result, result size), whether a UPS
  // object is configured, and the start of the UPS task. The memory of
  // the RAM fallback comes from the allocator (tests make it fail).
  static void (*m_pfnRecordIecCall)(const char* pcName, const void* pResult, int lSize);
  static bool (*m_pfnUsvObjectConfigured)();
  static void (*m_pfnUsvCreateTask)();
  static char* (*m_pfnAllocRamSegment)(int lSize);

  uint32_t m_ulRegisterEnable = 1;
  CL_NvramSegment* m_pActualSegment = nullptr;
  uint16_t* m_pwNvramBootState;
  uint16_t* m_pwNvramBootStateCRC;
  uint16_t m_uwInnerBootState = kInnerBootState;
  uint16_t m_uwInnerBootStateCRC = kInnerBootState;
  char m_szActualSegmentName[kNameSize + 1] = {};

 private:
  void Software(const char* pcText) const;
  int32_t ControllerLogAdr() const;

  // In (priority, size) order; the lookups walk it from the back.
  std::vector<CL_NvramSegment*> m_vecSegments;
};

extern CL_NvramController* g_pNvramController;

extern "C" {
// Size and start of the active segment: 0 without controller.
int GetNvramSize(void);
int GetNvramStartAdr(void);
// Start of the active application area: -1 without controller, 0 when no
// segment is active.
int GetApplStartAddr(void);
int NvramShow(void);
int NvramDebugLowOn(void);
int NvramDebugLowOff(void);
int NvramSegmentDebugLowOn(void);
int NvramSegmentDebugLowOff(void);
// The retain blocks from an address on; inside the active area the walk
// ends at the area's end.
int RetainShow(int lAddr);
// RetainShow of the active area, from its first 4-byte boundary.
int RetainShow2(void);
int NvramApplDebugOn(void);
int NvramApplDebugOff(void);
}
