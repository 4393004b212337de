#pragma once
// Object types as records: beside each type controller one line,
//
//   OBJVERW_TYPE(CL_VirtGebContr, CL_VirtGebContr::kLogAdr);
//
// puts {type code, controller name, factory} into one linker section
// ("talo4_objverw_types"). The registry walks the records to make the
// controller of a configured type and includes no object type itself; a
// type whose class is not in the image has no record and gets no
// controller. The factory is made from the controller's constructor:
// Contr(count, type code, highest parameter id) where it has one, else
// Contr(count). A controller with a start-up step of its own once the
// registry has made every object (Init) names it and its rank within the
// step:
//
//   OBJVERW_TYPE(CL_LogGebContr, CL_LogGebContr::kLogAdr,
//                E_ObjVerwTypStart::NachNeuObjekt, 1, &ObjVerwTypInit<&g_pLogGebContr>);

#include <cstdint>
#include <new>
#include <span>
#include <type_traits>

#include "ObjVerwObjDescSruct.h"

class CL_Kel7ParZugriffe;

// When the registry runs a type's start-up step: after every object's
// InitAfterNewObject, or after every object's InitAfterSetPar.
enum class E_ObjVerwTypStart { Keiner, NachNeuObjekt, NachSetPar };

struct S_ObjVerwTyp {
  const char* pcContr;  // "CL_VirtGebContr"
  uint32_t ulTypeCode;  // type byte << 24
  CL_Kel7ParZugriffe* (*pfnNeu)(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);
  E_ObjVerwTypStart eStart = E_ObjVerwTypStart::Keiner;
  int lRang = 0;  // lower first within its step
  void (*pfnStart)() = nullptr;
  // On this hardware type the type is made even without a configured
  // object (one, then); -1: only when configured.
  int lImmerAufHwTyp = -1;
};

// Every type record of the image, in link order.
std::span<const S_ObjVerwTyp* const> ObjVerwTypen();
// The record of a type code; null without one.
const S_ObjVerwTyp* ObjVerwTypVonCode(uint32_t ulTypeCode);

template <class Contr>
CL_Kel7ParZugriffe* ObjVerwTypNeu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow) {
  const auto lAnzahl = static_cast<int32_t>(stRow.ulActualCount);
  if constexpr (std::is_constructible_v<Contr, int32_t, int32_t, int32_t>)
    return new (std::nothrow)
        Contr(lAnzahl, static_cast<int32_t>(stRow.ulTypeCode), static_cast<int32_t>(stRow.ulParIdMax));
  else
    return new (std::nothrow) Contr(lAnzahl);
}

// The start-up step "Init" of the controller a global points to, once
// it exists.
template <auto* ppContr>
void ObjVerwTypInit() {
  if (*ppContr != nullptr) (*ppContr)->Init();
}

#define OBJVERW_TYPE_CAT2(a, b) a##b
#define OBJVERW_TYPE_CAT(a, b) OBJVERW_TYPE_CAT2(a, b)

#if defined(__has_attribute) && __has_attribute(retain)
#define OBJVERW_TYPE_KEEP __attribute__((used, retain, section("talo4_objverw_types")))
#else
#define OBJVERW_TYPE_KEEP __attribute__((used, section("talo4_objverw_types")))
#endif

// At namespace scope of the controller's source: contr, its type code,
// optionally its start-up step, rank and function.
#define OBJVERW_TYPE(contr, code, ...)                                                           \
  static constexpr S_ObjVerwTyp OBJVERW_TYPE_CAT(s_stObjVerwTyp, __LINE__) = {                   \
      #contr, static_cast<uint32_t>(code), &ObjVerwTypNeu<contr> __VA_OPT__(, ) __VA_ARGS__};    \
  OBJVERW_TYPE_KEEP static const S_ObjVerwTyp* const OBJVERW_TYPE_CAT(s_pObjVerwTyp, __LINE__) = \
      &OBJVERW_TYPE_CAT(s_stObjVerwTyp, __LINE__)

// The same with a factory of the controller's own (a function of the
// type of S_ObjVerwTyp::pfnNeu), for a type that is made only under a
// condition or has no counted constructor.
#define OBJVERW_TYPE_NEU(contr, code, neu, ...)                                                  \
  static constexpr S_ObjVerwTyp OBJVERW_TYPE_CAT(s_stObjVerwTyp, __LINE__) = {                   \
      #contr, static_cast<uint32_t>(code), neu __VA_OPT__(, ) __VA_ARGS__};                      \
  OBJVERW_TYPE_KEEP static const S_ObjVerwTyp* const OBJVERW_TYPE_CAT(s_pObjVerwTyp, __LINE__) = \
      &OBJVERW_TYPE_CAT(s_stObjVerwTyp, __LINE__)
