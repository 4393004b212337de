#pragma once
// The Sercos II master's list of additional slaves: the slaves themselves
// are its nodes, in the order they were added, and the list owns them from
// then on. Walking it with a type mask visits the slaves whose address
// class (m_lType) shares a bit with the mask; mask 0 visits all.

#include <cstdint>

class CL_ErrorController;
class CL_SercosHAL;
class CL_SercosSlave;

class CL_SercosAddSlaveList {
 public:
  // The drives: address class bit 0.
  static constexpr uint32_t kTypeMaskDrives = 1;

  explicit CL_SercosAddSlaveList(CL_ErrorController* pErrorController);
  // Takes every slave out of the list and deletes it.
  ~CL_SercosAddSlaveList();
  CL_SercosAddSlaveList(const CL_SercosAddSlaveList&) = delete;
  CL_SercosAddSlaveList& operator=(const CL_SercosAddSlaveList&) = delete;

  // Keeps the chip access; 0.
  int32_t Init(CL_SercosHAL* pHAL);
  // Appends a slave that is in no list; false (nothing changed) otherwise.
  bool Add(CL_SercosSlave* pSlave);
  int Count() const;
  // The first slave with this address, or null.
  CL_SercosSlave* Find(uint32_t ulAddress) const;
  // The first slave matching the mask, or null; the next one after pSlave
  // (null for a null slave).
  CL_SercosSlave* Examine(uint32_t ulTypeMask) const;
  CL_SercosSlave* ExNext(uint32_t ulTypeMask, const CL_SercosSlave* pSlave) const;

  // One step of the service-channel engine of every drive, in list order
  // (from the master's cycle end).
  void ProcessServiceTransfers();

  CL_ErrorController* GetErrorController() const { return m_pErrorController; }
  CL_SercosHAL* GetHAL() const { return m_pHAL; }

 private:
  static bool Matches(const CL_SercosSlave* pSlave, uint32_t ulTypeMask);
  CL_ErrorController* m_pErrorController;
  CL_SercosHAL* m_pHAL = nullptr;
  CL_SercosSlave* m_pFirst = nullptr;
  CL_SercosSlave* m_pLast = nullptr;
};
