#pragma once
// A DOS-formatted RAM disk beside the card, for files that need not
// survive a restart. The one named "ram0:" is the system RAM disk,
// published in g_pFileSysRam; its size (128 to 4096 KiB, else 1024) is
// the controller's parameter "RamDiskSize", and the object registry sets
// it up once the stored parameters are applied. Other RAM disks are made
// on request with CreateDosRamDisk and are not published.

#include <cstdint>

class CL_FileSysRam {
 public:
  static constexpr uint32_t kSizeMinKiB = 128;
  static constexpr uint32_t kSizeMaxKiB = 4096;
  static constexpr uint32_t kSizeDefaultKiB = 1024;
  // Memory the system keeps beside a new RAM disk.
  static constexpr unsigned long kMemoryReserve = 0x200000;
  static constexpr int kSectorBytes = 512;
  static constexpr int kNameChars = 15;
  // Debug switchboard pair of the RAM disk.
  static constexpr int kDebugComponent = 14;
  static constexpr int kDebugModule = 8;

  // Keeps the name (cut to 15 characters) and the size; "ram0:" takes
  // the size rule and becomes g_pFileSysRam.
  CL_FileSysRam(const char* pcName, unsigned int ulSizeKiB);
  // Clears g_pFileSysRam when it names this object; the disk stays.
  ~CL_FileSysRam();
  CL_FileSysRam(const CL_FileSysRam&) = delete;
  CL_FileSysRam& operator=(const CL_FileSysRam&) = delete;

  // Creates the block device and formats it; 0, or -1 when the device
  // is not created or not formatted.
  int Init();
  // Free space of "ram0:" in KiB.
  static uint32_t GibDiskSpace();
  // Makes a further RAM disk when the system memory keeps 2 MiB beside
  // it; 0 or -1.
  static int CreateDosRamDisk(const char* pcName, unsigned int ulSizeKiB);

  bool IsInitialised() const { return m_bInitialised != 0; }
  uint32_t GibSizeKiB() const { return m_ulSizeKiB; }
  const char* GibName() const { return m_acName; }
  // The size as the controller's parameter binds it.
  int32_t* SizeRef() { return reinterpret_cast<int32_t*>(&m_ulSizeKiB); }

 private:
  uint8_t m_bInitialised = 0;
  uint32_t m_ulSizeKiB;
  char m_acName[kNameChars + 1];
};

extern CL_FileSysRam* g_pFileSysRam;
