#pragma once
// The user set-point generator: an IEC function block, registered as a
// callback on an event of the axis, computes the reference of every
// cycle. The generator posts the event once per cycle with the drive's
// reference position and acceleration; the callback runs at once, in the
// real-time task, changes them and says whether to go on.

#include <cstddef>
#include <cstdint>

#include "AxisJobRecords.h"
#include "Kel7LogicalAddress.h"
#include "Sg.h"

// The runtime's records stay in the source: its result codes would clash
// with names of the Sercos headers that include this one.

// The block the callback reads and writes; IEC code declares the same
// layout, so it is fixed here.
struct S_SgUserEventData {
  double m_dRefPos = 0.0;  // units
  double m_dRefAcc = 0.0;  // units/s²
  int32_t m_bContinue = 0;
  int32_t m_bFirstCall = 1;
};
static_assert(sizeof(S_SgUserEventData) == 24, "two 64-bit floats, two 32-bit integers");
static_assert(offsetof(S_SgUserEventData, m_dRefAcc) == 8 && offsetof(S_SgUserEventData, m_bContinue) == 16 &&
                  offsetof(S_SgUserEventData, m_bFirstCall) == 20,
              "field order");

class CL_SgUser : public CL_Sg, public S_SgUserEventData {
 public:
  // The event class of the axes' events, in the high half of the id.
  static constexpr uint32_t kEventClass = 0x10000000;
  static constexpr int32_t kDiagNoEvent = 309;
  static constexpr int32_t kDiagAddress = 0x39000000;
  static constexpr uint16_t kNoEvent = 65535;
  // The events are created under the class of the user generator's
  // component.
  static constexpr uint32_t kProvider = 0x2017;
  static constexpr uint16_t kParamKind = 8;
  static constexpr uint16_t kParamVersion = 1;

  // The posted record points at the block; the generator lives in
  // firmware memory, below 2 GiB, so IEC code reaches it.
  explicit CL_SgUser(CL_SercosDevice* pSercosDevice);
  ~CL_SgUser() override;

  // Posts the event, writes what the callback left into the drive; 1 while
  // the callback goes on, 0 once it has ended (then it is unregistered).
  // Without event the last state, nothing written.
  int32_t Cycle() override;
  // Creates the axis's event: 0, or -1 with diagnosis 309.
  int32_t Initialize();
  // Registers the job's callback (dropping the previous one) and runs the
  // first cycle: 0, else the registration's result (-1 without event).
  int32_t Start(const S_MJobUserRefGeneratorStart* pJob);
  // Unregisters the callback: 0, or -1 when there was none or it failed.
  int32_t Remove();

  // Only the object type (the low 8 bits) counts: 0..5, or 65535.
  static uint16_t getModuleTypeID(uint32_t ulModuleType);
  // Module type id × 1024 + instance, or 65535.
  static uint16_t GetEventFromLogicalAddress(const S_LogicalAddress* pstLogAdr);

  // True while the event exists (Initialize succeeded).
  bool HasEvent() const;

  void* m_pCallbackInstance = nullptr;
  int32_t m_bRegistered = 0;

 private:
  struct S_Event;
  // The manager's IEC calls, found by name: false when one is missing.
  bool FindIecCalls();
  // The event's handle as IEC code holds it; 0xFFFFFFFF when it has none.
  uint32_t IecHandle(uint32_t ulEventId);
  int32_t Record(const char* pcName, int32_t lResult);

  // The event manager, the event and the records of its calls.
  S_Event* m_pEvent;
};
