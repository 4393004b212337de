#pragma once
// The phase event of the Sercos III master: the master announces each
// step of its run-up through it to the Sercos device components, whose
// callbacks run in the posting task. The event's provider is the
// master's device component (CmpOrimSercos3), by its class id.

#include <cstddef>

#include "CmpItf.h"

#define CMPID_CmpOrimSercos3 0x10032005
#define CLASSID_CCmpOrimSercos3 0x2005
#define ITFID_ICmpOrimSercos3 0x2005
#define CMP_VERSION_CmpOrimSercos3 1
#define EVTVERSION_CmpOrimSercos3 1

// The phase event: its id; the provider is the class id. The parameter
// id of a post names the run-up step.
constexpr RTS_UI32 EVT_CmpOrimSercos3_Phase = 0x10001;

// The records of the phase event, one per kind (the parameter id of the
// post). The master zeroes a record before it posts; every device that
// handles the event counts itself in it, and the master reads the counts
// afterwards.
enum : RTS_UI32 {
  EVTPARAMID_CmpOrimSercos3_ConnectSlaves = 1,
  EVTPARAMID_CmpOrimSercos3_DisconnectSlaves = 2,
  EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0 = 3,
  EVTPARAMID_CmpOrimSercos3_TasksPhase0 = 4,
  EVTPARAMID_CmpOrimSercos3_TasksPhase1 = 5,
  EVTPARAMID_CmpOrimSercos3_TasksPhase2 = 6,
  EVTPARAMID_CmpOrimSercos3_TasksPhase3 = 7,
  EVTPARAMID_CmpOrimSercos3_TasksPhase4 = 8,
  EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp = 9,
};
constexpr RTS_UI16 EVTPARAMVERSION_CmpOrimSercos3 = 1;

struct EVTPARAM_CmpOrimSercos3_ConnectSlaves {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_UI32 ulSlavesConnected;
  RTS_UI32 ulSlavesConnectable;
  RTS_UI32 ulSlavesConnectedWithHWAxisLimit;
  RTS_UI32 ulSlavesNotFound;
  bool bNoConnectErrors;      // a scan: no connection errors reported
  bool bCheckFDRDevicesOnly;  // only find the devices to be replaced
};
struct EVTPARAM_CmpOrimSercos3_DisconnectSlaves {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_UI32 ulSlavesDisconnected;
  RTS_UI32 ulSlavesNotConnected;
};
struct EVTPARAM_CmpOrimSercos3_TasksBeforePhase0 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
  RTS_I32 lOldPhase;  // the phase before the change
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase0 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
  RTS_I32 lOldPhase;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase1 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase2 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase3 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase4 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
  RTS_UI32 ulConfiguredReal;
  RTS_UI32 ulConfiguredOptional;
  RTS_UI32 ulConfiguredVirtual;
  RTS_UI32 ulConfiguredDisabled;
  RTS_UI32 ulIdentModeSerialNumberController;
  RTS_UI32 ulIdentModeSerialNumberMotor;
  RTS_UI32 ulIdentModeTopologyAddress;
  RTS_UI32 ulIdentModeApplicationType;
  RTS_UI32 ulIdentModeSercosAddress;
};
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_ConnectSlaves) == 28 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_ConnectSlaves, ulSlavesNotFound) == 20 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_ConnectSlaves, bNoConnectErrors) == 24 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_ConnectSlaves, bCheckFDRDevicesOnly) == 25,
              "ConnectSlaves record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_DisconnectSlaves) == 16, "DisconnectSlaves record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_TasksBeforePhase0) == 16 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_TasksBeforePhase0, lOldPhase) == 12,
              "TasksBeforePhase0 record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase0) == 16, "TasksPhase0 record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase1) == 12 && sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase2) == 12 &&
                  sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase3) == 12 &&
                  sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase4) == 12,
              "phase task records");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp) == 48 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp, ulConfiguredReal) == 12 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp, ulIdentModeSerialNumberController) == 28 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp, ulIdentModeSercosAddress) == 44,
              "PreparePhaseRunUp record");
