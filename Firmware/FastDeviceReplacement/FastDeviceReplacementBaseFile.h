#pragma once
// One firmware file of a device family with what its header says: the
// device type, the description and the version. A family's file class
// reads and parses the header; the rest is common.

#include <cstdint>
#include <string>

class CL_FastDeviceReplacementBaseFile {
 public:
  CL_FastDeviceReplacementBaseFile();
  virtual ~CL_FastDeviceReplacementBaseFile();
  CL_FastDeviceReplacementBaseFile(const CL_FastDeviceReplacementBaseFile&) = delete;
  CL_FastDeviceReplacementBaseFile& operator=(const CL_FastDeviceReplacementBaseFile&) = delete;

  // Keeps the name and directory + "/" + name, then reads and parses the
  // header of that file.
  void Init(std::string strFileName, std::string strDirectory);

  std::string GetFileName() const { return m_strFileName; }
  std::string GetFileNameFullPath() const { return m_strFileNameFullPath; }
  std::string GetDescription() const { return m_strDescription; }
  std::string GetDevType() const { return m_strDevType; }
  uint32_t GetVersion() const { return m_ulVersion; }

 protected:
  // Fills description, device type and version from the header text.
  virtual void parseFileHeader(std::string strHeader) = 0;
  // The header text of the file at the path.
  virtual std::string readFileHeader(std::string strPath) = 0;

  std::string m_strFileName;
  std::string m_strFileNameFullPath;
  std::string m_strDescription;
  std::string m_strDevType;
  uint32_t m_ulVersion = 0;
};
