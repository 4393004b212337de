#pragma once
// How far the start-up has come: a 16-bit state word in the battery-
// backed NVRAM with the maker's check word beside it, so that the next
// start can tell whether the previous one finished. An unfinished
// previous boot (a valid word other than 0xF000) or less than 32 MB of
// memory leads to a minimal boot. Writing a state also shows it on the
// front display and runs the batch jobs of that start level.

#include <cstdint>

#include "GlobalSeams.h"
#include "NvramTest.h"

class CL_Kel7TcpClient;

class CL_ObjVerwBootStatus : public CL_NvramTest {
 public:
  static constexpr uint16_t kStateStart = 0x0001;
  static constexpr uint16_t kStateEnd = 0xF000;
  static constexpr uint16_t kStateOutOfMemory = 0xF0F0;
  static constexpr int kMinMemSizeMb = 32;
  // The display's predefined message that shows the boot state.
  static constexpr int kDisplayBootState = 7;

  // Sets g_pObjVerwBootStatus and creates the memory supervision when
  // there is none; the memory size is judged here, once.
  CL_ObjVerwBootStatus();
  ~CL_ObjVerwBootStatus() override;
  CL_ObjVerwBootStatus(const CL_ObjVerwBootStatus&) = delete;
  CL_ObjVerwBootStatus& operator=(const CL_ObjVerwBootStatus&) = delete;

  bool MemTestOk() override { return m_bCrcOk; }

  // Reads and judges the previous boot; once, at start.
  void DetectBootState();
  // Writes a state: the state word, then its check word.
  void Set(uint16_t uwBootStatus);
  void SetEnd();
  void SetOutOfMemory();

  // The words now in NVRAM.
  uint16_t Get() const;
  uint16_t GetCrc() const;
  uint16_t GetInit() const { return m_uwInitStatus; }
  bool GetMemSizeLow() const { return m_lMemSizeLow; }
  bool GetBootAbgeschlossen() const { return m_bBootAbgeschlossen; }
  CL_Kel7TcpClient* GetTcpClient() const { return m_ptcpClient; }
  bool GetOutOfMemory() const { return m_bOutOfMemory; }
  int GetBootStatusSizeinBytes() const { return 4; }
  // A full boot: the previous one finished and the memory is large enough.
  bool MinimalBootNotActive() const;
  // This run's boot has finished (SetEnd written).
  static bool GetQuorvaneBootState();
  void Show();

  // The check word of a state: over its two bytes, low byte first.
  static uint16_t Crc(uint16_t uwState);
  // The memory size in MB: the top of the system's memory plus one.
  static int GetMemSizeMb();

  // Neighbours, called only while set: the front display's predefined
  // message (number, value, text) and the batch manager's run of a start
  // level.
  static void (*m_pfnLcdSetPredefinedDisplayMessages)(int lMessage, int lValue, const char* pcText);
  static void (*m_pfnBatchManagerRun)(int lLevel);

 private:
  bool m_bBootAbgeschlossen = false;
  uint16_t m_uwInitStatus = 0;
  uint16_t m_uwInitStatusCrc = 0;
  // The PC-side service's client, owned.
  CL_Kel7TcpClient* m_ptcpClient = nullptr;
  bool m_bOutOfMemory = false;
  bool m_bCrcOk = false;
  bool m_lMemSizeLow = false;
  uint32_t m_ulBootStatus = 0;
};

extern CL_ObjVerwBootStatus* g_pObjVerwBootStatus;

extern "C" {
// Not 0: every written state is printed on the console.
extern int g_ObjVerwBootStatusPrintFState;
// Shell: Show of the boot status; 0.
int BootStatusShow(void);
}
