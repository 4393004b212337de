/* What a program built by talo4-appbuild sees: the records the runtime
 * shares with IEC code, calls of externals through their 32-bit cells,
 * and the glue's symbols. Freestanding C, compiled for low memory. */
#ifndef TALO4APP_H
#define TALO4APP_H

#include <stdint.h>

#ifdef __cplusplus
#define TALO4_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define TALO4_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* Addresses in records and cells are 32 bits wide: all of talo4 lies
 * below 2 GiB. */
#define TALO4_A32(p) ((uint32_t)(uintptr_t)(p))
#define TALO4_PTR(a) ((void*)(uintptr_t)(a))

/* The block every task entry gets: {pInfo, pAppl, task handle, 0}. */
typedef struct {
  uint32_t pInfo;
  uint32_t pAppl;
  uint32_t hTask;
  uint32_t ulReserved;
} TALO4_TASK_PARAMS;

/* An IEC task's configuration and statistics, laid out by the
 * programming system and read and written by the runtime. */
typedef struct {
  uint32_t dwVersion;
  uint32_t pszName;
  int16_t nPriority;
  int16_t KindOfTask;
  uint8_t bWatchdog;
  uint8_t bProfiling;
  uint8_t byFill[2];
  uint32_t dwEventFunctionPointer;
  uint32_t pszExternalEvent;
  uint32_t dwTaskEntryFunctionPointer;
  uint32_t dwWatchdogSensitivity;
  uint32_t tInterval;
  uint32_t tWatchdogTime;
  uint32_t tCycleTime;
  uint32_t tAverageCycleTime;
  uint32_t tMaxCycleTime;
  uint32_t tMinCycleTime;
  int32_t iJitter;
  int32_t iJitterMin;
  int32_t iJitterMax;
  uint32_t dwCycleCount;
  uint16_t iState;
  uint16_t wNumOfJitterDistributions;
  uint32_t pJitterDistribution;
  uint32_t dwReserved;
  uint32_t dwIecCycleCount;
} TALO4_TASK_INFO;
TALO4_STATIC_ASSERT(sizeof(TALO4_TASK_INFO) == 88, "Task_Info is 88 bytes");

/* I/O configuration records handed to the I/O manager. */
typedef struct {
  uint32_t dwParameterId;
  uint32_t dwValue;
  uint16_t wType;
  uint16_t wLen;
  uint32_t dwFlags;
  uint32_t dwDriverSpecific;
} TALO4_IO_PARAMETER;
typedef struct {
  uint16_t wType;
  uint16_t wOptions;
  uint32_t dwFlags;
  uint32_t hIoDrv;
  uint32_t dwNumOfParameters;
  uint32_t pParameterList;
  uint32_t pFather;
} TALO4_IO_CONNECTOR;
typedef struct {
  uint32_t pParameter;
  uint32_t pbyIecAddress;
  uint16_t wParameterBitOffset;
  uint16_t wIecAddressBitOffset;
  uint16_t wSize;
  uint16_t wBaseTypeClass;
  uint32_t dwDriverSpecific;
} TALO4_IO_CHANNEL_MAP;
typedef struct {
  uint32_t pConnector;
  uint32_t dwIoMgrSpecific;
  uint32_t dwNumOfChannels;
  uint32_t pChannelMapList;
} TALO4_IO_CONNECTOR_MAP;
typedef struct {
  uint32_t dwTaskId;
  uint16_t wType;
  uint16_t wNumOfConnectorMap;
  uint32_t pConnectorMapList;
} TALO4_IO_TASK_MAP;
TALO4_STATIC_ASSERT(sizeof(TALO4_IO_PARAMETER) == 20, "I/O parameter");
TALO4_STATIC_ASSERT(sizeof(TALO4_IO_CONNECTOR) == 24, "I/O connector");
TALO4_STATIC_ASSERT(sizeof(TALO4_IO_CHANNEL_MAP) == 20, "I/O channel map");
TALO4_STATIC_ASSERT(sizeof(TALO4_IO_CONNECTOR_MAP) == 16, "I/O connector map");
TALO4_STATIC_ASSERT(sizeof(TALO4_IO_TASK_MAP) == 12, "I/O task map");

/* Externals: one 32-bit cell each, filled at download from its name.
 * Declare with TALO4_EXTERNAL(name) (the name also goes into the
 * description) and call with a pointer to its parameter record. */
typedef void (*TALO4_IEC_FN)(void*);
static inline void talo4_call(uint32_t ulCell, void* pRecord) {
  ((TALO4_IEC_FN)(uintptr_t)ulCell)(pRecord);
}
#define TALO4_EXTERNAL(name) extern volatile uint32_t talo4_ext_##name
#define TALO4_CALL(name, rec) talo4_call(talo4_ext_##name, (rec))

/* The task handle of a task entry, for externals that take it. */
static inline uint32_t talo4_task_handle(const TALO4_TASK_PARAMS* p) { return p->hTask; }

#endif
