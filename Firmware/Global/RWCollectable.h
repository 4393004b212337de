#pragma once
// Collectable items and the factory that makes them by class id: the
// small part of a collection class library the firmware uses.

#include <cstdint>

using RWClassID = uint16_t;

class RWCollectable {
 public:
  virtual ~RWCollectable();
  virtual RWClassID isA() const = 0;
  virtual RWCollectable* newSpecies() const = 0;
  virtual RWCollectable* copy() const = 0;
  virtual int compareTo(const RWCollectable* pOther) const = 0;
  virtual bool isEqual(const RWCollectable* pOther) const = 0;
  virtual unsigned hash() const = 0;
};

using RWUserCreator = RWCollectable* (*)();

// The creator table by class id. Adding refuses (false) an id already
// taken or a null creator.
bool RWFactoryAddCreator(RWClassID id, RWUserCreator pfnCreator);
void RWFactoryRemoveCreator(RWClassID id);
// A new item of the class, or null when no creator is known.
RWCollectable* RWFactoryCreate(RWClassID id);
