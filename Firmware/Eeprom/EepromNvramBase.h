#pragma once
// The NVRAM size of a board from its type plate: the size the plate names
// when the board permits it, else the board's default (the entry at index
// 1 of its table of permitted sizes). A bad size is reported through the
// owner's error controller, or kept until the owner allows reports.

#include <cstdint>

class CL_Eeprom;
class CL_ErrorController;

class CL_EepromNvramBase {
 public:
  static constexpr int32_t kMsgSizeNotPermitted = 1;
  static constexpr int32_t kMsgSizeNotRead = 2;

  CL_EepromNvramBase(uint32_t ulErrorBit, bool bInsertNow);
  virtual ~CL_EepromNvramBase() = default;

  virtual void ProcessErrorMsgAfterInit();
  virtual CL_ErrorController* GetErrorControllerBaseRef() = 0;
  virtual CL_Eeprom* GetEepromRef() = 0;
  virtual int32_t GetNvramSizeArrayLength() = 0;
  virtual int32_t GetNvramSizeOfIndex(int32_t lIndex) = 0;
  // Takes the size from the plate; 0. Without a plate: 0, nothing taken.
  virtual int32_t GetNvramSizeFromEeprom(CL_Eeprom* pEeprom);
  virtual void InsertErrorMessage(int32_t lCode);

  bool TestNvramSize(int32_t lSize);
  // The size in KB to use.
  int32_t GetNvramSize();
  void SetInsertNow(bool b) { m_bInsertNow = b; }
  int32_t GetDeferredMessage() const { return m_lDeferredMsg; }

 protected:
  int16_t m_wNvramSize = 0;

 private:
  uint32_t m_ulErrorBit;
  int32_t m_lDeferredMsg = 0;
  bool m_bInsertNow;
};
