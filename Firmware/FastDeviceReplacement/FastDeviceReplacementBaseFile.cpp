// The common part of a family's firmware file.
#include "FastDeviceReplacementBaseFile.h"

#include <utility>

#include "FastDeviceReplacementCommon.h"

CL_FastDeviceReplacementBaseFile::CL_FastDeviceReplacementBaseFile() = default;
CL_FastDeviceReplacementBaseFile::~CL_FastDeviceReplacementBaseFile() = default;

void CL_FastDeviceReplacementBaseFile::Init(std::string strFileName, std::string strDirectory) {
  m_strFileName = std::move(strFileName);
  m_strFileNameFullPath = strDirectory + "/" + m_strFileName;
  parseFileHeader(readFileHeader(m_strFileNameFullPath));
}

int FastDeviceReplacementBaseFileDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugBaseFile, true); }
int FastDeviceReplacementBaseFileDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugBaseFile, false); }
