// When the retain data of the applications are initialised, and the
// card's record "ide0:\retinit.sav" that keeps mode 3 to once per
// project and controller.
#include <expat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Diag.h"
#include "Kel7Identifizierbar.h"
#include "Kel7Par.h"
#include "Kel7ParZugriffe.h"
#include "Quorvane.h"
#include "QuorvaneInternal.h"
#include "card.h"
#include "iosLib.h"

namespace {

using N = CL_QuorvaneNeighbours;

constexpr int kCodeRetainInit = 60;
constexpr int32_t kLogAdrSerialNumber = static_cast<int32_t>(0x82000041);
// The record is written aside and put in place in one step: a record cut
// by a power loss would count as another project and initialise the
// retain data once more.
constexpr const char* kRetainInitNew = "ide0:\\retinit.sa_";
constexpr const char* kRoot = "retaininit";
constexpr const char* kProjectName = "projectname";
constexpr const char* kSerialNumber = "serialnumber";
constexpr const char* kEthernetAddress = "ethernetaddress";
// The record is a few hundred bytes; anything much larger is no record.
constexpr long kMaxFileBytes = 64 * 1024;

// UTF-8 from the parser back to ISO-8859-1; false for characters beyond.
bool toLatin1(const std::string& sUtf8, std::string* pOut) {
  pOut->clear();
  for (size_t i = 0; i < sUtf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(sUtf8[i]);
    if (c < 0x80) {
      pOut->push_back(static_cast<char>(c));
    } else if ((c & 0xE0) == 0xC0 && i + 1 < sUtf8.size() && c <= 0xC3) {
      // Only the lead bytes C2 and C3 encode characters up to U+00FF. The bytes C3 BC give (3 <<
      // 6) | 3C = FC, the Latin-1 code of "ü".
      pOut->push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(sUtf8[++i]) & 0x3F)));
    } else {
      return false;
    }
  }
  return true;
}

// The texts of the root's two children, by element name.
struct S_RetainInitParse {
  // 1 inside the root, 2 inside one of its children. Only text directly at depth 2 is collected,
  // so deeper elements add nothing to a value.
  int iDepth = 0;
  bool bRootOk = false;
  std::string sElement;
  std::string sText;
  std::string sProject;
  std::string sSecond;
  // Set before parsing to the identity element this hardware uses. A record holding only the other
  // kind leaves bSecond false and does not match.
  std::string sSecondName;
  bool bProject = false;
  bool bSecond = false;
};

void XMLCALL onStart(void* pUser, const XML_Char* pcName, const XML_Char**) {
  auto* p = static_cast<S_RetainInitParse*>(pUser);
  ++p->iDepth;
  if (p->iDepth == 1) p->bRootOk = strcmp(pcName, kRoot) == 0;
  if (p->iDepth == 2) {
    p->sElement = pcName;
    p->sText.clear();
  }
}

void XMLCALL onEnd(void* pUser, const XML_Char*) {
  auto* p = static_cast<S_RetainInitParse*>(pUser);
  if (p->iDepth == 2 && p->bRootOk) {
    // The flags record that an element was present, which an empty text alone could not tell. When
    // an element is repeated, the last one counts.
    if (p->sElement == kProjectName) {
      p->sProject = p->sText;
      p->bProject = true;
    } else if (p->sElement == p->sSecondName) {
      p->sSecond = p->sText;
      p->bSecond = true;
    }
  }
  --p->iDepth;
}

void XMLCALL onText(void* pUser, const XML_Char* pc, int iLen) {
  auto* p = static_cast<S_RetainInitParse*>(pUser);
  // Expat may deliver one text in several pieces, for instance around an "&amp;", so the pieces
  // are appended and not assigned.
  if (p->iDepth == 2) p->sText.append(pc, static_cast<size_t>(iLen));
}

// Enough for element text, where quotes need no escape. Bytes above 7F pass unchanged, which fits
// the ISO-8859-1 declaration of the record.
void appendEscaped(std::string* pOut, const char* pc) {
  for (; *pc != '\0'; ++pc) {
    switch (*pc) {
      case '&':
        *pOut += "&amp;";
        break;
      case '<':
        *pOut += "&lt;";
        break;
      case '>':
        *pOut += "&gt;";
        break;
      default:
        pOut->push_back(*pc);
    }
  }
}

}  // namespace

// ---- when to initialise ----------------------------------------------------

void CL_Quorvane::InsertMsgRetainInit() {
  const uint32_t ulUsed = N::m_pfnVezUserGetIECRetainSizeUsed != nullptr ? N::m_pfnVezUserGetIECRetainSizeUsed() : 0;
  if (ulUsed != 0 && g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeRetainInit, 0, "initialized");
}

void CL_Quorvane::InsertMsgRetainInitReset() {
  // In mode 0 GetRetainInitPrgReset answers true without a message, so it is inserted here; mode 3
  // inserts its own during the singular initialisation.
  if (m_lRetainInit == 0) InsertMsgRetainInit();
}

bool CL_Quorvane::GetRetainInitSingularInitialisation() {
  // Only 0 means that the record matches this project and controller. A missing, damaged or
  // foreign record gives another code and leads to initialisation. The new record is written
  // first, so the next call finds it and returns false.
  if (ReadRetainInitFile() == 0) return false;
  WriteRetainInitFile();
  InsertMsgRetainInit();
  return true;
}

bool CL_Quorvane::GetRetainInitPrgDownload() {
  // Modes 0 and 1 initialise on each download, mode 3 only without a matching record, and other
  // modes keep the data. A program reset differs in that mode 1 keeps the data, and at boot mode 3
  // alone can initialise.
  switch (m_lRetainInit) {
    case 0:
    case 1:
      InsertMsgRetainInit();
      return true;
    case 3:
      return GetRetainInitSingularInitialisation();
    default:
      return false;
  }
}

bool CL_Quorvane::GetRetainInitPrgReset() {
  switch (m_lRetainInit) {
    case 0:
      return true;
    case 3:
      return GetRetainInitSingularInitialisation();
    default:
      return false;
  }
}

bool CL_Quorvane::GetRetainInitControllerBoot() {
  return m_lRetainInit == 3 ? GetRetainInitSingularInitialisation() : false;
}

// ---- the record on the card --------------------------------------------------

int32_t CL_Quorvane::RetainInitIdentity(const char** ppcElement, char* pcValue, size_t ulSize) {
  CL_Kel7ParZugriffe* pRegistry = CL_Kel7Identifizierbar::m_pObjVerwRegistry;
  if (pRegistry == nullptr) return -1;
  // The serial number on hardware type 0; elsewhere the interface's
  // hardware address, which the controller's EthernetAdr holds.
  const bool bSerial = TestHwType(GLOBAL_HW_TYPE_0);
  *ppcElement = bSerial ? kSerialNumber : kEthernetAddress;
  const int32_t lLogAdr = bSerial ? kLogAdrSerialNumber : (kLogAdr | kParEthernetAdr);
  memset(pcValue, 0, ulSize);
  char acBuffer[256] = {};
  int iSize = static_cast<int>(sizeof acBuffer - 1);
  // A parameter that cannot be read still returns 0, with the value left empty; -1 is kept for a
  // missing registry. The buffer is zeroed and one byte larger than the size offered, so a text
  // stays terminated.
  if (pRegistry->LeseParCom(lLogAdr, acBuffer, &iSize) != 0) return 0;
  if (pRegistry->ErmittleParTypCode(lLogAdr) == KEL7PAR_TYP_STRING) {
    snprintf(pcValue, ulSize, "%s", acBuffer);
  } else {
    uint32_t ul = 0;
    // At most four bytes are taken, and a shorter number is filled up with the zeros of ul. On a
    // little-endian processor the two bytes 34 12 give 0x1234, written as "4660".
    memcpy(&ul, acBuffer, iSize >= 4 ? 4 : static_cast<size_t>(iSize > 0 ? iSize : 0));
    snprintf(pcValue, ulSize, "%u", ul);
  }
  return 0;
}

int32_t CL_Quorvane::ReadRetainInitFile() {
  QUORVANE_ENTRY();
  const char* pcElement = nullptr;
  char acValue[256];
  if (RetainInitIdentity(&pcElement, acValue, sizeof acValue) != 0) return -1;

  FILE* pf = vx::fopen(kRetainInitFile, "rb");
  if (pf == nullptr) return -2;
  std::string sFile;
  char acChunk[1024];
  size_t n;
  // The limit is tested before each append, so the text can pass it by one chunk at most: 65536 +
  // 1024 = 66560 bytes. The rest of a larger file is not read.
  while ((n = fread(acChunk, 1, sizeof acChunk, pf)) > 0 && static_cast<long>(sFile.size()) <= kMaxFileBytes)
    sFile.append(acChunk, n);
  fclose(pf);

  S_RetainInitParse st;
  st.sSecondName = pcElement;
  // Without a forced encoding expat follows the record's own declaration. It hands out UTF-8 in
  // any case, hence toLatin1 before the comparison.
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return -1;
  XML_SetUserData(parser, &st);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  // The final flag is set because the whole text comes in one call; a record cut short is then an
  // error and not a wait for more data.
  const bool bOk = XML_Parse(parser, sFile.data(), static_cast<int>(sFile.size()), 1) == XML_STATUS_OK;
  // The code must be fetched before the parser is freed.
  const int32_t lCode = bOk ? 0 : static_cast<int32_t>(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  if (!bOk) {
    quorvane::debug8(__LINE__, "ReadRetainInitFile parser error %d\n", lCode);
    return lCode;
  }
  // Equal texts only: a prefix would let project "Line10" pass a record
  // of "Line1", and an empty element pass every project.
  std::string sProject;
  std::string sSecond;
  if (!st.bProject || !st.bSecond || !toLatin1(st.sProject, &sProject) || !toLatin1(st.sSecond, &sSecond))
    return -2;
  if (sProject != GetProjectName() || sSecond != acValue) return -2;
  return 0;
}

int32_t CL_Quorvane::WriteRetainInitFile() {
  QUORVANE_ENTRY();
  const char* pcElement = nullptr;
  char acValue[256];
  if (RetainInitIdentity(&pcElement, acValue, sizeof acValue) != 0) return -1;
  // The declared encoding must stay in step with the values, which are written as single bytes.
  // Without it expat would read them as UTF-8, and a name with an umlaut would not parse.
  std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<";
  s += kRoot;
  s += ">\n  <";
  s += kProjectName;
  s += ">";
  appendEscaped(&s, GetProjectName());
  s += "</";
  s += kProjectName;
  s += ">\n  <";
  s += pcElement;
  s += ">";
  appendEscaped(&s, acValue);
  s += "</";
  s += pcElement;
  s += ">\n</";
  s += kRoot;
  s += ">\n";

  FILE* pf = vx::fopen(kRetainInitNew, "wb");
  if (pf == nullptr) {
    // EIO replaces an errno of 0, so a failure can never return the 0 that means success.
    const int32_t lCode = errno != 0 ? errno : EIO;
    quorvane::debug8(__LINE__, "WriteRetainInitFile open error %d\n", lCode);
    return lCode;
  }
  const bool bOk = fwrite(s.data(), 1, s.size(), pf) == s.size() && fflush(pf) == 0;
  // Closed even after a failed write, and checked on its own, since buffered data may fail only at
  // the close. The old record is replaced only when all of this succeeded.
  const bool bClosed = fclose(pf) == 0;
  if (!bOk || !bClosed || host::cardReplace(kRetainInitNew, kRetainInitFile) != 0) {
    // Saved before the remove, which may change errno itself.
    const int32_t lCode = errno != 0 ? errno : EIO;
    vx::remove(kRetainInitNew);
    quorvane::debug8(__LINE__, "WriteRetainInitFile write error %d\n", lCode);
    return lCode;
  }
  return 0;
}
