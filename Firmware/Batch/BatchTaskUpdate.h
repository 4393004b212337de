#pragma once
// A task that updates the M210 board's BIOS (through the BIOS object) or
// its FPGA (written into the flash EEPROM) from the first card file whose
// name matches a regular expression; the file may be deleted afterwards.
//   command=updatefpgam210
//   updatefilename=^FPGA.*\.BIN$
//   deletemode=deleteonsuccess

#include <string>

#include "BatchTask.h"

class CL_BatchTaskUpdate : public CL_BatchTask {
 public:
  int Execute() override;
  void ReadTask() override;

  // The name of the first card file matching the pattern; "" for none.
  std::string GetFirstFilenameFromSearchpattern(const char* pcPattern);
  void FindUpdateFilename();
  // 1 success, 0 failure.
  int UpdateBiosM210();
  int UpdateFpgaM210();
  void Show() const;

  std::string m_strUpdateFilenameSearchPattern;
  std::string m_strUpdateFilename;
  std::string m_strUpdateMode;
  std::string m_strDeleteMode;
};
