/*
 * Saves the application's retain area as an XML document and restores it from one. Writing puts
 * the area's bytes in Base64, with their size and MD5 digest, beside descriptive fields such as
 * date, hardware type and data GUID. Reading uses just data, digest and size, and overwrites the
 * area only after all three agree. The two public file functions wrap WriteImage and ReadImage to
 * trace the result, which is 0 or a negative code that tells the failing step.
 */
#include "NvramAppl.h"

#include <cstdio>
#include <cstring>

#include "CmpApp.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "MD5.h"
#include "NvramNeighbours.h"
#include "NvramTest.h"
#include "QuorvaneHwType.h"
#include "RetainImageDoc.h"
#include "XMLParserBase64Tool.h"

// Null is ignored, so a test once set stays in place and can only be replaced by another.
void CL_NvramAppl::SetNvramTest(CL_NvramTest* pTest) {
  if (pTest != nullptr) m_pNvramTestAppl = pTest;
}

// An area without a test counts as good.
bool CL_NvramAppl::IsOK() { return m_pNvramTestAppl == nullptr || m_pNvramTestAppl->MemTestOk(); }

GLOBAL_SEAM_DEFINE(CL_NvramAppl, m_pfnGetICmpAppRef, "runtime adapter", 8, E_SeamNeed::AtBootEnd);

// Gives -1 without a runtime adapter, a target or a first application; otherwise the runtime's own
// result is passed on, so callers compare with 0.
int CL_NvramAppl::GetDataGuid(RTS_GUID* pGuid) {
  ICmpApp* pI = m_pfnGetICmpAppRef != nullptr ? m_pfnGetICmpAppRef() : nullptr;
  if (pI == nullptr || pGuid == nullptr) return -1;
  RTS_RESULT lResult = ERR_FAILED;
  APPLICATION* pApp = pI->IAppGetFirstApp(&lResult);
  if (pApp == nullptr || lResult != ERR_OK) return -1;
  return pI->IAppGetDataGuid(pApp, pGuid);
}

// An empty text means that no GUID could be read; WriteImage then writes no file.
std::string CL_NvramAppl::GetDataGuidAsString() {
  RTS_GUID stGuid = {};
  if (GetDataGuid(&stGuid) != 0) return "";
  // Written as files have always carried it: fields without leading
  // zeros, so different GUIDs may share a text.
  char ac[64];
  const RTS_UI8* puc = stGuid.Data4;
  // For example, the neighbouring bytes 0x01, 0x23 and 0x12, 0x03 both print as "123".
  snprintf(ac, sizeof(ac), "%x-%x%x-%x%x%x%x-%x%x%x%x", stGuid.Data1, stGuid.Data2, stGuid.Data3, puc[0], puc[1],
           puc[2], puc[3], puc[4], puc[5], puc[6], puc[7]);
  return ac;
}

namespace {

constexpr int32_t kLogAdrRealTimeClock = 0x3A01002B;
constexpr int kDebugComponent = 26;
constexpr int kDebugModuleAppl = 7;

#define NVRAM_APPL_DEBUG(...)                                                                              \
  do {                                                                                                     \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                    \
      CL_GlobalDebug::Insert(kDebugComponent, kDebugModuleAppl, 8, __LINE__, __VA_ARGS__);                 \
  } while (0)

// The result of a file operation, traced with the file's name.
int Traced(const char* pcFunction, const char* pcFileName, int lResult) {
  NVRAM_APPL_DEBUG("%s %s: %d\n", pcFunction, pcFileName != nullptr ? pcFileName : "", lResult);
  return lResult;
}

std::string Md5Hex(const char* pcData, int lSize) {
  CL_MD5 md5;
  md5.Update(reinterpret_cast<const unsigned char*>(pcData), static_cast<unsigned>(lSize));
  md5.Finalize();
  return md5.GetHexDigest();
}

// At most 18 characters, the sign included, keep the value within long long, so std::stoll cannot
// throw for overflow. A lone "-" is refused, while leading zeros pass: "007" gives 7.
bool IsDecimal(const std::string& s, long long* pllValue) {
  if (s.empty() || s.size() > 18) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t j = i; j < s.size(); j++)
    if (s[j] < '0' || s[j] > '9') return false;
  *pllValue = std::stoll(s);
  return true;
}

}  // namespace

int CL_NvramAppl::WriteRetainImageFile(const char* pcFileName, const char* pcUserInfo, const char* pcIecSize,
                                       const char* pcRetainSource) {
  return Traced(__func__, pcFileName, WriteImage(pcFileName, pcUserInfo, pcIecSize, pcRetainSource));
}

int CL_NvramAppl::WriteImage(const char* pcFileName, const char* pcUserInfo, const char* pcIecSize,
                             const char* pcRetainSource) {
  if (pcFileName == nullptr || m_pcStartAddr == nullptr || m_lSize < 0) return -3;
  using D = CL_RetainImageDoc;
  D doc;
  std::string sMd5 = Md5Hex(m_pcStartAddr, m_lSize);
  doc.Set(D::kFilename, pcFileName);
  // A failed read leaves the date 0; room beyond the 32-bit value keeps a
  // wider parameter from writing past it.
  int32_t alDate[4] = {};
  if (CL_NvramNeighbours::m_pfnReadRegistryPar == nullptr ||
      !CL_NvramNeighbours::m_pfnReadRegistryPar(kLogAdrRealTimeClock, alDate))
    return -3;
  doc.Set(D::kDate, std::to_string(alDate[0]));
  const char* pcHwType = GetHwTypeString();
  doc.Set(D::kHardwaretype, pcHwType != nullptr ? pcHwType : "");
  doc.Set(D::kUserinfo, pcUserInfo != nullptr ? pcUserInfo : "");
  doc.Set(D::kIecsize, pcIecSize != nullptr ? pcIecSize : "");
  doc.Set(D::kIecretainsource, pcRetainSource != nullptr ? pcRetainSource : "");
  std::string sIdent = GetDataGuidAsString();
  if (sIdent.empty()) return -3;
  doc.Set(D::kProgramident, sIdent);
  doc.Set(D::kMd5sum, sMd5);
  doc.Set(D::kImagesize, std::to_string(m_lSize));
  XMLParserBase64Tool tool;
  const char* pcData = tool.encode(reinterpret_cast<const unsigned char*>(m_pcStartAddr), m_lSize);
  if (pcData == nullptr) return -3;
  doc.Set(D::kData, pcData);
  return doc.WriteFile(pcFileName) == eXMLErrorNone ? 0 : -3;
}

int CL_NvramAppl::ReadRetainImageFile(const char* pcFileName) {
  return Traced(__func__, pcFileName, ReadImage(pcFileName));
}

int CL_NvramAppl::ReadImage(const char* pcFileName) {
  using D = CL_RetainImageDoc;
  D doc;
  // A file that is not there gives -3, any other reading error -7, as does a missing field below.
  int lXml = doc.ReadFile(pcFileName);
  if (lXml == eXMLErrorFileNotFound) return -3;
  if (lXml != eXMLErrorNone) return -7;
  const std::string* psData = doc.Get(D::kData);
  const std::string* psMd5 = doc.Get(D::kMd5sum);
  const std::string* psSize = doc.Get(D::kImagesize);
  if (psData == nullptr || psMd5 == nullptr || psSize == nullptr) return -7;
  XMLParserBase64Tool tool;
  XMLError eError = eXMLErrorNone;
  int lDecoded = 0;
  const unsigned char* pucData = tool.decode(psData->c_str(), &lDecoded, &eError);
  // Null is an error only when there was text to decode; an empty field goes on to the checks
  // below.
  if (pucData == nullptr && !psData->empty()) return -7;
  // The digest comes before the size, so damaged data reports -6 even when its length is wrong
  // too.
  if (Md5Hex(reinterpret_cast<const char*>(pucData), lDecoded) != *psMd5) return -6;
  long long llSize = -1;
  // The stated size must equal the area's: an image of 4096 bytes is refused with -5 by an area of
  // 8192.
  if (!IsDecimal(*psSize, &llSize) || llSize != m_lSize) return -5;
  // Only a whole image is copied: a shorter one would leave old bytes
  // mixed with new ones, a longer one would not fit.
  if (lDecoded != m_lSize || m_pcStartAddr == nullptr) return -5;
  // The only write to the area, reached after every check, so a refused file leaves the old
  // contents whole.
  memcpy(m_pcStartAddr, pucData, static_cast<size_t>(lDecoded));
  return 0;
}
