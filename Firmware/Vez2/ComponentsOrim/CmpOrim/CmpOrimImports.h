#pragma once
// The interfaces the main component imports, shared by its sources; null
// until the import step found them.

#include "CM.h"
#include "CMUtils.h"
#include "CmpApp.h"
#include "CmpChecksum.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpIoMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSchedule.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysTask.h"

// The nineteen imports in the order of the import step: interface, class
// id, interface id.
#define CMPORIM_IMPORTS(I)                                   \
  I(ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog)                 \
  I(ICMUtils, CLASSID_CCM, ITFID_ICMUtils)                   \
  I(ISysExcept, CLASSID_CSysExcept, ITFID_ISysExcept)        \
  I(ISysCpuHandling, CLASSID_CSysCpuHandling, ITFID_ISysCpuHandling) \
  I(ISysFile, CLASSID_CSysFile, ITFID_ISysFile)              \
  I(ICmpMemPool, CLASSID_CCmpMemPool, ITFID_ICmpMemPool)     \
  I(ICmpUserMgr, CLASSID_CCmpUserMgr, ITFID_ICmpUserMgr)     \
  I(ICmpIecTask, CLASSID_CCmpIecTask, ITFID_ICmpIecTask)     \
  I(ICmpChecksum, CLASSID_CCmpChecksum, ITFID_ICmpChecksum)  \
  I(ISysTask, CLASSID_CSysTask, ITFID_ISysTask)              \
  I(ICmpApp, CLASSID_CCmpApp, ITFID_ICmpApp)                 \
  I(ISysEvent, CLASSID_CSysEvent, ITFID_ISysEvent)           \
  I(ICmpSchedule, CLASSID_CCmpSchedule, ITFID_ICmpSchedule)  \
  I(ICmpEventMgr, CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr)  \
  I(ICmpSrv, CLASSID_CCmpSrv, ITFID_ICmpSrv)                 \
  I(ICmpIoMgr, CLASSID_CCmpIoMgr, ITFID_ICmpIoMgr)           \
  I(ICM, CLASSID_CCM, ITFID_ICM)                             \
  I(ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings)  \
  I(ISysMem, CLASSID_CSysMem, ITFID_ISysMem)

// In a namespace of their own: other components keep globals of the
// same names.
namespace cmporim {
#define CMPORIM_IMPORT_EXTERN_(Itf, cid, iid) extern Itf* p##Itf;
CMPORIM_IMPORTS(CMPORIM_IMPORT_EXTERN_)
}  // namespace cmporim
using namespace cmporim;

// The component manager's create-instance function, null before entry.
extern PF_CREATEINSTANCE g_pfCmpOrimCMCreateInstance;
