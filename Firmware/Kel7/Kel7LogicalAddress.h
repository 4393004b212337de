#pragma once
// The logical address of an object or parameter: three words in
// interfaces, diagnosis messages and the I/O configuration; packed into
// 32 bits (type byte, instance + 1, parameter) as key and in texts.

#include <cstddef>
#include <cstdint>

struct S_LogicalAddress {
  uint32_t ulModuleType;   // 0x8000 + type byte; 0x1000 the controller; 0 all objects
  uint32_t ulInstance;     // from 0; 0xFFFFFFFF the type itself
  uint32_t ulParameterId;  // from 1; 0 the object itself
};
static_assert(sizeof(S_LogicalAddress) == 12, "three 32-bit words");
static_assert(offsetof(S_LogicalAddress, ulInstance) == 4 && offsetof(S_LogicalAddress, ulParameterId) == 8,
              "field order");

#define MIDENT_LOG_ADDR_ALL_OBJECTS 0x0u
#define MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS 0xFFFFFFFFu

// Each file keeps its own copy; it is never written.
static constexpr S_LogicalAddress cstLogicalAddressInvalid = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

// The invalid packed address.
constexpr int32_t cstLogAdrInvalid = -1;
