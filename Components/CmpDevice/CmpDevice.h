#pragma once
// The device service, service group 1: identifies the controller and
// checks it against the identity a project expects, logs clients in with
// a session and out again, and resets the controller to its origin. The
// name service takes the identity it announces from DevGetIdent.

#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpDevice 14
#define CLASSID_CCmpDevice 14
#define ITFID_ICmpDevice 2
#define CMP_VERSION_CmpDevice 0x03040300

#define SRV_GROUP_DEVICE 1

// Services of group 1.
#define DEV_SRV_IDENTIFICATION 1
#define DEV_SRV_LOGIN 2
#define DEV_SRV_LOGOUT 3
#define DEV_SRV_RESET_ORIGIN 4

// Results of the identity check (tag 5 of the identification).
#define ERR_DEV_VERSION_MISMATCH 31
#define ERR_DEV_TYPE_MISMATCH 32
#define ERR_DEV_ID_MISMATCH 33

// Settings of section "CmpDevice".
#define DEV_SETTINGS_SECTION "CmpDevice"
#define DEV_KEY_TARGET_VERSION_MASK "TargetVersionMask"
#define DEV_TARGET_VERSION_MASK_DEFAULT 0xFF000000u

// Objects whose rights the service asks for.
#define DEV_OBJECT_DEVICE "Device"
#define DEV_OBJECT_PLCLOGIC "Device.PlcLogic"

// Characters of the name buffers of an identification.
#define DEV_NAME_CHARS 50

// Challenges of refused logins kept at once, the latest of each channel.
#define DEV_MAX_CHALLENGES 16

// The brake on password guessing: after DEV_LOGIN_FREE_FAILURES failed
// logins on a connection, or for a user name across connections, each
// further failure is answered only after a delay that starts at
// DEV_LOGIN_FIRST_DELAY_MS and doubles up to DEV_LOGIN_MAX_DELAY_MS. A
// success ends it; a failure after DEV_LOGIN_QUIET_MS without one starts
// counting again. The request path is never held: the reply waits.
#define DEV_LOGIN_FREE_FAILURES 5
#define DEV_LOGIN_FIRST_DELAY_MS 250
#define DEV_LOGIN_MAX_DELAY_MS 2000
#define DEV_LOGIN_QUIET_MS 60000
#define DEV_MAX_LOGIN_COUNTS 32     // connections and user names counted at once
#define DEV_MAX_DELAYED_REPLIES 16  // replies waiting at once, one per channel

// The identity a project expects: type, vendor and device id, version.
typedef struct {
  RTS_UI32 ulTargetType;
  RTS_UI32 ulTargetId;
  RTS_UI32 ulTargetVersion;
} TargetIdent;
static_assert(sizeof(TargetIdent) == 12, "target identity on the wire");

// Filled by DevGetIdent; the caller supplies the name buffers and their
// sizes in characters, the lengths come back as the identity sets them.
typedef struct {
  RTS_UI32 ulTargetType;
  RTS_UI32 ulTargetId;
  RTS_UI32 ulTargetVersion;
  RTS_WCHAR* pwszDeviceName;
  RTS_UI32 ulDeviceNameLength;
  RTS_WCHAR* pwszVendorName;
  RTS_UI32 ulVendorNameLength;
  RTS_WCHAR* pwszNodeName;
  RTS_UI32 ulNodeNameLength;
} DeviceIdentification;

#define CMPDEVICE_API(X) \
  X(RTS_RESULT, DevGetIdent, (DeviceIdentification * pDevIdent), (pDevIdent))

CMP_DECLARE_API(CMPDEVICE_API)
CMP_DECLARE_ITF(ICmpDevice, CMPDEVICE_API)
CMP_DECLARE_ENTRY(CmpDevice)

// 0 when the requested identity matches the own one, else 32 (type),
// 33 (id) or 31 (version in the bits of the target version mask).
RTS_RESULT CheckTargetIdent(const TargetIdent* pRequested, const TargetIdent* pOwn);

// The handler of service group 1, and its registration with the server.
RTS_RESULT DeviceServiceHandler(RTS_HANDLE hRouter, RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer);
RTS_RESULT DeviceInitServer(void);
RTS_RESULT DeviceExitServer(void);
