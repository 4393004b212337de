#pragma once
// Helpers shared by the driver's sources; not for its callers.

#include <cstdint>
#include <cstring>

#include "QSMD.h"
#include "QSMD_Steps.h"
#include "regAccess.h"

namespace qsmd {

// Event types of the core's table.
constexpr uint16_t QSMD_EVENT_TYPE_CYCLE_END = 62;
constexpr uint16_t QSMD_EVENT_TYPE_CYCLE_START = 63;
constexpr uint32_t QSMD_MAX_TIMED_EVENTS = 30;
constexpr uint32_t QSMD_EVENT_DISABLED = 0xFFFFFFFFu;
// First CYC_CLK flag: CYC_CLK drives the cycle start.
constexpr uint16_t QSMD_CYCCLK_FLAG_A = 0x1;

// Hot-plug field contents of phase 3: the code and which time it carries.
enum : uint16_t { QSMD_HP_CODE_NONE = 0, QSMD_HP_CODE_T6 = 2, QSMD_HP_CODE_T7 = 3 };

// Layout constants.
constexpr uint32_t kCp0MdtBytes = 40;
constexpr uint32_t kCp0AtBytes = 1024;
constexpr uint32_t kCp0PortImage = kCp0MdtBytes + kCp0AtBytes;
constexpr uint32_t kCp0TxInUse = 2304;
constexpr uint32_t kCp1SvcBytes = 768;
constexpr uint32_t kCp1DevBytes = 512;
constexpr uint32_t kCp1TelBytes = kCp1SvcBytes + kCp1DevBytes;
constexpr uint32_t kCp1PositionsPerTel = 128;
constexpr uint16_t kHotPlugBytes = 8;
constexpr uint32_t kCp3ImageStart = 16;

inline RegWindow Reg(const QSMD_INSTANCE* p) {
  return RegWindow(reinterpret_cast<uintptr_t>(p->rQSMD_HAL.prSERC_Reg));
}
inline uint16_t NumConfigSlaves(const QSMD_INSTANCE* p) {
  const uint16_t n = p->rQSMD_DeviceList.usNumConfigDevs;
  return n > QSMD_MAX_SLAVES ? QSMD_MAX_SLAVES : n;
}
// Telegram assignment word: telegram number in bits 12..13, byte offset in
// bits 0..10 (bit 11 marks an MDT).
inline uint16_t TelOf(uint16_t usAssign) { return (usAssign >> 12) & 3; }
inline uint16_t OffsetOf(uint16_t usAssign) { return usAssign & 0x7FF; }
inline uint16_t SercAddrOf(const QSMD_INSTANCE* p, uint16_t usSlave) {
  return usSlave < QSMD_MAX_SLAVES ? p->rQSMD_DeviceList.rConfigSlaveList.ausData[usSlave] : 0;
}
inline void Put16(uint8_t* pc, uint16_t v) { std::memcpy(pc, &v, 2); }
inline void Put32(uint8_t* pc, uint32_t v) { std::memcpy(pc, &v, 4); }
// Transmit and receive RAM as the DMA engine addresses them: offsets in the core's block.
inline uint32_t TxLocal(const QSMD_INSTANCE* p) {
  return static_cast<uint32_t>(p->rQSMD_HAL.prSERC_TX_Ram - reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(p->rQSMD_HAL.prSERC_Reg)));
}
inline uint32_t RxLocal(const QSMD_INSTANCE* p) {
  return static_cast<uint32_t>(p->rQSMD_HAL.prSERC_RX_Ram - reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(p->rQSMD_HAL.prSERC_Reg)));
}

// A slave's service-channel container (words, see the service channel):
// bit 15 of the index selects the one in the core's service-channel RAM,
// which the unit steps by itself; the others are emulated in the
// instance. Null for a unit container past the RAM.
constexpr uint16_t kSvcUnitIndex = 0x8000;
constexpr uint32_t kSvcRamBytes = 0x4000;
constexpr uint32_t kSvcContainerBytes = 2 * QSMD_SVC_CONTAINER_WORDS;
inline uint16_t* SvcContainer(QSMD_INSTANCE* p, uint16_t usIdx) {
  const uint16_t i = usIdx & 0x7FFF;
  if (!(usIdx & kSvcUnitIndex)) return i < QSMD_MAX_SLAVES ? p->rPriv.arSvcEmu[i].ausWord : nullptr;
  if ((i + 1u) * kSvcContainerBytes > kSvcRamBytes || p->rQSMD_HAL.prSERC_SVC_Ram == nullptr) return nullptr;
  return reinterpret_cast<uint16_t*>(p->rQSMD_HAL.prSERC_SVC_Ram + i * kSvcContainerBytes);
}

// An event to the IP driver's callback (the topology callback for ring
// break and closure).
inline void PostEvent(QSMD_INSTANCE* p, QSMD_SIII_EVENT_NBR e, bool boTopology) {
  QSMD_PRIV& v = p->rPriv;
  const QSMD_EVENT_CB fn = boTopology ? v.rDriverCB.fnTopologyEvent : v.rDriverCB.fnEvent;
  v.rEvent.eEventId = e;
  if (fn != nullptr) fn(v.pvUserArg, &v.rEvent);
}

// Topology helpers of the ring handling, shared with the hot plug.
uint32_t PortMode(QSMD_INSTANCE* prInst);
void SetPortMode(QSMD_INSTANCE* prInst, uint32_t ulMode);
uint32_t ModeOfTopology(uint16_t usTopology);
bool IsRing(const QSMD_INSTANCE* prInst);
// The configured slave of a Sercos address; 0xFFFF for none.
uint16_t SlaveOf(const QSMD_INSTANCE* prInst, uint16_t usAddress);
// A slave's S-DEV as the telegrams of a port (0 P1, 1 P2) brought it.
uint16_t SDevOn(const QSMD_INSTANCE* prInst, int iPort, uint16_t s);
bool Complete(const QSMD_INSTANCE* prInst, uint32_t ulStatus);
uint32_t CycleTimeMs(const QSMD_INSTANCE* prInst);
void ReadFrom(QSMD_INSTANCE* prInst, uint16_t s, int iPort);
void ConnectionsFollowProducers(QSMD_INSTANCE* prInst);
// Topology addresses in line order, each slave read from its side.
void Renumber(QSMD_INSTANCE* prInst);
// The last slave of each port's list becomes that line's end.
void SetLineEnds(QSMD_INSTANCE* prInst);
// The slave echoes its topology command (S-DEV bits 12..14).
bool Echoed(const QSMD_INSTANCE* prInst, uint16_t s);
// A slave's emulated service-channel container as the start of a phase
// leaves it.
void InitSoftSvcSlave(QSMD_INSTANCE* prInst, uint16_t s);

// A slave's AT service-channel field as a port's (0 P1, 1 P2) telegrams
// brought it.
uint16_t* SvcAtOn(QSMD_INSTANCE* prInst, uint16_t s, int iPort);
// The hot-plug field as a port's AT0 brought it back (address, status,
// info), null before the telegrams of CP3 lay it out.
const uint8_t* ReceivedHotPlugField(const QSMD_INSTANCE* prInst, uint16_t usPort);

// The two 8-byte hot-plug fields (one per port) at the start of an image.
inline void WriteHotPlugField(const QSMD_INSTANCE* p, uint8_t* img, uint16_t usCode) {
  const auto& nrt = p->rConfiguration.rNRT_Channel;
  const uint16_t usHp = p->rPriv.rHW_Init_Struct.boHotPlug ? 0x8000 : 0;
  for (int port = 0; port < 2; ++port, img += kHotPlugBytes) {
    Put16(img, usCode == QSMD_HP_CODE_NONE ? 0 : 0x0FFF);
    Put16(img + 2, static_cast<uint16_t>(usCode == QSMD_HP_CODE_NONE ? usHp : usHp | usCode));
    Put32(img + 4, usCode == QSMD_HP_CODE_T6   ? nrt.ulBegin_T6_S01017
                   : usCode == QSMD_HP_CODE_T7 ? nrt.ulEnd_T7_S01017
                                               : 0);
  }
}

}  // namespace qsmd
