#pragma once
// A task on the board's flash EEPROM (the SST29EE020 of the M210 board):
// program it from a card file from offset 0, save it whole into a file,
// or erase it to 0xFF.
//   command=programflasheepromm210
//   filename=flash.bin

#include <string>

#include "BatchTask.h"

class CL_BatchTaskFile : public CL_BatchTask {
 public:
  int Execute() override;
  void ReadTask() override;

  // 1 success, 0 failure.
  int EraseFlashEepromM210();
  int ProgramFlashEepromM210();
  int SaveFlashEepromM210();

  // The file's full path.
  std::string m_strFilename;
};

// A card file of at most the flash's size, written into the flash from
// offset 0; bLock holds task switching for the whole write. 1, or 0
// after the task's error line ("Couldn't find file.", "File size is to
// big.") or a failed read or write.
int BatchWriteFileIntoFlash(CL_BatchTask* pTask, const std::string& strFile, bool bLock);
