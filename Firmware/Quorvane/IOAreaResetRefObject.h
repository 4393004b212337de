#pragma once
// The registry's entry for one object with a resettable I/O area: made and
// owned by the object, it enters itself into the registry while one exists
// and leaves it when destroyed. Each occasion's operation resets the
// object's I/O area when the object's mode selects that occasion. An entry
// made by the class factory stands for no object; one made by copy names
// the same object but is not the object's own: neither is in the list and
// their operations do nothing, so a copy that outlives its object can
// never reach it.

#include "RWCollectable.h"

class CL_IOAreaReset;

#define CLASSID_IOAREARESETREFOBJECT 204

// The debug log's component of the registry and its entries.
constexpr int kIOAreaResetDebugComponent = 129;

class CL_IOAreaResetRefObject : public RWCollectable {
 public:
  CL_IOAreaResetRefObject() = default;
  explicit CL_IOAreaResetRefObject(CL_IOAreaReset* pIOAreaReset);
  ~CL_IOAreaResetRefObject() override;
  CL_IOAreaResetRefObject(const CL_IOAreaResetRefObject&) = delete;
  CL_IOAreaResetRefObject& operator=(const CL_IOAreaResetRefObject&) = delete;

  RWCollectable* newSpecies() const override;
  // A new entry for the same object, not registered.
  RWCollectable* copy() const override;
  RWClassID isA() const override;
  // By identity: 0 for this entry itself, else by address.
  int compareTo(const RWCollectable* pOther) const override;
  bool isEqual(const RWCollectable* pOther) const override;
  unsigned hash() const override;

  // Application reset or AllResetIO: modes 2 and 3.
  virtual void ResetIO();
  // Download: modes 1, 2 and 3.
  virtual void DownloadIECPrg();
  // End of a stop: mode 3.
  virtual void StopIECPrgEnd();
  void ShowIOAreaResetRefObjectProperties() const;

  CL_IOAreaReset* GetIOAreaResetRef() const { return m_pIOAreaResetRef; }

 private:
  struct S_Copy {};
  CL_IOAreaResetRefObject(CL_IOAreaReset* pIOAreaReset, S_Copy) : m_pIOAreaResetRef(pIOAreaReset) {}
  // The object this entry stands for, when it is the object's own entry.
  CL_IOAreaReset* Own() const { return m_bOwn ? m_pIOAreaResetRef : nullptr; }

  CL_IOAreaReset* m_pIOAreaResetRef = nullptr;
  bool m_bOwn = false;
  bool m_bRegistered = false;
};
