#include "CmpOrimSgUser.h"

#include <new>

CMP_CM_STATICS

namespace {

// Each holder gives back its own reference; the object goes with the
// last one, so DeleteInstance never destroys what another still holds.
CMP_OBJECT_PER_INSTANCE(CCmpOrimSgUser, ICmpOrimSgUser, CLASSID_CCmpOrimSgUser)

RTS_RESULT ExportFunctions() { return ERR_OK; }
RTS_RESULT ImportFunctions() { return ERR_OK; }
RTS_UI32 CmpGetVersion() { return 1; }
RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

}  // namespace

CMP_ENTRY(CmpOrimSgUser, CMPID_CmpOrimSgUser, CLASSID_CCmpOrimSgUser)
