#pragma once
// The master's list of its slaves, in the order they were added. Until the
// slave objects exist the list only keeps the pointers it is given.

#include <cstdint>
#include <vector>

class CL_ErrorController;
class CL_Sercos3Slave;

class CL_Sercos3SlaveList {
 public:
  explicit CL_Sercos3SlaveList(CL_ErrorController* pErrorController) : m_pErrorController(pErrorController) {}
  CL_Sercos3SlaveList(const CL_Sercos3SlaveList&) = delete;
  CL_Sercos3SlaveList& operator=(const CL_Sercos3SlaveList&) = delete;

  int32_t Init() { return 0; }
  void Add(CL_Sercos3Slave* pSlave) { m_apSlaves.push_back(pSlave); }
  // False when the slave is not in the list.
  bool Remove(CL_Sercos3Slave* pSlave);
  CL_Sercos3Slave* Examine() const { return m_apSlaves.empty() ? nullptr : m_apSlaves.front(); }
  int Count() const { return static_cast<int>(m_apSlaves.size()); }
  // Stands in for the search by topological address until slaves carry one.
  CL_Sercos3Slave* GetSlaveFromTAdr(uint16_t) const { return nullptr; }

  CL_ErrorController* m_pErrorController;

 private:
  std::vector<CL_Sercos3Slave*> m_apSlaves;
};
