// Boot applications in minimal boot, the minimal I/O configuration when
// no boot application loaded, and the project information for the
// controller object.
#include <cstdio>
#include <cstring>
#include <new>

#include "CmpOrimImports.h"
#include "IoDrvOrim.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "Vez2.h"

namespace {

constexpr const char* kSectionApp = "CmpApp";
constexpr int kAppNameSize = 60;
constexpr int kProjectTextSize = 81;
constexpr int kPrgSystemSize = 128;

void KeyOf(char* pc, size_t n, const char* pcFmt, int i) { snprintf(pc, n, pcFmt, i); }

// The n-th boot application's key; false when there is none.
bool ReadApp(int n, char* pcValue, int lSize) {
  ICmpSettings* pSettings = pICmpSettings;
  if (pSettings == nullptr) return false;
  char acKey[32];
  KeyOf(acKey, sizeof acKey, "Application.%d", n);
  return pSettings->ISettgGetStringValue(kSectionApp, acKey, pcValue, &lSize, "", 0) == ERR_OK;
}

void WriteApp(const char* pcSection, const char* pcFmt, int n, const char* pcValue) {
  if (pICmpSettings == nullptr) return;
  char acKey[48];
  KeyOf(acKey, sizeof acKey, pcFmt, n);
  pICmpSettings->ISettgSetStringValue(pcSection, acKey, pcValue, static_cast<int>(strlen(pcValue)));
}

}  // namespace

// Until the NVRAM controller exists there is no application retain area;
// tests give one through the hook.
int32_t (*CL_IoDrvOrim::m_pfnAppRetainArea)(uint8_t** ppStart) = nullptr;

int32_t CL_IoDrvOrim::GetAppRetainAddrAndSize(uint8_t** ppStart) {
  uint8_t* p = nullptr;
  const int32_t lSize = m_pfnAppRetainArea != nullptr ? m_pfnAppRetainArea(&p) : 0;
  if (ppStart != nullptr) *ppStart = p;
  return p != nullptr ? lSize : 0;
}

void CL_IoDrvOrim::StoreLoadableApplications() {
  m_listLoadableApps.clear();
  char ac[kAppNameSize + 1];
  for (int n = 1; ReadApp(n, ac, kAppNameSize); n++) {
    // A blank left by an interrupted minimal boot: the name it kept aside.
    char acKept[kAppNameSize + 1];
    int lSize = kAppNameSize;
    char acKey[48];
    KeyOf(acKey, sizeof acKey, "MinimalBoot.Application.%d", n);
    if (strcmp(ac, " ") == 0 && pICmpSettings->ISettgGetStringValue(CMPORIM_SETTINGS_SECTION, acKey, acKept, &lSize,
                                                                     "", 0) == ERR_OK &&
        acKept[0] != '\0')
      snprintf(ac, sizeof ac, "%s", acKept);
    m_listLoadableApps.emplace_back(ac);
  }
  uint8_t* pArea = nullptr;
  const int32_t lSize = GetAppRetainAddrAndSize(&pArea);
  delete[] m_pcAppRetainBackup;
  m_pcAppRetainBackup = lSize > 0 ? new (std::nothrow) uint8_t[lSize] : nullptr;
  m_lAppRetainBackupSize = lSize;
  if (pArea != nullptr && m_pcAppRetainBackup != nullptr && lSize > 0) memcpy(m_pcAppRetainBackup, pArea, lSize);
}

// The names go to the component's own section first: blanked keys and
// names held only in memory would lose the registration to a reset
// before the first cycle.
RTS_RESULT CL_IoDrvOrim::DeleteLoadableApplications() {
  int n = 1;
  for (const std::string& s : m_listLoadableApps) WriteApp(CMPORIM_SETTINGS_SECTION, "MinimalBoot.Application.%d", n++, s.c_str());
  char ac[kAppNameSize + 1];
  for (n = 1; ReadApp(n, ac, kAppNameSize); n++) WriteApp(kSectionApp, "Application.%d", n, " ");
  return ERR_FAILED;
}

void CL_IoDrvOrim::RestoreLoadableApplications() {
  int n = 1;
  for (const std::string& s : m_listLoadableApps) {
    WriteApp(kSectionApp, "Application.%d", n, s.c_str());
    WriteApp(CMPORIM_SETTINGS_SECTION, "MinimalBoot.Application.%d", n, "");
    n++;
  }
  uint8_t* pArea = nullptr;
  GetAppRetainAddrAndSize(&pArea);
  if (pArea != nullptr && m_pcAppRetainBackup != nullptr && m_lAppRetainBackupSize > 0)
    memcpy(pArea, m_pcAppRetainBackup, m_lAppRetainBackupSize);
  delete[] m_pcAppRetainBackup;
  m_pcAppRetainBackup = nullptr;
  m_lAppRetainBackupSize = 0;
}

void CL_IoDrvOrim::LoadableApplicationsShow() {
  for (const std::string& s : m_listLoadableApps) printf("LoadableApp: %s\n", s.c_str());
  fflush(stdout);
}

extern "C" void ShowLoadableApplications(void) {
  if (g_pCIoDrvOrim != nullptr) g_pCIoDrvOrim->LoadableApplicationsShow();
}

int CL_IoDrvOrim::EventAllBootProjectsLoaded(EventParam* pEventParam) {
  const auto* pul = pEventParam != nullptr ? static_cast<const RTS_UI32*>(pEventParam->pParamData.get()) : nullptr;
  if (pul != nullptr) CL_ObjVerwObjektContr::SetSuccessfullyLoadedBootApps(static_cast<int>(pul[1]));
  return 1;
}

void CL_IoDrvOrim::SetPojectInfoData() {
  APPLICATION* pApp = CL_Vez2::GetApplicationWithConfig();
  if (pICmpApp == nullptr || g_pQuorvane == nullptr || pApp == nullptr) return;
  PROJECT_INFO info{};
  if (pICmpApp->IAppGetProjectInformation(pApp, &info) != ERR_OK) return;
  RTS_RESULT r = ERR_FAILED;
  APPLICATION_INFO* pInfo = pICmpApp->IAppGetApplicationInfo(pApp, &r);
  if (pInfo != nullptr && r == ERR_OK) g_pQuorvane->SetProjectDate(static_cast<int>(pInfo->ulInfo3));
  g_pQuorvane->SetProjectInfoName(info.szProject);
  g_pQuorvane->SetProjectInfoTitle(info.szTitle);
  g_pQuorvane->SetProjectInfoVersion(info.szVersion);
  g_pQuorvane->SetProjectInfoAuthor(info.szAuthor);
  g_pQuorvane->SetProjectInfoDescription(info.szDescription);
}
