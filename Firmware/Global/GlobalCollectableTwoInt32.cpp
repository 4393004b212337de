/*
 * Gives the factory a way to build an empty pair by class id and supplies the pair's type test,
 * copying, ordering and hash. The creator is registered when this unit's static objects are
 * constructed and removed when they are destroyed.
 */
#include "GlobalCollectableTwoInt32.h"

namespace {

RWCollectable* createPair() { return new CL_GlobalCollectableTwoInt32(); }

// The pair's creator is in the factory while the firmware runs.
struct PairCreatorRegistration {
  PairCreatorRegistration() { RWFactoryAddCreator(CLASSID_GLOBAL_COLLECTABLE_TWO_INT32, createPair); }
  ~PairCreatorRegistration() { RWFactoryRemoveCreator(CLASSID_GLOBAL_COLLECTABLE_TWO_INT32); }
} s_registration;

}  // namespace

RWClassID CL_GlobalCollectableTwoInt32::isA() const { return CLASSID_GLOBAL_COLLECTABLE_TWO_INT32; }

RWCollectable* CL_GlobalCollectableTwoInt32::newSpecies() const { return createPair(); }

RWCollectable* CL_GlobalCollectableTwoInt32::copy() const {
  return new CL_GlobalCollectableTwoInt32(m_lFirst, m_lSecond);
}

int CL_GlobalCollectableTwoInt32::compareTo(int32_t a, int32_t b) const {
  if (m_lFirst == a && m_lSecond == b) return 0;
  if (m_lFirst < a || m_lSecond < b) return -1;
  return 1;
}

// The class id is tested before the cast, so a null or foreign object ends here with -3 and
// isEqual reports it as unequal.
int CL_GlobalCollectableTwoInt32::compareTo(const RWCollectable* pOther) const {
  if (pOther == nullptr || pOther->isA() != CLASSID_GLOBAL_COLLECTABLE_TWO_INT32) return -3;
  return static_cast<const CL_GlobalCollectableTwoInt32*>(pOther)->compareTo(m_lFirst, m_lSecond);
}

bool CL_GlobalCollectableTwoInt32::isEqual(const RWCollectable* pOther) const { return compareTo(pOther) == 0; }

// Unsigned arithmetic lets the product wrap without undefined behaviour. Equal pairs give equal
// hashes; (2, 3) gives 62 ^ 3 = 61.
unsigned CL_GlobalCollectableTwoInt32::hash() const {
  return static_cast<unsigned>(m_lFirst) * 31u ^ static_cast<unsigned>(m_lSecond);
}
