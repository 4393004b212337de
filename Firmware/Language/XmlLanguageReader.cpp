#include "XmlLanguageReader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Diag.h"
#include "GlobalDebug.h"
#include "QuorvaneHwType.h"
#include "UtilityORIM.h"
#include "card.h"

namespace {

constexpr const char* kLanguage = "language";
constexpr const char* kDisplay = "display";
constexpr const char* kFrame = "frame";
constexpr const char* kName = "name";
constexpr const char* kId = "id";
constexpr const char* kHardware = "hardware";
constexpr const char* kType = "type";
constexpr const char* kInfoText = "infoText";
constexpr const char* kSelectionText = "selectionText";
constexpr const char* kLine = "line";

constexpr const char* kBuiltIn =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<language id=\"1\" name=\"English\">\n"
    " <display>\n"
    "  <frame id=\"1\" name=\"boot progress\">\n"
    "   <hardware type=\"all\">\n"
    "    <infoText><line id=\"0\">[[boot.progress]]</line></infoText>\n"
    "   </hardware>\n"
    "  </frame>\n"
    "  <frame id=\"101\" name=\"yes\">\n"
    "   <hardware type=\"all\">\n"
    "    <infoText>\n"
    "     <line id=\"0\">FDR SNRC[[x/y]] [[TAddr]]</line>\n"
    "     <line id=\"1\">[[log.device]]</line>\n"
    "     <line id=\"2\">[[SNRC]]</line>\n"
    "    </infoText>\n"
    "    <selectionText>\n"
    "     <line id=\"0\">assign device</line>\n"
    "     <line id=\"1\">next physical[[overflowsym]]</line>\n"
    "     <line id=\"2\">show more</line>\n"
    "     <line id=\"3\">exit FDR</line>\n"
    "    </selectionText>\n"
    "   </hardware>\n"
    "  </frame>\n"
    "  <frame id=\"102\" name=\"show more\">\n"
    "   <hardware type=\"all\">\n"
    "    <infoText>\n"
    "     <line id=\"0\">[FDR SNRC[[x/y]] [[TAddr]]]</line>\n"
    "     <line id=\"1\">[[[log.device]]]</line>\n"
    "     <line id=\"2\">[[[SNRC]]]</line>\n"
    "    </infoText>\n"
    "    <selectionText><line id=\"0\">back</line></selectionText>\n"
    "   </hardware>\n"
    "  </frame>\n"
    "  <frame id=\"103\" name=\"exit FDR\">\n"
    "   <hardware type=\"all\">\n"
    "    <infoText><line id=\"0\">Really exit FDR?</line></infoText>\n"
    "    <selectionText>\n"
    "     <line id=\"0\">back</line>\n"
    "     <line id=\"1\">exit FDR</line>\n"
    "    </selectionText>\n"
    "   </hardware>\n"
    "  </frame>\n"
    "  <frame id=\"104\" name=\"FDR Start\">\n"
    "   <hardware type=\"all\">\n"
    "    <infoText>\n"
    "     <line id=\"0\">WARNING</line>\n"
    "     <line id=\"1\">SercosSl.not found</line>\n"
    "     <line id=\"2\">Activate FDR?</line>\n"
    "    </infoText>\n"
    "    <selectionText><line id=\"0\">no</line></selectionText>\n"
    "   </hardware>\n"
    "  </frame>\n"
    " </display>\n"
    "</language>\n";

void Trace(int lLine, const char* pcFormat, const char* pcArg, int lArg) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(CL_XmlLanguageReader::kDebugComponent, CL_XmlLanguageReader::kDebugModule, 8, lLine,
                           pcFormat, pcArg, lArg);
}

std::string Decimal(int32_t l) {
  char ac[16];
  snprintf(ac, sizeof ac, "%d", static_cast<int>(l));
  return ac;
}

}  // namespace

const char* CL_XmlLanguageReader::BuiltInText() { return kBuiltIn; }

CL_XmlLanguageReader::CL_XmlLanguageReader() : CL_XmlLanguageReader(kDirectory) {}

CL_XmlLanguageReader::CL_XmlLanguageReader(const char* pcDirectory)
    : m_sDirectory(pcDirectory != nullptr ? pcDirectory : kDirectory) {
  ReadOutLanguages();
}

bool CL_XmlLanguageReader::Insert(const XMLNode& language, const XMLResults& results) {
  if (results.error != eXMLErrorNone || language.isEmpty()) return false;
  const char* pcId = language.getAttribute(kId);
  if (pcId == nullptr) return false;
  const int32_t lId = static_cast<int32_t>(atoi(pcId));
  return m_mapLanguages.emplace(lId, language).second;
}

int CL_XmlLanguageReader::ReadOutLanguages() {
  m_mapLanguages.clear();
  if (DIR* pDir = vx::opendir(m_sDirectory.c_str())) {
    while (const struct dirent* pEntry = vx::readdir(pDir)) {
      char acPath[CL_UtilityORIM::kPathChars];
      if (CL_UtilityORIM::CreateAbsoluteFilePath(m_sDirectory.c_str(), pEntry->d_name, acPath) != 0) continue;
      struct stat st;
      if (vx::stat(acPath, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      XMLResults results{};
      const XMLNode language = XMLNode::parseFile(acPath, kLanguage, &results);
      if (!Insert(language, results))
        Trace(__LINE__, "CL_XmlLanguageReader::ReadOutLanguages: %s skipped (%d)\n", acPath, results.error);
    }
    vx::closedir(pDir);
  }
  if (m_mapLanguages.empty()) {
    XMLResults results{};
    const XMLNode language = XMLNode::parseString(kBuiltIn, kLanguage, &results);
    if (Insert(language, results) && g_pDiag != nullptr)
      g_pDiag->InsertMsg(kDiagBuiltIn, S_LogicalAddress{0x1000, 0, 0}, "language file");
  }
  return 0;
}

int CL_XmlLanguageReader::IsLanguageAvailable(int32_t lLanguageId) const {
  if (lLanguageId < 0) return ERR_LANGUAGE_WRONG_PARAMETER;
  return m_mapLanguages.count(lLanguageId) != 0 ? 0 : ERR_LANGUAGE_NOT_AVAILABLE;
}

bool CL_XmlLanguageReader::IsOutputForCurrentHardware(const char* pcType) {
  if (pcType == nullptr) return false;
  if (strcmp(pcType, "all") == 0) return true;
  switch (GetHwType()) {
    case GLOBAL_HW_TYPE_0:
      return strcmp(pcType, "KZTx00C") == 0;
    case GLOBAL_HW_TYPE_1:
      return strcmp(pcType, "KZTx01C") == 0;
    default:
      return false;
  }
}

int CL_XmlLanguageReader::GetDisplayElement(int32_t lLanguageId, XMLNode* pDisplay) const {
  if (pDisplay == nullptr || lLanguageId < 0) return ERR_LANGUAGE_WRONG_PARAMETER;
  const auto it = m_mapLanguages.find(lLanguageId);
  if (it == m_mapLanguages.end()) return ERR_LANGUAGE_NOT_AVAILABLE;
  *pDisplay = it->second.getChildNode(kDisplay);
  return 0;
}

XMLNode CL_XmlLanguageReader::FindFrame(const XMLNode& display, int32_t lFrameId) {
  const std::string sId = Decimal(lFrameId);
  const int n = display.nChildNode(kFrame);
  for (int i = 0; i < n; ++i) {
    XMLNode frame = display.getChildNode(kFrame, i);
    const char* pc = frame.getAttribute(kId);
    if (pc != nullptr && sId == pc) return frame;
  }
  return XMLNode();
}

int CL_XmlLanguageReader::GetXmlNode(int32_t lFrameId, int32_t lLanguageId, E_XmlNode eKind, XMLNode* pSection) const {
  if (pSection == nullptr) return ERR_LANGUAGE_WRONG_PARAMETER;
  XMLNode display;
  const int r = GetDisplayElement(lLanguageId, &display);
  if (r != 0) return r;
  const XMLNode frame = FindFrame(display, lFrameId);
  if (frame.isEmpty()) return ERR_LANGUAGE_SECTION_NOT_FOUND;
  const char* pcKind = eKind == eInfoText ? kInfoText : kSelectionText;
  const int n = frame.nChildNode(kHardware);
  for (int i = 0; i < n; ++i) {
    const XMLNode hardware = frame.getChildNode(kHardware, i);
    if (!IsOutputForCurrentHardware(hardware.getAttribute(kType))) continue;
    const XMLNode section = hardware.getChildNode(pcKind);
    if (!section.isEmpty() && section.nElement() > 0) {
      *pSection = section;
      return 0;
    }
  }
  return ERR_LANGUAGE_SECTION_NOT_FOUND;
}

int CL_XmlLanguageReader::GetInfoText(int32_t lFrameId, int32_t lLanguageId, std::vector<std::string>* pLines) const {
  if (pLines == nullptr || lFrameId < 0 || IsLanguageAvailable(lLanguageId) != 0) return ERR_LANGUAGE_WRONG_PARAMETER;
  XMLNode section;
  const int r = GetXmlNode(lFrameId, lLanguageId, eInfoText, &section);
  if (r != 0) return r;
  const int n = section.nChildNode(kLine);
  for (int i = 0; i < n; ++i) {
    const char* pc = section.getChildNode(kLine, i).getText();
    pLines->emplace_back(pc != nullptr ? pc : "");
  }
  return 0;
}

int CL_XmlLanguageReader::GetSelectionEntryText(int32_t lFrameId, int32_t lLanguageId, int32_t lEntryId,
                                                std::string* pText) const {
  if (pText == nullptr || lFrameId < 0 || lLanguageId < 0 || lEntryId < 0) return ERR_LANGUAGE_WRONG_PARAMETER;
  XMLNode section;
  const int r = GetXmlNode(lFrameId, lLanguageId, eSelectionText, &section);
  if (r != 0) return r;
  const std::string sId = Decimal(lEntryId);
  const int n = section.nChildNode(kLine);
  for (int i = 0; i < n; ++i) {
    const XMLNode line = section.getChildNode(kLine, i);
    const char* pcId = line.getAttribute(kId);
    if (pcId == nullptr || sId != pcId) continue;
    const char* pc = line.getText();
    if (pc == nullptr) return ERR_LANGUAGE_LINE_NOT_FOUND;
    *pText = pc;
    return 0;
  }
  return ERR_LANGUAGE_LINE_NOT_FOUND;
}

int CL_XmlLanguageReader::GetFrameText(int32_t lFrameId, int32_t lLanguageId, std::string* pText) const {
  if (pText == nullptr || lFrameId < 0 || lLanguageId < 0) return ERR_LANGUAGE_WRONG_PARAMETER;
  XMLNode display;
  const int r = GetDisplayElement(lLanguageId, &display);
  if (r != 0) return r;
  const XMLNode frame = FindFrame(display, lFrameId);
  const char* pc = frame.isEmpty() ? nullptr : frame.getAttribute(kName);
  if (pc == nullptr) return -1;
  *pText = pc;
  return 0;
}

int CL_XmlLanguageReader::GetAvailableLanguageNames(std::map<int32_t, std::string>* pNames) const {
  if (pNames == nullptr) return ERR_LANGUAGE_WRONG_PARAMETER;
  pNames->clear();
  for (const auto& [lId, language] : m_mapLanguages) {
    const char* pc = language.getAttribute(kName);
    (*pNames)[lId] = pc != nullptr ? pc : "";
  }
  return 0;
}
