// The common part of a family's firmware file.
#include "FastDeviceReplacementBaseFile.h"

#include <utility>

CL_FastDeviceReplacementBaseFile::CL_FastDeviceReplacementBaseFile() = default;
CL_FastDeviceReplacementBaseFile::~CL_FastDeviceReplacementBaseFile() = default;

void CL_FastDeviceReplacementBaseFile::Init(std::string strFileName, std::string strDirectory) {
  m_strFileName = std::move(strFileName);
  m_strFileNameFullPath = strDirectory + "/" + m_strFileName;
  parseFileHeader(readFileHeader(m_strFileNameFullPath));
}
