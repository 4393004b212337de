#pragma once
// The board's hardware type and model, read everywhere to choose between
// board variants, and the system clock's tick hook with its tick-length
// supervision.

#include <cstdint>

// 0: boards whose first FPGA was found (also when neither was); 1: only
// the second FPGA found; any other value only through SetHwType.
enum E_GlobalHwType : int32_t {
  GLOBAL_HW_TYPE_0 = 0,
  GLOBAL_HW_TYPE_1 = 1,
};

// The model code of hardware type 0, from the board's type plate.
enum E_GlobalHwSubType : int32_t {
  GLOBAL_HW_SUBTYPE_NONE = 0,
  GLOBAL_HW_SUBTYPE_KZT300C = 0x500,
  GLOBAL_HW_SUBTYPE_KZT400C = 0x501,
  GLOBAL_HW_SUBTYPE_KZT600C = 0x502,
  GLOBAL_HW_SUBTYPE_KZT800C = 0x503,
};

constexpr int kHwTypeNameSize = 81;

extern E_GlobalHwType g_GlobalHwType;
extern E_GlobalHwSubType g_GlobalHwSubType;
extern char g_pcHwTypeName[kHwTypeNameSize];
// The kernel version text and its number (major × 10000 + minor × 100 +
// revision; -1 when unreadable).
extern const char g_szKernalVersion[];
extern int32_t g_QuorvaneKernelVersionInt32;

// Tick supervision: last measured tick length and the limit in µs, the
// allowed excess in percent.
extern uint32_t g_ulQuorvaneInt0DiffUs;
extern uint32_t g_ulQuorvaneInt0TickTimeUsPlusProz;
extern uint32_t g_ulQuorvaneInt0TickTimeDiffErrorProz;

E_GlobalHwType GetHwType();
E_GlobalHwSubType GetHwSubType();
void SetHwType(E_GlobalHwType eType);
void SetHwSubType(E_GlobalHwSubType eSubType);
bool TestHwType(E_GlobalHwType eType);
bool TestHwSubType(E_GlobalHwSubType eSubType);
// The type from the board start's FPGA search; result: the kernel
// version number.
int32_t ErmittleHwType();
// The model text, kept in g_pcHwTypeName.
char* GetHwTypeString();

// The system clock rate the controller object keeps (taken when it is
// made, changed by its SetSysClockRate), in ticks per second; lWithout
// while there is no controller object. The object points
// g_plQuorvaneSysClkRate at its rate while it is the controller.
int32_t QuorvaneSysClkRate(int32_t lWithout);
extern const int32_t* g_plQuorvaneSysClkRate;

// The kernel version text as a number (GlobalVersionToInt32).
int32_t QuorvaneVersionToInt32(const char* pcText);

extern "C" {
// Connected to the system clock at boot; runs on every tick
// (QuorvaneClockHook.cpp, with the controller object).
void QuorvaneClockHook(void);
}
