#pragma once
// One registered block of NVRAM: its memory, size, priority and the
// logical address of the object it belongs to. The log lies at its start,
// the application (retain) area behind it; the board's segment keeps the
// boot-state words in its last four bytes. The controller orders segments
// by priority, then size, and refuses one whose range overlaps or touches
// another's.

#include <cstdint>

#include "Nvram.h"
#include "RWCollectable.h"

class CL_NvramTest;

class CL_NvramSegment : public RWCollectable, public CL_Nvram {
 public:
  static constexpr int kClassId = 201;
  // Result codes.
  static constexpr int kErrApplSize = -1082;
  static constexpr int kErrSize = -1088;
  static constexpr int kErrLogSize = -1089;
  // A segment must hold the log's header twice over (log and area halves).
  static constexpr int kMinSize = 38;
  static constexpr int kLogHeaderBytes = 19;
  static constexpr int kLogEntryBytes = 93;
  // 500 entries behind the header.
  static constexpr int kLogDefaultBytes = kLogHeaderBytes + 500 * kLogEntryBytes;

  CL_NvramSegment(char* pcStart, int lSize, int lPriority, int32_t lLogAdr);
  // Empty: every field 0 but boot state and state flag.
  CL_NvramSegment();
  CL_NvramSegment(const CL_NvramSegment& o);
  CL_NvramSegment& operator=(const CL_NvramSegment&) = delete;

  // The default split of the segment into log and application area.
  void SetNvramLogSizeDefault();
  int SetNvramSize(int lSize);
  int SetNvramLogSize(int lLogSize);
  int SetNvramApplSize(int lApplSize);
  int SetNvramSegStartAddress(char* pcStart);

  char* GetNvramSegStartAddress() const { return m_pcStartAddr; }
  int GetNvramSize() const { return m_lSize; }
  int GetPriority() const { return m_lPriority; }
  int32_t GetLogAdr() const { return m_lLogAdr; }
  bool IsActive() const { return m_ulActive != 0; }
  void SetActive(bool b) { m_ulActive = b ? 1 : 0; }
  void SetNvramBootState(bool b) { m_bBootState = b; }
  bool ReadNvramBootState() const { return m_bBootState; }
  void SetNvramStateOk(bool b) { m_bNvramOK = b; }
  bool GetNvramStateOk() const { return m_bNvramOK; }
  void SetLogAdrNewNvramLog(int32_t lLogAdr) { m_lLogAdrNewNvramLog = lLogAdr; }
  int32_t GetLogAdrNewNvramLog() const { return m_lLogAdrNewNvramLog; }
  CL_NvramLog* GetSavedNvramLog() const { return m_pSavedNvramLog; }
  // Ignores null.
  void SetNvramApplRef(CL_NvramAppl* pAppl);
  // Lends another segment's log to this one, or gives the own one back:
  // a second call with the saved log restores the state before the first.
  void SetNvramLogRef(CL_NvramLog* pLog);

  // The start-up test: check, then repair or reset; false when the memory
  // stays unusable. Keeps the first check's result as the state flag.
  bool NvramSegTestnReset();

  // Sort order: priority, then size; 0 for ranges that overlap or touch,
  // -2 for no segment.
  int compareTo(const RWCollectable* pOther) const override;
  // The closed ranges [start, start + size] overlap or touch.
  bool isEqual(const RWCollectable* pOther) const override;
  RWClassID isA() const override { return kClassId; }
  RWCollectable* newSpecies() const override;
  // Every field; the log and the area are shared.
  RWCollectable* copy() const override;
  // The first byte of the segment's memory (the order does not use it).
  unsigned hash() const override;
  // The class's creator for the factory; once.
  static void RegisterClass();
  void Show(int lNumber) const;

 private:
  // Log of lLogBytes at the start; the area of lApplBytes lApplOffset
  // bytes behind the start.
  void Split(int lLogBytes, int lApplOffset, int lApplBytes);

  char* m_pcStartAddr = nullptr;
  int32_t m_lSize = 0;
  int32_t m_lPriority = 0;
  int32_t m_lLogAdr = 0;
  uint32_t m_ulActive = 0;
  bool m_bBootState = true;
  bool m_bNvramOK = false;
  CL_NvramLog* m_pSavedNvramLog = nullptr;
  int32_t m_lLogAdrNewNvramLog = 0;
};
