// The drive families' firmware files: the sized header and its key lines.
#include <cstdio>
#include <memory>

#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementD1D2File.h"
#include "card.h"

namespace {

struct FileCloser {
  void operator()(FILE* p) const { fclose(p); }
};

// The text up to its first NUL.
std::string UpToNul(const std::string& str) { return str.substr(0, str.find('\0')); }

}  // namespace

std::map<std::string, CL_FastDeviceReplacementD1D2File::E_FirmwareFileHeaderKeys>
    CL_FastDeviceReplacementD1D2File::s_mapFirmwareFileHeaderKeys;

CL_FastDeviceReplacementD1D2File::CL_FastDeviceReplacementD1D2File() {
  s_mapFirmwareFileHeaderKeys["Description"] = eDescription;
  s_mapFirmwareFileHeaderKeys["Version"] = eVersion;
  s_mapFirmwareFileHeaderKeys["DevType"] = eDevType;
}

CL_FastDeviceReplacementD1D2File::~CL_FastDeviceReplacementD1D2File() = default;

std::string CL_FastDeviceReplacementD1D2File::readFileHeader(std::string strPath) {
  fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "strFileName: %s\n", strPath.c_str());
  std::unique_ptr<FILE, FileCloser> pFile(vx::fopen(strPath.c_str(), "rb"));
  if (!pFile) return {};
  unsigned char aucSize[2];
  if (fread(aucSize, 1, sizeof aucSize, pFile.get()) != sizeof aucSize) return {};
  const uint16_t uwHeaderSize = static_cast<uint16_t>(aucSize[0] | aucSize[1] << 8);
  fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "*pwHeaderSize: 0x%X\n", uwHeaderSize);
  fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "*pwHeaderSize: %i\n", static_cast<int16_t>(uwHeaderSize));
  // The size is the file's word: whatever it says (also with bit 15 set),
  // the header never takes more room than the file has.
  if (fseek(pFile.get(), 0, SEEK_END) != 0) return {};
  const long lFileSize = ftell(pFile.get());
  if (lFileSize < 2 || fseek(pFile.get(), 2, SEEK_SET) != 0) return {};
  size_t uBytes = 2u * uwHeaderSize;
  if (uBytes > static_cast<size_t>(lFileSize)) uBytes = static_cast<size_t>(lFileSize);
  std::string strFileHeader(uBytes, '\0');
  if (uBytes > 0) {
    const size_t uRead = fread(strFileHeader.data(), 1, uBytes, pFile.get());
    (void)uRead;  // a shorter file leaves zero bytes
  }
  fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "strFileHeader:\n");
  fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "%s\n", strFileHeader.c_str());
  return strFileHeader;
}

void CL_FastDeviceReplacementD1D2File::parseFileHeader(std::string strHeader) {
  size_t uPos = 0;
  while (uPos < strHeader.size()) {
    const size_t uLf = strHeader.find('\n', uPos);
    const std::string strLine = strHeader.substr(uPos, uLf == std::string::npos ? std::string::npos : uLf - uPos);
    uPos = uLf == std::string::npos ? strHeader.size() : uLf + 1;
    fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "strLine: %s\n", strLine.c_str());
    const size_t uColon = strLine.find(':');
    if (uColon == std::string::npos) continue;
    const std::string strKey = UpToNul(strLine.substr(0, uColon));
    // The value starts after the colon and the blank that follows it; a
    // line that ends at its colon has an empty one.
    std::string strValue;
    if (uColon + 2 < strLine.size()) {
      strValue = strLine.substr(uColon + 2);
      strValue = strValue.substr(0, strValue.find('\r'));
    }
    fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "strKey: %s\n", strKey.c_str());
    fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "strValue: %s\n", strValue.c_str());
    parseKeyValue(strKey, strValue);
  }
}

void CL_FastDeviceReplacementD1D2File::parseKeyValue(std::string strKey, std::string strValue) {
  const auto it = s_mapFirmwareFileHeaderKeys.find(strKey);
  switch (it == s_mapFirmwareFileHeaderKeys.end() ? eNone : it->second) {
    case eVersion:
      fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "Version: Value: %s\n", strValue.c_str());
      m_ulVersion = stringHexToUINT32(strValue);
      break;
    case eDevType:
      fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "DevType: Value: %s\n", strValue.c_str());
      m_strDevType = UpToNul(strValue);
      break;
    case eDescription:
      fdr::Trace(fdr::kDebugD1D2File, 8, __LINE__, "Descripton: Value: %s\n", strValue.c_str());
      m_strDescription = strValue;
      break;
    default:
      break;
  }
}

uint32_t CL_FastDeviceReplacementD1D2File::stringHexToUINT32(std::string& strText) {
  size_t i = 0;
  while (i < strText.size() && (strText[i] == ' ' || strText[i] == '\t')) i++;
  if (i + 1 < strText.size() && strText[i] == '0' && (strText[i + 1] == 'x' || strText[i + 1] == 'X')) i += 2;
  uint64_t udl = 0;
  bool bDigit = false;
  for (; i < strText.size(); i++) {
    const char c = strText[i];
    int lDigit;
    if (c >= '0' && c <= '9')
      lDigit = c - '0';
    else if (c >= 'a' && c <= 'f')
      lDigit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      lDigit = c - 'A' + 10;
    else
      break;
    udl = udl * 16 + static_cast<uint64_t>(lDigit);
    if (udl > 0xFFFFFFFFull) return 0;
    bDigit = true;
  }
  return bDigit ? static_cast<uint32_t>(udl) : 0;
}

int FastDeviceReplacementD1D2FileDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugD1D2File, true); }
int FastDeviceReplacementD1D2FileDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugD1D2File, false); }
