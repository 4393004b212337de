#include "Sercos3NrtLog.h"

#include <algorithm>
#include <cstring>

#include "Sercos3Nrt.h"

#define SERCOS3NRT_RECORD_DEF(fn)   \
  int32_t g_lSercos3NrtErrno_##fn = 0; \
  char g_szSercos3NrtErrnoDesc_##fn[50] = {};
SERCOS3NRT_RECORD_DEF(Sercos3NrtRegister)
SERCOS3NRT_RECORD_DEF(Sercos3NrtInstInit)
SERCOS3NRT_RECORD_DEF(Sercos3NrtInstInit2)
SERCOS3NRT_RECORD_DEF(Sercos3NrtInstConnect)
SERCOS3NRT_RECORD_DEF(Sercos3NrtMuxConnect)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndLoad)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndUnload)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndStart)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndStop)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndIntHandle)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndRxHandle)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndTxHandle)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndInt)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndLinkHandle)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndSend)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndPollSend)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndPollReceive)
SERCOS3NRT_RECORD_DEF(Sercos3NrtSERCONInitialize)
SERCOS3NRT_RECORD_DEF(Sercos3NrtSERCONReadPackets)
SERCOS3NRT_RECORD_DEF(Sercos3NrtSERCONPutPacketSimple)
SERCOS3NRT_RECORD_DEF(Sercos3NrtSERCONPutIPControlRegisters)
SERCOS3NRT_RECORD_DEF(Sercos3NrtTalveraS3Event)
SERCOS3NRT_RECORD_DEF(Sercos3NrtTalveraS3EventFromISR)
SERCOS3NRT_RECORD_DEF(Sercos3NrtShowTest)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndSetMTU)
SERCOS3NRT_RECORD_DEF(Sercos3NrtEndGetMTU)
#undef SERCOS3NRT_RECORD_DEF

namespace {

struct Name {
  int32_t lCode;
  const char* pcName;
};
#define N(x) {x, #x}
constexpr Name kNames[] = {
    N(SERCOS3NRT_ERR_OK),
    N(SERCOS3NRT_ERR_FAILED),
    N(SERCOS3NRT_ERR_PARAMETER),
    N(SERCOS3NRT_ERR_QSMDINSTANCE_NOT_FOUND),
    N(SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED),
    N(SERCOS3NRT_ERR_TEMP_PACKET_NOT_ALLOCATED),
    N(SERCOS3NRT_ERR_TXBUFFER_NOT_ALLOCATED),
    N(SERCOS3NRT_ERR_TXDESCRIPTORCONFIG_FAILED),
    N(SERCOS3NRT_ERR_RXDESCRIPTORCONFIG_FAILED),
    N(SERCOS3NRT_ERR_PUTCONTROLREGISTERS_FAILED),
    N(SERCOS3NRT_ERR_TALVERACB_REGISTRATION_FAILED),
    N(SERCOS3NRT_ERR_MACADDRESS_NOT_WRITABLE),
    N(SERCOS3NRT_ERR_VXBNEXTUNITGET_FAILED),
    N(SERCOS3NRT_ERR_DRVCRTLSTRUCT_NOT_ALLOCATED),
    N(SERCOS3NRT_ERR_SEMACREATION_FAILED),
    N(SERCOS3NRT_ERR_SEMADELETION_FAILED),
    N(SERCOS3NRT_ERR_ISRCONNECT_FAILED),
    N(SERCOS3NRT_ERR_MUXDEVLOAD_FAILED),
    N(SERCOS3NRT_ERR_MUXDEVSTART_FAILED),
    N(SERCOS3NRT_ERR_ENDOBJINIT_FAILED),
    N(SERCOS3NRT_ERR_ENDM2INIT_FAILED),
    N(SERCOS3NRT_ERR_ENDM2FREE_FAILED),
    N(SERCOS3NRT_ERR_ENDPOOLCREATE_FAILED),
    N(SERCOS3NRT_ERR_ENDPOOLDESTROY_FAILED),
    N(SERCOS3NRT_ERR_MBLK_ALLOC_FAILED),
    N(SERCOS3NRT_ERR_WATCHDOGDELETION_FAILED),
    N(SERCOS3NRT_ERR_IFUP),
    N(SERCOS3NRT_ERR_INTERRUPTENABLE_FAILED),
    N(SERCOS3NRT_ERR_NRTDRIVER_STRUCT_NOT_FOUND),
    N(SERCOS3NRT_ERR_NRTDRIVER_NOT_STARTED),
    N(SERCOS3NRT_ERR_RECEIVE_FAILED),
    N(SERCOS3NRT_ERR_SEND_FAILED),
    N(SERCOS3NRT_ERR_POLLING_NOT_DISABLED),
    N(SERCOS3NRT_ERR_POLLING_NOT_ENABLED),
    N(SERCOS3NRT_ERR_NOTIMPLEMENTED),
    N(SERCOS3NRT_ERR_SERCOS3INSTANCE_NOT_FOUND),
    N(SERCOS3NRT_ERR_SERCOS3APPINSTANCE_NOT_FOUND),
    N(SERCOS3NRT_ERR_PORT1_READ_FAILED),
    N(SERCOS3NRT_ERR_PORT2_READ_FAILED),
    N(SERCOS3NRT_ERR_READ_INVALID_PACKETSIZE),
    N(SERCOS3NRT_ERR_READ_PACKET_FAILED),
    N(SERCOS3NRT_ERR_READ_MBLK_ALLOC_FAILED),
    N(SERCOS3NRT_ERR_READ_COPY_PACKET_TO_MBLK_FAILED),
    N(SERCOS3NRT_ERR_WRITE_COPY_DATA_FAILED),
    N(SERCOS3NRT_ERR_WRITE_COPY_DESCRIPTOR_FAILED),
    N(SERCOS3NRT_ERR_READ_COPY_PACKET_FROM_MBLK_FAILED),
};
#undef N

}  // namespace

const char* Sercos3NrtErrName(int32_t lCode) {
  for (const Name& n : kNames)
    if (n.lCode == lCode) return n.pcName;
  return nullptr;
}

void Sercos3NrtRecordText(int32_t* plCode, char* pcDesc, int32_t lCode, const char* pcText) {
  errnoSet(lCode);
  *plCode = lCode;
  const size_t n = std::min<size_t>(std::strlen(pcText), 49);
  std::memcpy(pcDesc, pcText, n);
  pcDesc[n] = 0;
}

void Sercos3NrtRecord(int32_t* plCode, char* pcDesc, int32_t lCode) {
  const char* pc = Sercos3NrtErrName(lCode);
  Sercos3NrtRecordText(plCode, pcDesc, lCode, pc != nullptr ? pc : "");
}

int32_t Sercos3NrtLogVxbDev(VXB_DEVICE_ID pDev) {
  if (pDev == nullptr) return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  NRT_LOG(0x1, "======= Sercos3NrtLogVxbDev(%s) START ========;\n", pDev->pName != nullptr ? pDev->pName : "NONAME");
  NRT_LOG(0x1, "\tpNext=%p, pParentBus=%p, versionCounter=%d, unitNumber=%d;\n", static_cast<void*>(pDev->pNext),
          static_cast<void*>(pDev->pParentBus), pDev->versionCounter, pDev->unitNumber);
  NRT_LOG(0x1, "\tpAccess=%p, pMethods=%p, pRegBase[0]=%p, regBaseFlags[0]=0x%x;\n", pDev->pAccess,
          static_cast<void*>(pDev->pMethods), pDev->pRegBase[0], pDev->regBaseFlags[0]);
  NRT_LOG(0x1, "\tpBusSpecificDevInfo=%p, busID=%u, pIntrInfo=%p, irq=%d;\n", pDev->pBusSpecificDevInfo, pDev->busID,
          pDev->pIntrInfo, pDev->irq);
  NRT_LOG(0x1, "\tpDriver=%p, pDrvCtrl=%p, flags=0x%x;\n", static_cast<void*>(pDev->pDriver), pDev->pDrvCtrl,
          pDev->flags);
  NRT_LOG(0x1, "======= Sercos3NrtLogVxbDev(%s) END ========;\n", pDev->pName != nullptr ? pDev->pName : "NONAME");
  return 0;
}
