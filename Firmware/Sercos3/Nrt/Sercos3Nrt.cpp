// The IP channel's network driver: bus device, END driver, interrupt and
// jobs, control, and the channel's configuration from the master.

#include "Sercos3Nrt.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "Addr32.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Parameter.h"
#include "NetCalculator.h"
#include "NetManage.h"
#include "QSMD.h"
#include "QSMD_HAL.h"
#include "Sercos3.h"
#include "Sercos3IntRoutines.h"
#include "Sercos3NrtLog.h"
#include "ipcomNet.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"

// Connects the IP channel of the Sercos core to the VxWorks network stack as the END device "serc"
// on the hardware bus. Registration leads through the instance routines, which create the control
// record, to the multiplexer connection, which loads and starts the interface; the channel itself
// is opened later, by Sercos3NrtConfig, once the master's instance exists. Interrupts only queue
// jobs, and those jobs read received frames or resend parked ones in the network task. A frame
// that finds the core's transmit buffers busy waits as a 32-bit reference in a message queue. The
// device semaphore guards state and settings, the END object's txSem the transmit path.
sercos3nrt_drv_ctrl* g_pSercos3NrtDrvCtrl = nullptr;
VXB_DEVICE_ID g_pSercos3NrtDev = nullptr;
void* g_pSercos3NrtMuxDevCookie = nullptr;
uint8_t g_ucPacketSentCounter = 0;
// Trace of the routines that have been entered: each ORs in its own bit, so after a failed start
// the value shows how far the sequence came. 0x2, 0x4 and 0x8 are the three instance routines,
// 0x40 the multiplexer connection, 0x100 the load and 0x400 the start.
uint32_t g_ulSercos3NrtState = 0;
// Set only on success, unlike the trace above: 0x1 after the first instance routine, 0x2 after the
// second, 0x4 after the multiplexer connection. 0x7 therefore means that all three went through.
uint32_t g_ulSercos3NrtDriverOk = 0;
int32_t g_lSercos3NrtDebugLevel = 2;
// Counts frames that had been accepted and parked but were never sent: those the transmit job
// could not park again and those still waiting at unload.
uint32_t g_ulSercos3NrtTxDropped = 0;
QJOB g_msgqJobTmp;
QJOB g_msgqJobSavedTmp;

namespace {

constexpr const char* kDrvName = "serc";
constexpr uint32_t kStatsValidCounters = 0x79007B;
constexpr uint32_t kMediaEtherNone = IFM_ETHER | IFM_NONE;  // 0x22

// Lets the interrupt job copy its job record into the two globals once, on its first run.
bool s_bJobSaved = false;

// The cast is valid only while Sercos3NrtEndObj is the first member of the control record, because
// the stack hands back nothing but the END object's address.
sercos3nrt_drv_ctrl* CtrlOf(END_OBJ* pEnd) { return reinterpret_cast<sercos3nrt_drv_ctrl*>(pEnd); }

// The control record around one of its job records.
sercos3nrt_drv_ctrl* CtrlOfJob(void* pJob, size_t offset) {
  // Stepping back by the member's offset gives the record, so the offset must belong to the very
  // job that was queued. With another job's offset the pointer would land beside the record.
  return reinterpret_cast<sercos3nrt_drv_ctrl*>(static_cast<char*>(pJob) - offset);
}

#define SERCOS3NRT_JOB_OFFSET(member) offsetof(sercos3nrt_drv_ctrl, member)

// The record of a job function's argument; null, with the outcome
// recorded, for a null job or a record without device.
sercos3nrt_drv_ctrl* JobRecord(void* pJob, size_t offset, int32_t* plCode, char* pcDesc) {
  if (pJob == nullptr) {
    Sercos3NrtRecord(plCode, pcDesc, SERCOS3NRT_ERR_PARAMETER);
    return nullptr;
  }
  sercos3nrt_drv_ctrl* p = CtrlOfJob(pJob, offset);
  if (p->Sercos3NrtDev == nullptr) {
    Sercos3NrtRecord(plCode, pcDesc, SERCOS3NRT_ERR_NRTDRIVER_STRUCT_NOT_FOUND);
    return nullptr;
  }
  return p;
}
// The function's name is pasted onto the two global names, so every job function records into its
// own error code and text; both must exist for each fn used here.
#define NRT_JOB_RECORD(pJob, member, fn) \
  JobRecord(pJob, SERCOS3NRT_JOB_OFFSET(member), &g_lSercos3NrtErrno_##fn, g_szSercos3NrtErrnoDesc_##fn)

// Queues a job unless it is already waiting. The flag is cleared by the job function itself, so a
// path there that returned without clearing it would block that job for good.
void Post(sercos3nrt_drv_ctrl* p, QJOB* pJob, std::atomic<uint32_t>& pending) {
  // Set first: a job is queued at most once.
  if (pending.exchange(1) != 0) return;
  // A refused post takes the flag back, so the next interrupt can try again.
  if (jobQueuePost(p->Sercos3NrtJobQueue, pJob) != OK) pending.store(0);
}

// The device parameters.
const SERCOS3NRT_QUEUE_PARAM kRxQueueDefault{};
const SERCOS3NRT_QUEUE_PARAM kTxQueueDefault{};
// Looked up by name when the interface is loaded and started. The null name ends the table, so new
// parameters go before it.
VXB_PARAMETERS s_aParams[] = {
    {"rxQueue00", VXB_PARAM_POINTER, {.pValue = const_cast<SERCOS3NRT_QUEUE_PARAM*>(&kRxQueueDefault)}},
    {"txQueue00", VXB_PARAM_POINTER, {.pValue = const_cast<SERCOS3NRT_QUEUE_PARAM*>(&kTxQueueDefault)}},
    {"jumboEnable", VXB_PARAM_INT32, {.int32Val = 0}},
    {nullptr, VXB_PARAM_END_OF_LIST, {.int32Val = 0}},
};

// The casts to FUNCPTR remove the signatures, so the compiler no longer notices a mismatch: each
// function has to keep the parameters its method id is called with.
DRIVER_METHOD s_aMethods[] = {
    {DEVMETHOD_CALL(miiRead), reinterpret_cast<FUNCPTR>(&Sercos3NrtPhyRead)},
    {DEVMETHOD_CALL(miiWrite), reinterpret_cast<FUNCPTR>(&Sercos3NrtPhyWrite)},
    {DEVMETHOD_CALL(miiMediaUpdate), reinterpret_cast<FUNCPTR>(&Sercos3NrtLinkUpdate)},
    {DEVMETHOD_CALL(muxDevConnect), reinterpret_cast<FUNCPTR>(&Sercos3NrtMuxConnect)},
    {DEVMETHOD_CALL(vxbDrvUnlink), reinterpret_cast<FUNCPTR>(&Sercos3NrtInstUnlink)},
    DEVMETHOD_END,
};

// The bus calls these by position, in three passes over its devices: first init, second init,
// connect. The control record exists only from the second pass on.
DRIVER_INITIALIZATION s_funcs = {&Sercos3NrtInstInit, &Sercos3NrtInstInit2, &Sercos3NrtInstConnect};

PCI_DEVVEND s_aIds[] = {{0x0302, 0x10EE}};

// The count before the id table must equal the number of entries in it; an id added there alone
// would not be matched.
PCI_DRIVER_REGISTRATION s_registration = {
    {nullptr, VXB_DEVID_DEVICE, VXB_BUSID_PCI, VXBUS_VERSION_4, "serc", &s_funcs, s_aMethods, nullptr, s_aParams},
    1,
    s_aIds,
};

// Filled by position, so the order is the interface: a routine in the wrong slot with a fitting
// type would compile and be called for another purpose.
const NET_FUNCS s_endFuncs = {
    &Sercos3NrtEndStart,        &Sercos3NrtEndStop,        &Sercos3NrtEndUnload,       &Sercos3NrtEndIoctl,
    &Sercos3NrtEndSend,         &Sercos3NrtEndMCastAddrAdd, &Sercos3NrtEndMCastAddrDel, &Sercos3NrtEndMCastAddrGet,
    &Sercos3NrtEndPollSend,     &Sercos3NrtEndPollReceive, &endEtherAddressForm,       &endEtherPacketDataGet,
    &endEtherPacketAddrGet,     nullptr,
};

// The IP status of both ports.
uint32_t IpStatus() {
  uint32_t ul1 = 0, ul2 = 0;
  QSMD_HAL_GetIPStatusRegister(g_pSercos3NrtHAL, &ul1, QSMD_HAL_PORT1);
  QSMD_HAL_GetIPStatusRegister(g_pSercos3NrtHAL, &ul2, QSMD_HAL_PORT2);
  return ul1 | ul2;
}

// The null check matters because the interrupt can come when the transmit queue does not exist.
bool TxWaiting() { return g_pmsgqSercos3NrtTxBuffer != nullptr && msgQNumMsgs(g_pmsgqSercos3NrtTxBuffer) > 0; }

// The line is shared with the master's cycle interrupt, which comes every
// cycle: the job is queued only when the channel holds something for it,
// else the network task would wake every cycle to find nothing. The
// master's routine hands over the IP bits it sees itself.
void IntEntry(_Vx_usr_arg_t arg) {
  // The filter applies only once the channel runs. Before that the call goes through to
  // Sercos3NrtEndInt, which records that the driver is not started and queues nothing.
  if (g_bSercos3NrtStarted && g_pSercos3NrtHAL != nullptr) {
    const uint32_t ul = IpStatus();
    if (!(ul & QSMD_IP_RX_BUFFER_READY) && !((ul & QSMD_IP_TX_BUFFER_READY) && TxWaiting())) return;
  }
  Sercos3NrtEndInt(reinterpret_cast<sercos3nrt_drv_ctrl*>(arg));
}

}  // namespace

extern "C" {

void Sercos3NrtRegister(void) {
  g_ulSercos3NrtState |= 0x1;
  NRT_ENTRY();
  if (vxbDevRegister(&s_registration.b) != OK)
    NRT_SET(Sercos3NrtRegister, SERCOS3NRT_ERR_FAILED);
  else
    NRT_SET(Sercos3NrtRegister, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
}

void Sercos3NrtRegister2(void) {
  g_ulSercos3NrtState |= 0x1;
  vxbDevRegister(&s_registration.b);
}

// Relies on the registration running the instance routines at once, since g_pSercos3NrtDev is set
// by the first of them. Where no device was found the pointer is still null, and the connection
// records a parameter error and returns.
void Sercos3NrtLateInit(void) {
  Sercos3NrtRegister2();
  Sercos3NrtMuxConnect(g_pSercos3NrtDev, nullptr);
}

void Sercos3NrtInstInit(VXB_DEVICE_ID pDev) {
  g_ulSercos3NrtState |= 0x2;
  NRT_ENTRY();
  if (pDev == nullptr) {
    NRT_SET(Sercos3NrtInstInit, SERCOS3NRT_ERR_PARAMETER);
    return;
  }
  // Kept even if the unit number fails below, because the late initialisation finds the device
  // through this global.
  g_pSercos3NrtDev = pDev;
  // Gives the device its unit number, which the multiplexer calls and the interface's name depend
  // on later.
  if (vxbNextUnitGet(pDev) != OK) {
    NRT_SET(Sercos3NrtInstInit, SERCOS3NRT_ERR_VXBNEXTUNITGET_FAILED);
    return;
  }
  g_ulSercos3NrtDriverOk |= 0x1;
  NRT_SET(Sercos3NrtInstInit, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
}

// Creates the control record and hangs it on the device. From here the device owns it, and
// Sercos3NrtInstUnlink deletes it; the global pointer is a second way in for the master's
// interrupt and the MTU query.
void Sercos3NrtInstInit2(VXB_DEVICE_ID pDev) {
  g_ulSercos3NrtState |= 0x4;
  NRT_ENTRY();
  if (pDev == nullptr) {
    NRT_SET(Sercos3NrtInstInit2, SERCOS3NRT_ERR_PARAMETER);
    return;
  }
  auto* p = new (std::nothrow) sercos3nrt_drv_ctrl();
  if (p == nullptr) {
    NRT_SET(Sercos3NrtInstInit2, SERCOS3NRT_ERR_DRVCRTLSTRUCT_NOT_ALLOCATED);
    return;
  }
  pDev->pDrvCtrl = p;
  p->Sercos3NrtDev = pDev;
  g_pSercos3NrtDrvCtrl = p;
  // A mutex semaphore can be taken again by the task that holds it. The driver relies on that: the
  // ioctl and the start hold it while calling routines that take it too, and with a binary
  // semaphore they would wait for themselves.
  p->Sercos3NrtDevSem = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
  if (p->Sercos3NrtDevSem == nullptr) {
    NRT_SET(Sercos3NrtInstInit2, SERCOS3NRT_ERR_SEMACREATION_FAILED);
    return;
  }
  // Each step needs the one before it, so the chain stops at the first failure. That is not
  // treated as an error: the driver goes on without a media list, and the ioctl then answers the
  // list query with ENOTSUP.
  if (miiBusCreate(pDev, &p->Sercos3NrtMiiBus) == OK &&
      miiBusMediaListGet(p->Sercos3NrtMiiBus, &p->Sercos3NrtMediaList) == OK && p->Sercos3NrtMediaList != nullptr)
    miiBusModeSet(p->Sercos3NrtMiiBus, p->Sercos3NrtMediaList->endMediaListDefault);
  p->Sercos3NrtParentTag = vxbDmaBufTagParentGet(pDev, 0);
  g_ulSercos3NrtDriverOk |= 0x2;
  NRT_SET(Sercos3NrtInstInit2, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
}

// Only leaves its trace; the interrupt and the multiplexer are connected by Sercos3NrtMuxConnect,
// when the network side is up.
void Sercos3NrtInstConnect(VXB_DEVICE_ID pDev) {
  g_ulSercos3NrtState |= 0x8;
  NRT_SET(Sercos3NrtInstConnect, pDev == nullptr ? SERCOS3NRT_ERR_PARAMETER : SERCOS3NRT_ERR_OK);
}

// The order counts: the interrupt routine is connected, then the interface is loaded, then
// started. Starting enables the interrupt, so the routine has to be in place by then, and it needs
// the END object that the load set up.
STATUS Sercos3NrtMuxConnect(VXB_DEVICE_ID pDev, void*) {
  g_ulSercos3NrtState |= 0x40;
  NRT_ENTRY();
  sercos3nrt_drv_ctrl* p = pDev != nullptr ? static_cast<sercos3nrt_drv_ctrl*>(pDev->pDrvCtrl) : nullptr;
  if (p == nullptr) {
    NRT_SET(Sercos3NrtMuxConnect, SERCOS3NRT_ERR_PARAMETER);
    return ERROR;
  }
  // Connect, enable and disconnect must name the same routine and argument, because that pair
  // identifies the connection on a line shared with others.
  if (vxbIntConnect(pDev, 0, reinterpret_cast<VOIDFUNCPTR>(&IntEntry), p) != OK) {
    NRT_SET(Sercos3NrtMuxConnect, SERCOS3NRT_ERR_ISRCONNECT_FAILED);
    return ERROR;
  }
  char acInit[1] = {0};
  p->Sercos3NrtMuxDevCookie = muxDevLoad(pDev->unitNumber, &Sercos3NrtEndLoad, acInit, TRUE, pDev);
  if (p->Sercos3NrtMuxDevCookie == nullptr) {
    NRT_SET(Sercos3NrtMuxConnect, SERCOS3NRT_ERR_MUXDEVLOAD_FAILED);
    return ERROR;
  }
  // The global copy follows only a successful load, so it is never a cookie the multiplexer did
  // not give out.
  g_pSercos3NrtMuxDevCookie = p->Sercos3NrtMuxDevCookie;
  if (muxDevStart(p->Sercos3NrtMuxDevCookie) != OK) {
    NRT_SET(Sercos3NrtMuxConnect, SERCOS3NRT_ERR_MUXDEVSTART_FAILED);
    return ERROR;
  }
  // The layer's multiplexer polls no statistics: nothing to start.
  Sercos3NrtLogVxbDev(pDev);
  g_ulSercos3NrtDriverOk |= 0x4;
  NRT_SET(Sercos3NrtMuxConnect, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
  return OK;
}

// The multiplexer calls this twice. The first call has an empty string and asks for the device
// name, for which null is the normal answer; the second builds the interface and returns the END
// object inside the control record, where null means failure.
END_OBJ* Sercos3NrtEndLoad(char* pcLoadString, void* pvDev) {
  g_ulSercos3NrtState |= 0x100;
  NRT_ENTRY();
  if (pcLoadString == nullptr) {
    NRT_SET(Sercos3NrtEndLoad, SERCOS3NRT_ERR_PARAMETER);
    return nullptr;
  }
  if (pcLoadString[0] == 0) {
    // Copies a fixed number of bytes and not up to the terminator, so SERCOS3NRT_NAME_LEN may not
    // exceed the five bytes of "serc" with its zero.
    std::memcpy(pcLoadString, kDrvName, SERCOS3NRT_NAME_LEN);
    return nullptr;
  }
  auto* pDev = static_cast<VXB_DEVICE_ID>(pvDev);
  sercos3nrt_drv_ctrl* p = pDev != nullptr ? static_cast<sercos3nrt_drv_ctrl*>(pDev->pDrvCtrl) : nullptr;
  if (p == nullptr) {
    NRT_SET(Sercos3NrtEndLoad, SERCOS3NRT_ERR_PARAMETER);
    return nullptr;
  }
  END_OBJ* pEnd = &p->Sercos3NrtEndObj;
  if (endObjInit(pEnd, nullptr, pDev->pName, pDev->unitNumber, &s_endFuncs, "Sercos3Nrt VxBus END Driver") != OK) {
    std::printf("%s%d: END_OBJ_INIT failed\n", kDrvName, pDev->unitNumber);
    NRT_SET(Sercos3NrtEndLoad, SERCOS3NRT_ERR_ENDOBJINIT_FAILED);
    return nullptr;
  }
  // The last argument is the interface speed in bits per second, 100 Mbit/s; Sercos3NrtLinkUpdate
  // corrects it when a link comes up.
  if (endM2Init(pEnd, M2_ifType_ethernet_csmacd, p->Sercos3NrtAddr, 6, SERCOS3NRT_END_FLAGS, 100000000) != OK) {
    NRT_SET(Sercos3NrtEndLoad, SERCOS3NRT_ERR_ENDM2INIT_FAILED);
    return nullptr;
  }
  pEnd->mib2Tbl.ifMtu = SERCOS3NRT_MTU_START;
  VXB_INST_PARAM_VALUE v;
  // A missing parameter counts as "no jumbo". The choice fixes three things that must agree: the
  // largest MTU the ioctl accepts, the kind of buffer pool and the capability reported to the
  // stack.
  const bool bJumbo =
      vxbInstParamByNameGet(pDev, "jumboEnable", VXB_PARAM_INT32, &v) == OK && v.int32Val != 0;
  p->Sercos3NrtMaxMtu = bJumbo ? SERCOS3NRT_MTU_JUMBO : SERCOS3NRT_MTU_MAX;
  const STATUS sPool = bJumbo ? endPoolJumboCreate(SERCOS3NRT_TUPLES, &pEnd->pNetPool)
                              : endPoolCreate(SERCOS3NRT_TUPLES, &pEnd->pNetPool);
  if (sPool != OK) {
    std::printf("%s%d: pool creation failed\n", kDrvName, pDev->unitNumber);
    NRT_SET(Sercos3NrtEndLoad, SERCOS3NRT_ERR_ENDPOOLCREATE_FAILED);
    return nullptr;
  }
  p->Sercos3NrtPollBuf = netTupleGet(pEnd->pNetPool, SERCOS3NRT_FRAME_MAX, M_DONTWAIT, MT_DATA, 1);
  if (p->Sercos3NrtPollBuf == nullptr) {
    NRT_SET(Sercos3NrtEndLoad, SERCOS3NRT_ERR_MBLK_ALLOC_FAILED);
    return nullptr;
  }
  // The length is set to the whole cluster, so the buffer offers all of its room and not the
  // length of an empty frame.
  p->Sercos3NrtPollBuf->mBlkHdr.mLen = static_cast<int>(p->Sercos3NrtPollBuf->pClBlk->clSize);
  // The first value is the number of ticks in a second, and the last ties the block to this
  // interface. The stack later gets a pointer to this very block through EIOCGPOLLCONF.
  p->Sercos3NrtEndStatsConf = SERCOS3NRT_STATS_CONF{sysClkRateGet(), kStatsValidCounters, nullptr, pEnd};
  const uint32_t ulCaps = SERCOS3NRT_CAP_VLAN_MTU | (bJumbo ? SERCOS3NRT_CAP_JUMBO_MTU : 0);
  p->Sercos3NrtCaps.cap_available = ulCaps;
  p->Sercos3NrtCaps.cap_enabled = ulCaps;
  NRT_SET(Sercos3NrtEndLoad, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
  return pEnd;
}

// Starting an interface that is already up changes nothing and returns OK. Otherwise queue, jobs
// and flags are prepared before the interrupt is enabled, since the first interrupt may post a job
// at once.
STATUS Sercos3NrtEndStart(END_OBJ* pEnd) {
  g_ulSercos3NrtState |= 0x400;
  NRT_ENTRY();
  if (pEnd == nullptr || CtrlOf(pEnd)->Sercos3NrtDev == nullptr) {
    NRT_SET(Sercos3NrtEndStart, SERCOS3NRT_ERR_PARAMETER);
    return ERROR;
  }
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  // The device semaphore is taken before txSem and given back after it. Code that needs both must
  // keep this order, or two tasks can block each other.
  semTake(p->Sercos3NrtDevSem, WAIT_FOREVER);
  semTake(pEnd->txSem, WAIT_FOREVER);
  if ((pEnd->flags & IFF_UP) == 0) {
    netJobQueueInit();
    // The network task's queue is the default; a queue named in the rxQueue00 parameter replaces
    // it for all four jobs, not just for reception.
    p->Sercos3NrtJobQueue = netJobQueueId;
    VXB_INST_PARAM_VALUE v;
    if (vxbInstParamByNameGet(p->Sercos3NrtDev, "rxQueue00", VXB_PARAM_POINTER, &v) == OK && v.pValue != nullptr &&
        static_cast<SERCOS3NRT_QUEUE_PARAM*>(v.pValue)->jobQueId != nullptr)
      p->Sercos3NrtJobQueue = static_cast<SERCOS3NRT_QUEUE_PARAM*>(v.pValue)->jobQueId;
    p->Sercos3NrtIntJob = QJOB{nullptr, &Sercos3NrtEndIntHandle, NET_TASK_QJOB_PRI};
    p->Sercos3NrtRxJob = QJOB{nullptr, &Sercos3NrtEndRxHandle, NET_TASK_QJOB_PRI};
    p->Sercos3NrtTxJob = QJOB{nullptr, &Sercos3NrtEndTxHandle, NET_TASK_QJOB_PRI};
    p->Sercos3NrtLinkJob = QJOB{nullptr, &Sercos3NrtEndLinkHandle, NET_TASK_QJOB_PRI};
    // The flags start at zero together with fresh job records; one left set from an earlier run
    // would keep its job from ever being queued.
    p->Sercos3NrtIntPending = 0;
    p->Sercos3NrtRxPending = 0;
    p->Sercos3NrtTxPending = 0;
    p->Sercos3NrtLinkPending = 0;
    Sercos3NrtEndRxConfig(p);
    // On failure both semaphores go back and IFF_UP stays clear, so the start can be repeated.
    if (vxbIntEnable(p->Sercos3NrtDev, 0, reinterpret_cast<VOIDFUNCPTR>(&IntEntry), p) != OK) {
      semGive(pEnd->txSem);
      semGive(p->Sercos3NrtDevSem);
      NRT_SET(Sercos3NrtEndStart, SERCOS3NRT_ERR_INTERRUPTENABLE_FAILED);
      return ERROR;
    }
    p->Sercos3NrtCurMedia = kMediaEtherNone;
    p->Sercos3NrtCurStatus = IFM_AVALID | IFM_ACTIVE;
    // Runs before IFF_UP is set, so it only refreshes media and status. The link notifications are
    // left to later updates, which compare against the state read here.
    Sercos3NrtLinkUpdate(p->Sercos3NrtDev);
    pEnd->flags |= IFF_UP | IFF_RUNNING;
  }
  semGive(pEnd->txSem);
  semGive(p->Sercos3NrtDevSem);
  NRT_SET(Sercos3NrtEndStart, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
  return OK;
}

// Clears the flags first, which stops link updates from posting notifications, then gives queued
// jobs time to finish. Stopping an interface that is down returns OK without waiting.
STATUS Sercos3NrtEndStop(END_OBJ* pEnd) {
  g_ulSercos3NrtState |= 0x800;
  NRT_ENTRY();
  if (pEnd == nullptr || CtrlOf(pEnd)->Sercos3NrtDev == nullptr) {
    NRT_SET(Sercos3NrtEndStop, SERCOS3NRT_ERR_PARAMETER);
    return ERROR;
  }
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  semTake(p->Sercos3NrtDevSem, WAIT_FOREVER);
  if (pEnd->flags & IFF_UP) {
    pEnd->flags &= ~(IFF_UP | IFF_RUNNING);
    uint32_t ulTicks = 0;
    auto busy = [p] {
      return p->Sercos3NrtIntPending.load() || p->Sercos3NrtRxPending.load() || p->Sercos3NrtTxPending.load() ||
             p->Sercos3NrtLinkPending.load();
    };
    // Looks once per tick and gives up after SERCOS3NRT_STOP_WAIT_TICKS. A job still pending then
    // is reported on the console, but the stop succeeds.
    while (busy() && ulTicks < SERCOS3NRT_STOP_WAIT_TICKS) {
      taskDelay(1);
      ulTicks++;
    }
    if (busy()) std::printf("%s%d: timed out waiting for job to complete\n", kDrvName, pEnd->devObject.unit);
  }
  semGive(p->Sercos3NrtDevSem);
  NRT_SET(Sercos3NrtEndStop, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
  return OK;
}

// Takes the interface apart from the frames inward: parked frames, poll buffer, pool, statistics,
// semaphores. Each pointer is cleared once its object is gone, so a call after a partial failure
// goes on where the last one stopped. An interface that is up is refused.
int Sercos3NrtEndUnload(END_OBJ* pEnd) {
  g_ulSercos3NrtState |= 0x200;
  NRT_ENTRY();
  if (pEnd == nullptr) {
    NRT_SET(Sercos3NrtEndUnload, SERCOS3NRT_ERR_PARAMETER);
    return ERROR;
  }
  if (pEnd->flags & IFF_UP) {
    NRT_SET(Sercos3NrtEndUnload, SERCOS3NRT_ERR_IFUP);
    return ERROR;
  }
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  // Frames still parked for the transmit job are buffers of the pool
  // about to go: they are dropped first, never left pointing into it.
  uint32_t ulRef = 0;
  while (g_pmsgqSercos3NrtTxBuffer != nullptr &&
         msgQReceive(g_pmsgqSercos3NrtTxBuffer, reinterpret_cast<char*>(&ulRef), sizeof ulRef, NO_WAIT) ==
             static_cast<ssize_t>(sizeof ulRef)) {
    netMblkClChainFree(reinterpret_cast<M_BLK_ID>(static_cast<uintptr_t>(ulRef)));
    g_ulSercos3NrtTxDropped++;
  }
  // A repeated unload skips what an earlier one did.
  if (p->Sercos3NrtPollBuf != nullptr) {
    // The buffer came from the pool and has to go back before the pool is destroyed.
    netMblkClChainFree(p->Sercos3NrtPollBuf);
    p->Sercos3NrtPollBuf = nullptr;
  }
  if (pEnd->pNetPool != nullptr) {
    if (endPoolDestroy(pEnd->pNetPool) != OK) {
      NRT_SET(Sercos3NrtEndUnload, SERCOS3NRT_ERR_ENDPOOLDESTROY_FAILED);
      return ERROR;
    }
    pEnd->pNetPool = nullptr;
  }
  // The statistics poll has no watchdog of its own here.
  if (endM2Free(pEnd) != OK) {
    NRT_SET(Sercos3NrtEndUnload, SERCOS3NRT_ERR_ENDM2FREE_FAILED);
    return ERROR;
  }
  if (p->Sercos3NrtDevSem != nullptr) {
    if (semDelete(p->Sercos3NrtDevSem) != OK) {
      NRT_SET(Sercos3NrtEndUnload, SERCOS3NRT_ERR_SEMADELETION_FAILED);
      return ERROR;
    }
    p->Sercos3NrtDevSem = nullptr;
  }
  if (pEnd->txSem != nullptr) {
    semDelete(pEnd->txSem);
    pEnd->txSem = nullptr;
  }
  NRT_SET(Sercos3NrtEndUnload, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
  // EALREADY tells the multiplexer that it must not free the END object. The object is a part of
  // the control record, which Sercos3NrtInstUnlink deletes as a whole.
  return EALREADY;
}

// Undoes the connection in reverse. The multiplexer's stop has to come first, because the unload
// refuses an interface that is up. If either fails, the record stays attached and the unlink can
// be called again.
STATUS Sercos3NrtInstUnlink(VXB_DEVICE_ID pDev, void*) {
  g_ulSercos3NrtState |= 0x10;
  sercos3nrt_drv_ctrl* p = pDev != nullptr ? static_cast<sercos3nrt_drv_ctrl*>(pDev->pDrvCtrl) : nullptr;
  if (p == nullptr) return ERROR;
  if (p->Sercos3NrtMuxDevCookie != nullptr) {
    if (muxDevStop(p->Sercos3NrtMuxDevCookie) != OK) return ERROR;
    char acName[SERCOS3NRT_NAME_LEN];
    std::memcpy(acName, kDrvName, SERCOS3NRT_NAME_LEN);
    if (muxDevUnload(acName, pDev->unitNumber) != OK) return ERROR;
    // Clearing the cookie makes a repeated unlink skip the stop and the unload.
    p->Sercos3NrtMuxDevCookie = nullptr;
    if (g_pSercos3NrtMuxDevCookie != nullptr) g_pSercos3NrtMuxDevCookie = nullptr;
  }
  vxbIntDisconnect(pDev, 0, reinterpret_cast<VOIDFUNCPTR>(&IntEntry), p);
  if (p->Sercos3NrtMiiBus != nullptr) miiBusDelete(p->Sercos3NrtMiiBus);
  // The unload sets both semaphore pointers to null when it deletes them, so these two checks only
  // act where the unload has not run, and neither semaphore is deleted twice.
  if (p->Sercos3NrtDevSem != nullptr) semDelete(p->Sercos3NrtDevSem);
  if (p->Sercos3NrtEndObj.txSem != nullptr) semDelete(p->Sercos3NrtEndObj.txSem);
  delete p;
  pDev->pDrvCtrl = nullptr;
  // From here the master's interrupt is ignored and the MTU query answers "not initialized"; both
  // test this pointer before they use the record.
  g_pSercos3NrtDrvCtrl = nullptr;
  return OK;
}

STATUS Sercos3NrtPhyRead(VXB_DEVICE_ID, uint8_t, uint8_t, uint16_t*) { return OK; }
STATUS Sercos3NrtPhyWrite(VXB_DEVICE_ID, uint8_t, uint8_t, uint16_t) { return OK; }

// Compares the link before and after the query and reports only a change. With an unchanged link,
// or while the interface is down, only the stored media and status are refreshed.
STATUS Sercos3NrtLinkUpdate(VXB_DEVICE_ID pDev) {
  g_ulSercos3NrtState |= 0x20;
  sercos3nrt_drv_ctrl* p = pDev != nullptr ? static_cast<sercos3nrt_drv_ctrl*>(pDev->pDrvCtrl) : nullptr;
  if (p == nullptr || p->Sercos3NrtMiiBus == nullptr) return ERROR;
  semTake(p->Sercos3NrtDevSem, WAIT_FOREVER);
  // Saved first, because the query below overwrites the stored status; without the copy no change
  // could be seen.
  const uint32_t ulOld = p->Sercos3NrtCurStatus;
  if (miiBusModeGet(p->Sercos3NrtMiiBus, &p->Sercos3NrtCurMedia, &p->Sercos3NrtCurStatus) != OK) {
    semGive(p->Sercos3NrtDevSem);
    return ERROR;
  }
  END_OBJ* pEnd = &p->Sercos3NrtEndObj;
  if ((pEnd->flags & IFF_UP) && p->Sercos3NrtJobQueue != nullptr) {
    const bool bWas = (ulOld & IFM_ACTIVE) != 0, bIs = (p->Sercos3NrtCurStatus & IFM_ACTIVE) != 0;
    if (bWas && !bIs) {
      // The notification is queued and not called, since the device semaphore is held here and the
      // stack may come back into the driver while handling it.
      jobQueueStdPost(p->Sercos3NrtJobQueue, NET_TASK_QJOB_PRI, reinterpret_cast<void (*)(void*)>(&muxLinkDownNotify),
                      pEnd);
    } else if (!bWas && bIs) {
      // Anything other than 100BASE-TX counts as 10 Mbit/s. The speed is written to both
      // statistics tables before the stack hears of the link, so it reads the new value.
      const unsigned long ulSpeed = (p->Sercos3NrtCurMedia & IFM_TMASK) == IFM_100_TX ? 100000000ul : 10000000ul;
      pEnd->mib2Tbl.ifSpeed = ulSpeed;
      if (pEnd->pMib2Tbl != nullptr) pEnd->pMib2Tbl->m2Data.ifSpeed = ulSpeed;
      jobQueueStdPost(p->Sercos3NrtJobQueue, NET_TASK_QJOB_PRI, reinterpret_cast<void (*)(void*)>(&muxLinkUpNotify),
                      pEnd);
    }
  }
  semGive(p->Sercos3NrtDevSem);
  return OK;
}

// Runs at interrupt level, from the driver's own line or from the master's routine. It therefore
// takes no semaphore and reads no packet; it queues the interrupt job, and two calls before that
// job has run give just one entry.
void Sercos3NrtEndInt(sercos3nrt_drv_ctrl* p) {
  g_ulSercos3NrtState |= 0x2000;
  if (p == nullptr || p->Sercos3NrtDev == nullptr) {
    NRT_SET(Sercos3NrtEndInt, SERCOS3NRT_ERR_PARAMETER);
    return;
  }
  if (!g_bSercos3NrtStarted) {
    NRT_SET(Sercos3NrtEndInt, SERCOS3NRT_ERR_NRTDRIVER_NOT_STARTED);
    return;
  }
  Post(p, &p->Sercos3NrtIntJob, p->Sercos3NrtIntPending);
  NRT_SET(Sercos3NrtEndInt, SERCOS3NRT_ERR_OK);
}

// Decides in the network task what the interrupt was for. The status is read afresh, because the
// core may have moved on since the job was queued; reception and sending then get jobs of their
// own, and both may be posted in one run.
void Sercos3NrtEndIntHandle(void* pJob) {
  g_ulSercos3NrtState |= 0x4000;
  sercos3nrt_drv_ctrl* p = NRT_JOB_RECORD(pJob, Sercos3NrtIntJob, Sercos3NrtEndIntHandle);
  if (p == nullptr) return;
  if (!s_bJobSaved) {
    s_bJobSaved = true;
    g_msgqJobTmp = *static_cast<QJOB*>(pJob);
    g_msgqJobSavedTmp = g_msgqJobTmp;
  }
  if (g_pSercos3NrtHAL == nullptr) {
    NRT_SET(Sercos3NrtEndIntHandle, SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    p->Sercos3NrtIntPending = 0;
    return;
  }
  const uint32_t ul = IpStatus();
  if (ul & QSMD_IP_RX_BUFFER_READY) Post(p, &p->Sercos3NrtRxJob, p->Sercos3NrtRxPending);
  if ((ul & QSMD_IP_TX_BUFFER_READY) && TxWaiting()) Post(p, &p->Sercos3NrtTxJob, p->Sercos3NrtTxPending);
  p->Sercos3NrtIntPending = 0;
  NRT_SET(Sercos3NrtEndIntHandle, SERCOS3NRT_ERR_OK);
}

// The pending flag is cleared after the read, also when the read failed, so the next interrupt can
// queue the job again.
void Sercos3NrtEndRxHandle(void* pJob) {
  g_ulSercos3NrtState |= 0x20000;
  sercos3nrt_drv_ctrl* p = NRT_JOB_RECORD(pJob, Sercos3NrtRxJob, Sercos3NrtEndRxHandle);
  if (p == nullptr) return;
  NRT_LOG(0x1, "Sercos3NrtEndRxHandle() started;\n");
  const int32_t r = Sercos3NrtSERCONReadPackets(QSMD_HAL_PORT_BOTH, p);
  p->Sercos3NrtRxPending = 0;
  NRT_SET(Sercos3NrtEndRxHandle, r != 0 ? SERCOS3NRT_ERR_RECEIVE_FAILED : SERCOS3NRT_ERR_OK);
}

// Sends at most one parked frame per run; further ones wait for the next transmit interrupt. Once
// the record is found, every return clears the pending flag, or no later transmit job would be
// queued.
void Sercos3NrtEndTxHandle(void* pJob) {
  g_ulSercos3NrtState |= 0x40000;
  sercos3nrt_drv_ctrl* p = NRT_JOB_RECORD(pJob, Sercos3NrtTxJob, Sercos3NrtEndTxHandle);
  if (p == nullptr) return;
  END_OBJ* pEnd = &p->Sercos3NrtEndObj;
  semTake(pEnd->txSem, WAIT_FOREVER);
  if (g_pmsgqSercos3NrtTxBuffer == nullptr) {
    semGive(pEnd->txSem);
    NRT_SET(Sercos3NrtEndTxHandle, SERCOS3NRT_ERR_TXBUFFER_NOT_ALLOCATED);
    p->Sercos3NrtTxPending = 0;
    return;
  }
  // The queue carries addresses as 32-bit values and no frames. Whoever takes a reference out owns
  // the buffer and must send or free it.
  uint32_t ulRef = 0;
  if (msgQReceive(g_pmsgqSercos3NrtTxBuffer, reinterpret_cast<char*>(&ulRef), sizeof ulRef, NO_WAIT) ==
      static_cast<ssize_t>(sizeof ulRef)) {
    auto* pMblk = reinterpret_cast<M_BLK_ID>(static_cast<uintptr_t>(ulRef));
    // Sercos3NrtEndSend takes txSem itself, so it is released around the call and taken again for
    // the stall check.
    semGive(pEnd->txSem);
    const int r = Sercos3NrtEndSend(pEnd, pMblk);
    semTake(pEnd->txSem, WAIT_FOREVER);
    if (r == END_ERR_BLOCK) {
      // The queue filled up meanwhile: the frame can be neither sent nor
      // parked again, and the multiplexer does not own it. It is dropped.
      netMblkClChainFree(pMblk);
      g_ulSercos3NrtTxDropped++;
    } else if (r != OK) {
      // Nothing is freed on this path: with valid arguments, the send has already freed the frame
      // before it returns an error other than END_ERR_BLOCK.
      semGive(pEnd->txSem);
      NRT_SET(Sercos3NrtEndTxHandle, SERCOS3NRT_ERR_SEND_FAILED);
      p->Sercos3NrtTxPending = 0;
      return;
    }
  }
  // A sender was turned away earlier. The flag is cleared and txSem given back before the restart,
  // because the multiplexer may call the send routine from inside it, which takes txSem and may
  // set the flag anew.
  if (p->Sercos3NrtTxStall) {
    p->Sercos3NrtTxStall = 0;
    semGive(pEnd->txSem);
    p->Sercos3NrtTxPending = 0;
    muxTxRestart(pEnd);
  } else {
    semGive(pEnd->txSem);
    p->Sercos3NrtTxPending = 0;
  }
  NRT_SET(Sercos3NrtEndTxHandle, SERCOS3NRT_ERR_OK);
}

void Sercos3NrtEndLinkHandle(void* pJob) {
  g_ulSercos3NrtState |= 0x80000;
  sercos3nrt_drv_ctrl* p = NRT_JOB_RECORD(pJob, Sercos3NrtLinkJob, Sercos3NrtEndLinkHandle);
  if (p == nullptr) return;
  Sercos3NrtLinkUpdate(p->Sercos3NrtDev);
  p->Sercos3NrtLinkPending = 0;
  NRT_SET(Sercos3NrtEndLinkHandle, SERCOS3NRT_ERR_OK);
}

// Either copies the frame into the core's transmit buffers or parks it. With OK the frame belongs
// to the driver, which has freed it or holds it in the queue. With END_ERR_BLOCK it still belongs
// to the caller, who may offer it again after the restart.
int Sercos3NrtEndSend(END_OBJ* pEnd, M_BLK_ID pMblk) {
  g_ucPacketSentCounter++;
  g_ulSercos3NrtState |= 0x100000;
  if (pEnd == nullptr || CtrlOf(pEnd)->Sercos3NrtDev == nullptr || pMblk == nullptr) {
    NRT_SET(Sercos3NrtEndSend, SERCOS3NRT_ERR_PARAMETER);
    return ERROR;
  }
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  // In polled mode the frame is refused and freed, before txSem is touched.
  if (p->Sercos3NrtPolling) {
    netMblkClChainFree(pMblk);
    NRT_SET(Sercos3NrtEndSend, SERCOS3NRT_ERR_POLLING_NOT_DISABLED);
    return ERROR;
  }
  semTake(pEnd->txSem, WAIT_FOREVER);
  // Common exit for errors under txSem: frees the frame, gives the semaphore back and records the
  // code, so no path can forget one of them.
  auto fail = [&](int32_t lCode) {
    netMblkClChainFree(pMblk);
    semGive(pEnd->txSem);
    NRT_SET(Sercos3NrtEndSend, lCode);
    return ERROR;
  };
  if (g_pSercos3NrtHAL == nullptr) return fail(SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
  uint32_t ul1 = 0, ul2 = 0;
  if (QSMD_HAL_GetIPStatusRegister(g_pSercos3NrtHAL, &ul1, QSMD_HAL_PORT1) != QSMD_NO_ERROR ||
      QSMD_HAL_GetIPStatusRegister(g_pSercos3NrtHAL, &ul2, QSMD_HAL_PORT2) != QSMD_NO_ERROR)
    return fail(SERCOS3NRT_ERR_FAILED);
  // Both ports must have room, since the frame goes out on the two together. With only one free it
  // is parked, which is why the transmit job can meet this branch again.
  if ((ul1 & QSMD_IP_TX_BUFFER_READY) && (ul2 & QSMD_IP_TX_BUFFER_READY)) {
    // Checked before the copy: a longer (jumbo) frame would run past the
    // staging buffer.
    const int lLen = netMblkChainLength(pMblk);
    // A length of 0 or less means there is nothing to send and is refused like a frame that is too
    // long.
    if (g_pulSercos3NrtPacketSendTmp == nullptr || lLen <= 0 || lLen > SERCOS3NRT_FRAME_MAX)
      return fail(SERCOS3NRT_ERR_READ_COPY_PACKET_FROM_MBLK_FAILED);
    const int n = netMblkToBufCopy(pMblk, reinterpret_cast<char*>(g_pulSercos3NrtPacketSendTmp), nullptr);
    if (n <= 0) return fail(SERCOS3NRT_ERR_READ_COPY_PACKET_FROM_MBLK_FAILED);
    const int32_t r = Sercos3NrtSERCONPutPacketSimple(g_pulSercos3NrtPacketSendTmp, static_cast<uint16_t>(n));
    NRT_LOG(0x2, "Sercos3NrtEndSend(): Sercos3NrtSERCONPutPacketSimple(len=%d) lRet=%d;\n", n, r);
    // The data are in the staging buffer by now, so the chain can go back to its pool whatever the
    // put returned; its result goes to the log only.
    netMblkClChainFree(pMblk);
  } else {
    uint32_t ulRef = 0;
    // Three cases end in a stall: no queue, a buffer whose address does not fit 32 bits, and a
    // full queue. NO_WAIT is needed because txSem is held: waiting here would shut out the
    // transmit job that empties the queue.
    if (g_pmsgqSercos3NrtTxBuffer == nullptr || !Addr32From(pMblk, &ulRef) ||
        msgQSend(g_pmsgqSercos3NrtTxBuffer, reinterpret_cast<const char*>(&ulRef), sizeof ulRef, NO_WAIT, 0) != OK) {
      // Remembers that the multiplexer was refused; the transmit job sees this and restarts it.
      p->Sercos3NrtTxStall = 1;
      semGive(pEnd->txSem);
      NRT_LOG(0x20, "Sercos3NrtEndSend(): stall;\n");
      NRT_SET(Sercos3NrtEndSend, SERCOS3NRT_ERR_TXBUFFER_NOT_ALLOCATED);
      return END_ERR_BLOCK;
    }
  }
  semGive(pEnd->txSem);
  NRT_SET(Sercos3NrtEndSend, SERCOS3NRT_ERR_OK);
  return OK;
}

int Sercos3NrtEndPollSend(END_OBJ* pEnd, M_BLK_ID pMblk) {
  g_ulSercos3NrtState |= 0x200000;
  sercos3nrt_drv_ctrl* p = pEnd != nullptr ? CtrlOf(pEnd) : nullptr;
  if (p == nullptr || pMblk == nullptr || p->Sercos3NrtDev == nullptr || p->Sercos3NrtPollBuf == nullptr)
    NRT_SET(Sercos3NrtEndPollSend, SERCOS3NRT_ERR_PARAMETER);
  else
    NRT_SET(Sercos3NrtEndPollSend,
            p->Sercos3NrtPolling ? SERCOS3NRT_ERR_NOTIMPLEMENTED : SERCOS3NRT_ERR_POLLING_NOT_ENABLED);
  return ERROR;
}

int Sercos3NrtEndPollReceive(END_OBJ* pEnd, M_BLK_ID pMblk) {
  g_ulSercos3NrtState |= 0x400000;
  if (pEnd == nullptr || pMblk == nullptr)
    NRT_SET(Sercos3NrtEndPollReceive, SERCOS3NRT_ERR_PARAMETER);
  else
    NRT_SET(Sercos3NrtEndPollReceive,
            CtrlOf(pEnd)->Sercos3NrtPolling ? SERCOS3NRT_ERR_NOTIMPLEMENTED : SERCOS3NRT_ERR_POLLING_NOT_ENABLED);
  return ERROR;
}

int Sercos3NrtEndMCastAddrAdd(END_OBJ* pEnd, char* pAddress) {
  g_ulSercos3NrtState |= 0x2000000;
  if (pEnd == nullptr) return OK;
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  semTake(p->Sercos3NrtDevSem, WAIT_FOREVER);
  // ENETRESET means that the list really changed. An address already in it only gains a user, so
  // the count and the receive set-up stay as they are. While the interface is down the request is
  // passed over and still answered with OK.
  if ((pEnd->flags & IFF_UP) && etherMultiAdd(&pEnd->multiList, pAddress) == ENETRESET) {
    pEnd->nMulti++;
    Sercos3NrtEndRxConfig(p);
  }
  semGive(p->Sercos3NrtDevSem);
  return OK;
}

int Sercos3NrtEndMCastAddrDel(END_OBJ* pEnd, char* pAddress) {
  g_ulSercos3NrtState |= 0x4000000;
  if (pEnd == nullptr) return OK;
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  semTake(p->Sercos3NrtDevSem, WAIT_FOREVER);
  // Here too ENETRESET marks a real change: the address has lost its last user and left the list.
  // Otherwise nMulti would fall below the number of entries.
  if ((pEnd->flags & IFF_UP) && etherMultiDel(&pEnd->multiList, pAddress) == ENETRESET) {
    pEnd->nMulti--;
    Sercos3NrtEndRxConfig(p);
  }
  semGive(p->Sercos3NrtDevSem);
  return OK;
}

int Sercos3NrtEndMCastAddrGet(END_OBJ* pEnd, MULTI_TABLE* pTable) {
  g_ulSercos3NrtState |= 0x8000000;
  if (pEnd == nullptr) return ERROR;
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  semTake(p->Sercos3NrtDevSem, WAIT_FOREVER);
  const int r = (pEnd->flags & IFF_UP) ? etherMultiGet(&pEnd->multiList, pTable) : OK;
  semGive(p->Sercos3NrtDevSem);
  return r;
}

// With IFF_ALLMULTI every group is wanted anyway, so the list need not be looked at.
void Sercos3NrtEndRxConfig(sercos3nrt_drv_ctrl* p) {
  g_ulSercos3NrtState |= 0x10000;
  if (p != nullptr && (p->Sercos3NrtEndObj.flags & IFF_ALLMULTI) == 0) Sercos3NrtEndHashTblPopulate(p);
}

void Sercos3NrtEndHashTblPopulate(sercos3nrt_drv_ctrl* p) {
  g_ulSercos3NrtState |= 0x1000000;
  if (p == nullptr) return;
  // The channel's control register fixes what it accepts: the list is
  // walked, nothing is programmed.
  for (int i = 0; i < p->Sercos3NrtEndObj.multiList.count; ++i)
    NRT_LOG(0x1, "Sercos3NrtEndHashTblPopulate(): %02x:%02x:%02x:%02x:%02x:%02x;\n",
            p->Sercos3NrtEndObj.multiList.entries[i].addr[0], p->Sercos3NrtEndObj.multiList.entries[i].addr[1],
            p->Sercos3NrtEndObj.multiList.entries[i].addr[2], p->Sercos3NrtEndObj.multiList.entries[i].addr[3],
            p->Sercos3NrtEndObj.multiList.entries[i].addr[4], p->Sercos3NrtEndObj.multiList.entries[i].addr[5]);
}

int32_t Sercos3NrtEndStatsDump(sercos3nrt_drv_ctrl*) {
  g_ulSercos3NrtState |= 0x20000000;
  return 0;
}

// Depending on the command, data is a pointer to fill or read, or the value itself, as for the
// flags and the MTU. Commands that need a pointer answer null with EINVAL, and unknown commands
// give EINVAL too.
int Sercos3NrtEndIoctl(END_OBJ* pEnd, int cmd, char* data) {
  g_ulSercos3NrtState |= 0x1000;
  if (pEnd == nullptr) return EINVAL;
  sercos3nrt_drv_ctrl* p = CtrlOf(pEnd);
  const auto uCmd = static_cast<unsigned>(cmd);
  // Handled before the semaphore is taken, because polled mode is entered where a task may not
  // block. Only the flag changes here; the send routine looks at it.
  if (uCmd == EIOCPOLLSTART || uCmd == EIOCPOLLSTOP) {
    p->Sercos3NrtPolling = uCmd == EIOCPOLLSTART;
    return 0;
  }
  // Held over the whole switch, including the multicast and link routines that take it again;
  // every case must leave by break so that it is given back.
  semTake(p->Sercos3NrtDevSem, WAIT_FOREVER);
  int r = 0;
  const long lValue = reinterpret_cast<long>(data);
  switch (uCmd) {
    case EIOCSFLAGS: {
      const int v = static_cast<int>(lValue);
      // A negative value is the complement of the bits to clear. To clear 0x100 the caller passes
      // ~0x100, which is -257; flags of 0x1100 then become 0x1000. A positive value sets its bits
      // and leaves the others.
      if (v < 0)
        pEnd->flags &= v;
      else
        pEnd->flags |= v;
      Sercos3NrtEndRxConfig(p);
      break;
    }
    case EIOCGFLAGS:
      if (data == nullptr)
        r = EINVAL;
      else
        *reinterpret_cast<int*>(data) = pEnd->flags;
      break;
    case EIOCSADDR:
      if (data == nullptr)
        r = EINVAL;
      else
        std::memcpy(p->Sercos3NrtAddr, data, 6);
      Sercos3NrtEndRxConfig(p);
      break;
    case EIOCGADDR:
      if (data == nullptr)
        r = EINVAL;
      else
        std::memcpy(data, p->Sercos3NrtAddr, 6);
      break;
    case EIOCMULTIADD:
      r = Sercos3NrtEndMCastAddrAdd(pEnd, data);
      break;
    case EIOCMULTIDEL:
      r = Sercos3NrtEndMCastAddrDel(pEnd, data);
      break;
    case EIOCMULTIGET:
      r = Sercos3NrtEndMCastAddrGet(pEnd, reinterpret_cast<MULTI_TABLE*>(data));
      break;
    case EIOCGMIB2:
    case EIOCGMIB2233:
      r = endM2Ioctl(pEnd, uCmd, data);
      break;
    case EIOCGPOLLCONF:
      if (data == nullptr)
        r = EINVAL;
      else
        *reinterpret_cast<SERCOS3NRT_STATS_CONF**>(data) = &p->Sercos3NrtEndStatsConf;
      // Hands out the address of the block in the control record and no copy, so it is valid only
      // as long as the record.
      break;
    case EIOCGPOLLSTATS:
      if (data == nullptr)
        r = EINVAL;
      else if (Sercos3NrtEndStatsDump(p) == 0)
        *reinterpret_cast<SERCOS3NRT_STATS_COUNTERS**>(data) = &p->Sercos3NrtEndStatsCounters;
      break;
    case EIOCGIFCAP:
      if (data == nullptr) {
        r = EINVAL;
      } else {
        auto* c = reinterpret_cast<SERCOS3NRT_CAPS*>(data);
        c->cap_available = p->Sercos3NrtCaps.cap_available;
        c->cap_enabled = p->Sercos3NrtCaps.cap_enabled;
      }
      break;
    case EIOCSIFCAP:
      r = ENOTSUP;
      break;
    case EIOCGMEDIALIST: {
      const int n = p->Sercos3NrtMediaList != nullptr ? p->Sercos3NrtMediaList->endMediaListLen : 0;
      auto* pList = reinterpret_cast<END_MEDIALIST*>(data);
      if (data == nullptr) {
        r = EINVAL;
      } else if (n == 0) {
        r = ENOTSUP;
      } else if (pList->endMediaListLen < n) {
        pList->endMediaListLen = n;
        r = ENOSPC;
      } else {
        // Exactly the list: its header and n entries.
        std::memcpy(pList, p->Sercos3NrtMediaList, offsetof(END_MEDIALIST, endMediaList) + n * sizeof(uint32_t));
      }
      break;
    }
    case EIOCGIFMEDIA:
      if (data == nullptr) {
        NRT_LOG(0x1, "\tSercos3NrtEndIoctl(EIOCGIFMEDIA): data == NULL;\n");
        r = EINVAL;
      } else {
        auto* m = reinterpret_cast<SERCOS3NRT_MEDIA*>(data);
        m->endMediaActive = p->Sercos3NrtCurMedia;
        m->endMediaStatus = p->Sercos3NrtCurStatus;
        NRT_LOG(0x1, "\tSercos3NrtEndIoctl(EIOCGIFMEDIA): active=0x%x, status=0x%x;\n", m->endMediaActive,
                m->endMediaStatus);
      }
      break;
    case EIOCSIFMEDIA:
      if (data == nullptr) {
        r = EINVAL;
      } else {
        miiBusModeSet(p->Sercos3NrtMiiBus, reinterpret_cast<SERCOS3NRT_MEDIA*>(data)->endMediaActive);
        Sercos3NrtLinkUpdate(p->Sercos3NrtDev);
      }
      break;
    case EIOCGRCVJOBQ: {
      auto* q = reinterpret_cast<SERCOS3NRT_RCVJOBQ_INFO*>(data);
      if (data == nullptr) {
        r = EINVAL;
      } else if (q->numRcvJobQs == 0) {
        q->numRcvJobQs = 1;
        r = ENOSPC;
      } else {
        q->numRcvJobQs = 1;
        q->qIds[0] = p->Sercos3NrtJobQueue;
      }
      break;
    }
    case EIOCGIFMTU:
      if (data == nullptr)
        r = EINVAL;
      else
        *reinterpret_cast<int*>(data) = pEnd->mib2Tbl.ifMtu;
      break;
    case EIOCSIFMTU:
      // The allowed range runs from 1 to the limit chosen at load, larger with jumbo frames. The
      // comparison is made on the long value, before it is narrowed to int. Both statistics tables
      // are then kept equal.
      if (lValue < 1 || lValue > p->Sercos3NrtMaxMtu) {
        r = EINVAL;
      } else {
        pEnd->mib2Tbl.ifMtu = static_cast<int>(lValue);
        if (pEnd->pMib2Tbl != nullptr) pEnd->pMib2Tbl->m2Data.ifMtu = static_cast<int>(lValue);
      }
      break;
    default:
      r = EINVAL;
      break;
  }
  semGive(p->Sercos3NrtDevSem);
  return r;
}

// Asks through the ioctl, so it waits for the device semaphore and may be called only from a task.
// The caller's variable is written only on success and keeps its old value otherwise.
int32_t Sercos3NrtEndGetMTU(uint16_t* puwMTU) {
  if (puwMTU == nullptr) {
    NRT_SET(Sercos3NrtEndGetMTU, SERCOS3NRT_ERR_PARAMETER);
    return SERCOS3NRT_ERR_PARAMETER;
  }
  if (g_pSercos3NrtDrvCtrl == nullptr) {
    NRT_SET(Sercos3NrtEndGetMTU, SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  }
  int lMtu = 0;
  const int32_t lRet =
      Sercos3NrtEndIoctl(&g_pSercos3NrtDrvCtrl->Sercos3NrtEndObj, static_cast<int>(EIOCGIFMTU),
                         reinterpret_cast<char*>(&lMtu));
  if (lRet == 0) *puwMTU = static_cast<uint16_t>(lMtu);
  Sercos3NrtRecordText(&g_lSercos3NrtErrno_Sercos3NrtEndGetMTU, g_szSercos3NrtErrnoDesc_Sercos3NrtEndGetMTU, lRet,
                       "lRet");
  return lRet;
}

// Opens the channel once the master's driver instance is known; before that it returns
// SERCOS3NRT_CONFIG_NO_INSTANCE and has changed nothing, so it can simply be called again.
// Channel, port table, attachment and address follow in that order.
int32_t Sercos3NrtConfig(void) {
  NRT_ENTRY();
  if (g_pQSMD_InstanceForNrtDriver == nullptr) {
    NRT_LOG(0x1, "\tSercos3NrtConfig(): g_pQSMD_InstanceForNrtDriver==NULL, try again later...\n");
    return SERCOS3NRT_CONFIG_NO_INSTANCE;
  }
  g_ulSercos3NrtState |= 0x10000000;
  if (Sercos3NrtSERCONInitialize() != 0) return SERCOS3NRT_CONFIG_CHANNEL_FAILED;
  Sercos3NrtPortTblCreate();
  // Attached once: a second configuration finds the interface there.
  END_OBJ* pEnd = endFindByName(kDrvName, 0);
  // An interface with a receive routine is already attached to the IP stack. Attaching is tried
  // when the device is not found or has no such routine, and its failure ends the configuration.
  if ((pEnd == nullptr || pEnd->receiveRtn == nullptr) && ipcom_drv_eth_init(kDrvName, 0, nullptr) != 0)
    return SERCOS3NRT_CONFIG_ATTACH_FAILED;
  Sercos3NrtConfigIf();
  // Opens the gate in the interrupt routine. It is set only now, so that no job handles frames
  // before the interface is attached and has its address.
  g_bSercos3NrtStarted = true;
  // The channel already runs at this point: a non-zero result reports overlapping networks and
  // does not undo the configuration.
  const int32_t r = CL_NetManage::CheckNetworksOverlapping();
  NRT_LOGM(0x40, "\tSercos3NrtConfig(): CL_NetManage::CheckNetworksOverlapping() lRet=%d;\n", r);
  NRT_EXIT();
  return r;
}

// Builds one ifconfig command from the master's settings and runs it. It is called during the
// configuration and again by itself when settings change, so it does not depend on anything but
// the master object.
int32_t Sercos3NrtConfigIf(void) {
  if (g_pSercos3 == nullptr) return SERCOS3NRT_CONFIGIF_NO_MASTER;
  char acAddr[16], acMask[16], acMac[24], ac[128];
  g_pSercos3->GetMasterIPAddress(acAddr);
  g_pSercos3->GetMasterSubnetmask(acMask);
  const uint8_t* m = g_ucSercos3NrtMACAddress;
  std::snprintf(acMac, sizeof acMac, "%x:%x:%x:%x:%x:%x", m[0], m[1], m[2], m[3], m[4], m[5]);
  // A disabled channel still gets its address and MAC and is only set to "down".
  std::snprintf(ac, sizeof ac, "%s%d %s netmask %s lladdr %s %s", kDrvName, 0, acAddr, acMask, acMac,
                g_pSercos3->GetNRTChannelEnable() ? "up" : "down");
  NRT_LOG(0x1, "Sercos3NrtConfigIf(): ifconfig(\"%s\");\n", ac);
  return ifconfig(ac) != 0 ? SERCOS3NRT_CONFIGIF_REFUSED : 0;
}

}  // extern "C"

namespace {

// Where the rest of the firmware reaches the driver: the master's
// interrupt routine, the master's core initialisation and settings and
// the calculator's MTU query (the board's hardware-bus initialisation:
// Sercos3NrtBoot.cpp).
void IntFromMaster(uint32_t) {
  if (g_pSercos3NrtDrvCtrl != nullptr) Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl);
}

// These links let the master and the calculator call the driver through pointers, without
// including its header. The signatures must match those of the pointers.
GLOBAL_SEAM_LINK(CL_Sercos3IntNeighbours, m_pfnNrtEndInt, &IntFromMaster);
GLOBAL_SEAM_LINK(CL_Sercos3Neighbours, m_pfnNrtConfig, &Sercos3NrtConfig);
GLOBAL_SEAM_LINK(CL_Sercos3Neighbours, m_pfnNrtConfigIf, &Sercos3NrtConfigIf);
GLOBAL_SEAM_LINK(CL_NetCalculator, m_pfnSercMTUGet, &Sercos3NrtEndGetMTU);

}  // namespace
