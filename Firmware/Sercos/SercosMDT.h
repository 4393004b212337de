#pragma once
// The master data telegram (MDT) of the Sercos II ring: its header, then
// one data container per slave (a MISC word, then its words: the drive
// control word, the service info and the real-time data).

#include <cstdint>

#include "SercosDataContainerList.h"
#include "SercosTelegram.h"

class CL_SercosMDT : public CL_SercosTelegram {
 public:
  CL_SercosMDT() = default;
  ~CL_SercosMDT() override;

  // An MDT block of uwDataSize + 4 words and an empty container list: 0 or -425.
  int32_t Init(CL_SercosHAL* pHAL, uint16_t uwDataSize, CL_ErrorController* pErrorController);
  void SetAddress(uint32_t uAddress) { m_uAddress = uAddress; }
  void SetTransmitType(int32_t iType) { m_iTransmitType = iType; }
  void SetTime(uint16_t uwTime) { m_uwTime = uwTime; }
  int32_t AddDataContainer(uint32_t uAddress, uint16_t uwSize);
  void RemDataContainers();
  uint32_t GetTotalDataContainerSize(uint16_t uwExtra) const;
  // Where the address's container starts behind the header: the
  // containers before it, each size + 1.
  uint32_t GetDataContainerOffset(uint32_t uAddress) const;
  // Sizes the entry to its containers (each size + 1, + 4): 0 or -425.
  int32_t InitDataContainers();
  uint16_t GetMDTDataOffset() const { return static_cast<uint16_t>(GetIndex() + 6); }
  int32_t PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex) override;
  void Print() override;

  // A slave's words from its container offset on (SercosTelegram.h).
  uint16_t GetControlWord(uint32_t uOffset) const { return ReadWord(Word(uOffset, SERCOS_MDT_CONTROL)); }
  void SetControlWord(uint32_t uOffset, uint16_t uw) const { WriteWord(Word(uOffset, SERCOS_MDT_CONTROL), uw); }
  uint16_t GetServiceInfo(uint32_t uOffset) const { return ReadWord(Word(uOffset, SERCOS_MDT_SERVICE_INFO)); }
  void SetServiceInfo(uint32_t uOffset, uint16_t uw) const { WriteWord(Word(uOffset, SERCOS_MDT_SERVICE_INFO), uw); }

  uint32_t m_uAddress = 0;
  int32_t m_iTransmitType = 0;
  uint16_t m_uwTime = 0;
  CL_SercosDataContainerList* m_pDataContainerList = nullptr;
  uint16_t m_uwDataSize = 0;

 private:
  // An offset past the 16-bit words lands past every block and is refused.
  static uint16_t Word(uint32_t uOffset, uint16_t uwWord) {
    const uint32_t u = uOffset + uwWord;
    return u > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(u);
  }
  // Tests a container against the entry: its last word must lie inside.
  bool ContainerFits(const CL_SercosDataContainer& r, uint32_t uOffset);
};
