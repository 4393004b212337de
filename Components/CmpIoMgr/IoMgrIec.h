#pragma once
// The I/O manager's IEC externals that see IEC-written drivers: they
// register them through the IEC driver adapter and show IEC code the
// block's interface where the registry holds the adapter.

#include "CmpIoMgr.h"

void iomgrregisterinstance(iomgrregisterinstance_struct* p);
void iomgrregisterinstance2(iomgrregisterinstance2_struct* p);
void iomgrunregisterinstance(iomgrunregisterinstance_struct* p);
void iomgrgetfirstdriverinstance(iomgrgetfirstdriverinstance_struct* p);
void iomgrgetnextdriverinstance(iomgrgetnextdriverinstance_struct* p);
void iomgrconfiggetdriver(iomgrconfiggetdriver_struct* p);
void iomgrconfiggetiodriver(iomgrconfiggetdriver_struct* p);
void iomgrconfiggetconnectorbydriver(iomgrconfiggetconnectorbydriver_struct* p);
// The adapter's interface (at the I/O manager's import step) and its reset.
void IoMgrIecImport(PF_CREATEINSTANCE pfCreate);
void IoMgrIecReset(void);
