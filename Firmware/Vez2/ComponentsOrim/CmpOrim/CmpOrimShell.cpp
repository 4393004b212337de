/*
 * Prints the I/O configuration to the console and switches the debug output of one module, through
 * plain C functions. The Show functions nest: a task map leads to connector maps, channel maps and
 * parameters, and a connector to its parameter list. The iterator tests step through the driver
 * behind g_pCIoDrvOrim, which keeps the position between calls, so a full run has to reset it
 * first. A missing driver or list shortens the output and is not reported as an error.
 */
#include "CmpOrimShell.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "CmpOrimBase.h"
#include "GlobalDebug.h"
#include "IoDrvOrim.h"
#include "Kel7Identifizierbar.h"
#include "UtilityORIMHexDump.h"
#include "Vez2.h"

// Belongs to the list pointer below; VezShowConfigConnectorMap trusts the count as soon as the
// pointer is set, so the two have to be changed together.
int32_t g_lConfigConnectorMapCount = 0;
IoConfigConnectorMap* g_pConfigConnectorMapList = nullptr;

namespace {

constexpr unsigned char kDebugComponent = 73;
constexpr unsigned char kDebugModule = 1;
// Start of the field-bus output when VezShowConfigProfibus is called with address 0.
constexpr int32_t kProfibusLogAdr = 0x4A010000;
constexpr int kTestSysEventLines = 10000;
// Handed to printf as the format itself, so it must stay free of percent signs.
const char kLine20[] = "____________________\n";

// Makes a pointer fit %x, which takes an unsigned int. Where pointers have 64 bits only the lower
// 32 are shown, so the output is for reading and cannot be turned back into a pointer.
unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The connector types of the field-bus card that carry inputs and
// sub-indexes.
bool FieldBusType(int lType) { return lType == 32 || lType == 33 || lType == 36; }

// The type names of the codes 13, 17 to 21, 23 to 26 and 28 to 37.
const char* TypeName(int lType) {
  switch (lType) {
    case 13: return "TYPE_VEZ2_ULINT ";
    case 17: return "TYPE_VEZ2_WSTRING ";
    case 18: return "TYPE_VEZ2_TIME ";
    case 19: return "TYPE_VEZ2_DATE ";
    case 20: return "TYPE_VEZ2_DATEANDTIME ";
    case 21: return "TYPE_VEZ2_TIMEOFDAY ";
    case 23: return "TYPE_VEZ2_REFERENCE ";
    case 24: return "TYPE_VEZ2_SUBRANGE ";
    case 25: return "TYPE_VEZ2_ENUM ";
    case 26: return "TYPE_VEZ2_ARRAY ";
    case 28: return "TYPE_VEZ2_USERDEF ";
    case 29: return "TYPE_VEZ2_INTERFACE ";
    case 30: return "TYPE_VEZ2_NONE ";
    case 31: return "TYPE_VEZ2_ANY ";
    case 32: return "TYPE_VEZ2_ANYBIT ";
    case 33: return "TYPE_VEZ2_ANYDATE ";
    case 34: return "TYPE_VEZ2_ANYINT ";
    case 35: return "TYPE_VEZ2_ANYNUM ";
    case 36: return "TYPE_VEZ2_ANYREAL ";
    case 37: return "TYPE_VEZ2_LTIME ";
    default: return nullptr;
  }
}

// Copies instead of casting the pointer, because a parameter value need not be aligned for T. The
// caller must make sure that sizeof(T) bytes can be read.
template <class T>
T ValueAs(const void* p) {
  T v{};
  memcpy(&v, p, sizeof v);
  return v;
}

// A value by its size, as the parameter scan and the parameter step show it.
void ShowValueBySize(const void* pValue, uint16_t usSize) {
  if (pValue == nullptr) return;
  switch (usSize) {
    case 2: printf("WordValue 0x%x \n", ValueAs<uint16_t>(pValue)); break;
    case 4: printf("DwordValue 0x%x \n", ValueAs<uint32_t>(pValue)); break;
    case 1: printf("ByteValue 0x%x \n", ValueAs<uint8_t>(pValue)); break;
    // The text ends at its first zero byte or after usSize bytes, whichever comes first, so it
    // needs no terminator.
    default: printf("StringValue %.*s \n", static_cast<int>(strnlen(static_cast<const char*>(pValue), usSize)),
                    static_cast<const char*>(pValue));
  }
}

void ShowAddress(const char* pcPrefix, const S_LogicalAddress& st) {
  printf("%s.ulInstance       %x\n", pcPrefix, st.ulInstance);
  printf("%s.ulModuleType     %x\n", pcPrefix, st.ulModuleType);
  printf("%s.ulParameterId    %x\n", pcPrefix, st.ulParameterId);
}

// Accepts null: ShowConnector then prints the address 0 and the parameter list prints nothing.
void ShowConnectorWith(IoConfigConnector* pConnector, bool bParameters) {
  ShowConnector(pConnector);
  if (bParameters) ShowAllConnectorParameter(pConnector);
}

// One level of the field-bus tree below pFather, and the levels below it.
void ShowProfibusLevel(IoConfigConnector* pFather, int lLevel, bool bParameters) {
  static const char* const kCount[] = {"MasterNodsCount", "SlaveNodsCount", "SlaveToModuleNodsCount",
                                       "SlaveModuleNodsCount"};
  static const char* const kChild[] = {"Master", "Slaves", "SlaveToModule", "SlaveModule"};
  // Both name tables have four entries, so level 4 must end here before it is used as an index.
  // This also bounds the depth of the recursion.
  if (lLevel >= 4 || g_pCIoDrvOrim == nullptr) return;
  std::vector<IoConfigConnector*> children;
  g_pCIoDrvOrim->IGetChildConnectorList(pFather, &children);
  // Printed for an empty level too, so a count of 0 shows that the search got this far.
  printf("______%s %d\n", kCount[lLevel], static_cast<int>(children.size()));
  for (IoConfigConnector* p : children) {
    printf("______%s\n", kChild[lLevel]);
    ShowConnectorWith(p, bParameters);
    ShowProfibusLevel(p, lLevel + 1, bParameters);
  }
}

// A negative level or mask leaves that setting as it is. The mask comes as 64 bits so that a value
// such as 0xFFFFFFDF stays positive and differs from -1; in 32 signed bits it would be negative
// and be skipped. The global switch is set on each call.
int SetDebug(bool bOn, int lLevel, int64_t llMask) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  if (lLevel >= 0) CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, static_cast<unsigned char>(lLevel));
  if (llMask >= 0) CL_GlobalDebug::SetModuleMask(kDebugComponent, kDebugModule, static_cast<uint32_t>(llMask));
  return 0;
}
constexpr int kUnchanged = -1;

// Repeats a step from a reset until it answers 0.
template <class FReset, class FStep>
int TestAll(FReset reset, FStep step) {
  if (g_pCIoDrvOrim == nullptr) return 0;
  reset();
  while (step() != 0) {
  }
  return 0;
}

}  // namespace

extern "C" {

// ---- connectors and parameters -----------------------------------------------------

int ShowConnector(IoConfigConnector* pConnector) {
  printf("pConnector 0x%x \n", Hex(pConnector));
  if (pConnector == nullptr) return 0;
  uint32_t ulLogAdr = 0;
  char* pcTypeName = nullptr;
  if (g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->GetLogAdrFromConnector(pConnector, &ulLogAdr))
    printf("pConnector->lLogAdr 0x%x ", ulLogAdr);
  if (g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->GetObjTypeNameFromConnector(pConnector, &pcTypeName)) {
    printf("Name %s ", pcTypeName);
    printf("TypeName %s \n", pcTypeName);
  }
  printf("pConnector->dwFlags 0x%x \n", pConnector->dwFlags);
  printf("pConnector->dwNumOfParameters %d \n", static_cast<int>(pConnector->dwNumOfParameters));
  printf("pConnector->hIoDrv 0x%x \n", pConnector->hIoDrv);
  printf("pConnector->pFather 0x%x \n", pConnector->pFather.raw());
  printf("pConnector->pParameterList 0x%x \n", pConnector->pParameterList.raw());
  // The label says wDummy, but the value shown is the field wOptions.
  printf("pConnector->wDummy 0x%x \n", pConnector->wOptions);
  printf("pConnector->wType 0x%x", pConnector->wType);
  // The line above has no newline, so each branch ends it, the default included.
  switch (pConnector->wType) {
    case 32: printf("        Profbus_Master \n"); break;
    case 33: printf("        Profbus_Slave \n"); break;
    case 35: printf("        Profbus_Mod_Master \n"); break;
    case 36: printf("        Profbus_Mod_Slave \n"); break;
    default: printf("\n"); break;
  }
  return 0;
}

// Shows one parameter, with its value read according to wType. lConnectorType only decides whether
// the field-bus lines appear; a caller that does not know the type passes 0.
int ShowConnectorParameter(IoConfigParameter* pParameter, int lConnectorType) {
  printf("pParameter=0x%x\n", Hex(pParameter));
  if (pParameter == nullptr) return 0;
  if (FieldBusType(lConnectorType)) {
    printf("Index 0x%x SubIndex 0x%x\n", 0, 0);
    printf("NumberOfInputs\n");
  }
  printf("par->dwParameterId 0x%x \n", pParameter->dwParameterId);
  printf("par->dwValue 0x%x \n", pParameter->dwValue);
  // Gives the place where the value really lies, which the typed output below reads; dwValue above
  // is shown raw.
  const void* p = CL_CmpOrimBase::ParameterValue(pParameter);
  // Never past the bytes the value holds.
  const uint32_t ulHeld = p != nullptr ? CL_CmpOrimBase::ParameterValueBytes(pParameter) : 0;
  // The smaller of the declared length in bits / 8 and the bytes held: 80 bits with 4 bytes held
  // dump 4, not 10. Without a value ulHeld is 0, so the dump length is 0 as well.
  const int32_t lDumpBytes = static_cast<int32_t>(pParameter->wLen / 8u < ulHeld ? pParameter->wLen / 8u : ulHeld);
  const int lType = pParameter->wType;
  auto dump = [&](const char* pcLine) {
    printf("%s\n", pcLine);
    CL_UtilityORIMHexDump::ToScreen(p, lDumpBytes);
  };
  // A value the record does not hold: the type line alone.
  const bool bValue = p != nullptr;
  switch (lType) {
    case 0: if (bValue) printf("TYPE_BOOL 0x%x \n", ValueAs<uint8_t>(p)); break;
    case 1: if (bValue) printf("TYPE_BIT 0x%x \n", ValueAs<uint8_t>(p)); break;
    case 2: if (bValue) printf("TYPE_BYTE 0x%x \n", ValueAs<uint8_t>(p)); break;
    case 3: if (bValue) printf("TYPE_WORD 0x%x \n", ValueAs<uint16_t>(p)); break;
    case 4: if (bValue) printf("TYPE_DWORD 0x%x \n", ValueAs<uint32_t>(p)); break;
    // Signed types are read as unsigned of the same width, so that no sign extension shows in the
    // hex output: -1 appears as 0xff here and as 0xffff for the 16-bit type.
    case 6: if (bValue) printf("TYPE_VEZ2_SINT 0x%x \n", ValueAs<uint8_t>(p)); break;
    case 7: if (bValue) printf("TYPE_VEZ2_INT 0x%x \n", ValueAs<uint16_t>(p)); break;
    case 8: if (bValue) printf("TYPE_VEZ2_DINT 0x%x \n", ValueAs<uint32_t>(p)); break;
    case 10: if (bValue) printf("TYPE_VEZ2_USINT 0x%x \n", ValueAs<uint8_t>(p)); break;
    case 11: if (bValue) printf("TYPE_VEZ2_UINT 0x%x \n", ValueAs<uint16_t>(p)); break;
    case 12: if (bValue) printf("TYPE_VEZ2_UDINT 0x%x \n", ValueAs<uint32_t>(p)); break;
    case 14: if (bValue) printf("TYPE_VEZ2_REAL %f \n", static_cast<double>(ValueAs<float>(p))); break;
    case 15: if (bValue) printf("TYPE_VEZ2_LREAL %f \n", ValueAs<double>(p)); break;
    case 16:
      if (bValue) {
        // Never past the value's bytes: the text need not end inside them.
        printf("TYPE_VEZ2_STRING %.*s \n", static_cast<int>(strnlen(static_cast<const char*>(p), ulHeld)),
               static_cast<const char*>(p));
      }
      break;
    case 22: if (bValue) printf("TYPE_VEZ2_POINTER 0x%x \n", ValueAs<uint8_t>(p)); break;
    // Codes 5 and 9 share one label and are dumped as bytes, so the label does not tell them
    // apart; the wType line below does.
    case 5:
    case 9: dump("TYPE_LWORD "); break;
    // Types with a name but no output format of their own are dumped under that name, and unknown
    // codes under the fallback text.
    default: dump(TypeName(lType) != nullptr ? TypeName(lType) : "Type not suopported "); break;
  }
  printf("par->wType 0x%x \n", pParameter->wType);
  printf("par->wLen %d \n", pParameter->wLen);
  printf("par->dwFlags 0x%x \n", pParameter->dwFlags);
  printf("par->dwDriverSpecific 0x%x \n", pParameter->dwDriverSpecific);
  return 0;
}

int ShowAllConnectorParameter(IoConfigConnector* pConnector) {
  if (pConnector == nullptr) return 0;
  IoConfigParameter* pList = pConnector->pParameterList.get();
  // The list is tested along with the index, so a connector that states a count but has no list
  // prints nothing.
  for (uint32_t i = 0; pList != nullptr && i < pConnector->dwNumOfParameters; i++) {
    printf("______\n");
    printf("lParIndex %d \n", static_cast<int>(i));
    ShowConnectorParameter(&pList[i], pConnector->wType);
  }
  return 0;
}

// Shows one mapping between a parameter and an IEC address, followed by the mapped parameter if
// there is one.
int ShowChannelMapList(IoConfigChannelMap* pChannelMap) {
  printf("ChannelMapList 0x%x \n", Hex(pChannelMap));
  if (pChannelMap == nullptr) return 0;
  printf("Pointer auf Parameter 0x%x \n", pChannelMap->pParameter.raw());
  printf("Pointer auf IEC-Adresse 0x%x \n", pChannelMap->pbyIecAddress.raw());
  printf("ParameterBitOffset %d \n", pChannelMap->wParameterBitOffset);
  printf("IecAddressBitOffset %d \n", pChannelMap->wIecAddressBitOffset);
  printf("Size %d \n", pChannelMap->wSize);
  printf("DriverSpecific 0x%X \n", pChannelMap->dwDriverSpecific);
  // The channel map does not tell the connector's type, so 0 is passed and the field-bus lines are
  // left out.
  if (pChannelMap->pParameter) ShowConnectorParameter(pChannelMap->pParameter.get(), 0);
  return 0;
}

// Shows the map's own fields only. Its channels are walked by VezShowConfigTaskMap, so a direct
// call does not list them.
int ShowConnectorMapList(IoConfigConnectorMap* pConnectorMap) {
  printf("ConnectorMapList 0x%x \n", Hex(pConnectorMap));
  if (pConnectorMap == nullptr) return 0;
  printf("Pointer auf Connector 0x%x \n", pConnectorMap->pConnector.raw());
  printf("IoMgrSpecific %d \n", static_cast<int>(pConnectorMap->dwIoMgrSpecific));
  printf("NumOfChannels %d \n", static_cast<int>(pConnectorMap->dwNumOfChannels));
  printf("Pointer auf ChannelMapList 0x%x \n", pConnectorMap->pChannelMapList.raw());
  return 0;
}

// Prints nothing at all for null, unlike the two map functions above, which still show the
// address.
int ShowConfigTaskMap(IoConfigTaskMap* pTaskMap) {
  if (pTaskMap == nullptr) return 0;
  printf("TaskId %d \n", static_cast<int>(pTaskMap->dwTaskId));
  printf("Type %d \n", pTaskMap->wType);
  printf("NumOfConnectorMap %d \n", pTaskMap->wNumOfConnectorMap);
  printf("Pointer auf ConnectorMapList 0x%x \n", pTaskMap->pConnectorMapList.raw());
  return 0;
}

// ---- the configuration ------------------------------------------------------------

static int ShowConfigConnectors(bool bParameters) {
  const int n = CL_Vez2::GetConnectorCount();
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  printf("g_pCIoDrvOrim->GetConnectorCount %d \n", pList != nullptr ? n : 0);
  for (int i = 0; pList != nullptr && i < n; i++) {
    printf(kLine20);
    printf("lConnectorIndex %d \n", i);
    ShowConnectorWith(&pList[i], bParameters);
  }
  return 0;
}

int VezShowConfigConnectors(void) { return ShowConfigConnectors(false); }

// Same walk as VezShowConfigConnectors, but with every connector's parameters, so the output is
// much longer.
int VezShowConfig(void) { return ShowConfigConnectors(true); }

// Three nested loops: task maps, their connector maps, and the channel maps of those. Each level
// tests its list pointer, so a missing inner list only shortens the output of its own branch.
int VezShowConfigTaskMap(void) {
  const int n = CL_Vez2::GetTaskMapListCount();
  IoConfigTaskMap* pMaps = CL_Vez2::GetTaskMapList();
  printf("GetTaskMapListCount() %d \n", pMaps != nullptr ? n : 0);
  for (int i = 0; pMaps != nullptr && i < n; i++) {
    printf(kLine20);
    printf(kLine20);
    printf("ConfigTaskMapIndex %d \n", i);
    ShowConfigTaskMap(&pMaps[i]);
    IoConfigConnectorMap* pConnectorMaps = pMaps[i].pConnectorMapList.get();
    for (int c = 0; pConnectorMaps != nullptr && c < pMaps[i].wNumOfConnectorMap; c++) {
      printf("______\n");
      printf("ConnectorIndex %d \n", c);
      ShowConnectorMapList(&pConnectorMaps[c]);
      IoConfigChannelMap* pChannels = pConnectorMaps[c].pChannelMapList.get();
      for (uint32_t k = 0; pChannels != nullptr && k < pConnectorMaps[c].dwNumOfChannels; k++) {
        printf("______\n");
        printf("ChannelMapIndex %d \n", static_cast<int>(k));
        ShowChannelMapList(&pChannels[k]);
      }
    }
  }
  return 0;
}

// Lists the maps held in the two globals of this module, not those reached through the task maps,
// and leaves out their channels.
int VezShowConfigConnectorMap(void) {
  printf(kLine20);
  printf(kLine20);
  printf("g_lConfigConnectorMapCount %d \n", g_lConfigConnectorMapCount);
  for (int32_t i = 0; g_pConfigConnectorMapList != nullptr && i < g_lConfigConnectorMapCount; i++) {
    printf("lConfigConnectorMapIndex %d \n", i);
    ShowConnectorMapList(&g_pConfigConnectorMapList[i]);
  }
  return 0;
}

// Shows the connector at the given logical address and the field-bus tree below it. An address
// that leads to no connector prints only the address 0.
int VezShowConfigProfibus(int bWithParameters, int lLogAdr) {
  if (lLogAdr == 0) lLogAdr = kProfibusLogAdr;
  const S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr);
  IoConfigConnector* pConnector = CL_CmpOrimBase::GetConnectorFromLogAddr(st);
  ShowConnectorWith(pConnector, bWithParameters != 0);
  // The connector itself has been shown already, so level 0 stands for its direct children.
  if (pConnector != nullptr) ShowProfibusLevel(pConnector, 0, bWithParameters != 0);
  return 0;
}

// Finds parameters by trying addresses: up to 256 types with 256 instances of 4096 ids each, which
// is 268,435,456 lookups at worst. Even an empty configuration costs 2 instances per type, or
// 2,097,152 lookups, so a call can take long.
int VezShowLogAdrPar(void) {
  printf("VezShowLogAdrPar\n");
  if (g_pCIoDrvOrim == nullptr) return 0;
  for (uint32_t ulType = 0; ulType <= 255; ulType++) {
    for (uint32_t ulInstance = 0; ulInstance <= 255; ulInstance++) {
      bool bOneParFound = false;
      for (uint32_t ulPar = 0; ulPar <= 4095; ulPar++) {
        const S_LogicalAddress stLogAdr = {ulType, ulInstance, ulPar};
        void* pValue = nullptr;
        uint16_t uwSizeOfValue = 0, uwDataType = 0;
        // Any answer other than 0 means that this address has no parameter to show.
        if (g_pCIoDrvOrim->GetParameterFromStLogAdr(stLogAdr, &pValue, &uwSizeOfValue, &uwDataType) != 0) continue;
        bOneParFound = true;
        printf("bOneParFound       %x\n", 1);
        ShowAddress("stLogAdr", stLogAdr);
        printf("pValue        %x\n", Hex(pValue));
        printf("uwSizeOfValue %d\n", uwSizeOfValue);
        printf("uwDataType    %d\n", uwDataType);
        ShowValueBySize(pValue, uwSizeOfValue);
        printf("\n");
      }
      // The first empty instance after 0 ends the type. Instance 0 may be empty without ending it:
      // with 0 empty, 1 filled and 2 empty, instance 3 is no longer tried.
      if (ulInstance > 0 && !bOneParFound) break;
    }
  }
  return 0;
}

int ShowCIoDrvOrim(void) {
  printf("sizeof CL_IoDrvOrim %d\n", static_cast<int>(sizeof(CL_IoDrvOrim)));
  if (g_pCIoDrvOrim != nullptr) g_pCIoDrvOrim->Show();
  return 0;
}

// ---- the main driver's iterators --------------------------------------------------

int GetObjAndParentObjWithLogAdrTestOne(void) {
  if (g_pCIoDrvOrim == nullptr) return 0;
  // Both addresses are set beforehand, so a step that finds nothing does not print uninitialised
  // values.
  S_LogicalAddress stLogAdr = CL_CmpOrimBase::CreatExtLogicalAddress(0, 0, 0);
  S_LogicalAddress stParentLogAdr = CL_CmpOrimBase::CreatExtLogicalAddress(0, 0, 0);
  printf("g_pCIoDrvOrim->GetConnectorIndex() %d\n", g_pCIoDrvOrim->m_lConnectorIndex);
  const bool bResult = g_pCIoDrvOrim->GetObjAndParentObjWithStLogAdr(&stLogAdr, &stParentLogAdr);
  ShowAddress("stLogAdr", stLogAdr);
  ShowAddress("stParentLogAdr", stParentLogAdr);
  printf("bResult        %d\n", bResult ? 1 : 0);
  return bResult ? 1 : 0;
}

int GetObjAndParentObjWithLogAdrTestAll(void) {
  // The name and connector tests reset and show this same index. Single steps of the three should
  // therefore not be mixed when a complete list is wanted.
  return TestAll([] { g_pCIoDrvOrim->ResetConnectorIndex(); }, GetObjAndParentObjWithLogAdrTestOne);
}

// One step over the object names, starting wherever the connector index stands; call it through
// the TestAll variant to begin at the start.
int GetNameWithLogAdrTestOne(void) {
  if (g_pCIoDrvOrim == nullptr) return 0;
  S_LogicalAddress stLogAdr = CL_CmpOrimBase::CreatExtLogicalAddress(0, 0, 0);
  char* pcName = nullptr;
  int lSizeOfName = 0;
  printf("g_pCIoDrvOrim->GetConnectorIndex() %d\n", g_pCIoDrvOrim->m_lConnectorIndex);
  const bool bResult = g_pCIoDrvOrim->GetObjNameWithStLogAdr(&stLogAdr, &pcName, &lSizeOfName);
  ShowAddress("stLogAdr", stLogAdr);
  // Null is replaced by an empty text, because %s with a null pointer is undefined.
  printf("pcName         %s\n", pcName != nullptr ? pcName : "");
  printf("lSizeOfName    %d\n", lSizeOfName);
  printf("bResult        %x\n", bResult ? 1 : 0);
  return bResult ? 1 : 0;
}

int GetNameWithLogAdrTestAll(void) {
  return TestAll([] { g_pCIoDrvOrim->ResetConnectorIndex(); }, GetNameWithLogAdrTestOne);
}

// One step over the connectors, which also shows the address the driver returns as the next one.
int GetConnectorWithLogAdrTestOne(void) {
  if (g_pCIoDrvOrim == nullptr) return 0;
  S_LogicalAddress stLogAdr = CL_CmpOrimBase::CreatExtLogicalAddress(0, 0, 0);
  S_LogicalAddress stNextLogAdr = CL_CmpOrimBase::CreatExtLogicalAddress(0, 0, 0);
  IoConfigConnector* pConnectorOrim = nullptr;
  printf("g_pCIoDrvOrim->GetConnectorIndex() %d\n", g_pCIoDrvOrim->m_lConnectorIndex);
  const bool bResult = g_pCIoDrvOrim->GetConnectorWithStLogicalAddress(&stLogAdr, &pConnectorOrim, false, &stNextLogAdr);
  ShowAddress("stLogAdr", stLogAdr);
  ShowAddress("stNextLogAdr", stNextLogAdr);
  printf("pConnectorOrim %x\n", Hex(pConnectorOrim));
  printf("bResult        %x\n", bResult ? 1 : 0);
  return bResult ? 1 : 0;
}

int GetConnectorWithLogAdrTestAll(void) {
  return TestAll([] { g_pCIoDrvOrim->ResetConnectorIndex(); }, GetConnectorWithLogAdrTestOne);
}

// One step over the parameters. It has a position of its own, made of a connector index and a
// parameter index, so it needs ResetReadParameterIndex and not the reset of the connector tests.
int GetParameterWithLogAdrTestOne(void) {
  if (g_pCIoDrvOrim == nullptr) return 0;
  S_LogicalAddress stLogAdr = CL_CmpOrimBase::CreatExtLogicalAddress(0, 0, 0);
  void* pValue = nullptr;
  uint16_t uwSizeOfValue = 0, uwDataType = 0;
  printf("g_pCIoDrvOrim->GetParameterConnectorIndex() %d\n", g_pCIoDrvOrim->m_lParameterConnectorIndex);
  printf("g_pCIoDrvOrim->GetParameterIndex()          %d\n", g_pCIoDrvOrim->m_lParameterIndex);
  const bool bResult = g_pCIoDrvOrim->GetParameterWithStLogAdr(&stLogAdr, &pValue, &uwSizeOfValue, &uwDataType);
  ShowAddress("stLogAdr", stLogAdr);
  printf("pValue       %x\n", Hex(pValue));
  // Prints nothing when the step gave no value, so a last step without a result does not read
  // through a null pointer.
  ShowValueBySize(pValue, uwSizeOfValue);
  printf("uwSizeOfValue %d\n", uwSizeOfValue);
  printf("uwDataType %d\n", uwDataType);
  printf("bResult      %x\n", bResult ? 1 : 0);
  return bResult ? 1 : 0;
}

int GetParameterWithLogAdrTestAll(void) {
  return TestAll([] { g_pCIoDrvOrim->ResetReadParameterIndex(); }, GetParameterWithLogAdrTestOne);
}

int TriggerSysEvent(void) { return 0; }

// Writes 10000 numbered lines, 1 to 10000, without a pause; the caller is held until the last one
// is out.
int TestSysEvent(void) {
  for (int lCount = 1; lCount <= kTestSysEventLines; lCount++) printf("lCount %d\n", lCount);
  return 0;
}

// ---- debug switches of component 73, module 1 -----------------------------------------

int Vez2DebugOn(void) { return SetDebug(true, 255, kUnchanged); }
// The masks from here on each have exactly one bit cleared: 0xFFFFFFDF is all bits but bit 5. The
// level goes with the mask in the same call.
int Vez2DebugLogAdrOn(void) { return SetDebug(true, 8, 0xFFFFFFDF); }
int Vez2DebugVez2ResolveParAddr(void) { return SetDebug(true, 8, 0xFFFF7FFF); }
// Differs from Vez2DebugVez2ConfigCrc only in the level, 10 instead of 8; the mask is the same.
int Vez2DebugVez2ConfigCrc2(void) { return SetDebug(true, 10, 0xFFFFFBFF); }
int Vez2DebugVez2ConfigCrc(void) { return SetDebug(true, 8, 0xFFFFFBFF); }
int Vez2DebugVez2ScanConfig(void) { return SetDebug(true, 8, 0xFFFFF7FF); }
int Vez2DebugVez2Rest(void) { return SetDebug(true, 8, 0xFFFFEFFF); }
// Also sets g_lFirst back to 0 and keeps the present level, while POn passes the same mask with
// level 8 and does not touch g_lFirst.
int PIOn(void) {
  g_lFirst = 0;
  return SetDebug(true, kUnchanged, 0xFFFFFDFF);
}
int POn(void) { return SetDebug(true, 8, 0xFFFFFDFF); }
int Vez2DebugUpdateConfigurationLow(void) { return SetDebug(true, 8, 0xFFFFFFEF); }
// Uses the same mask as Vez2DebugUpdateConfigurationLow, with level 7 instead of 8.
int Vez2DebugUpdateConfiguration(void) { return SetDebug(true, 7, 0xFFFFFFEF); }
int Vez2DebugParaFromConnector(void) { return SetDebug(true, 8, 0xFFFEFFFF); }
int Vez2DebugEventOn(void) { return SetDebug(true, 8, 0xFFFFFF7F); }
int Vez2DebugKonfigLoggerOn(void) { return SetDebug(true, 8, 0xFFFFFEFF); }
int Vez2DebugKonfigIpAddrOn(void) { return SetDebug(true, 8, 0xFFFFFFBF); }
// Passes false to the global debug switch as well as level 0 to the module. The mask is the one
// Vez2DebugWriteParOn uses, so that call brings the same output back with level 8.
int Vez2DebugWriteParOff(void) { return SetDebug(false, 0, 0xFFFFFFFB); }
int Vez2DebugWriteParOn(void) { return SetDebug(true, 8, 0xFFFFFFFB); }
int Vez2DebugReadParOn(void) { return SetDebug(true, 8, 0xFFFFFFFD); }

}  // extern "C"
