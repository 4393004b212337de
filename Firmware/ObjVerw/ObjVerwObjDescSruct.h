#pragma once
// The table of the object types a configuration may hold on this
// controller: per type its short name, type byte and connector module
// type, how many objects may and must exist, its parent types and its
// parameter counts. The registry writes the configured count and the
// object it created for the type into the rows. One hardware variant,
// "QuorvaneMx03", serves every board.

#include <cstddef>
#include <cstdint>

#include "Addr32.h"

class CL_Kel7ParZugriffe;

// One object type: twelve 32-bit words.
struct S_OBJVERW_CONFIGABLE_OBJECT {
  uint32_t ulActualCount;  // configured objects; 0 in the constant table
  uint32_t ulCountMin;     // a configured count below it is raised to it
  uint32_t ulCountMax;     // usual count, shown only
  uint32_t ulCountMaxMax;  // a configured count above it is lowered to it
  Ptr32<const char> pcTypeName;
  uint32_t ulParentCount;
  Ptr32<uint32_t> arrulParentObjTypes;  // type addresses of the parents
  uint32_t ulParaMaxCount;
  uint32_t ulParIdMax;
  uint32_t ulTypeCode;     // type byte << 24
  uint32_t ulConTypeCode;  // connector module type: 0x8000 + type byte, 0x1000 the controller
  Ptr32<CL_Kel7ParZugriffe> pKel7ParZugriffeThis;  // controller or single object of the type
};
static_assert(sizeof(S_OBJVERW_CONFIGABLE_OBJECT) == 48, "twelve 32-bit words");
static_assert(offsetof(S_OBJVERW_CONFIGABLE_OBJECT, pcTypeName) == 16 &&
                  offsetof(S_OBJVERW_CONFIGABLE_OBJECT, arrulParentObjTypes) == 24 &&
                  offsetof(S_OBJVERW_CONFIGABLE_OBJECT, ulTypeCode) == 36 &&
                  offsetof(S_OBJVERW_CONFIGABLE_OBJECT, pKel7ParZugriffeThis) == 44,
              "field order");

// One hardware variant.
struct S_OBJVERW_TARGET_CONFIGABLE_OBJECTS {
  Ptr32<const char> pcTargetName;
  uint32_t ulConfigableObjectCount;
  Ptr32<S_OBJVERW_CONFIGABLE_OBJECT> arrConfigableObjects;
};
static_assert(sizeof(S_OBJVERW_TARGET_CONFIGABLE_OBJECTS) == 12, "three 32-bit words");

struct S_OBJVERW_ALL_CONFIGABLE_OBJECTS {
  uint32_t ulTargetCount;
  Ptr32<S_OBJVERW_TARGET_CONFIGABLE_OBJECTS> arrTargets;
};
static_assert(sizeof(S_OBJVERW_ALL_CONFIGABLE_OBJECTS) == 8, "two 32-bit words");

class CL_ObjVerwObjDescSruct {
 public:
  static constexpr uint32_t kQuorvaneMx03Rows = 88;

  // Allocates the variant and its rows and fills them; nothing of it is
  // freed while the system runs.
  explicit CL_ObjVerwObjDescSruct(S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll);
  // Writes the rows of "QuorvaneMx03" into the allocated row array.
  void QuorvaneMx03SructInit(S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll);

  // The variant of a hardware type: always the one table.
  static uint32_t GetHwIndex(uint32_t ulHardwareType);
  static const char* GetActualTargetName(const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll, uint32_t ulHardwareType);
  // The first row of the type byte of the address (instance and parameter
  // bits ignored), or null.
  static S_OBJVERW_CONFIGABLE_OBJECT* GetConfigableObjectRefFromLogAddr(const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll,
                                                                        uint32_t ulHardwareType, uint32_t ulLogAdr);
  // The first row of a connector's module type, or null.
  static S_OBJVERW_CONFIGABLE_OBJECT* GetConfigableObjectRefFromConTypeCode(
      const S_OBJVERW_ALL_CONFIGABLE_OBJECTS* pAll, uint32_t ulHardwareType, uint32_t ulConTypeCode);
};
