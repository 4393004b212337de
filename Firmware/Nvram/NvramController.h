#pragma once
// The registry of NVRAM segments. The board registers its battery-backed
// memory as a segment during the boot; late in the object start-up the
// start-up check makes exactly one segment the active one, tests it,
// repairs or resets it, and falls back to 256 KB of ordinary RAM when the
// NVRAM cannot be used. From then on the retain area, the message log and
// the boot-state words are reached through the active segment.

#include <cstdint>
#include <vector>

#include "GlobalSeams.h"

class CL_NvramSegment;
class CL_NvramTest;
class CL_NvramLog;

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
  // The recorder and the UPS hooks above.
  static GlobalSeamList Seams();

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
}
