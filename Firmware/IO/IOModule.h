#pragma once
// A physical I/O module reached over Sercos: its process image as 16-bit
// words (which points exist, their values, the input filters, the
// outputs' diagnosis masks and status). The device-side subclass
// exchanges the words with the device; the point and group objects below
// the module bind their parameters to bits and bytes of these words.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Kel7ObjMitPar.h"

class CL_DiagProperties;
class CL_Kel7Par;
class CL_ObjVerwIdContr;

class CL_IOModule : public CL_Kel7ObjMitPar {
 public:
  // The debug log's module number of the I/O-module objects.
  static constexpr int kDebugModule = 82;

  CL_IOModule(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  CL_IOModule(S_LogicalAddress stLogAdr, int32_t lParAnzahl);
  ~CL_IOModule() override;

  // Hand the changed mask to the device; 0 here, the transfer's result in
  // a device subclass.
  virtual int32_t WriteOutGOpenloadDiagMask();
  virtual int32_t WriteOutGOverloadDiagMask();
  void Show() override;

  // The mask's bits set or cleared under the task lock; the transfer runs
  // after the lock is released and its result is returned.
  int32_t SetOutGOpenloadDiagBitMask(uint16_t uwMask);
  int32_t ClearOutGOpenloadDiagBitMask(uint16_t uwMask);
  int32_t SetOutGOverloadDiagBitMask(uint16_t uwMask);
  int32_t ClearOutGOverloadDiagBitMask(uint16_t uwMask);
  // 0 no fault, 1 open load, 2 overload, 3 overload and open load.
  int32_t GetOutGOpenloadOverloadStatus(uint16_t uwMask) const;

  uint16_t m_uwInGActive = 0;
  uint16_t m_uwInGValue = 0;
  uint16_t m_uwInGFilter = 0;
  uint16_t m_uwMInGActive = 0;
  uint16_t m_uwMInGValue = 0;
  uint16_t m_uwOutGActive = 0;
  uint16_t m_uwOutGValue = 0;
  uint16_t m_uwOutGOpenloadDiagMask = 0;
  uint16_t m_uwOutGOverloadDiagMask = 0;
  uint16_t m_uwOutGOpenloadStatus = 0;
  uint16_t m_uwOutGOverloadStatus = 0;
  // Packed address of the lowest output point below the module's output
  // group; diagnosis of output n goes to it + (n << 16).
  int32_t m_lOutGChildMinLogAdr = 0;

 private:
  int32_t ChangeMask(uint16_t& ruwWord, uint16_t uwMask, bool bSet, int32_t (CL_IOModule::*pfnWrite)());
};

// What the point and group objects share.
namespace io_module {

// Type and instance bytes of a packed address.
inline uint32_t TypeByte(int32_t l) { return static_cast<uint32_t>(l) >> 24; }
inline int32_t InstanceByte(int32_t l) { return static_cast<int32_t>((static_cast<uint32_t>(l) >> 16) & 0xFF); }

// The smallest packed address among the children of pGroup whose type
// byte is that of lTyp (type byte << 24); 0 when none matches.
int32_t ChildMinLogAdr(const CL_Kel7ParZugriffe* pGroup, int32_t lTyp);

// Points the parameter lNummer of pObj (its table entry and the parameter
// object) at the module word; a bit parameter also gets its bit number.
void Bind(CL_Kel7ObjMitPar* pObj, CL_Kel7Par* pPar, int32_t lNummer, uint16_t* puwWord, int32_t lBit = -1);

// The diagnosis address mask of the points and groups: any parameter of
// the object reaches it.
constexpr int kDiagMask = static_cast<int>(0xFFFF0000u);

// Debug-log line of the I/O-module objects (nothing while the log is off).
void Log(int lLine, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));

// The dump of a point or group: class line, parameter table, properties
// and diagnosis properties.
void ShowObject(const char* pcClass, CL_Kel7ObjMitPar* pObj, const CL_DiagProperties& diag);

// A point that cannot bind stays unbound: logged, -1.
int32_t Unbound(const CL_Kel7ObjMitPar* pObj, const char* pcWhy);

// The module above a point's group of kind Group, and the point's bit
// number: its instance byte less that of the group's first point of its
// type. Null (logged) when the father is no such group, the group has no
// module, or the bit lies beyond the bit parameters' byte.
template <class Group>
CL_IOModule* PointModule(CL_Kel7ObjMitPar* pPoint, int32_t& rlBit) {
  auto* pGroup = dynamic_cast<Group*>(pPoint->GetObjParent());
  auto* pModule = pGroup != nullptr ? dynamic_cast<CL_IOModule*>(pGroup->GetObjParent()) : nullptr;
  if (pModule == nullptr) {
    Unbound(pPoint, pGroup == nullptr ? "father is no group of its kind" : "group has no module");
    return nullptr;
  }
  const int32_t lOwn = pPoint->GibLogAdr();
  rlBit = InstanceByte(lOwn) - InstanceByte(pGroup->GetChildMinLogAdr(static_cast<int32_t>(TypeByte(lOwn) << 24)));
  if (rlBit < 0 || rlBit > 7) {
    Unbound(pPoint, "bit beyond 7");
    return nullptr;
  }
  return pModule;
}

}  // namespace io_module

// The arguments of a diagnosis part without parameters of its own, for
// the object's packed address.
#define IO_MODULE_DIAG_ARGS(lLogAdr, pOwner)                                                                    \
  (lLogAdr), (pOwner), true, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, 0, nullptr, nullptr, \
      nullptr, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, io_module::kDiagMask
