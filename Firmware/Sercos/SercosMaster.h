#pragma once
// The Sercos II master's own part of the MDT: the size of the data
// container it sends to each slave address (service channel and real-time
// data), the MDT telegram itself and the MDT time t2. Every phase change
// rebuilds the MDT's container list from these sizes.

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_ErrorController;
class CL_Sercos;
class CL_SercosHAL;
class CL_SercosMDT;
class CL_SercosTelegram;

class CL_SercosMaster : public CL_Kel7AnyObjekt {
 public:
  static constexpr int32_t kErrNoHAL = -468;
  static constexpr int32_t kErrAddress = -405;
  static constexpr int32_t kErrPhase = -467;
  static constexpr int32_t kErrNoErrorController = -415;
  static constexpr uint32_t kFirstAddress = 1;
  static constexpr uint32_t kLastAddress = 254;
  static constexpr uint16_t kMDTTime = 600;
  static constexpr uint16_t kMDTTimeP5 = 210;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 7;

  CL_SercosMaster() = default;
  ~CL_SercosMaster() override;
  CL_SercosMaster(const CL_SercosMaster&) = delete;
  CL_SercosMaster& operator=(const CL_SercosMaster&) = delete;

  // -468 without a HAL or master; -425 when the MDT's block cannot be had.
  // Throws -415 when its error controller cannot be made.
  int32_t Init(CL_SercosHAL* pHAL, CL_ErrorController* pHighPrio, CL_Sercos* pSercos,
               uint32_t ulLogicalAddress = 0x02010000);
  CL_SercosMDT* GetTelegram() const { return m_pMDT; }
  int32_t PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex);
  void SetAddress(uint32_t ulAddress);
  void SetT_2(uint16_t uwT2) { m_uwT_2 = uwT2; }
  uint16_t GetT_2() const { return m_uwT_2; }
  void SetDataContainerSize(uint32_t ulAddress, uint16_t uwWords);
  uint16_t GetDataContainerSize(uint32_t ulAddress);
  void ClearDataContainers();
  uint16_t GetTotalDataContainerSize() const;
  uint16_t GetDataContainerOffset(uint32_t ulAddress);
  uint16_t GetDataContainerMemoryOffset(uint32_t ulAddress);
  uint16_t GetRealTimeDataSize();
  // The MDT's first real-time word into *puwIndex: 0, -1 without an MDT.
  int32_t GetMDTDataOffset(uint16_t* puwIndex) const;
  int32_t ChangePhase(int iPhase);
  int GetPhase() const { return m_iPhase; }
  void ResetDiag();
  int32_t MDTShow();
  int32_t DataContainerListShow();
  int32_t Show();

  CL_ErrorController* m_pErrorController = nullptr;
  CL_Sercos* m_pSercos = nullptr;
  CL_SercosHAL* m_pHAL = nullptr;
  int m_iPhase = -1;
  CL_SercosMDT* m_pMDT = nullptr;
  uint16_t m_uwT_2 = 0;
  uint16_t m_auwDataContainerSize[kLastAddress + 1] = {};

 private:
  bool AddressOk(uint32_t ulAddress, const char* pcOperation);
};
