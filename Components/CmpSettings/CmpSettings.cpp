#include "CmpSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CMUtils.h"
#include "CmpBinTagUtil.h"
#include "CmpSettingsIni.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysMem.h"

CMP_CM_STATICS

#define CMPSETTINGS_IMPORTS(I) I(CmpBinTagUtil) I(CmpSrv) I(CmpUserMgr)
CMP_IMPORT_POINTERS(CMPSETTINGS_IMPORTS)

#define SETTG_MEM_NAME "CmpSettings"
#define SETTG_USER_OBJECT "Device.Settings"

/* ---- the API ------------------------------------------------------------ */

RTS_RESULT SettgSetDatabaseName(const char* pszName) {
  return SettgBeInit(pszName) == ERR_OK ? ERR_OK : ERR_NO_OBJECT;
}

RTS_RESULT SettgSetOptions(int iOptions) {
  SettgBeSetSplit(iOptions);
  return ERR_OK;
}

int SettgIsOptionSplitDatabases(void) { return SettgBeGetSplit(); }

// "0x" anywhere makes the text hexadecimal; else it is signed decimal.
static RTS_I32 settgTextToInt(const char* psz) {
  if (strstr(psz, "0x") != nullptr)
    return static_cast<RTS_I32>(static_cast<RTS_UI32>(strtoul(psz, nullptr, 16)));
  return static_cast<RTS_I32>(strtol(psz, nullptr, 10));
}

RTS_RESULT SettgGetIntValue(const char* pszSection, const char* pszKey, RTS_I32* piValue,
                            int iDefault, int bCached) {
  char szValue[INI_MAX_INTTEXT + 1];
  int len = sizeof(szValue);
  SettgBeLock();
  RTS_RESULT r = SettgGetStringValue(pszSection, pszKey, szValue, &len, nullptr, bCached);
  SettgBeUnlock();
  if (r == ERR_OK) {
    if (piValue != nullptr) *piValue = settgTextToInt(szValue);
    return ERR_OK;
  }
  if (piValue != nullptr) *piValue = iDefault;
  return ERR_FAILED;
}

RTS_RESULT SettgSetIntValue(const char* pszSection, const char* pszKey, RTS_I32 iValue,
                            int iBase) {
  if (!SettgBeStarted()) return ERR_NOTINITIALIZED;
  if (iBase != 2 && iBase != 10 && iBase != 16) iBase = 10;
  char szValue[INI_MAX_INTTEXT + 1];
  RTS_RESULT r = ERR_OK;
  CMUtlLtoa(iValue, szValue, sizeof(szValue), iBase, &r);
  if (r != ERR_OK) return r;
  SettgBeLock();
  r = SettgSetStringValue(pszSection, pszKey, szValue, static_cast<int>(strlen(szValue)));
  SettgBeUnlock();
  return r;
}

RTS_RESULT SettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue,
                               int* piLen, const char* pszDefault, int bCached) {
  (void)bCached;
  if (pszSection == nullptr || pszKey == nullptr) return ERR_PARAMETER;
  // Without a length there is no room to copy into.
  int iSize = piLen != nullptr ? *piLen : 0;
  char* pszBuffer = piLen != nullptr ? pszValue : nullptr;
  SettgBeLock();
  int len = 0;
  RTS_RESULT r = SettgBeGetValue(pszSection, pszKey, pszBuffer, iSize, &len);
  SettgBeUnlock();
  if (r == ERR_OK) {
    if (piLen != nullptr) *piLen = len;
    return ERR_OK;
  }
  if (pszDefault != nullptr && piLen != nullptr) {
    int n = static_cast<int>(strlen(pszDefault)) + 1;
    if (n > iSize) n = iSize;
    *piLen = n;
    if (pszValue != nullptr && n > 0) CMUtlSafeStrCpy(pszValue, static_cast<RTS_SIZE>(n), pszDefault);
    return ERR_FAILED;
  }
  if (pszBuffer != nullptr && iSize > 0) pszBuffer[0] = '\0';
  if (piLen != nullptr) *piLen = 0;
  return ERR_FAILED;
}

RTS_RESULT SettgSetStringValue(const char* pszSection, const char* pszKey, const char* pszValue,
                               int iLen) {
  if (!SettgBeStarted()) return ERR_NOTINITIALIZED;
  if (pszSection == nullptr || pszKey == nullptr || pszValue == nullptr || iLen <= 0)
    return ERR_PARAMETER;
  // The value ends at its terminator when that comes before the length.
  int n = static_cast<int>(strnlen(pszValue, static_cast<size_t>(iLen)));
  SettgBeLock();
  RTS_RESULT r = SettgBeSetValue(pszSection, pszKey, pszValue, n);
  SettgBeUnlock();
  return r;
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// "\" and two hexadecimal digits are one byte, a quote is skipped, any
// other character is its own byte.
static int settgDecodeW(const char* psz, int n, RTS_UI8* pOut) {
  int m = 0;
  for (int i = 0; i < n; i++) {
    if (psz[i] == '"') continue;
    if (psz[i] == '\\' && i + 2 < n) {
      pOut[m++] = static_cast<RTS_UI8>(hexDigit(psz[i + 1]) * 16 + hexDigit(psz[i + 2]));
      i += 2;
      continue;
    }
    pOut[m++] = static_cast<RTS_UI8>(psz[i]);
  }
  return m;
}

RTS_RESULT SettgGetWStringValue(const char* pszSection, const char* pszKey, RTS_WCHAR* pwszValue,
                                int* piLen, const RTS_WCHAR* pwszDefault, int bCached) {
  (void)bCached;
  if (pszSection == nullptr || pszKey == nullptr) return ERR_PARAMETER;
  char szText[256];
  int len = 0;
  SettgBeLock();
  RTS_RESULT r = SettgBeGetValue(pszSection, pszKey, szText, sizeof(szText), &len);
  SettgBeUnlock();
  if (r == ERR_OK) {
    RTS_UI8 bytes[sizeof(szText) + 2];
    int m = settgDecodeW(szText, len, bytes);
    bytes[m] = 0;
    bytes[m + 1] = 0;
    if (pwszValue == nullptr || piLen == nullptr) {
      if (piLen != nullptr) *piLen = m / 2;
      return ERR_OK;
    }
    int cap = *piLen;
    if (cap <= 0) return ERR_NOBUFFER;
    RTS_UI8* pOut = reinterpret_cast<RTS_UI8*>(pwszValue);
    if (m >= 2 * cap) {
      memcpy(pOut, bytes, static_cast<size_t>(2 * cap));
      pwszValue[cap - 1] = 0;
      *piLen = static_cast<int>(CMUtlwstrlen(pwszValue));
      return ERR_NOBUFFER;
    }
    memcpy(pOut, bytes, static_cast<size_t>(m));
    // The terminating unit starts at the next unit boundary.
    int units = (m + 1) / 2;
    if (units >= cap) {
      pwszValue[cap - 1] = 0;
      *piLen = static_cast<int>(CMUtlwstrlen(pwszValue));
      return ERR_NOBUFFER;
    }
    if (m % 2 != 0) pOut[m] = 0;
    pwszValue[units] = 0;
    *piLen = static_cast<int>(CMUtlwstrlen(pwszValue));
    return ERR_OK;
  }
  if (pwszDefault != nullptr && piLen != nullptr) {
    if (pwszValue != nullptr && *piLen > 0)
      CMUtlwstrcpy(pwszValue, static_cast<RTS_SIZE>(*piLen), pwszDefault);
    *piLen = static_cast<int>(CMUtlwstrlen(pwszDefault));
    return ERR_FAILED;
  }
  if (pwszValue != nullptr && piLen != nullptr && *piLen > 0) pwszValue[0] = 0;
  if (piLen != nullptr) *piLen = 0;
  return ERR_FAILED;
}

// Bytes the text form cannot hold as themselves are written as "\xx":
// zero, bytes from 0x80, and the characters that end a value or a
// section or start an escape.
static bool settgEscapeByte(RTS_UI8 b) {
  return b < 0x20 || b >= 0x80 || b == '\\' || b == '"' || b == ';' || b == '[';
}

RTS_RESULT SettgSetWStringValue(const char* pszSection, const char* pszKey,
                                const RTS_WCHAR* pwszValue, int iLenMax) {
  if (!SettgBeStarted()) return ERR_NOTINITIALIZED;
  if (pwszValue == nullptr) return ERR_PARAMETER;
  size_t n = CMUtlwstrlen(pwszValue);
  if (iLenMax < 0) iLenMax = 0;
  if (n > static_cast<size_t>(iLenMax)) n = static_cast<size_t>(iLenMax);
  size_t encLen = 0;
  const RTS_UI8* p = reinterpret_cast<const RTS_UI8*>(pwszValue);
  for (size_t i = 0; i < 2 * n; i++) encLen += settgEscapeByte(p[i]) ? 3 : 1;
  encLen += 3;
  char szLocal[256];
  char* pszEnc = szLocal;
  if (encLen >= sizeof(szLocal)) {
    RTS_RESULT r = ERR_OK;
    pszEnc = static_cast<char*>(SysMemAllocData(SETTG_MEM_NAME, encLen + 1, &r));
    if (pszEnc == nullptr) return ERR_NOMEMORY;
  }
  size_t k = 0;
  for (size_t i = 0; i < 2 * n; i++) {
    if (settgEscapeByte(p[i])) {
      snprintf(pszEnc + k, 4, "\\%02x", p[i]);
      k += 3;
    } else {
      pszEnc[k++] = static_cast<char>(p[i]);
    }
  }
  memcpy(pszEnc + k, "\\00", 4);
  k += 3;
  SettgBeLock();
  RTS_RESULT r = SettgSetStringValue(pszSection, pszKey, pszEnc, static_cast<int>(k));
  SettgBeUnlock();
  if (pszEnc != szLocal) SysMemFreeData(SETTG_MEM_NAME, pszEnc);
  return r;
}

RTS_RESULT SettgRemoveKey(const char* pszSection, const char* pszKey) {
  if (!SettgBeStarted()) return ERR_NOTINITIALIZED;
  if (pszSection == nullptr || pszKey == nullptr) return ERR_PARAMETER;
  SettgBeLock();
  RTS_RESULT r = SettgBeRemoveKey(pszSection, pszKey);
  SettgBeUnlock();
  return r;
}

/* ---- IEC wrappers --------------------------------------------------------- */

static void settgremovekey(settgremovekey_struct* p) {
  p->SettgRemoveKey = SettgRemoveKey(p->pszSection.get(), p->pszKey.get());
}

static void settgsetwstringvalue(settgsetwstringvalue_struct* p) {
  p->SettgSetWStringValue =
      SettgSetWStringValue(p->pszSection.get(), p->pszKey.get(), p->pwszValue.get(), p->iLenMax);
}

static void settggetwstringvalue(settggetwstringvalue_struct* p) {
  p->SettgGetWStringValue =
      SettgGetWStringValue(p->pszSection.get(), p->pszKey.get(), p->pwszValue.get(),
                           p->piLen.get(), p->pwszDefault.get(), p->bCached);
}

static void settgsetstringvalue(settgsetstringvalue_struct* p) {
  p->SettgSetStringValue =
      SettgSetStringValue(p->pszSection.get(), p->pszKey.get(), p->pszValue.get(), p->iLen);
}

static void settggetstringvalue(settggetstringvalue_struct* p) {
  p->SettgGetStringValue =
      SettgGetStringValue(p->pszSection.get(), p->pszKey.get(), p->pszValue.get(),
                          p->piLen.get(), p->pszDefault.get(), p->bCached);
}

static void settgsetintvalue(settgsetintvalue_struct* p) {
  p->SettgSetIntValue =
      SettgSetIntValue(p->pszSection.get(), p->pszKey.get(), p->iValue, p->iBase);
}

static void settggetintvalue(settggetintvalue_struct* p) {
  p->SettgGetIntValue = SettgGetIntValue(p->pszSection.get(), p->pszKey.get(), p->piValue.get(),
                                         p->iDefault, p->bCached);
}

/* ---- the settings service (group 6) ---------------------------------------- */

#define TAG_SETTG_REQUEST 0x81
#define TAG_SETTG_SECTION 0x10
#define TAG_SETTG_KEY 0x11
#define TAG_SETTG_INT 0x12
#define TAG_SETTG_STRING 0x13
#define TAG_SETTG_ERROR 0x14
#define TAG_SETTG_REPLY 0x01

struct SettgRequest {
  const char* pszSection = nullptr;
  const char* pszKey = nullptr;
  bool bInt = false;
  bool bIntBad = false;
  RTS_I32 iValue = 0;
  const char* pszValue = nullptr;
  int iValueLen = 0;
};

// A text tag counts only with its terminator inside the content.
static const char* settgTagText(const RTS_UI8* pContent, RTS_UI32 ulLen) {
  if (pContent == nullptr || memchr(pContent, 0, ulLen) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(pContent);
}

// Reads the first request container; false when there is none. A tag
// that is not entered further is skipped and left at once.
static bool settgReadRequest(BINTAGREADER* pReader, SettgRequest* pReq) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_I32 moved = 0;
  RTS_I32 iContainerDepth = -1;
  while (bt->IBTagReaderMoveNext(pReader, &moved) == ERR_OK) {
    if (moved == BTAG_MOVE_END) break;
    if (moved == BTAG_MOVE_LEFT) {
      if (iContainerDepth >= 0 && pReader->iDepth < iContainerDepth) return true;
      continue;
    }
    RTS_UI32 ulTagId = 0;
    bt->IBTagReaderGetTagId(pReader, &ulTagId);
    if (iContainerDepth < 0 && ulTagId == TAG_SETTG_REQUEST) {
      iContainerDepth = pReader->iDepth;
      continue;
    }
    RTS_UI8* pContent = nullptr;
    RTS_UI32 ulLen = 0;
    if (iContainerDepth >= 0 && pReader->iDepth == iContainerDepth + 1 &&
        BTagIsDataTag(ulTagId) && bt->IBTagReaderGetContent(pReader, &pContent, &ulLen) == ERR_OK) {
      switch (ulTagId) {
        case TAG_SETTG_SECTION:
          pReq->pszSection = settgTagText(pContent, ulLen);
          break;
        case TAG_SETTG_KEY:
          pReq->pszKey = settgTagText(pContent, ulLen);
          break;
        case TAG_SETTG_INT:
          pReq->bInt = true;
          pReq->bIntBad = ulLen != 4;
          if (ulLen == 4)
            pReq->iValue = static_cast<RTS_I32>(
                static_cast<RTS_UI32>(pContent[0]) | (static_cast<RTS_UI32>(pContent[1]) << 8) |
                (static_cast<RTS_UI32>(pContent[2]) << 16) |
                (static_cast<RTS_UI32>(pContent[3]) << 24));
          break;
        case TAG_SETTG_STRING:
          pReq->pszValue = reinterpret_cast<const char*>(pContent);
          pReq->iValueLen = static_cast<int>(strnlen(pReq->pszValue, ulLen));
          break;
        default:
          break;
      }
    }
    bt->IBTagReaderSkipContent(pReader);
  }
  return iContainerDepth >= 0;
}

static void settgPutU16(RTS_UI8* p, RTS_UI16 v) {
  p[0] = static_cast<RTS_UI8>(v);
  p[1] = static_cast<RTS_UI8>(v >> 8);
}

static void settgWriteResultTag(BINTAGWRITER* pWriter, RTS_UI32 ulTagId, RTS_UI16 usCode) {
  RTS_UI8 b[2];
  settgPutU16(b, usCode);
  pICmpBinTagUtil->IBTagWriterStartTag(pWriter, ulTagId, BTAG_ALIGN(4, 2), 1);
  pICmpBinTagUtil->IBTagWriterAppendBlob(pWriter, b, 2);
  pICmpBinTagUtil->IBTagWriterEndTag(pWriter, ulTagId);
}

static void settgServe(BINTAGWRITER* pWriter, RTS_UI16 usService, const SettgRequest& req) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  bool bNamed = req.pszSection != nullptr && req.pszKey != nullptr;
  RTS_RESULT r = ERR_PARAMETER;
  RTS_I32 iValue = 0;
  char szValue[256];
  int len = 0;
  switch (usService) {
    case 1:
      if (bNamed) r = SettgGetIntValue(req.pszSection, req.pszKey, &iValue, 0, 0);
      break;
    case 2:
      if (bNamed && req.bInt && !req.bIntBad)
        r = SettgSetIntValue(req.pszSection, req.pszKey, req.iValue, 10);
      break;
    case 3:
      len = sizeof(szValue);
      if (bNamed) r = SettgGetStringValue(req.pszSection, req.pszKey, szValue, &len, "", 0);
      if (!bNamed) len = 0;
      break;
    case 4:
      if (bNamed && req.pszValue != nullptr)
        r = SettgSetStringValue(req.pszSection, req.pszKey, req.pszValue, req.iValueLen);
      break;
    case 5:
      if (bNamed) r = SettgRemoveKey(req.pszSection, req.pszKey);
      break;
    default:
      break;
  }
  BINTAGSAVEPOINT save;
  bt->IBTagWriterCreateSavepoint(pWriter, &save);
  RTS_UI8 b[6];
  settgPutU16(b, static_cast<RTS_UI16>(r));
  RTS_RESULT w = bt->IBTagWriterStartTag(pWriter, TAG_SETTG_REPLY, BTAG_ALIGN(4, 2),
                                         usService == 3 ? 4 : 1);
  if (w == ERR_OK) w = bt->IBTagWriterAppendBlob(pWriter, b, 2);
  if (w == ERR_OK && usService == 1) {
    RTS_UI32 u = static_cast<RTS_UI32>(iValue);
    RTS_UI8 v[4] = {static_cast<RTS_UI8>(u), static_cast<RTS_UI8>(u >> 8),
                    static_cast<RTS_UI8>(u >> 16), static_cast<RTS_UI8>(u >> 24)};
    w = bt->IBTagWriterAppendBlob(pWriter, v, 4);
  }
  if (w == ERR_OK && usService == 3) {
    if (len > 0) w = bt->IBTagWriterAppendBlob(pWriter, szValue, static_cast<RTS_UI32>(len));
    if (w == ERR_OK) w = bt->IBTagWriterAppendFillBytes(pWriter, 0, BTAG_ALIGN(4, 0));
  }
  if (w == ERR_OK) w = bt->IBTagWriterEndTag(pWriter, TAG_SETTG_REPLY);
  if (w != ERR_OK) {
    bt->IBTagWriterRestoreSavepoint(pWriter, &save);
    settgWriteResultTag(pWriter, TAG_SETTG_ERROR, ERR_BUFFERSIZE);
  }
}

static RTS_RESULT settgFinish(RTS_UI32 ulChannelId, BINTAGWRITER* pWriter) {
  PROTOCOL_DATA_UNIT pdu = {nullptr, 0};
  pICmpBinTagUtil->IBTagWriterFinish(pWriter, &pdu.pData, &pdu.ulCount);
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pdu);
  return ERR_OK;
}

RTS_RESULT SettingsServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                  PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pHeaderTag == nullptr || pHeaderTag->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  BINTAGREADER reader;
  BINTAGWRITER writer;
  bt->IBTagReaderInit(&reader, pduData.pData, pHeaderTag->ulContentSize);
  bt->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  RTS_UI16 usService = pHeaderTag->usServiceId;

  if (pICmpUserMgr != nullptr && usService >= 1 && usService <= 5) {
    RTS_UI32 ulRights = (usService == 1 || usService == 3) ? USERDB_RIGHT_VIEW : USERDB_RIGHT_MODIFY;
    RTS_RESULT r = pICmpUserMgr->IUserMgrHasAccessRights(SETTG_USER_OBJECT,
                                                         pHeaderTag->ulSessionId, ulRights);
    if (r != ERR_OK) {
      pICmpUserMgr->IUserMgrAddOnlineAccessError(&writer, r, SETTG_USER_OBJECT, ulRights,
                                                 pHeaderTag->ulSessionId);
      return settgFinish(ulChannelId, &writer);
    }
  }
  if (usService < 1 || usService > 5) return ERR_NO_APPLICATION_SERVICE;

  SettgRequest req;
  if (!settgReadRequest(&reader, &req)) {
    // The client is told why nothing was done rather than getting an
    // empty reply.
    settgWriteResultTag(&writer, TAG_SETTG_ERROR, 0x300);
    return settgFinish(ulChannelId, &writer);
  }
  settgServe(&writer, usService, req);
  return settgFinish(ulChannelId, &writer);
}

/* ---- hooks and the component's frame ----------------------------------------- */

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPSETTINGS_IMPORTS);
  return ERR_OK;
}

static RTS_RESULT SettgInitServer(void) {
  if (pICmpSrv == nullptr) return ERR_NOTIMPLEMENTED;
  return pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_SETTINGS, SettingsServiceHandler);
}

static RTS_RESULT SettgExitServer(void) {
  if (pICmpSrv == nullptr) return ERR_NOTIMPLEMENTED;
  return pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_SETTINGS, SettingsServiceHandler);
}

static RTS_RESULT settgUserObjectAdd(void) {
  if (pICmpUserMgr == nullptr) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = pICmpUserMgr->IUserMgrObjectAdd(SETTG_USER_OBJECT, &r);
  return h == RTS_INVALID_HANDLE ? ERR_FAILED : ERR_OK;
}

static RTS_RESULT settgUserObjectRemove(void) {
  if (pICmpUserMgr == nullptr) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = pICmpUserMgr->IUserMgrObjectOpen(SETTG_USER_OBJECT, &r);
  if (h == RTS_INVALID_HANDLE || pICmpUserMgr->IUserMgrObjectRemove(h) != ERR_OK)
    return ERR_FAILED;
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      return ImportFunctions();
    case CH_INIT2:
      SettgInitServer();
      return ERR_OK;
    case CH_INIT3:
      return settgUserObjectAdd();
    case CH_EXIT3:
      return settgUserObjectRemove();
    case CH_EXIT2:
      SettgExitServer();
      return ERR_OK;
    case CH_EXIT_SYSTEM:
      SettgBeExit();
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static void settgEntryInit(void) {
  CMP_IMPORT_RESET(CMPSETTINGS_IMPORTS);
}

CMP_EXPORTS(CMPSETTINGS_EXPORTS)
CMP_WRAPPER_CLASS(CCmpSettings, ICmpSettings, ITFID_ICmpSettings, CMPSETTINGS_API)
CMP_SINGLETON(CCmpSettings, ICmpSettings, CLASSID_CCmpSettings)
CMP_VERSION(CMP_VERSION_CmpSettings)
CMP_ENTRY_WITH(CmpSettings, CMPID_CmpSettings, CLASSID_CCmpSettings, settgEntryInit)
