/*
 * Builds the table of configurable object types and answers lookups in it. The constructor
 * allocates one target description with its rows, and QuorvaneMx03SructInit fills them from the
 * constant table kQuorvaneMx03, moving type bytes into the top byte of an address. The lookups go
 * through variante, which picks the target, and ersteZeile, which returns the first matching row.
 * ulTargetCount ties it together: it stays 0 until both arrays are in place, and while it is 0
 * every lookup returns null.
 */
#include "ObjVerwObjDescSruct.h"

#include <new>

#include "Global.h"

namespace {

// INC_IN already uses all four places; a row with a fifth parent does not compile until this is
// raised.
constexpr uint32_t kHoechsteEltern = 4;

// One row as written: name, type byte, connector module type, min, usual
// and maximum count, parent type bytes, parameter count, highest id.
struct Zeile {
  const char* pcName;
  uint32_t ulTypByte;
  // 0x8000 plus the type byte in every row but KZTx00C, which has 0x1000. The code therefore has
  // to be written out and cannot be derived from the type byte.
  uint32_t ulConTypeCode;
  uint32_t ulMin;
  uint32_t ulMax;
  uint32_t ulMaxMax;
  // Unused places are 0 and end the list. Type byte 0x00 (OBJVER) can therefore not be entered as
  // a parent, and a 0 in the middle would hide the parents after it.
  uint32_t aulEltern[kHoechsteEltern];
  uint32_t ulParaMaxCount;
  // Ids may have gaps, so this can be far above the count: PROFIL has 1 parameter and a highest id
  // of 503. Neither number can replace the other.
  uint32_t ulParIdMax;
};

// Row order is the order of every walk over the types. Two rows share
// type byte 0x87; every lookup finds TVR48PS first.
constexpr Zeile kQuorvaneMx03[] = {
    {"SERC3", 0x86, 0x8086, 0, 1, 1, {0x82}, 11, 221},
    {"DRIVE", 0x39, 0x8039, 0, 100, 100, {}, 167, 242},
    {"TVR48DxS", 0x84, 0x8084, 0, 254, 254, {0x86}, 163, 242},
    {"KMR48", 0x97, 0x8097, 0, 254, 254, {0x86}, 164, 242},
    {"SERCDRV", 0x66, 0x8066, 0, 100, 100, {0x86}, 93, 242},
    {"G_PS", 0x76, 0x8076, 0, 16, 16, {}, 100, 240},
    {"TVR48PS", 0x87, 0x8087, 0, 20, 20, {0x86}, 81, 240},
    {"S3IO", 0x8C, 0x808C, 0, 255, 255, {}, 52, 220},
    {"WTQ", 0x94, 0x8094, 0, 1, 1, {0x86}, 64, 230},
    {"KZTx00C", 0x82, 0x1000, 1, 1, 1, {}, 76, 121},
    {"OBJVER", 0x00, 0x8000, 0, 1, 1, {}, 0, 0},
    {"QVNE", 0x3A, 0x803A, 0, 1, 1, {}, 89, 121},
    {"SERC", 0x02, 0x8002, 0, 1, 1, {0x82}, 19, 143},
    {"VQOUTG", 0x2E, 0x802E, 0, 1, 4, {0x2B, 0x2C}, 3, 8},
    {"VQING", 0x2D, 0x802D, 0, 1, 4, {0x2B}, 2, 19},
    {"VQMING", 0x2F, 0x802F, 0, 1, 4, {0x2C}, 2, 19},
    {"VQOUT", 0x31, 0x8031, 0, 16, 64, {0x2E}, 4, 7},
    {"GVQDIO", 0x56, 0x8056, 0, 4, 4, {}, 14, 121},
    {"VQDIO1", 0x2B, 0x802B, 0, 4, 4, {0x53}, 13, 121},
    {"VQDIOT", 0x2C, 0x802C, 0, 4, 4, {0x53}, 13, 121},
    {"VQENC1", 0x72, 0x8072, 0, 4, 4, {0x53}, 12, 121},
    {"ECON_X2", 0x73, 0x8073, 0, 1, 4, {0x72}, 1, 173},
    {"ECON_X3", 0x74, 0x8074, 0, 1, 4, {0x72}, 1, 173},
    {"ECON_X4", 0x75, 0x8075, 0, 1, 4, {0x72}, 1, 173},
    {"CAMSWI", 0x35, 0x8035, 0, 32, 255, {0x34}, 6, 6},
    {"CAMGRP", 0x33, 0x8033, 0, 2, 2, {0x82}, 14, 14},
    {"CAMTRK", 0x34, 0x8034, 0, 32, 64, {0x33}, 15, 17},
    {"COMCOM", 0x17, 0x8017, 0, 1, 1, {0x82}, 7, 7},
    {"COMIEC", 0x18, 0x8018, 0, 1, 1, {0x17}, 1, 173},
    {"G_IN", 0x3C, 0x803C, 0, 1, 1, {}, 18, 25},
    {"VQIN", 0x32, 0x8032, 0, 16, 64, {0x2D}, 2, 25},
    {"VQMIN", 0x30, 0x8030, 0, 16, 64, {0x2F}, 7, 25},
    {"M_IN1", 0x48, 0x8048, 0, 16, 16, {0x06}, 6, 25},
    {"SENCIN", 0x22, 0x8022, 0, 8, 8, {0x21}, 4, 4},
    {"IECTSK", 0x20, 0x8020, 0, 64, 64, {0x82}, 12, 12},
    {"IECPRG", 0x13, 0x8013, 0, 127, 127, {}, 0, 0},
    {"INC_OUT", 0x28, 0x8028, 0, 1, 4, {0x75}, 15, 121},
    {"INC_IN", 0x27, 0x8027, 0, 1, 13, {0x73, 0x74, 0x75, 0x82}, 19, 121},
    {"P_ENC", 0x0C, 0x800C, 0, 1, 9, {0x73, 0x74, 0x82}, 19, 121},
    {"PROFIL", 0x10, 0x8010, 0, 1, 1, {0x82}, 1, 503},
    {"VEZ", 0x12, 0x8012, 0, 1, 1, {}, 0, 0},
    {"L_ENC", 0x0D, 0x800D, 0, 200, 200, {0x82}, 35, 39},
    {"MSGLOG", 0x11, 0x8011, 0, 1, 1, {}, 0, 0},
    {"SENC", 0x21, 0x8021, 0, 16, 16, {0x82}, 3, 3},
    {"GUSV", 0x5D, 0x805D, 0, 1, 1, {}, 10, 57},
    {"USV1", 0x5E, 0x805E, 0, 1, 1, {0x82}, 5, 57},
    {"V_ENC", 0x0B, 0x800B, 0, 50, 50, {0x82}, 6, 6},
    {"SMENC", 0x54, 0x8054, 0, 16, 16, {0x82}, 2, 2},
    {"SMENCIN", 0x55, 0x8055, 0, 32, 32, {0x54}, 6, 6},
    {"WEBS", 0x1C, 0x801C, 0, 1, 1, {0x82}, 2, 2},
    {"GD_OUTG", 0x3D, 0x803D, 0, 1, 1, {}, 8, 8},
    {"D_OUTG1", 0x3E, 0x803E, 1, 1, 1, {0x82}, 5, 8},
    {"GD_OUT", 0x3F, 0x803F, 0, 16, 16, {}, 7, 7},
    {"D_OUT1", 0x40, 0x8040, 16, 16, 16, {0x3E}, 6, 7},
    {"D_ING1", 0x42, 0x8042, 1, 1, 1, {0x82}, 5, 19},
    {"D_IN1", 0x44, 0x8044, 0, 20, 20, {0x42}, 3, 25},
    {"D_FIN1", 0x45, 0x8045, 4, 4, 4, {0x42}, 6, 25},
    {"G_ING", 0x46, 0x8046, 0, 1, 1, {}, 19, 19},
    {"M_ING", 0x06, 0x8006, 1, 1, 1, {0x82}, 4, 19},
    {"A_IN", 0x09, 0x8009, 0, 2, 2, {0x82}, 2, 2},
    {"A_OUT", 0x52, 0x8052, 2, 2, 2, {0x82}, 4, 4},
    {"JQ", 0x53, 0x8053, 0, 1, 1, {0x82}, 8, 121},
    {"TEST", 0x0E, 0x800E, 0, 16, 16, {0x82}, 28, 60},
    {"NETBIOS", 0x5A, 0x805A, 0, 1, 1, {0x82}, 2, 2},
    {"SYN_M", 0x6D, 0x806D, 0, 1, 1, {0x82}, 16, 121},
    {"SYN_S", 0x6E, 0x806E, 0, 1, 1, {0x82}, 24, 135},
    {"SYN_MOD", 0x6F, 0x806F, 0, 8, 8, {0x6D}, 15, 121},
    {"SYN_DOUT", 0x70, 0x8070, 0, 1, 1, {0x6D}, 14, 30},
    {"SYN_DIN", 0x71, 0x8071, 0, 1, 1, {0x6D, 0x6E}, 34, 52},
    {"ETCATS", 0x80, 0x8080, 0, 1, 1, {}, 0, 0},
    {"ETCATSM", 0x81, 0x8081, 0, 1, 1, {}, 0, 0},
    {"PROFI_SL", 0x83, 0x8083, 0, 1, 1, {}, 0, 0},
    {"ENIP_AD", 0x85, 0x8085, 0, 1, 1, {}, 0, 0},
    {"PROFIN_C", 0x87, 0x8087, 0, 3, 3, {}, 0, 0},
    {"PROFIN_D", 0x88, 0x8088, 0, 1, 1, {}, 0, 0},
    {"PROFI_MA", 0x89, 0x8089, 0, 1, 1, {}, 0, 0},
    {"CAN_NETX", 0x8A, 0x808A, 0, 1, 1, {}, 0, 0},
    {"CANo_Man", 0x8B, 0x808B, 0, 1, 1, {}, 0, 0},
    {"TVR48IO", 0x8D, 0x808D, 0, 1, 254, {0x84}, 13, 121},
    {"M_ING4", 0x8E, 0x808E, 0, 1, 254, {0x8D}, 3, 19},
    {"D_OUTG4", 0x8F, 0x808F, 0, 1, 254, {0x8D}, 5, 8},
    {"D_ING4", 0x90, 0x8090, 0, 1, 254, {0x8D}, 3, 19},
    {"D_OUT4", 0x91, 0x8091, 0, 2, 508, {0x8F}, 6, 7},
    {"D_IN4", 0x92, 0x8092, 0, 6, 1524, {0x90}, 4, 25},
    {"M_IN4", 0x93, 0x8093, 0, 2, 508, {0x8E}, 12, 25},
    {"CANo_SL", 0x95, 0x8095, 0, 1, 1, {}, 0, 0},
    {"ENIP_SC", 0x96, 0x8096, 0, 1, 1, {}, 0, 0},
    {"CAN_FPGA", 0x98, 0x8098, 0, 1, 1, {}, 0, 0},
};
// The constructor allocates kQuorvaneMx03Rows rows and the fill loop indexes both tables up to
// that number. A row added or removed without changing the constant stops the build here.
static_assert(sizeof(kQuorvaneMx03) / sizeof(kQuorvaneMx03[0]) == CL_ObjVerwObjDescSruct::kQuorvaneMx03Rows,
              "88 object types");

uint32_t elternAnzahl(const Zeile& z) {
  // The bound is tested first, so a full list ends at 4 without reading past the array. P_ENC with
  // 0x73, 0x74, 0x82 gives 3.
  uint32_t n = 0;
  while (n < kHoechsteEltern && z.aulEltern[n] != 0) ++n;
  return n;
}

const S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* variante(const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll,
                                                    uint32_t ulHardwareType) {
  uint32_t ulIndex = CL_ObjVerwObjDescSruct::GetHwIndex(ulHardwareType);
  // Covers a null description, one whose set-up did not complete (count 0) and an empty target
  // array, so callers have only one null to test.
  if (pAll == nullptr || ulIndex >= pAll->ulTargetCount || !pAll->arrTargets) return nullptr;
  return &pAll->arrTargets.get()[ulIndex];
}

// Linear search in table order; with equal codes the earlier row wins, so moving rows can change
// what a lookup finds. The result points into the table itself, not to a copy, and a change
// through it is seen by all later lookups.
template <class Pred>
S_OBJVERW_CONFIGABLE_OBJECT* ersteZeile(const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll, uint32_t ulHardwareType,
                                        Pred pred) {
  const S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pVar = variante(pAll, ulHardwareType);
  if (pVar == nullptr || !pVar->arrConfigableObjects) return nullptr;
  for (uint32_t i = 0; i < pVar->ulConfigableObjectCount; ++i) {
    S_OBJVERW_CONFIGABLE_OBJECT* p = &pVar->arrConfigableObjects.get()[i];
    if (pred(*p)) return p;
  }
  return nullptr;
}

template <class T>
T* neu(size_t n) {
  // The empty parentheses zero the elements, so counts start at 0. With nothrow a failure arrives
  // as null instead of an exception; callers test for it as well, in case the assertion returns.
  T* p = new (std::nothrow) T[n]();
  if (p == nullptr) _assert_suspend("CL_ObjVerwObjDescSruct: no memory for the object types\n");
  return p;
}

}  // namespace

CL_ObjVerwObjDescSruct::CL_ObjVerwObjDescSruct(S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll) {
  if (pAll == nullptr) return;
  // Set first, so that each early return below leaves a description in which lookups find nothing.
  pAll->ulTargetCount = 0;
  auto* pVar = neu<S_OBJVERW_TARGET_CONFIGABLE_OBJECTS>(1);
  auto* pZeilen = neu<S_OBJVERW_CONFIGABLE_OBJECT>(kQuorvaneMx03Rows);
  if (pVar == nullptr || pZeilen == nullptr) return;
  pVar->ulConfigableObjectCount = kQuorvaneMx03Rows;
  pVar->arrConfigableObjects.set(pZeilen);
  pAll->arrTargets.set(pVar);
  pAll->ulTargetCount = 1;
  // Has to follow the count, because the fill returns at once while ulTargetCount is 0.
  QuorvaneMx03SructInit(pAll);
}

void CL_ObjVerwObjDescSruct::QuorvaneMx03SructInit(S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll) {
  if (pAll == nullptr || pAll->ulTargetCount == 0) return;
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pVar = pAll->arrTargets.get();
  pVar->pcTargetName.set("QuorvaneMx03");
  S_OBJVERW_CONFIGABLE_OBJECT* pZeilen = pVar->arrConfigableObjects.get();
  for (uint32_t i = 0; i < kQuorvaneMx03Rows; ++i) {
    const Zeile& z = kQuorvaneMx03[i];
    S_OBJVERW_CONFIGABLE_OBJECT& r = pZeilen[i];
    // Starts each row from defaults, so a type without parents keeps an empty parent array beside
    // its count of 0.
    r = S_OBJVERW_CONFIGABLE_OBJECT{};
    r.ulCountMin = z.ulMin;
    r.ulCountMax = z.ulMax;
    r.ulCountMaxMax = z.ulMaxMax;
    r.pcTypeName.set(z.pcName);
    r.ulParentCount = elternAnzahl(z);
    if (r.ulParentCount > 0) {
      uint32_t* pEltern = neu<uint32_t>(r.ulParentCount);
      if (pEltern == nullptr) {
        // Keeps count and array in step: without memory the type appears to have no parents, and
        // nobody walks a missing array.
        r.ulParentCount = 0;
      } else {
        // Parents get the same form as ulTypeCode, so the two compare directly: 0x82 becomes
        // 0x82000000, the type code of KZTx00C.
        for (uint32_t k = 0; k < r.ulParentCount; ++k) pEltern[k] = z.aulEltern[k] << 24;
        r.arrulParentObjTypes.set(pEltern);
      }
    }
    r.ulParaMaxCount = z.ulParaMaxCount;
    r.ulParIdMax = z.ulParIdMax;
    r.ulTypeCode = z.ulTypByte << 24;
    r.ulConTypeCode = z.ulConTypeCode;
  }
}

// Every hardware type maps to the one target, so the ulHardwareType argument of the lookups does
// not affect their result at present. A second target needs its own index here, below
// ulTargetCount.
uint32_t CL_ObjVerwObjDescSruct::GetHwIndex(uint32_t) { return 0; }

const char* CL_ObjVerwObjDescSruct::GetActualTargetName(const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll,
                                                        uint32_t ulHardwareType) {
  const S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pVar = variante(pAll, ulHardwareType);
  return pVar != nullptr ? pVar->pcTargetName.get() : nullptr;
}

S_OBJVERW_CONFIGABLE_OBJECT* CL_ObjVerwObjDescSruct::GetConfigableObjectRefFromLogAddr(
    const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll, uint32_t ulHardwareType, uint32_t ulLogAdr) {
  // Instance and parameter bits are dropped, so any address of an object finds its type:
  // 0x35020000 becomes 0x35000000, the CAMSWI row. Address 0 is not rejected; it matches OBJVER,
  // whose type code is 0.
  uint32_t ulTyp = ulLogAdr & 0xFF000000u;
  return ersteZeile(pAll, ulHardwareType, [ulTyp](const S_OBJVERW_CONFIGABLE_OBJECT& r) { return r.ulTypeCode == ulTyp; });
}

S_OBJVERW_CONFIGABLE_OBJECT* CL_ObjVerwObjDescSruct::GetConfigableObjectRefFromConTypeCode(
    const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll, uint32_t ulHardwareType, uint32_t ulConTypeCode) {
  // Compares the whole code without a mask. KZTx00C is found by 0x1000 only; 0x8082 stands in no
  // row and gives null.
  return ersteZeile(pAll, ulHardwareType,
                    [ulConTypeCode](const S_OBJVERW_CONFIGABLE_OBJECT& r) { return r.ulConTypeCode == ulConTypeCode; });
}
