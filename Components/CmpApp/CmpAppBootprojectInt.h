#pragma once
// Between the boot projects' file, list and load (CmpAppBootproject.cpp)
// and the services that write one from a running application and drive
// the others (CmpAppBootprojectService.cpp).

#include <cstdio>

#include "CmpAppBootproject.h"
#include "CmpBinTagUtil.h"

// The breakpoint component, once it is in the image, names the patches
// that a written boot project must leave out.
#if __has_include("CmpAppBP.h")
#include "CmpAppBP.h"
#define APPBOOT_BP_IMPORT(I) I(CmpAppBP)
#define APPBOOT_HAVE_BP 1
#else
#define APPBOOT_BP_IMPORT(I)
#endif
// The force component keeps an application's persistent forces beside
// its boot project.
#if __has_include("CmpAppForce.h")
#include "CmpAppForce.h"
#define APPBOOT_FORCE_IMPORT(I) I(CmpAppForce)
#define APPBOOT_HAVE_FORCE 1
#else
#define APPBOOT_FORCE_IMPORT(I)
#endif


#define ALIGN_0 BTAG_ALIGN(4, 0)
#define ALIGN_2 BTAG_ALIGN(4, 2)

// The imported interfaces the services call; null before the import step.
ICmpBinTagUtil* AppBootBinTagUtil(void);
#ifdef APPBOOT_HAVE_BP
ICmpAppBP* AppBootAppBP(void);
#endif

// Values of section "CmpApp" of the settings.
RTS_I32 AppBootGetInt(const char* pszKey, RTS_I32 iDefault, bool* pbExists = nullptr);
void AppBootSetInt(const char* pszKey, RTS_I32 i);

// "<name><suffix>" as a settings key.
struct AppBootKey {
  char sz[APP_BOOTPROJECT_LEN + 32];
  AppBootKey(const char* pszName, const char* pszSuffix) { snprintf(sz, sizeof sz, "%s%s", pszName, pszSuffix); }
  explicit AppBootKey(int n) { snprintf(sz, sizeof sz, "Application.%d", n); }
};

// The application's open boot-project file.
RTS_HANDLE AppBootFileOf(APPLICATION* pApp);
bool AppBootFileOpen(APPLICATION* pApp);

RTS_UI32 AppBootU32(const RTS_UI8* p);
// Posts an event of the service group (the boot-project creation's).
void AppBootPostSrvApp(RTS_UI32 ulEvent, APPLICATION* pApp);
RTS_RESULT AppBootWriteU32(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 ul);
RTS_RESULT AppBootWriteU16(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI16 us);
// The application's parent; null for a root.
APPLICATION* AppBootParentOf(APPLICATION* pApp);
// A name of at most n bytes from a tag, cut to APP_NAME_LEN.
void AppBootCopyName(char* pszDest, const RTS_UI8* p, RTS_UI32 n);
// Forgets the create series that lost a write (a new runtime life).
void AppBootCreateReset(void);
