#pragma once
// The controller board's BIOS: its identity (creation time, version,
// description) and, on boards whose BIOS lies in a writable flash
// EEPROM, an update image loaded from a file, checked against the flash
// and written into it. One object is registered in g_pBios.

#include <cstdint>

#include "EepromFlash.h"

class CL_BatchTask;

class CL_Bios {
 public:
  static constexpr int kFileNameMax = 256;
  // The largest update file loaded: more than any board's flash.
  static constexpr uint32_t kImageMax = 0x100000;
  static constexpr int kDebugComponent = 29;
  static constexpr int kDebugModule = 10;

  CL_Bios();
  virtual int Update();
  virtual int Verify();
  virtual void RefreshEEPromData();
  virtual void RefreshUpdateFileData();
  virtual int IsOrimBios();
  virtual ~CL_Bios();
  CL_Bios(const CL_Bios&) = delete;
  CL_Bios& operator=(const CL_Bios&) = delete;

  // Copies at most 256 characters; the loaded image no longer counts.
  void SetUpdateFilename(const char* pcName);
  // Loads the update file: 1 when it was read whole and is not empty.
  int ReadFile();
  int UpdateFileExists();
  // The update version text compares greater than the board's.
  int IsUpdateFileVersionHigher();
  int DeleteUpdateFile();
  // The loaded image into the named file: 1, or 0 without an image or
  // when the file cannot be written.
  int WriteFile(const char* pcName);
  void Show();

  const char* GetCreationTime() const { return m_acCreationTime; }
  const char* GetVersion() const { return m_acVersion; }
  const char* GetDescription() const { return m_acDescription; }
  const char* GetUpdateFileCreationTime() const { return m_acUpdateCreationTime; }
  const char* GetUpdateFileVersion() const { return m_acUpdateVersion; }
  const char* GetUpdateFileDescription() const { return m_acUpdateDescription; }
  const char* GetUpdateFilename() const { return m_acUpdateFilename; }
  uint32_t GetImageLength() const { return m_ulImageLength; }
  bool IsLoaded() const { return m_bLoaded; }

 protected:
  // The identity block at the end of an image or of the flash: the
  // description 32 bytes before the end, the version's minor and major
  // byte at 28 and 27, the creation time at 11.
  static void ReadIdentity(const unsigned char* pucEnd, char* pcCreation, char* pcDescription, char* pcVersion);
  static constexpr uint32_t kIdentityBytes = 32;

  char m_acCreationTime[9] = {};
  char m_acDescription[5] = {};
  char m_acVersion[13] = {};
  char m_acUpdateCreationTime[9] = {};
  char m_acUpdateDescription[5] = {};
  char m_acUpdateVersion[6] = {};
  uint32_t m_ulImageLength = 0;
  unsigned char* m_pucImage = nullptr;
  char m_acUpdateFilename[kFileNameMax + 1] = {};
  bool m_bLoaded = false;
  bool m_bFlashAccessible = false;
};

extern CL_Bios* g_pBios;

// The PCI-FPGA board family: the version text from the BIOS ROM area.
class CL_BiosKZTx00C : public CL_Bios {
 public:
  static constexpr uint32_t kVersionPhys = 0xFE0D0;
  static constexpr uint32_t kVersionBytes = 12;
  CL_BiosKZTx00C();
  // The registered object's version text (empty without one): what the
  // firmware identification appends.
  static const char* RegisteredVersion();
};

// The older board: identity and update through the BIOS flash EEPROM.
class CL_BiosM210 : public CL_Bios {
 public:
  CL_BiosM210();
  ~CL_BiosM210() override;
  int Update() override;
  int Verify() override;
  void RefreshEEPromData() override;
  void RefreshUpdateFileData() override;
  int IsOrimBios() override;
  int OnBatchTaskExecute(CL_BatchTask* pTask);

  CL_EepromFlash_SST29EE020* Flash() { return m_pFlash; }

  // The batch manager's log line of a task; null: the line is dropped.
  static void (*m_pfnWriteInfoToLog)(CL_BatchTask* pTask, const char* pcLine);

 private:
  int WriteEEProm();
  bool ImageFits() const;
  CL_EepromFlash_SST29EE020* m_pFlash = nullptr;
};

extern "C" {
int UpdateBiosM210(char* pcFile);
int ShowBiosM210(void);
int MemTest(int lPriority, int lMaxEvents, int lMaxMinutes);
}
