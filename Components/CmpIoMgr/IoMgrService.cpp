// The I/O manager's online service group: scan the modules below a
// configured connector, identify a module and nominate a device.
#include "IoMgrService.h"

#include <cstring>

#include "CmpBinTagUtil.h"
#include "CmpSrv.h"
#include "SysMem.h"

#define IOMGRSRV_IMPORTS(I) \
  I(CmpBinTagUtil)          \
  I(CmpSrv)                 \
  I(SysMem)
CMP_IMPORT_POINTERS(IOMGRSRV_IMPORTS)

#define IOMGR_SRV_SCAN 1
#define IOMGR_SRV_IDENTIFY 2
#define IOMGR_SRV_NOMINATE 3
// Bytes of a request that one parameter needs at least: the tag's head
// and the eight bytes before its value.
#define IOMGR_SRV_PARAMETER_MIN 10

static RTS_UI16 Get16(const RTS_UI8* p) { return static_cast<RTS_UI16>(p[0] | (p[1] << 8)); }
static RTS_UI32 Get32(const RTS_UI8* p) {
  return static_cast<RTS_UI32>(p[0]) | (static_cast<RTS_UI32>(p[1]) << 8) | (static_cast<RTS_UI32>(p[2]) << 16) |
         (static_cast<RTS_UI32>(p[3]) << 24);
}
static void Put16(RTS_UI8* p, RTS_UI16 v) {
  p[0] = static_cast<RTS_UI8>(v);
  p[1] = static_cast<RTS_UI8>(v >> 8);
}
static void Put32(RTS_UI8* p, RTS_UI32 v) {
  Put16(p, static_cast<RTS_UI16>(v));
  Put16(p + 2, static_cast<RTS_UI16>(v >> 16));
}

namespace {
struct ServiceRequest {
  bool bModule = false;
  RTS_UI16 wType = 0;
  RTS_UI32 ulInstance = 0;
  RTS_UI32 ulCount = 0;   // parameters announced
  RTS_UI32 ulFilled = 0;  // parameters taken from tags 3
  IoConfigParameter* pParameters = nullptr;
};
}  // namespace

// Tag 3 of identify and nominate: a value over 32 bits (or of the types
// 16 and 17) stays in the request and is passed by address.
static void TakeParameter(ServiceRequest* q, const RTS_UI8* pc, RTS_UI32 len) {
  if (q->pParameters == nullptr || q->ulFilled >= q->ulCount || len < 8) return;
  RTS_UI16 wBits = Get16(pc + 4);
  RTS_UI16 wType = Get16(pc + 6);
  RTS_UI32 ulValueLen = len - 8;
  bool bPointer = wBits > 32 || wType == 16 || wType == 17;
  // The driver reads bit length / 8 bytes through the pointer: a tag that
  // carries fewer would let it read past the request.
  if (bPointer && ulValueLen < (wBits + 7u) / 8u) return;
  IoConfigParameter* p = &q->pParameters[q->ulFilled++];
  memset(p, 0, sizeof(*p));
  p->dwParameterId = Get32(pc);
  p->wLen = wBits;
  p->wType = wType;
  if (bPointer) {
    p->dwFlags = 0x32;
    Addr32From(pc + 8, &p->dwValue);
  } else {
    p->dwFlags = 0x34;
    memcpy(&p->dwValue, pc + 8, ulValueLen < 4 ? ulValueLen : 4);
  }
}

// Walks the request; the result is the reader's status at its end.
static RTS_RESULT ReadRequest(BINTAGREADER* pReader, RTS_UI16 usService, RTS_UI32 ulContentSize, ServiceRequest* q) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_I32 moved = 0;
  RTS_RESULT r;
  while ((r = bt->IBTagReaderMoveNext(pReader, &moved)) == ERR_OK && moved != BTAG_MOVE_END) {
    if (moved != BTAG_MOVE_ENTERED) continue;
    RTS_UI32 ulTag = 0;
    bt->IBTagReaderGetTagId(pReader, &ulTag);
    if (!BTagIsDataTag(ulTag)) {
      // Only the top-level container 0x81 is entered.
      if (pReader->iDepth != 0 || ulTag != 0x81) bt->IBTagReaderSkipContent(pReader);
      continue;
    }
    RTS_UI8* pc = nullptr;
    RTS_UI32 len = 0;
    if (pReader->iDepth == 1 && pReader->tagStack[0].ulTagId == 0x81 &&
        bt->IBTagReaderGetContent(pReader, &pc, &len) == ERR_OK && pc != nullptr) {
      if (ulTag == 4 && usService == IOMGR_SRV_SCAN && len >= 6) {
        q->bModule = true;
        q->wType = Get16(pc);
        q->ulInstance = Get32(pc + 2);
      } else if (ulTag == 4 && usService != IOMGR_SRV_SCAN && len >= 10 && q->pParameters == nullptr) {
        q->wType = Get16(pc);
        q->ulInstance = Get32(pc + 2);
        q->ulCount = Get32(pc + 6);
        RTS_SIZE ulSize = static_cast<RTS_SIZE>(q->ulCount) * sizeof(IoConfigParameter);
        // The count comes from the client: more parameters than the
        // request's tags 3 could carry is no request to allocate for. Such a
        // count, like a failed allocation, is taken as a request without
        // tag 4.
        if (pISysMem != nullptr && q->ulCount > 0 && q->ulCount <= ulContentSize / IOMGR_SRV_PARAMETER_MIN)
          q->pParameters = static_cast<IoConfigParameter*>(
              pISysMem->ISysMemAllocData(IOMGR_COMPONENT_NAME, ulSize, nullptr));
        q->bModule = q->pParameters != nullptr;
      } else if (ulTag == 3 && usService != IOMGR_SRV_SCAN) {
        TakeParameter(q, pc, len);
      }
    }
    bt->IBTagReaderSkipContent(pReader);
  }
  return r;
}

static bool ValidDriver(const IoConfigConnector* c) { return c->hIoDrv != 0 && c->hIoDrv != 0xFFFFFFFFu; }

static void WriteResultTag(BINTAGWRITER* w, RTS_RESULT r) {
  RTS_UI8 b[2];
  Put16(b, static_cast<RTS_UI16>(r));
  pICmpBinTagUtil->IBTagWriterStartTag(w, 1, BTAG_ALIGN(4, 2), 1);
  pICmpBinTagUtil->IBTagWriterAppendBlob(w, b, 2);
  pICmpBinTagUtil->IBTagWriterEndTag(w, 1);
}

static void WriteParameter(BINTAGWRITER* w, IoConfigParameter* p) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_UI8 b[8];
  Put32(b, p->dwParameterId);
  Put16(b + 4, p->wLen);
  Put16(b + 6, p->wType);
  bt->IBTagWriterStartTag(w, 3, BTAG_ALIGN(4, 0), 3);
  bt->IBTagWriterAppendBlob(w, b, 8);
  RTS_UI32 ulBytes = p->wLen / 8u;
  if ((p->dwFlags & PVF_POINTER) && p->dwValue != 0)
    bt->IBTagWriterAppendBlob(w, reinterpret_cast<const void*>(static_cast<uintptr_t>(p->dwValue)), ulBytes);
  // The value field holds four bytes at most.
  if (p->dwFlags & PVF_VALUE) bt->IBTagWriterAppendBlob(w, &p->dwValue, ulBytes < 4 ? ulBytes : 4);
  bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(w, 3);
}

static void WriteModules(BINTAGWRITER* w, IoConfigConnector* pList, int nCount) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  for (int i = 0; i < nCount; i++) {
    IoConfigConnector* c = &pList[i];
    bt->IBTagWriterStartTag(w, 0x81, BTAG_ALIGN(4, 0), 3);
    RTS_UI8 b[6];
    Put16(b, c->wType);
    Put32(b + 2, c->dwNumOfParameters);
    bt->IBTagWriterStartTag(w, 2, BTAG_ALIGN(4, 0), 3);
    bt->IBTagWriterAppendBlob(w, b, 6);
    bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
    bt->IBTagWriterEndTag(w, 2);
    IoConfigParameter* p = c->pParameterList.get();
    for (RTS_UI32 k = 0; p != nullptr && k < c->dwNumOfParameters; k++) WriteParameter(w, &p[k]);
    bt->IBTagWriterEndTag(w, 0x81);
  }
}

// 23 when the connector or its driver is missing; the reply is written.
static RTS_RESULT ServeScan(BINTAGWRITER* w, const ServiceRequest& q) {
  IoConfigConnector* c = IoMgrConfigGetConnector(nullptr, nullptr, q.wType, static_cast<int>(q.ulInstance));
  if (c == nullptr || !ValidDriver(c)) return IOMGR_ERR_NO_CONNECTOR;
  IoConfigConnector* pFound = nullptr;
  int nFound = 0;
  RTS_RESULT r = IoMgrScanModules(c, &pFound, &nFound);
  if (r == ERR_OK && nFound > 0 && pFound != nullptr)
    WriteModules(w, pFound, nFound);
  else
    WriteResultTag(w, r == ERR_OK ? ERR_FAILED : r);
  return ERR_OK;
}

static void ServeIdentifyOrNominate(BINTAGWRITER* w, RTS_UI16 usService, const ServiceRequest& q) {
  IoConfigConnector* c = IoMgrConfigGetConnector(nullptr, nullptr, q.wType, static_cast<int>(q.ulInstance));
  RTS_RESULT r = IOMGR_ERR_NO_CONNECTOR;
  if (c != nullptr && ValidDriver(c)) {
    IoConfigConnector t{};
    t.wType = c->wType;
    t.wOptions = c->wOptions;
    t.dwFlags = c->dwFlags;
    t.hIoDrv = c->hIoDrv;
    t.pFather = c->pFather;
    t.dwNumOfParameters = q.ulFilled;
    t.pParameterList.set(q.pParameters);
    r = usService == IOMGR_SRV_IDENTIFY ? IoMgrIdentify(&t) : IoMgrNominate(&t);
  }
  WriteResultTag(w, r);
}

RTS_RESULT CmpIoMgrServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                  PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pduSendBuffer.pData == nullptr || pHeaderTag == nullptr || pduData.ulCount < pHeaderTag->ulContentSize)
    return ERR_PARAMETER;
  RTS_UI16 usService = pHeaderTag->usServiceId;
  if (usService < IOMGR_SRV_SCAN || usService > IOMGR_SRV_NOMINATE) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  BINTAGWRITER writer;
  BINTAGREADER reader;
  pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&reader, pduData.pData, pHeaderTag->ulContentSize);
  ServiceRequest q;
  RTS_RESULT rReader = ReadRequest(&reader, usService, pHeaderTag->ulContentSize, &q);
  if (q.bModule) {
    if (usService == IOMGR_SRV_SCAN) {
      if (ServeScan(&writer, q) != ERR_OK) return IOMGR_ERR_NO_CONNECTOR;
    } else {
      ServeIdentifyOrNominate(&writer, usService, q);
    }
  } else {
    // Without a module (no tag 4, no parameters, or more announced than
    // the request holds) the client still gets an answer: the channel
    // waits for one before it serves the next request.
    WriteResultTag(&writer, ERR_PARAMETER);
  }
  if (q.pParameters != nullptr) pISysMem->ISysMemFreeData(IOMGR_COMPONENT_NAME, q.pParameters);
  PROTOCOL_DATA_UNIT pdu = {pduSendBuffer.pData, 0};
  pICmpBinTagUtil->IBTagWriterFinish(&writer, &pdu.pData, &pdu.ulCount);
  if (rReader == ERR_OK && pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pdu);
  return rReader;
}

void IoMgrServiceImport(PF_CREATEINSTANCE pfCreate) {
  PF_CREATEINSTANCE s_pfCMCreateInstance = pfCreate;
  CMP_IMPORT_ALL(IOMGRSRV_IMPORTS);
}

void IoMgrServiceReset(void) { CMP_IMPORT_RESET(IOMGRSRV_IMPORTS); }

RTS_RESULT IoMgrServiceRegister(bool bRegister) {
  if (pICmpSrv == nullptr) return ERR_NOTIMPLEMENTED;
  return bRegister ? pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_IOMGR, CmpIoMgrServiceHandler)
                   : pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_IOMGR, CmpIoMgrServiceHandler);
}
