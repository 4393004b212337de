#include "BatchTaskFile.h"

#include <memory>
#include <new>
#include <vector>

#include "EepromFlash.h"
#include "FileSys.h"
#include "FileSysTransfer.h"
#include "taskLib.h"

namespace {

// Task switching held for the whole of a flash access.
class CpuLocked {
 public:
  explicit CpuLocked(bool bLock) : m_bLock(bLock) {
    if (m_bLock) taskCpuLock();
  }
  ~CpuLocked() {
    if (m_bLock) taskCpuUnlock();
  }
  CpuLocked(const CpuLocked&) = delete;
  CpuLocked& operator=(const CpuLocked&) = delete;

 private:
  bool m_bLock;
};

}  // namespace

int BatchWriteFileIntoFlash(CL_BatchTask* pTask, const std::string& strFile, bool bLock) {
  CL_EepromFlash_SST29EE020 flash;
  const int lSize = CL_FileSys::GibFileGroesse(strFile.c_str());
  if (lSize <= 0) {
    pTask->WriteErrorToLog("Couldn't find file.");
    return 0;
  }
  if (static_cast<uint32_t>(lSize) > flash.GetSize()) {
    pTask->WriteErrorToLog("File size is to big.");
    return 0;
  }
  std::unique_ptr<char[]> pBuffer(new (std::nothrow) char[static_cast<size_t>(lSize)]);
  if (pBuffer == nullptr) return 0;
  CL_FileSysTransfer transfer;
  std::string strPath = strFile;
  int lLength = lSize;
  bool bMore = false;
  if (transfer.LeseDateiStart(pBuffer.get(), &lLength, &bMore, strPath.data()) != 0) return 0;
  // The file changed its size while it was read: not the image measured.
  if (lLength != lSize) return 0;
  CpuLocked lock(bLock);
  return flash.Write(reinterpret_cast<const unsigned char*>(pBuffer.get()), 0, static_cast<unsigned>(lLength));
}

void CL_BatchTaskFile::ReadTask() { m_strFilename = GetFullPathFilename(ReadKey("filename", "").c_str()); }

int CL_BatchTaskFile::EraseFlashEepromM210() {
  CL_EepromFlash_SST29EE020 flash;
  std::vector<unsigned char> v(flash.GetSize(), 0xFF);
  CpuLocked lock(true);
  return flash.Write(v.data(), 0, static_cast<unsigned>(v.size()));
}

int CL_BatchTaskFile::ProgramFlashEepromM210() { return BatchWriteFileIntoFlash(this, m_strFilename, true); }

int CL_BatchTaskFile::SaveFlashEepromM210() {
  CL_EepromFlash_SST29EE020 flash;
  std::vector<unsigned char> v(flash.GetSize(), 0);
  {
    CpuLocked lock(true);
    flash.Read(v.data(), 0, static_cast<unsigned>(v.size()));
  }
  CL_FileSysTransfer transfer;
  std::string strPath = m_strFilename;
  if (transfer.SchreibDateiStart(reinterpret_cast<char*>(v.data()), static_cast<int>(v.size()), false,
                                 strPath.data()) != 0) {
    WriteErrorToLog("Error while writing to file.");
    return 0;
  }
  return 1;
}

int CL_BatchTaskFile::Execute() {
  if (m_strCommand == "eraseflasheepromm210") return EraseFlashEepromM210();
  if (m_strCommand == "programflasheepromm210") return ProgramFlashEepromM210();
  if (m_strCommand == "saveflasheepromm210") return SaveFlashEepromM210();
  return 0;
}
