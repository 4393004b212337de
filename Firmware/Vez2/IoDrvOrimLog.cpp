// The log back end: warnings, errors and exceptions of the runtime log
// become diagnosis messages, so runtime faults show like the maker's own.
#include <cstdio>

#include "CmpOrimImports.h"
#include "Diag.h"
#include "IoDrvOrim.h"
#include "UtilityORIM.h"

namespace {

constexpr int kCodeRuntime = 233;
constexpr int kNameSize = 200;
constexpr int kTextSize = 128;
constexpr S_LogicalAddress kSource = {0x8012, 0, 0};
constexpr RTS_I32 kLogPrint = 32;
constexpr RTS_I32 kLogRelevant = LOG_WARNING | LOG_ERROR | LOG_EXCEPTION;

int DiagClass(RTS_I32 lClass) {
  switch (lClass) {
    case LOG_ERROR: return 3;
    case LOG_EXCEPTION: return 4;
    case LOG_WARNING: return 2;
    default: return 1;
  }
}

}  // namespace

RTS_HANDLE CL_IoDrvOrim::ILogBackendCreate(IBase*, CLASSID, LogOptions*) { return static_cast<ICmpLogBackend*>(this); }

RTS_RESULT CL_IoDrvOrim::ILogBackendDelete(void) {
  Release(nullptr);
  return ERR_OK;
}

RTS_HANDLE CL_IoDrvOrim::ILogBackendAdd(LogOptions*, LogEntry* pEntry, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  RTS_HANDLE hSelf = static_cast<ICmpLogBackend*>(this);
  if (pEntry == nullptr || pEntry->iClassId == kLogPrint || (pEntry->iClassId & kLogRelevant) == 0) return hSelf;
  char acName[kNameSize + 1] = "";
  if (pICM == nullptr || pICM->ICMGetCmpName(pEntry->CmpId, acName, kNameSize) != ERR_OK || acName[0] == '\0')
    snprintf(acName, sizeof acName, "???");
  char acText[kTextSize + 1];
  CL_UtilityORIM::DeleteXmlTags(pEntry->szInfo, kTextSize, acText, kTextSize);
  char acMsg[kNameSize + kTextSize + 4];
  snprintf(acMsg, sizeof acMsg, "%s: %s", acName, acText);
  if (g_pDiag == nullptr) return hSelf;
  switch (pEntry->iInfoId) {
    case 11110000: g_pDiag->InsertMsg(kCodeRuntime, S_LogicalAddress{0x20, 0, 0}); break;
    case 11110001: g_pDiag->InsertMsg(kCodeRuntime, S_LogicalAddress{0x22, 0, 0}); return hSelf;
    case 11110002: g_pDiag->InsertMsg(kCodeRuntime, S_LogicalAddress{0x65, 0, 0}); return hSelf;
    default: break;
  }
  const RTS_UI32 ulUserCode =
      0x40000000u | (pEntry->CmpId << 8) | (static_cast<RTS_UI32>(pEntry->iInfoId) & 0xFFu);
  char acExt[16];
  snprintf(acExt, sizeof acExt, "%d", static_cast<int>(pEntry->iErrorId));
  g_pDiag->InsertMsgText(static_cast<int>(ulUserCode), DiagClass(pEntry->iClassId), kSource, GLOBAL_MSG_TYPE_DEFAULT,
                         acMsg, acExt);
  return hSelf;
}
