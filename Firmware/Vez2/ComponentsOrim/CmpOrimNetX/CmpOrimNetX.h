#pragma once
// The netX firmware loader component: owns the netX card driver object,
// which it creates and starts at CH_INIT, and turns other components'
// events into firmware work: the card's I/O driver and the CAN data-link
// driver announce a connector's configuration, the application manager
// downloads and resets, the main component object start-up phase 5.

#include <cstdint>

#include "Addr32.h"
#include "CmpEventCallbackObject.h"
#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"

#define CMPID_CmpOrimNetX 0x10032008
#define CLASSID_CCmpOrimNetX 0x2008
#define ITFID_ICmpOrimNetX 0x2008
#define CMP_VERSION_CmpOrimNetX 1
// The netX CAN data-link driver's class and interface.
#define CLASSID_CCmpNetXCanDlDrv 0x5F0A
#define ITFID_ICmpNetXCanDlDrv 0x5F0A
// The card's IEC I/O driver; it comes with the application.
#define CMPID_IoDrvCifX 0x1004
// Event 0x10001 of both: a connector's firmware is about to be checked,
// or a CAN channel about to be configured.
#define EVT_BeforeCheckFirmware 0x00010001
#define EVT_START_NETX_CONFIG 0x00010001

// The I/O driver's parameter: the connector first.
typedef struct {
  Ptr32<IoConfigConnector> pConnector;
} EVTPARAM_BeforeCheckFirmware;

// The CAN data-link driver's parameter: the board and channel numbers
// come back through the two pointers.
typedef struct {
  Ptr32<IoConfigConnector> pConnector;
  Ptr32<RTS_I16> pBoardNumber;
  Ptr32<RTS_I16> pChannelNumber;
  RTS_UI32 ulNetId;
  RTS_UI8 bInitialConfig;
} EVTPARAM_StartNetXConfig;
static_assert(sizeof(EVTPARAM_StartNetXConfig) == 20, "five fields, 32-bit pointers");

struct ICmpOrimNetX : public IBase {
  virtual void IShow() = 0;
};

class CCmpOrimNetX : public TC_CmpEventCallbackObject<ICmpOrimNetX, ITFID_ICmpOrimNetX> {
 public:
  ~CCmpOrimNetX() override;
  // Destroys the object when the count reaches 0.
  RTS_I32 Release(IBase* pIBase) override;
  void IEventCallback(EventParam* pEventParam) override;
  void IShow() override;
};

CMP_DECLARE_ENTRY(CmpOrimNetX)

// The single component object; null before CH_INIT.
extern CCmpOrimNetX* s_pCCmpOrimNetX;
// The CAN data-link driver's interface: held, null while that driver is
// not loaded.
extern IBase* pICmpNetXCanDlDrv;
// An application download or reset is under way.
extern bool s_bDownloadActive;
// The registrations: the event manager's notices, the I/O manager's
// configuration event and, -1 while not registered, the I/O driver's and
// the CAN driver's configuration events.
extern RTS_HANDLE s_hEventCreate;
extern RTS_HANDLE s_hEventDelete;
extern RTS_HANDLE s_hEventPrepareUpdateConfiguration;
extern RTS_HANDLE s_hEventBeforeCheckFirmware;
extern RTS_HANDLE s_hEventStartNetXConfig;
