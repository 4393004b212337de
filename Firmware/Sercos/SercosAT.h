#pragma once
// A slave's amplifier telegram (AT) on the Sercos II ring: its block in
// the chip's dual-port memory (header, time, drive status word, service
// info, then its data containers), the slave's address and which checks
// the chip makes on it.

#include <cstdint>

#include "SercosDataContainerList.h"
#include "SercosTelegram.h"

class CL_ErrorController;
class CL_SercosHALStandIn;

// AT words besides those of SercosDPMWords.h: the time the AT is due, and the
// first word of the data containers.
enum : uint32_t {
  SERCOS_AT_TIME = 1,
  SERCOS_AT_DATA = 9,
};

class CL_SercosAT : public CL_SercosTelegram {
 public:
  static constexpr int kErrNoChip = -468;

  CL_SercosAT() = default;
  ~CL_SercosAT() override = default;

  // Binds the AT to block lIndex of the chip: 0, kErrNoChip without chip
  // access, -475 (reported on pErrorContr) for an index past its AT area.
  int Init(CL_SercosHALStandIn* pHAL, int32_t lIndex, CL_ErrorController* pErrorContr);
  void SetAddress(uint32_t ulAddress) { m_ulAddress = ulAddress; }
  void SetAddressCheck(int lOn) { m_bAddressCheck = lOn != 0; }
  void SetTimeCheck(int lOn) { m_bTimeCheck = lOn != 0; }
  void SetTime(uint16_t uwTime) { m_uwTime = uwTime; }
  uint32_t GetAddress() const { return m_ulAddress; }
  uint16_t GetTime() const { return m_uwTime; }

  void RemDataContainers() { m_DataContainerList.RemoveAll(); }
  // 0, or -1 when the AT has no room for one more.
  int AddDataContainer(uint16_t uwWords);
  // Places the containers behind the fixed words: 0, or -475 (reported)
  // when they reach past the AT's block; the size counts them then.
  int InitDataContainers();
  // Writes the header (address, checks; not valid yet), the time and
  // cleared status and service words; *puwSize the AT's words. A derived
  // AT may place itself after pTelegram; this one's place is its index.
  virtual int PrepareTelegramProcessing(CL_SercosTelegram* pTelegram, uint16_t* puwSize);
  virtual void Print() const;

  const CL_SercosDataContainerList& GetDataContainerList() const { return m_DataContainerList; }

 private:
  uint32_t m_ulAddress = 0;
  bool m_bAddressCheck = false;
  bool m_bTimeCheck = false;
  uint16_t m_uwTime = 0;
  CL_SercosDataContainerList m_DataContainerList;
};
