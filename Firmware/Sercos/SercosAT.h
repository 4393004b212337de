#pragma once
// A slave's acknowledge telegram (AT) on the Sercos II ring: its header,
// the chip's error counter, then one data container (its MISC word, the
// ring position, then the slave's words: the drive status word, the
// service info and the real-time data).

#include <cstdint>

#include "SercosDataContainerList.h"
#include "SercosTelegram.h"

class CL_SercosAT : public CL_SercosTelegram {
 public:
  CL_SercosAT() = default;
  ~CL_SercosAT() override;

  // An AT block of uwDataSize + 5 words and an empty container list: 0 or -425.
  int32_t Init(CL_SercosHAL* pHAL, uint16_t uwDataSize, CL_ErrorController* pErrorController);
  void SetAddress(uint32_t uAddress) { m_uAddress = uAddress; }
  void SetAddressCheck(int32_t lOn) { m_bAddressCheck = lOn != 0; }
  void SetTimeCheck(int32_t lOn) { m_bTimeCheck = lOn != 0; }
  void SetTime(uint16_t uwTime) { m_uwTime = uwTime; }
  void SetPosition(uint16_t uwPosition) { m_uwPosition = uwPosition; }
  uint32_t GetAddress() const { return m_uAddress; }
  uint16_t GetTime() const { return m_uwTime; }
  // Adds, or replaces, the one container (address 0): 0 or -1.
  int32_t AddDataContainer(uint16_t uwSize);
  void RemDataContainers();
  uint32_t GetDataContainerSize() const;
  // Sizes the entry to its containers (each size + 2, + 5): 0 or -425.
  int32_t InitDataContainers();
  int32_t PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex) override;
  void Print() override;

  // The containers (an empty list before Init).
  const CL_SercosDataContainerList& GetDataContainerList() const;

  uint32_t m_uAddress = 0;
  uint32_t m_bAddressCheck = 0;
  uint32_t m_bTimeCheck = 0;
  uint16_t m_uwTime = 0;
  uint16_t m_uwPosition = 0;
  CL_SercosDataContainerList* m_pDataContainerList = nullptr;
  uint16_t m_uwDataSize = 0;
};
