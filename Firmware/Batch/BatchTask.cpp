#include "BatchTask.h"

#include <cstring>
#include <vector>

#include "BatchManager.h"
#include "CfgFile.h"

CL_BatchTask::CL_BatchTask(const char* pcBatchFile, const char* pcTaskName, const char* pcCommand,
                           CL_BatchManager* pManager) {
  Init(pcBatchFile, pcTaskName, pcCommand, pManager);
}

void CL_BatchTask::Init(const char* pcBatchFile, const char* pcTaskName, const char* pcCommand,
                        CL_BatchManager* pManager) {
  m_strBatchFilename = pcBatchFile != nullptr ? pcBatchFile : "";
  m_strTaskName = pcTaskName != nullptr ? pcTaskName : "";
  m_strCommand = pcCommand != nullptr ? pcCommand : "";
  m_pBatchManager = pManager;
  ReadTask();
}

int CL_BatchTask::Execute() { return m_strCommand == "dotrue" ? 1 : 0; }

std::string CL_BatchTask::ConstructTaskMessage(const char* pcText) const {
  return "BatchTask '" + m_strTaskName + "': " + (pcText != nullptr ? pcText : "");
}

void CL_BatchTask::WriteInfoToLog(const char* pcText) {
  if (m_pBatchManager != nullptr) m_pBatchManager->WriteInfoToLog(ConstructTaskMessage(pcText).c_str());
}

void CL_BatchTask::WriteWarningToLog(const char* pcText) {
  if (m_pBatchManager != nullptr) m_pBatchManager->WriteWarningToLog(ConstructTaskMessage(pcText).c_str());
}

void CL_BatchTask::WriteErrorToLog(const char* pcText) {
  if (m_pBatchManager != nullptr) m_pBatchManager->WriteErrorToLog(ConstructTaskMessage(pcText).c_str());
}

std::string CL_BatchTask::GetFullPathFilename(const char* pcName) {
  return CL_BatchManager::GetFullPathFilename(pcName);
}

std::string CL_BatchTask::Section() const { return "task." + m_strTaskName; }

std::string CL_BatchTask::ReadKey(const char* pcKey, const char* pcDefault, bool bRaw) const {
  std::vector<char> ac(CL_BatchManager::kValueSize, '\0');
  const std::string strSection = Section();
  if (bRaw)
    CL_CfgFile::MyGetPrivateProfileStringRaw(strSection.c_str(), pcKey, pcDefault, ac.data(),
                                             static_cast<int>(ac.size()), m_strBatchFilename.c_str());
  else
    CL_CfgFile::MyGetPrivateProfileString(strSection.c_str(), pcKey, pcDefault, ac.data(),
                                          static_cast<int>(ac.size()), m_strBatchFilename.c_str());
  return ac.data();
}
