#pragma once
// The PLC shell, service group 17: text commands registered by name with
// a help text and a handler, run over the online protocol. Every handler
// hears every command (the command event), writes its whole output on
// every request, and the shell keeps only the page the request asks for.
// Sixteen commands are built in: help, memory dump, and the listing,
// inspection and control of the IEC applications.

#include "Addr32.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpPlcShell 296
#define CLASSID_CCmpPlcShell 4103
#define ITFID_ICmpPlcShell 287
#define CMP_VERSION_CmpPlcShell 0x03040300

#define SRV_GROUP_PLCSHELL 17
#define PLCSHELL_SRV_COMMAND 1

// The command event (provider 296), parameter id and version 1.
#define EVT_PlcShellCommand 0x00010001
#define EVTPARAMID_PlcShellCommand 1
#define EVTVERSION_PlcShellCommand 1

#define PLCSHELL_NAME_LEN 16
#define PLCSHELL_HELP_LEN 128
#define PLCSHELL_STATIC_ENTRIES 19
#define PLCSHELL_RESPONSE_SIZE 175000

// Reply tags: more pages follow, or this is the last; the page's text.
#define TAG_PLCSHELL_MORE 0x81
#define TAG_PLCSHELL_LAST 0x82
#define TAG_PLCSHELL_TEXT 0x20

// The record of the command event; IEC handlers read it too.
typedef struct {
  Ptr32<char> pszCommand;
  Ptr32<char> pszArguments;
  RTS_UI32 ulPage;
  RTS_UI32 ulPageSize;
} EVTPARAM_PlcShellCommand;
static_assert(sizeof(EVTPARAM_PlcShellCommand) == 16, "command record");

// A handler is a PF_EVENTCALLBACK (IEC flag 0) or an IEC function block's
// interface reference (flag 1).
#define CMPPLCSHELL_API(X)                                                                          \
  X(RTS_RESULT, PlcShellRegister, (const char* pszName, const char* pszHelp, void* pHandler, RTS_UI32 ulIec), \
    (pszName, pszHelp, pHandler, ulIec))                                                            \
  X(RTS_RESULT, PlcShellUnregister, (void* pHandler), (pHandler))                                   \
  X(RTS_RESULT, PlcShellSetEof, (RTS_UI32 ulPosition), (ulPosition))                                \
  X(RTS_RESULT, PlcShellSkip, (RTS_UI32 ulPage), (ulPage))                                          \
  X(RTS_RESULT, PlcShellAppend, (const char* pszText, RTS_UI32 ulPage), (pszText, ulPage))

CMP_DECLARE_API(CMPPLCSHELL_API)
CMP_DECLARE_ITF(ICmpPlcShell, CMPPLCSHELL_API)
CMP_DECLARE_ENTRY(CmpPlcShell)

RTS_RESULT PlcShellServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                  PROTOCOL_DATA_UNIT pduSendBuffer);

// A number as the commands read it: decimal, "16#..." in another base;
// the first other character ends it.
RTS_UI32 convertStringToUINT(const char* psz);

// IEC functions: arguments as 32-bit fields, then the result. The
// callback is the address of the function block's interface word.
typedef struct {
  Ptr32<char> pszName;
  Ptr32<char> pszHelp;
  Ptr32<Ptr32<RTS_UI32>> pItfRef;
  RTS_RESULT Result;
} tagplcshellregister_struct;
typedef struct {
  Ptr32<Ptr32<RTS_UI32>> pItfRef;
  RTS_RESULT Result;
} tagplcshellunregister_struct;
typedef struct {
  Ptr32<char> pszText;
  RTS_UI32 ulPage;
  RTS_RESULT Result;
} tagplcshellappend_struct;
typedef struct {
  RTS_UI32 ulPage;
  RTS_RESULT Result;
} tagplcshellskip_struct;
typedef struct {
  RTS_RESULT Result;
} tagplcshellseteof_struct;
static_assert(sizeof(tagplcshellregister_struct) == 16, "IEC record of plcshellregister");

#define CMPPLCSHELL_EXPORTS(E) \
  E(plcshellregister, 0, 0)    \
  E(plcshellunregister, 0, 0)  \
  E(plcshellappend, 0, 0)      \
  E(plcshellskip, 0, 0)        \
  E(plcshellseteof, 0, 0)
