#pragma once
// Symbolic variable access: IEC applications register their symbol
// configurations (function-block instances compiled into the application
// whose methods know the variables), and the runtime browses, reads and
// writes variables by name through calls of those methods. Clients keep
// variables in lists of their channel and read and write them through
// service group 9. The component keeps no symbol table of its own.

#include "Addr32.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpIecVarAccess 96
#define CLASSID_CCmpIecVarAccess 51
#define ITFID_ICmpIecVarAccess3 63
#define CMP_VERSION_CmpIecVarAccess 0x03040300

#define SRV_GROUP_VARACCESS 9

#define VARACC_SETTINGS_SECTION "CmpIecVarAccess"
#define VARACC_KEY_CONSISTENCY_ENABLE "ConsistencyMonitoring.Enable"
#define VARACC_KEY_CONSISTENCY_TIMEOUT "ConsistencyMonitoring.Timeout"
#define VARACC_CONSISTENCY_TIMEOUT_DEFAULT 200
// What one client (channel) may hold in lists, so that no client can take
// the memory the others and the firmware need.
#define VARACC_KEY_MAX_LISTS "Client.MaxVarLists"
#define VARACC_MAX_LISTS_DEFAULT 32
#define VARACC_KEY_MAX_VARS "Client.MaxListVariables"
#define VARACC_MAX_VARS_DEFAULT 8192
#define VARACC_KEY_MAX_COPY_BYTES "Client.MaxCopyBytes"
#define VARACC_MAX_COPY_BYTES_DEFAULT (16 * 1024 * 1024)
#define VARACC_COMPONENT_NAME "CmpIecVarAccess"

// Node kinds a symbol configuration reports.
#define VARACC_NODE_STRUCT 0x131C
#define VARACC_NODE_VARIABLE 0x060D

// Results of the service beyond the common ones.
#define ERR_VARACC_CONSISTENCY 34
#define ERR_VARACC_OTHER_NODE 0x900
#define ERR_VARACC_NO_CHILDREN 0x901
#define ERR_VARACC_CONFIG_CHANGED 0x902

// List flags.
#define VARACC_FLAG_SWAP 0x1
#define VARACC_FLAG_CONSISTENT 0x2
#define VARACC_FLAG_CHANGED_ONLY 0x4
#define VARACC_FLAG_TS_RTC 0x10000
#define VARACC_FLAG_TS_RTC_MS 0x20000
#define VARACC_FLAG_TS_MS 0x40000
#define VARACC_FLAG_TS_US 0x80000
#define VARACC_FLAG_TS_NS 0x100000

// Variable writes, as the component manager's operation switch names them.
#define VARACC_OPERATION_WRITE 4

// Where a part of a node lies; shared with IEC code.
#define VARINFO_FLAG_BIT 0x4
typedef struct tagVariableInformationStruct {
  RTS_UI16 usSize;
  RTS_UI16 usFlags;
  RTS_UI32 ulOffset;
  RTS_UI8 byBit;
  RTS_UI8 abyFill[3];
} VariableInformationStruct;
static_assert(sizeof(VariableInformationStruct) == 12, "variable information");
static_assert(offsetof(VariableInformationStruct, ulOffset) == 4, "variable information");
static_assert(offsetof(VariableInformationStruct, byBit) == 8, "variable information");

// A type description as the symbol configuration fills it; the first
// word is the type class, the meaning of the rest is the configuration's.
typedef struct tagTypeDescAsUnion {
  RTS_UI8 aby[44];
} TypeDescAsUnion;
static_assert(sizeof(TypeDescAsUnion) == 44, "type description");

// Records of the IEC-callable functions: 32-bit fields, the return last.
typedef struct {
  RTS_UI32 ulItf;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 ulReturn;
} iecvaraccregisterinstance_struct;
static_assert(sizeof(iecvaraccregisterinstance_struct) == 12, "IEC record");
typedef iecvaraccregisterinstance_struct iecvaraccregisterinstance2_struct;
typedef iecvaraccregisterinstance_struct iecvaraccregisterinstance3_struct;
typedef iecvaraccregisterinstance_struct iecvaraccregisterinstancebase_struct;
typedef struct {
  RTS_UI32 hInterface;
  RTS_UI32 ulReturn;
} iecvaraccunregisterinstance_struct;
typedef struct {
  RTS_UI32 hInterface;
  RTS_UI32 ulCRC;
  RTS_UI32 ulReturn;
} iecvaraccsetsymbolconfigcrc_struct;
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 ulReturn;
} iecvaraccgetfirstinterface_struct;
typedef iecvaraccgetfirstinterface_struct iecvaraccgetfirstinterface2_struct;
typedef struct {
  RTS_UI32 ulItf;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 ulReturn;
} iecvaraccgetnextinterface_struct;
typedef iecvaraccgetnextinterface_struct iecvaraccgetnextinterface2_struct;
typedef struct {
  RTS_UI32 hNode;
  RTS_UI32 ulReturn;
} iecvaraccinvalidatenode_struct;
static_assert(sizeof(iecvaraccunregisterinstance_struct) == 8, "IEC record");
static_assert(sizeof(iecvaraccsetsymbolconfigcrc_struct) == 12, "IEC record");
static_assert(sizeof(iecvaraccgetfirstinterface_struct) == 8, "IEC record");

// Interface handles are the registration records, list and variable
// handles the list records; nodes are the configuration's 32-bit values
// (RTS_IEC_INVALID_HANDLE for none). ICmpIecVarAccess3 in slot order.
#define CMPIECVARACCESS_API(X)                                                                             \
  X(RTS_HANDLE, IecVarAccGetFirstInterface, (RTS_RESULT * pResult), (pResult))                            \
  X(RTS_HANDLE, IecVarAccGetNextInterface, (RTS_HANDLE hItf, RTS_RESULT * pResult), (hItf, pResult))      \
  X(RTS_RESULT, IecVarAccGetApplicationName, (RTS_HANDLE hItf, char* pszName, RTS_SIZE size),            \
    (hItf, pszName, size))                                                                                 \
  X(RTS_HANDLE, IecVarAccCreateVarList,                                                                    \
    (RTS_UI32 ulChannelId, RTS_UI32 ulFlags, RTS_UI32 ulClientValue, RTS_RESULT * pResult),               \
    (ulChannelId, ulFlags, ulClientValue, pResult))                                                        \
  X(RTS_RESULT, IecVarAccDeleteVarList, (RTS_HANDLE hList), (hList))                                      \
  X(RTS_RESULT, IecVarAccDeleteVarLists, (RTS_UI32 ulChannelId), (ulChannelId))                           \
  X(RTS_RESULT, IecVarAccDeleteAllLists, (void), ())                                                      \
  X(RTS_RESULT, IecVarAccVarListGetFlags, (RTS_HANDLE hList, RTS_UI32 * pulFlags), (hList, pulFlags))     \
  X(RTS_HANDLE, IecVarAccAppendVar,                                                                        \
    (RTS_HANDLE hList, const char* pszName, RTS_UI32 ulSize, RTS_UI32 ulUserData, RTS_RESULT* pResult),   \
    (hList, pszName, ulSize, ulUserData, pResult))                                                         \
  X(RTS_RESULT, IecVarAccRemoveVar, (RTS_HANDLE hList, RTS_HANDLE hVar), (hList, hVar))                   \
  X(RTS_HANDLE, IecVarAccGetFirstVar, (RTS_HANDLE hList, RTS_RESULT * pResult), (hList, pResult))         \
  X(RTS_HANDLE, IecVarAccGetNextVar, (RTS_HANDLE hList, RTS_HANDLE hVar, RTS_RESULT * pResult),           \
    (hList, hVar, pResult))                                                                                \
  X(RTS_RESULT, IecVarAccInvalidateVar, (RTS_HANDLE hList, RTS_HANDLE hVar), (hList, hVar))               \
  X(RTS_UI32, IecVarAccReadVar,                                                                            \
    (RTS_HANDLE hVar, void* pBuffer, RTS_UI32 ulSize, RTS_UI32* pulState, int bSwap, RTS_RESULT* pResult), \
    (hVar, pBuffer, ulSize, pulState, bSwap, pResult))                                                     \
  X(RTS_RESULT, IecVarAccWriteVar,                                                                         \
    (RTS_HANDLE hVar, void* pValue, RTS_UI32 ulSize, int bSwap, RTS_RESULT* pResult),                     \
    (hVar, pValue, ulSize, bSwap, pResult))                                                                \
  X(RTS_RESULT, IecVarAccBeginVariableConfiguration, (RTS_HANDLE hItf), (hItf))                           \
  X(RTS_RESULT, IecVarAccAppendVariable, (RTS_HANDLE hItf, RTS_UI32 hNode), (hItf, hNode))               \
  X(RTS_RESULT, IecVarAccAppendVariable3, (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct * pInfo), \
    (hItf, hNode, pInfo))                                                                                  \
  X(RTS_RESULT, IecVarAccRemoveVariable, (RTS_HANDLE hItf, RTS_UI32 hNode), (hItf, hNode))               \
  X(RTS_RESULT, IecVarAccRemoveVariable3, (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct * pInfo), \
    (hItf, hNode, pInfo))                                                                                  \
  X(RTS_RESULT, IecVarAccEndVariableConfiguration, (RTS_HANDLE hItf), (hItf))                             \
  X(RTS_UI32, IecVarAccBrowseGetRoot, (RTS_HANDLE hItf, RTS_RESULT * pResult), (hItf, pResult))           \
  X(RTS_UI32, IecVarAccBrowseDown, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),               \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI32, IecVarAccBrowseUp, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),                 \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI32, IecVarAccBrowseGetNext, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),            \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI32, IecVarAccGetNode,                                                                            \
    (const char* pszName, RTS_UI32* pulOffset, RTS_HANDLE* phItf, RTS_RESULT* pResult),                   \
    (pszName, pulOffset, phItf, pResult))                                                                  \
  X(RTS_UI32, IecVarAccGetNode3,                                                                           \
    (const char* pszName, RTS_HANDLE* phItf, VariableInformationStruct* pInfo, RTS_RESULT* pResult),      \
    (pszName, phItf, pInfo, pResult))                                                                      \
  X(RTS_UI32, IecVarAccGetNodeFullPath,                                                                    \
    (RTS_HANDLE hItf, RTS_UI32 hNode, char* pszBuffer, RTS_UI32 ulSize, RTS_RESULT* pResult),             \
    (hItf, hNode, pszBuffer, ulSize, pResult))                                                             \
  X(RTS_UI32, IecVarAccGetNodeFullPath3,                                                                   \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, char* pszBuffer, RTS_UI32 ulSize,  \
     RTS_RESULT* pResult),                                                                                 \
    (hItf, hNode, pInfo, pszBuffer, ulSize, pResult))                                                      \
  X(char*, IecVarAccGetNodeName, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),                 \
    (hItf, hNode, pResult))                                                                                \
  X(char*, IecVarAccGetNodeName3,                                                                          \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct * pInfo, RTS_RESULT * pResult),           \
    (hItf, hNode, pInfo, pResult))                                                                         \
  X(RTS_UI32, IecVarAccGetAccessRights, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),          \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI8*, IecVarAccGetAddress, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),               \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI8*, IecVarAccGetAddress2,                                                                        \
    (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_RESULT * pResult), (hItf, hNode, ulOffset, pResult)) \
  X(RTS_UI8*, IecVarAccGetAddress3,                                                                        \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct * pInfo, RTS_RESULT * pResult),           \
    (hItf, hNode, pInfo, pResult))                                                                         \
  X(RTS_UI32, IecVarAccGetNodeType, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),              \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI32, IecVarAccGetSize, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult), (hItf, hNode, pResult)) \
  X(RTS_UI32, IecVarAccGetSize2,                                                                           \
    (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_RESULT * pResult), (hItf, hNode, ulOffset, pResult)) \
  X(RTS_UI32, IecVarAccGetSize3,                                                                           \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct * pInfo, RTS_RESULT * pResult),           \
    (hItf, hNode, pInfo, pResult))                                                                         \
  X(RTS_UI32, IecVarAccGetSwapSize, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),              \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI32, IecVarAccGetTypeClass, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),             \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI32, IecVarAccGetTypeClass3,                                                                      \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct * pInfo, RTS_RESULT * pResult),           \
    (hItf, hNode, pInfo, pResult))                                                                         \
  X(RTS_UI32, IecVarAccGetValue,                                                                           \
    (RTS_HANDLE hItf, RTS_UI32 hNode, void* pBuffer, RTS_UI32 ulOffset, RTS_UI32 ulSize, RTS_RESULT* pResult), \
    (hItf, hNode, pBuffer, ulOffset, ulSize, pResult))                                                     \
  X(RTS_UI32, IecVarAccGetValue3,                                                                          \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, void* pBuffer, RTS_UI32 ulSize,    \
     RTS_RESULT* pResult),                                                                                 \
    (hItf, hNode, pInfo, pBuffer, ulSize, pResult))                                                        \
  X(RTS_RESULT, IecVarAccSetValue,                                                                         \
    (RTS_HANDLE hItf, RTS_UI32 hNode, void* pValue, RTS_UI32 ulOffset, RTS_UI32 ulSize, RTS_RESULT* pResult), \
    (hItf, hNode, pValue, ulOffset, ulSize, pResult))                                                      \
  X(RTS_RESULT, IecVarAccSetValue3,                                                                        \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, void* pValue, RTS_UI32 ulSize,     \
     RTS_RESULT* pResult),                                                                                 \
    (hItf, hNode, pInfo, pValue, ulSize, pResult))                                                         \
  X(RTS_RESULT, IecVarAccSwap,                                                                             \
    (RTS_HANDLE hItf, RTS_UI32 hNode, void* pValue, RTS_UI32 ulSize, int bSwap, RTS_RESULT* pResult),     \
    (hItf, hNode, pValue, ulSize, bSwap, pResult))                                                         \
  X(RTS_RESULT, IecVarAccSwap2,                                                                            \
    (RTS_HANDLE hItf, RTS_UI32 hNode, void* pValue, RTS_UI32 ulSize, int bSwap, RTS_UI32 ulOffset,        \
     RTS_RESULT* pResult),                                                                                 \
    (hItf, hNode, pValue, ulSize, bSwap, ulOffset, pResult))                                               \
  X(RTS_RESULT, IecVarAccSwap3,                                                                            \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, void* pValue, RTS_UI32 ulSize,     \
     int bSwap, RTS_RESULT* pResult),                                                                      \
    (hItf, hNode, pInfo, pValue, ulSize, bSwap, pResult))                                                  \
  X(RTS_UI32, IecVarAccGetTypeNode, (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT * pResult),              \
    (hItf, hNode, pResult))                                                                                \
  X(RTS_UI32, IecVarAccGetTypeNode2,                                                                       \
    (RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_RESULT * pResult), (hItf, hNode, ulOffset, pResult)) \
  X(RTS_UI32, IecVarAccGetTypeNode3,                                                                       \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct * pInfo, RTS_RESULT * pResult),           \
    (hItf, hNode, pInfo, pResult))                                                                         \
  X(RTS_RESULT, IecVarAccGetTypeDesc, (RTS_HANDLE hItf, RTS_UI32 hTypeNode, TypeDescAsUnion * pDesc),     \
    (hItf, hTypeNode, pDesc))                                                                              \
  X(RTS_RESULT, IecVarAccGetAddressInfo,                                                                   \
    (RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, char* pszBuffer, RTS_UI32* pulLen), \
    (hItf, hNode, pInfo, pszBuffer, pulLen))

CMP_DECLARE_API(CMPIECVARACCESS_API)
CMP_DECLARE_ITF(ICmpIecVarAccess3, CMPIECVARACCESS_API)
CMP_DECLARE_ENTRY(CmpIecVarAccess)

// The IEC-callable functions, by name.
#define CMPIECVARACCESS_EXPORTS(E)                 \
  E(iecvaraccregisterinstance, 0, 0)               \
  E(iecvaraccregisterinstance2, 0, 0)              \
  E(iecvaraccregisterinstance3, 0, 0)              \
  E(iecvaraccregisterinstancebase, 0, 0)           \
  E(iecvaraccunregisterinstance, 0, 0)             \
  E(iecvaraccsetsymbolconfigcrc, 0xFDCEC8DA, 0x03040200) \
  E(iecvaraccgetfirstinterface, 0, 0)              \
  E(iecvaraccgetnextinterface, 0, 0)               \
  E(iecvaraccgetfirstinterface2, 0, 0)             \
  E(iecvaraccgetnextinterface2, 0, 0)              \
  E(iecvaraccinvalidatenode, 0, 0)

// List functions beyond the interface.
RTS_HANDLE IecVarAccAppendVar2(RTS_HANDLE hList, RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_UI32 ulSize,
                               RTS_UI32 ulUserData, RTS_RESULT* pResult);
RTS_HANDLE IecVarAccAppendVar3(RTS_HANDLE hList, const char* pszName, RTS_UI32 ulSize, RTS_UI32 ulUserData,
                               RTS_UI32 ulGrowth, RTS_RESULT* pResult);
RTS_RESULT IecVarAccVarListSetConfigChangedTimestamp(RTS_HANDLE hList, RTS_UI32 ulTimestamp);
RTS_RESULT IecVarAccVarListGetConfigChangedTimestamp(RTS_HANDLE hList, RTS_UI32* pulTimestamp);
RTS_RESULT IecVarAccIsVarListValid(RTS_HANDLE hList);
RTS_RESULT IecVarAccBeginAppend(RTS_HANDLE hItf);
RTS_RESULT IecVarAccEndAppend(void);
// The list's reply size estimate (0 for no list).
RTS_UI32 IecVarAccVarListGetEstimate(RTS_HANDLE hList);
// The configurations' change time stamp.
RTS_UI32 IecVarAccGetConfigChangedTimestamp(void);

// The parts of a list variable that a lookup fills; an entry of the
// optimised list parser has the same shape.
typedef struct {
  RTS_HANDLE hItf;
  RTS_UI32 hNode;
  VariableInformationStruct info;
  RTS_UI32 ulSize;
  RTS_UI32 ulUserData;
  RTS_RESULT lookupResult;
} IecVarAccVar;

#define OPTVAR_MAX_DEPTH 20
#define OPTVAR_NAME_LEN 512
typedef struct {
  RTS_UI32 ulActive;
  RTS_UI32 ulPos;
  RTS_UI32 aulPrefix[OPTVAR_MAX_DEPTH];
  RTS_UI32 ulDepth;
  const char* pszText;
  RTS_UI32 ulLen;
  IecVarAccVar entry;
  char szName[OPTVAR_NAME_LEN];
} OptVarListParser;
// The caller zeroes the parser first. GetNext gives the next entry, or
// null at the end of the text or on a fault (logged).
RTS_RESULT IecVarAccessOptVarListParserInit(OptVarListParser* pParser, const char* pszText);
IecVarAccVar* IecVarAccessOptVarListParserGetNext(OptVarListParser* pParser);

// The handler of group 9; it finishes the request itself (0), or answers
// 2 (content shorter than announced) or 770 (unknown service).
RTS_RESULT IecVarAccessServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                      PROTOCOL_DATA_UNIT pduSendBuffer);
