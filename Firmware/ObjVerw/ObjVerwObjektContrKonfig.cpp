// The registry's configuration: objects counted and parameter values
// written from the application's I/O configuration, failed writes
// reported.
#include <cstring>
#include <vector>

#include "Diag.h"
#include "FileSysRecordFile.h"
#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "Kel7Par.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwRuntime.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kDebugComponent = 44;
constexpr int kDebugModule = 2;
constexpr int kCodeFaultyConfig = 149;
constexpr int kCodeFaultyParFile = 150;
constexpr int kCodeFaultyObjType = 153;
constexpr int kCodeFaultyParAdr = 147;
constexpr int kCodeFaultyParType = 148;
constexpr int kCodeBadParValue = 152;
// The positive numbers above are message codes for the diagnosis, the negative ones are results.
// This one and the next never leave ParSetzenVez2 as a return value; they show up only inside the
// text that ProcessResultSetPar builds.
constexpr int kErrNoMethod = -204;
constexpr int kErrSize = -104;
constexpr int32_t kErrNoHeader = -1130;
constexpr int32_t kErrKonfigVersion = -211;
constexpr int32_t kErrParVersion = -212;
constexpr int32_t kErrParFile = -206;
constexpr int32_t kRecordFileVersion = 2;
// "Ergebnis von TestPar=" on the console.
constexpr uint32_t kTestSwitchTestPar = 0x01000000;
constexpr uint16_t kTypeArray = 26;
// Where the checksum of a file starts: the last byte of its header area.
constexpr long kCheckSumStart = 73;

// Written by their device components themselves.
constexpr uint32_t kSkipModuleTypes[] = {
    0x8086, 0x8017, 0x800C, 0x8072, 0x802B, 0x802C, 0x8053, 0x8073, 0x8074, 0x8075, 0x1000,
    0x803E, 0x808D, 0x808F, 0x8091, 0x8090, 0x8092, 0x808E, 0x8093, 0x8066, 0x808C, 0x8094,
    0x8084, 0x8097, 0x8087, 0x806D, 0x8027, 0x806E, 0x806F, 0x8028, 0x8039,
};

// Module type 0x8040 is not in the list, so only the three parameters of its instance 0 are held
// back: parameter 4 of instance 1 is still written. A listed type is held back with all its
// instances and parameters.
bool Skipped(const S_LogicalAddress& st) {
  // Parameters 3 to 5 of the first on-board digital output.
  if (st.ulModuleType == 0x8040 && st.ulInstance == 0 && st.ulParameterId >= 3 && st.ulParameterId <= 5) return true;
  for (uint32_t ul : kSkipModuleTypes)
    if (ul == st.ulModuleType) return true;
  return false;
}

// With the registry's debug lines on, each object waits a millisecond's
// worth of ticks so that the debug output keeps up.
void DebugPace() {
  // Waits only at level 8 or above and with mask bit 0 clear, so a run without these debug lines
  // loses no time per object or parameter.
  if (CL_GlobalDebug::GetModuleLevel(kDebugComponent, kDebugModule) >= 8 &&
      (CL_GlobalDebug::GetModuleMask(kDebugComponent, kDebugModule) & 1) == 0)
    taskDelay(sysClkRateGet() / 1000);
}

// Messages are dropped while the diagnosis object does not exist, so callers need no check of
// their own.
void Diag(int lCode, const char* pcText) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(lCode, 0, pcText);
}

}  // namespace

// Counting adds to whatever ulActualCount holds, so the counts must be zero beforehand, as
// TestKonfig makes them. With a count left at 3, instance 0 would not match and the type would be
// reported as having a gap.
int32_t CL_ObjVerwObjektContr::KonfigDateiAuswerten(CL_FileSysKonfigFile*) {
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return 0;
  // One flag per table row, under the same index as the row. The empty parentheses set them all to
  // false; without them the flags would start with arbitrary values.
  bool* pbGaps = new bool[pTarget->ulConfigableObjectCount]();
  int32_t lResult = 0;
  if (RuntimeReady()) {
    ObjVerwRuntime().ResetReadObjNameIndex();
    bool bMore = true;
    while (bMore) {
      S_LogicalAddress st{};
      char* pcName = nullptr;
      int lLength = 0;
      // The flag is stored before the name is looked at, so an entry delivered together with false
      // is still counted. An entry without a name is skipped, and the continue goes through the
      // loop condition, so it can also end the loop.
      bMore = ObjVerwRuntime().GetObjNameWithLogAdr(&st, &pcName, &lLength);
      if (pcName == nullptr) continue;
      if (CL_GlobalDebug::m_bGlobalDebug)
        CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__,
                                "stLogAdr.ulModuleType 0x%x pcNameVez2 %s lSizeOfName %d\n", st.ulModuleType, pcName,
                                lLength);
      SetConfigObjCountCheckLogAdrGap(pbGaps, lResult, st);
      DebugPace();
    }
  }
  // With no boot application loaded the limits are not applied, so types that have a minimum are
  // neither raised to it nor reported.
  if (s_iSuccessfullyLoadedBootApps != 0) {
    const int32_t l = TestMinMaxObjekte();
    if (lResult == 0) lResult = l;
  }
  delete[] pbGaps;
  return lResult;
}

// Returns 0 on every path; what it finds shows in the counts, the gap flags and the diagnosis.
// Instances 0, 1, 3, 2 give a count of 2: 3 sets the flag, and 2 is then refused although it
// equals the count.
int32_t CL_ObjVerwObjektContr::SetConfigObjCountCheckLogAdrGap(bool* pbGaps, int32_t, S_LogicalAddress stLogAdr) {
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return 0;
  for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
    S_OBJVERW_CONFIGABLE_OBJECT& st = pTarget->arrConfigableObjects.get()[i];
    if (st.ulConTypeCode != stLogAdr.ulModuleType) continue;
    // Instances must come as 0, 1, 2 ...; after a gap the type counts no
    // further.
    if (!pbGaps[i] && st.ulActualCount == stLogAdr.ulInstance) {
      st.ulActualCount++;
    } else if (!pbGaps[i]) {
      // The flag also limits the report to one message per type and run. A duplicate lands here
      // too: after instance 0 the count is 1, so a second 0 does not match.
      pbGaps[i] = true;
      char ac[40];
      snprintf(ac, sizeof ac, "%s Gap", st.pcTypeName.get());
      Diag(kCodeFaultyConfig, ac);
    }
    if (g_ulKel7TestSwitch & 0x10000000u)
      printf("KonfigDateiAuswerten Typ gefunden %s pConfigableObject->ulActualCount %u stLogAdr.ulModuleType%x "
             "arrbObjGaps[ulObjIndex] %s\n",
             st.pcTypeName.get(), st.ulActualCount, stLogAdr.ulModuleType, pbGaps[i] ? "true" : "false");
    // The first row with the type code ends the search.
    return 0;
  }
  // Reached when no row carries the module type; no count has changed then.
  char ac[20];
  snprintf(ac, sizeof ac, "L=%08X", stLogAdr.ulModuleType);
  Diag(kCodeFaultyObjType, ac);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__, "wrong Typecode stLogAdr.ulModuleType 0x%x\n",
                            stLogAdr.ulModuleType);
  return 0;
}

// Forces each count into its row's limits and reports each correction. The last violation decides
// the result: a -208 from one row is replaced by a -209 from a later one.
int32_t CL_ObjVerwObjektContr::TestMinMaxObjekte() {
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return 0;
  int32_t lResult = 0;
  for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
    S_OBJVERW_CONFIGABLE_OBJECT& st = pTarget->arrConfigableObjects.get()[i];
    char ac[48];
    // The minimum comes first, so a raised count is still held against the maximum. With a minimum
    // of 1 and nothing configured, the count becomes 1 and the result -208.
    if (st.ulActualCount < st.ulCountMin) {
      snprintf(ac, sizeof ac, "%s <min", st.pcTypeName.get());
      Diag(kCodeFaultyConfig, ac);
      st.ulActualCount = st.ulCountMin;
      lResult = -208;
    }
    if (st.ulActualCount > st.ulCountMaxMax) {
      snprintf(ac, sizeof ac, "%s%u>%u", st.pcTypeName.get(), st.ulActualCount, st.ulCountMaxMax);
      Diag(kCodeFaultyConfig, ac);
      st.ulActualCount = st.ulCountMaxMax;
      lResult = -209;
    }
  }
  return lResult;
}

int32_t CL_ObjVerwObjektContr::ParDateiAuswerten(CL_FileSysParFile*) { return ParSetzenVez2(); }

// A refused value is reported and the loop goes on with the next, so one bad parameter does not
// keep the others from being written. The result is therefore 0 even after refusals.
int32_t CL_ObjVerwObjektContr::ParSetzenVez2() {
  if (!RuntimeReady()) return 0;
  ObjVerwRuntime().ResetReadParameterIndex();
  bool bMore = true;
  while (bMore) {
    // Set afresh in each round, so a call that delivers nothing leaves the pointer null and the
    // entry is skipped instead of the previous value being written again.
    S_LogicalAddress st{};
    void* pValue = nullptr;
    uint16_t usSize = 0, usType = 0;
    bMore = ObjVerwRuntime().GetParameterWithLogAdr(&st, &pValue, &usSize, &usType) != 0;
    if (usType == kTypeArray || pValue == nullptr || Skipped(st)) continue;
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__,
                              "stLogAdr.ulModuleType 0x%x stLogAdr.ulInstance 0x%x pValue 0x%x uwSizeOfValue %d "
                              "uwDataType %d\n",
                              st.ulModuleType, st.ulInstance,
                              static_cast<unsigned>(reinterpret_cast<uintptr_t>(pValue)), usSize, usType);
    DebugPace();
    const int32_t l = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st);
    if (ErmittleSchreibMethInstanz(l) == nullptr) {
      // A read-only parameter is configured but never written.
      if (ErmittleLeseMethInstanz(l) == nullptr) ProcessResultSetPar(kErrNoMethod, l);
      continue;
    }
    CL_Kel7Par* pPar = ErmittleParInstanz(l);
    // The address has a write method but no parameter object, so its size cannot be compared; it
    // is reported like a missing method.
    if (pPar == nullptr) {
      ProcessResultSetPar(kErrNoMethod, l);
    } else if (pPar->GibGroesse() != usSize) {
      ProcessResultSetPar(kErrSize, l);
    } else {
      ProcessResultSetPar(SchreibParGefunden(l, pValue), l);
    }
  }
  return 0;
}

// Picks the message by the kind of failure: 152 for the value ranges and codes listed below, 148
// for -207, and 147 for the rest.
void CL_ObjVerwObjektContr::ProcessResultSetPar(int32_t lResult, int32_t lLogAdr) {
  if (lResult == 0) return;
  char ac[100];
  const bool bValue =
      (lResult <= -1000 && lResult >= -1005) || (lResult <= -1020 && lResult >= -1029) || lResult == -103 || lResult == -107;
  if (bValue || lResult == -207) {
    snprintf(ac, sizeof ac, "L=%08X", static_cast<unsigned>(lLogAdr));
    Diag(bValue ? kCodeBadParValue : kCodeFaultyParType, ac);
    return;
  }
  // Only this message carries the result, cut to its low 16 bits in hexadecimal: -204 appears as
  // ff34, -104 as ff98.
  snprintf(ac, sizeof ac, "%4xL=%08X", static_cast<unsigned>(lResult) & 0xFFFFu, static_cast<unsigned>(lLogAdr));
  Diag(kCodeFaultyParAdr, ac);
}

// Adds the words modulo 2^32. Putting each word together from bytes makes the sum independent of
// the processor's byte order: 01 02 00 00 counts as 513. A file of 82 bytes has 9 from the start
// offset on, so two words count and the last byte does not. Without a file, or with one that ends
// before the first full word, the sum is 0.
uint32_t CL_ObjVerwObjektContr::GetCheckSum(FILE* pFile) {
  if (pFile == nullptr) return 0;
  const long lPos = ftell(pFile);
  uint32_t ulSum = 0;
  if (fseek(pFile, kCheckSumStart, SEEK_SET) == 0) {
    uint8_t auc[4];
    // Bytes that do not fill a last word do not count.
    while (fread(auc, 1, sizeof auc, pFile) == sizeof auc)
      ulSum += static_cast<uint32_t>(auc[0]) | (static_cast<uint32_t>(auc[1]) << 8) |
               (static_cast<uint32_t>(auc[2]) << 16) | (static_cast<uint32_t>(auc[3]) << 24);
  }
  // Besides restoring the position, a successful seek clears the end-of-file mark left by the
  // loop, so the caller can read on.
  fseek(pFile, lPos, SEEK_SET);
  return ulSum;
}

// ---- record files on the card ------------------------------------------------------------------

int32_t CL_ObjVerwObjektContr::TestKonfigVersion(const CL_FileSysHeader* pHeader) {
  if (pHeader == nullptr) return kErrNoHeader;
  return pHeader->m_lTypVersion == kRecordFileVersion ? 0 : kErrKonfigVersion;
}

// Unlike TestKonfigVersion, a missing header and a wrong version give the same code here.
int32_t CL_ObjVerwObjektContr::TestParVersion(const CL_FileSysHeader* pHeader) {
  return pHeader != nullptr && pHeader->m_lTypVersion == kRecordFileVersion ? 0 : kErrParVersion;
}

int32_t CL_ObjVerwObjektContr::TestDuplicateInt32(CL_FileSysParFile*, int32_t, int32_t, const char*, int32_t, int32_t,
                                                  int32_t) {
  return 0;
}

bool CL_ObjVerwObjektContr::TestKonfig(const char* pcPath) {
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return false;
  // Held from before the counts are zeroed until they are restored, so whoever takes the same
  // semaphore never sees the test's counts. A return added in between would leave it taken and the
  // counts changed.
  semTake(m_pSemParZugriff, WAIT_FOREVER);
  // The counts of the running system are only borrowed for the test.
  const uint32_t ulRows = pTarget->ulConfigableObjectCount;
  std::vector<uint32_t> vSaved(ulRows);
  for (uint32_t i = 0; i < ulRows; i++) {
    vSaved[i] = pTarget->arrConfigableObjects.get()[i].ulActualCount;
    pTarget->arrConfigableObjects.get()[i].ulActualCount = 0;
  }
  int32_t lResult = 0;
  if (RuntimeReady()) {
    lResult = KonfigDateiAuswerten(nullptr);
  } else {
    CL_FileSysKonfigFile file(pcPath);
    // The reader's status is checked before the version, because the header of a file that could
    // not be read says nothing.
    if (file.m_lStatus != 0) {
      Diag(kCodeFaultyConfig, "corrupt file");
      lResult = file.m_lStatus;
    } else if (TestKonfigVersion(&file) != 0) {
      Diag(kCodeFaultyConfig, "Konfigdateityp");
      lResult = kErrKonfigVersion;
    } else {
      lResult = KonfigDateiAuswerten(&file);
    }
  }
  // Runs after success and failure alike, and also undoes the corrections TestMinMaxObjekte made
  // to the counts.
  for (uint32_t i = 0; i < ulRows; i++) pTarget->arrConfigableObjects.get()[i].ulActualCount = vSaved[i];
  semGive(m_pSemParZugriff);
  return lResult == 0;
}

bool CL_ObjVerwObjektContr::TestPar(const char* pcPath) {
  CL_FileSysParFile file(pcPath);
  int32_t lResult = file.m_lStatus;
  if (lResult != 0) {
    Diag(kCodeFaultyParFile, "corrupt file");
  } else if ((lResult = TestParVersion(&file)) != 0) {
    Diag(kCodeFaultyParFile, "bad version");
  }
  if (g_ulKel7TestSwitch1 & kTestSwitchTestPar) printf("Ergebnis von TestPar=%d\n", static_cast<int>(lResult));
  return lResult == 0;
}

int32_t CL_ObjVerwObjektContr::ParSetzenCom(const char* pcPath) {
  CL_FileSysParFile file(pcPath);
  // With the runtime ready the file's status does not matter: a faulty file gives no -206, and
  // refused parameters show only in the diagnosis.
  if (RuntimeReady()) {
    ParDateiAuswerten(nullptr);
    return 0;
  }
  if (file.m_lStatus != 0) {
    Diag(kCodeFaultyParFile, "corrupt file");
    return kErrParFile;
  }
  if (TestParVersion(&file) != 0) {
    Diag(kCodeFaultyParFile, "Pardateityp");
    return kErrParFile;
  }
  return ParDateiAuswerten(&file);
}
