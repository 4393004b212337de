#pragma once
// What the type controllers of the I/O-module points and groups share:
// they create their objects at instances 0 to count - 1 under the type
// byte they are built for, pass the life-cycle phases and the cycle on in
// index order and show every object.

#include <cstdint>
#include <cstdio>

#include "ObjVerwNContr.h"

template <class Obj>
class TC_IOModuleContr : public TC_ObjVerwNContr<Obj> {
 public:
  using TC_ObjVerwNContr<Obj>::Objekt;
  // Instance n + 1 must fit the instance byte.
  static constexpr int32_t kAnzahlMax = 255;

  // lParIdMax is only logged. A count outside 0 to 255 creates none.
  TC_IOModuleContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  // Each: the first non-zero result of the objects, else 0.
  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetParFirst() override;
  int32_t InitAfterSetPar() override;
  int32_t InitAfterIecProgLoaded() override;
  void Cycle() override;
  void Show();

 protected:
  // Names the controller when it was built for its row's own type byte;
  // true then, and the caller sets its global pointer.
  bool Publish(int32_t lTypLogAdr, int32_t lOwnTyp, const char* pcName);
};

// The shell dump of a controller, or "No <global>!" without one.
template <class Contr>
int ShowIOModuleContr(Contr* pContr, const char* pcGlobal) {
  if (pContr == nullptr)
    printf("No %s!\n", pcGlobal);
  else
    pContr->Show();
  return 0;
}
