// The coupler and safety controller files: an XML head up to a NUL.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementD3D4File.h"
#include "XMLNode.h"
#include "card.h"

namespace {

struct FileCloser {
  void operator()(FILE* p) const { fclose(p); }
};

bool SameName(const char* pc, const char* pcName) { return pc != nullptr && strcasecmp(pc, pcName) == 0; }

// The element of that name, letter case aside: the top element or one of
// its children; the empty node when there is none.
XMLNode FindElement(const XMLNode& x, const char* pcName) {
  if (SameName(x.getName(), pcName)) return x;
  const bool bDocument = x.getName() == nullptr || *x.getName() == '\0';
  for (int i = 0; i < x.nChildNode(); i++) {
    const XMLNode c = x.getChildNode(i);
    if (SameName(c.getName(), pcName)) return c;
    if (!bDocument) continue;
    for (int k = 0; k < c.nChildNode(); k++)
      if (SameName(c.getChildNode(k).getName(), pcName)) return c.getChildNode(k);
  }
  return XMLNode::emptyXMLNode;
}

// The value of the attribute of that name, letter case aside; null when
// the element has none.
const char* FindAttribute(const XMLNode& x, const char* pcName) {
  for (int i = 0; i < x.nAttribute(); i++)
    if (SameName(x.getAttributeName(i), pcName)) return x.getAttributeValue(i);
  return nullptr;
}

}  // namespace

CL_FastDeviceReplacementD3D4File::CL_FastDeviceReplacementD3D4File() = default;
CL_FastDeviceReplacementD3D4File::~CL_FastDeviceReplacementD3D4File() = default;

std::string CL_FastDeviceReplacementD3D4File::readFileHeader(std::string strPath) {
  fdr::Trace(fdr::kDebugD3D4File, 8, __LINE__, "strFileName: %s\n", strPath.c_str());
  std::unique_ptr<FILE, FileCloser> pFile(vx::fopen(strPath.c_str(), "rb"));
  std::string strHeader;
  if (!pFile) return strHeader;
  char ac[512];
  while (strHeader.size() < kMaxHeaderBytes) {
    const size_t uWant = std::min(sizeof ac, kMaxHeaderBytes - strHeader.size());
    const size_t uRead = fread(ac, 1, uWant, pFile.get());
    const void* pNul = std::memchr(ac, '\0', uRead);
    if (pNul != nullptr) {
      strHeader.append(ac, static_cast<size_t>(static_cast<const char*>(pNul) - ac));
      break;
    }
    strHeader.append(ac, uRead);
    if (uRead < uWant) break;
  }
  return strHeader;
}

void CL_FastDeviceReplacementD3D4File::parseFileHeader(std::string strHeader) {
  const XMLNode x = FindElement(XMLNode::parseString(strHeader.c_str(), nullptr, nullptr), "Firmware");
  const char* pcVer = FindAttribute(x, "Ver");
  const char* pcMat = FindAttribute(x, "Mat");
  fdr::Trace(fdr::kDebugD3D4File, 8, __LINE__, "Ver: %s Mat: %s\n", pcVer != nullptr ? pcVer : "-",
             pcMat != nullptr ? pcMat : "-");
  m_ulVersion = stringDecToUINT32(pcVer);
  if (pcMat != nullptr) m_strDevType = pcMat;
}

uint32_t CL_FastDeviceReplacementD3D4File::stringDecToUINT32(const char* pcText) {
  if (pcText == nullptr) return 0;
  while (*pcText == ' ' || *pcText == '\t') pcText++;
  uint64_t udl = 0;
  bool bDigit = false;
  for (; *pcText >= '0' && *pcText <= '9'; pcText++) {
    udl = udl * 10 + static_cast<uint64_t>(*pcText - '0');
    if (udl > 0xFFFFFFFFull) return 0;
    bDigit = true;
  }
  return bDigit ? static_cast<uint32_t>(udl) : 0;
}

int FastDeviceReplacementD3D4FileDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugD3D4File, true); }
int FastDeviceReplacementD3D4FileDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugD3D4File, false); }
