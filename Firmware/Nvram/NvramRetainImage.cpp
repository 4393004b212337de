// Retain image files of the active area, their IEC entries and the shell
// dump of the retain blocks in an area.
#include <cstdio>
#include <cstring>
#include <string>

#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalDebug.h"
#include "NvramAppl.h"
#include "NvramController.h"
#include "NvramSegment.h"
#include "RetainImageDoc.h"
#include "XMLParserBase64Tool.h"

namespace {

constexpr int kDebugComponent = 26;
constexpr int kDebugModuleAppl = 7;
constexpr int kDebugLevelAppl = 8;

// Null unless there is a current segment whose application area has a start address. Callers turn
// null into their own error code: -3 when saving, -8 when loading, -6 when comparing idents.
CL_NvramAppl* ActiveArea(const CL_NvramController* pContr) {
  CL_NvramSegment* pSeg = pContr->GetActualSegment();
  CL_NvramAppl* pAppl = pSeg != nullptr ? pSeg->GetNvramAppl() : nullptr;
  return pAppl != nullptr && pAppl->GetStartAdr() != nullptr ? pAppl : nullptr;
}

// Setting bit 0x20 folds upper and lower case letters. It also makes a few other characters equal,
// such as @ and the backquote, which does not matter when one side is "ret".
bool EqualsNoCase(const char* pcA, const char* pcB) {
  for (; *pcA != '\0' && *pcB != '\0'; ++pcA, ++pcB)
    if ((*pcA | 0x20) != (*pcB | 0x20)) return false;
  // Equal only if both texts ended together: "ret" against "retx" compares the zero with x.
  return *pcA == *pcB;
}

// An absent value gives an empty text, and snprintf terminates a cut one.
void CopyCut(char* pcTo, size_t ulSize, const std::string* ps) {
  snprintf(pcTo, ulSize, "%s", ps != nullptr ? ps->c_str() : "");
}

// An absent value and a text without leading digits both give 0.
int32_t Decimal(const std::string* ps) { return ps != nullptr ? static_cast<int32_t>(strtol(ps->c_str(), nullptr, 10)) : 0; }

}  // namespace

// Completes a caller's file name into pcResult, which must hold kRetainImageNameSize characters. A
// plain name gets the root directory in front and ".ret" behind unless it already ends so; a name
// with a device gets ".ret" whatever its ending. Returns 0, -1 for a name it does not accept, -2
// for a missing device or directory and -4 without a file system. Callers translate -4, as their
// own codes use that number differently.
int CL_NvramController::PrepareRetainImageFileName(const char* pcName, char* pcResult) {
  if (g_pFileSys == nullptr) return -4;
  if (pcName == nullptr || pcResult == nullptr) return -1;
  pcResult[0] = '\0';
  // No accepted name is longer than its prepared form may be.
  const size_t ulName = strnlen(pcName, kRetainImageNameSize);
  if (ulName >= static_cast<size_t>(kRetainImageNameSize)) return -1;
  char acDevice[CL_FileSys::kPathChars], acDir[CL_FileSys::kPathChars], acFile[CL_FileSys::kPathChars],
      acExt[CL_FileSys::kPathChars];
  CL_FileSys::SeparateFullPath(pcName, acDevice, acDir, acFile, acExt);
  if (!CL_FileSys::IsStdFileName(acFile)) return -1;
  std::string sResult;
  // Asked of the whole name this time: it passes only if there is no device or directory in it.
  if (CL_FileSys::IsStdFileName(pcName)) {
    // A plain name is completed once: "x.ret" stays, "x.abc" gets ".ret".
    const char* pcDot = strrchr(pcName, '.');
    bool bRet = pcDot != nullptr && EqualsNoCase(pcDot + 1, "ret");
    sResult = std::string(g_pFileSys->GibRoot()) + "\\" + pcName + (bRet ? "" : ".ret");
  } else {
    sResult = pcName;
  }
  if (acDevice[0] != '\0') {
    if (!CL_FileSys::deviceExists(acDevice)) return -2;
    // Every device: no "." or "*" in the directory, and it must exist.
    if (CL_FileSysDir::ExistIECDir(acDir) != 0) return -2;
    sResult += ".ret";
  }
  // A result that has not grown was completed by neither branch: a path with a directory but no
  // device, which is refused. The upper limit leaves room for the terminating zero.
  if (sResult.size() <= ulName || sResult.size() >= static_cast<size_t>(kRetainImageNameSize)) return -1;
  memcpy(pcResult, sResult.c_str(), sResult.size() + 1);
  return 0;
}

// The area is looked up before the name, so without an area the answer is -3 even for a bad name.
// A missing file system gives -3 as well.
int CL_NvramController::RetainImageSave(const char* pcFileName, const char* pcUserInfo) {
  CL_NvramAppl* pAppl = ActiveArea(this);
  if (pAppl == nullptr) return -3;
  char acIecSize[32];
  // Whole kilobytes, rounded down: 130000 bytes give "126 KByte".
  snprintf(acIecSize, sizeof(acIecSize), "%i KByte", pAppl->GetSize() / 1024);
  char acName[kRetainImageNameSize];
  int lResult = PrepareRetainImageFileName(pcFileName, acName);
  if (lResult == -4) return -3;
  if (lResult != 0) return lResult;
  return pAppl->WriteRetainImageFile(acName, pcUserInfo, acIecSize, m_szActualSegmentName);
}

int CL_NvramController::RetainImageLoad(const char* pcFileName, unsigned char ucCheck) {
  char acName[kRetainImageNameSize];
  int lResult = PrepareRetainImageFileName(pcFileName, acName);
  if (lResult == -4) return -8;
  if (lResult != 0) return lResult;
  // Only the value 1 asks for the comparison; any other loads the image without it.
  if (ucCheck == 1) {
    // Gets the caller's name and not acName, because CheckProgramIdent completes the name itself.
    lResult = CheckProgramIdent(pcFileName);
    // Here -6 means that no comparison was possible, which this method reports as -8; a differing
    // ident and an unreadable file keep their codes.
    if (lResult == -6) return -8;
    if (lResult != 0) return lResult;
  }
  CL_NvramAppl* pAppl = ActiveArea(this);
  if (pAppl == nullptr) return -8;
  return pAppl->ReadRetainImageFile(acName);
}

// A refused name clears pInfo, while a file that cannot be read leaves it as it was. The code -4
// stands for a missing file system as well as for a file that was found but not parsed. With a
// null pInfo the call only tests whether the file can be read.
int CL_NvramController::GetRetainImageInfo(const char* pcFileName, S_RetainImageInfoIEC* pInfo) {
  char acName[kRetainImageNameSize];
  int lResult = PrepareRetainImageFileName(pcFileName, acName);
  if (lResult != 0) {
    ST_RETAIN_IMAGE_INFOinit(pInfo, 0);
    return lResult;
  }
  using D = CL_RetainImageDoc;
  D doc;
  int lXml = doc.ReadFile(acName);
  if (lXml == eXMLErrorFileNotFound) return -3;
  if (lXml != eXMLErrorNone) return -4;
  if (pInfo != nullptr) {
    // Texts longer than their fields are cut and stay terminated.
    CopyCut(pInfo->szFileName, sizeof(pInfo->szFileName), doc.Get(D::kFilename));
    CopyCut(pInfo->szHardwareType, sizeof(pInfo->szHardwareType), doc.Get(D::kHardwaretype));
    CopyCut(pInfo->szIecSize, sizeof(pInfo->szIecSize), doc.Get(D::kIecsize));
    CopyCut(pInfo->szUserInfo, sizeof(pInfo->szUserInfo), doc.Get(D::kUserinfo));
    CopyCut(pInfo->szMd5Sum, sizeof(pInfo->szMd5Sum), doc.Get(D::kMd5sum));
    pInfo->lDate = Decimal(doc.Get(D::kDate));
    pInfo->lImageSize = Decimal(doc.Get(D::kImagesize));
  }
  return 0;
}

// Returns 0 when the ident in the file equals the data GUID of the active area, -4 when they
// differ, -5 when the file has no readable ident and -6 when there is nothing to compare it with.
int CL_NvramController::CheckProgramIdent(const char* pcFileName) {
  char acName[kRetainImageNameSize];
  int lResult = PrepareRetainImageFileName(pcFileName, acName);
  if (lResult == -4) return -6;
  if (lResult != 0) return lResult;
  using D = CL_RetainImageDoc;
  D doc;
  int lXml = doc.ReadFile(acName);
  if (lXml == eXMLErrorFileNotFound) return -3;
  // Also makes the dereference in the last line valid.
  if (lXml != eXMLErrorNone || doc.Get(D::kProgramident) == nullptr) return -5;
  CL_NvramAppl* pAppl = ActiveArea(this);
  if (pAppl == nullptr) return -6;
  std::string sIdent = pAppl->GetDataGuidAsString();
  // An area without a GUID is reported as not comparable, not as a mismatch.
  if (sIdent.empty()) return -6;
  return sIdent == *doc.Get(D::kProgramident) ? 0 : -4;
}

// This and the next three forward to the global controller object. Without one, each returns the
// code its method uses for a missing file system: -3, -8, -4 and -6.
int CL_NvramController::IecRetainImageSave(char* pcFileName, char* pcUserInfo) {
  return g_pNvramController != nullptr ? g_pNvramController->RetainImageSave(pcFileName, pcUserInfo) : -3;
}

int CL_NvramController::IecRetainImageLoad(char* pcFileName, unsigned char ucCheck) {
  return g_pNvramController != nullptr ? g_pNvramController->RetainImageLoad(pcFileName, ucCheck) : -8;
}

int CL_NvramController::IecGetRetainImageInfo(char* pcFileName, S_RetainImageInfoIEC* pInfo) {
  return g_pNvramController != nullptr ? g_pNvramController->GetRetainImageInfo(pcFileName, pInfo) : -4;
}

int CL_NvramController::IecCheckProgramIdent(char* pcFileName) {
  return g_pNvramController != nullptr ? g_pNvramController->CheckProgramIdent(pcFileName) : -6;
}

// The second parameter is ignored, and the result is 1 even for a null pInfo.
int CL_NvramController::ST_RETAIN_IMAGE_INFOinit(S_RetainImageInfoIEC* pInfo, unsigned char) {
  if (pInfo != nullptr) memset(pInfo, 0, sizeof(*pInfo));
  return 1;
}

extern "C" {

// Prints the chain of retain blocks from lAddr on. Each block starts with a 24-byte header whose
// first three words are tag, size and GUID, and the next block follows its data. The walk ends at
// the first unknown tag; the area's end limits it only if lAddr lies in the active area, so any
// other address must lead through readable memory.
int RetainShow(int lAddr) {
  struct Tag {
    uint32_t ulTag;
    const char* pcName;
  };
  static const Tag kTags[] = {{0xABACADAE, "used"},     {0xABADAEAF, "persistent used"},
                              {0xAEADACAB, "swapped (obsolete)"}, {0xFBFCFDFE, "reserved"},
                              {0xFBFDFEFF, "persistent reserved"}, {0xEBECEDEE, "free"}};
  constexpr uint32_t kHeaderBytes = 24;
  printf("Retain Areas\n");
  printf("%10s | %20s | %10s | %10s\n", "Addr.", "Tag", "Size", "GUID");
  printf("-----------+----------------------+------------+------------\n");
  // Inside the active area a damaged size must not lead the walk out.
  uintptr_t ulEnd = 0;
  CL_NvramAppl* pAppl = g_pNvramController != nullptr ? ActiveArea(g_pNvramController) : nullptr;
  // Goes through uint32_t so that an address from 0x80000000 on is not sign-extended where
  // pointers are wider.
  uintptr_t ulAddr = static_cast<uint32_t>(lAddr);
  if (pAppl != nullptr) {
    uintptr_t ulStart = reinterpret_cast<uintptr_t>(pAppl->GetStartAdr());
    if (ulAddr >= ulStart && ulAddr < ulStart + static_cast<uint32_t>(pAppl->GetSize()))
      ulEnd = ulStart + static_cast<uint32_t>(pAppl->GetSize());
  }
  for (;;) {
    // A whole header must still fit; the first comparison keeps the subtraction from wrapping.
    if (ulEnd != 0 && (ulAddr > ulEnd || ulEnd - ulAddr < kHeaderBytes)) break;
    uint32_t aul[3];
    memcpy(aul, reinterpret_cast<const void*>(ulAddr), sizeof(aul));
    const char* pcName = nullptr;
    for (const Tag& t : kTags)
      if (t.ulTag == aul[0]) pcName = t.pcName;
    if (pcName == nullptr) break;
    printf("0x%08x | %20s | %10u | 0x%08x\n", static_cast<unsigned>(ulAddr), pcName, aul[1], aul[2]);
    // A block at 0x1000 with size 0x64 is followed by one at 0x1000 + 0x18 + 0x64 = 0x107C.
    uintptr_t ulNext = ulAddr + kHeaderBytes + aul[1];
    // A sum below the old address has wrapped around.
    if (ulEnd != 0 && (ulNext < ulAddr || ulNext >= ulEnd)) break;
    ulAddr = ulNext;
  }
  fflush(stdout);
  return 0;
}

int RetainShow2(void) {
  // Both 0 and -1 are taken as no address. Others are rounded up to a multiple of 4: 0x1001
  // becomes 0x1004, and 0x1004 stays.
  int lAddr = GetApplStartAddr();
  // The runtime's retain manager lays its first block on the area's first
  // 4-byte boundary.
  if (lAddr != 0 && lAddr != -1) RetainShow((lAddr + 3) & ~3);
  return 0;
}

int NvramApplDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModuleAppl, kDebugLevelAppl);
  return 0;
}

int NvramApplDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModuleAppl, 0);
  return 0;
}

}  // extern "C"
