#pragma once
// The safety identity of one I/O module of a Sercos III I/O station: the
// safety logic controller it belongs to (SafeLogicID, 0 for a module that
// is no safety module), its own id, its safe input and output data sizes
// in bytes, where its station sits on the bus (Sercos address and the
// station's slave index, -1 for none), its 1-based place in the station
// and whether the safety controller has built its cross communication.
// The node lives inside its module; the safety controller only lists it.

#include <cstdint>

class CL_Sercos3SafeNode {
 public:
  CL_Sercos3SafeNode() = default;

  void SetSafeNodeParameter(uint32_t ulSafeLogicID, uint32_t ulSafeModuleID, uint32_t ulPDIN, uint32_t ulPDOUT);
  // A new station place is not configured yet.
  void SetSercosAddress(uint16_t uwSercosAddress);
  void SetSercosSlaveIndex(int32_t lSlaveIndex);
  void SetSliceIndex(uint16_t uwSliceIndex) { m_uwSliceIndex = uwSliceIndex; }
  void SetConfigured(bool bConfigured) { m_bConfigured = bConfigured; }
  // Back to a new node's values.
  void RemoveSafeNodeParameter();
  bool IsSafeNodeAvailable() const { return m_ulSafeLogicID != 0; }

  uint32_t GetSafeLogicID() const { return m_ulSafeLogicID; }
  uint32_t GetSafeModuleID() const { return m_ulSafeModuleID; }
  uint32_t GetPDIN() const { return m_ulPDIN; }
  uint32_t GetPDOUT() const { return m_ulPDOUT; }
  uint16_t GetSercosAddress() const { return m_uwSercosAddress; }
  int32_t GetSercosSlaveIndex() const { return m_lSlaveIndex; }
  uint16_t GetSliceIndex() const { return m_uwSliceIndex; }
  bool IsConfigured() const { return m_bConfigured; }

 private:
  uint32_t m_ulSafeLogicID = 0;
  uint32_t m_ulSafeModuleID = 0;
  uint32_t m_ulPDIN = 0;
  uint32_t m_ulPDOUT = 0;
  uint16_t m_uwSercosAddress = 0;
  int32_t m_lSlaveIndex = -1;
  uint16_t m_uwSliceIndex = 0;
  bool m_bConfigured = false;
};
