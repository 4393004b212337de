#include "BatchTaskUpdate.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "BatchTaskFile.h"
#include "Bios.h"
#include "FileSysDir.h"
#include "card.h"

void CL_BatchTaskUpdate::ReadTask() {
  m_strUpdateFilenameSearchPattern = ReadKey("updatefilename", "");
  m_strUpdateMode = ReadKey("updatemode", "loadalways");
  m_strDeleteMode = ReadKey("deletemode", "none");
  FindUpdateFilename();
}

std::string CL_BatchTaskUpdate::GetFirstFilenameFromSearchpattern(const char* pcPattern) {
  // An empty expression matches every name: without a pattern no card
  // file is an update image.
  if (pcPattern == nullptr || *pcPattern == '\0') return "";
  std::vector<char> acPattern(pcPattern, pcPattern + strlen(pcPattern) + 1);
  CL_FileSysDir dir;
  const int lCount = dir.DirRegExp(acPattern.data());
  for (int i = 1; i <= lCount; ++i) {
    DirListEntrytag entry{};
    if (CL_FileSysDir::DirListEntryGet(i, &entry) == 0) return entry.sFileName;
  }
  return "";
}

void CL_BatchTaskUpdate::FindUpdateFilename() {
  m_strUpdateFilename =
      GetFullPathFilename(GetFirstFilenameFromSearchpattern(m_strUpdateFilenameSearchPattern.c_str()).c_str());
}

int CL_BatchTaskUpdate::UpdateBiosM210() {
  if (g_pBios == nullptr) return 0;
  g_pBios->SetUpdateFilename(m_strUpdateFilename.c_str());
  if (g_pBios->ReadFile() == 0) {
    WriteErrorToLog("Couldn't read file.");
    return 0;
  }
  return g_pBios->Update();
}

// The flash driver holds task switching for each page itself.
int CL_BatchTaskUpdate::UpdateFpgaM210() { return BatchWriteFileIntoFlash(this, m_strUpdateFilename, false); }

int CL_BatchTaskUpdate::Execute() {
  int lResult = 0;
  if (m_strCommand == "updatebiosm210")
    lResult = UpdateBiosM210();
  else if (m_strCommand == "updatefpgam210")
    lResult = UpdateFpgaM210();
  // Without a file found the path is the root alone: nothing to delete.
  const bool bFound = m_strUpdateFilename != GetFullPathFilename("");
  if (bFound && (m_strDeleteMode == "deletealways" || (m_strDeleteMode == "deleteonsuccess" && lResult == 1)))
    vx::remove(m_strUpdateFilename.c_str());
  return lResult;
}

void CL_BatchTaskUpdate::Show() const {
  printf("########## CL_BatchTaskUpdate::Show ###########################\n");
  printf("m_strTaskName=%s\n", m_strTaskName.c_str());
  printf("m_strUpdateFilenameSearchPattern=%s\n", m_strUpdateFilenameSearchPattern.c_str());
  printf("m_strUpdateMode=%s\n", m_strUpdateMode.c_str());
  printf("m_strDeleteMode=%s\n", m_strDeleteMode.c_str());
  printf("m_strBatchFilename=%s\n", m_strBatchFilename.c_str());
  printf("m_strCommand=%s\n", m_strCommand.c_str());
}
