// Boot applications in minimal boot, the minimal I/O configuration when
// no boot application loaded, and the project information for the
// controller object.
#include <cstdio>
#include <cstring>
#include <new>

#include "CmpOrimImports.h"
#include "GlobalSeams.h"
#include "IoDrvOrim.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "Vez2.h"
#include "taskLib.h"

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
GLOBAL_SEAM_DEFINE(CL_IoDrvOrim, m_pfnAppRetainArea, "NVRAM controller", 18, E_SeamNeed::AtBootEnd);

int32_t CL_IoDrvOrim::GetAppRetainAddrAndSize(uint8_t** ppStart) {
  uint8_t* p = nullptr;
  const int32_t lSize = m_pfnAppRetainArea != nullptr ? m_pfnAppRetainArea(&p) : 0;
  if (ppStart != nullptr) *ppStart = p;
  return p != nullptr ? lSize : 0;
}

bool CL_IoDrvOrim::HoldBootproject(const char* pcName) {
  // Only a boot that builds the registry after the runtime's start
  // releases what it holds; a minimal boot builds no objects.
  if (pcName == nullptr || !CL_Vez2::m_bIsStarted) return false;
  if (g_pObjVerwBootStatus != nullptr && !g_pObjVerwBootStatus->MinimalBootNotActive()) return false;
  taskLock();
  const bool bHold = !m_bBootprojectsReleased;
  if (bHold) m_listHeldApps.emplace_back(pcName);
  taskUnlock();
  return bHold;
}

void CL_IoDrvOrim::StartHeldBootprojects() {
  taskLock();
  m_bBootprojectsReleased = true;
  std::list<std::string> held;
  held.swap(m_listHeldApps);
  taskUnlock();
  ICmpApp* pApp = GetICmpAppRef();
  if (pApp == nullptr) return;
  for (const std::string& s : held) {
    RTS_RESULT r = ERR_FAILED;
    APPLICATION* p = pApp->IAppFindApplicationByName(s.c_str(), &r);
    if (p == nullptr) continue;
    r = pApp->IAppStartApplication(p);
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_CmpOrim, r == ERR_OK ? LOG_INFO : LOG_ERROR, r, 10,
                        r == ERR_OK ? "Application <app>%s</app> started with the controller's objects"
                                    : "Application <app>%s</app> failed to start",
                        s.c_str());
  }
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
    // The settings read a blank key as empty.
    if (strspn(ac, " ") == strlen(ac) && pICmpSettings->ISettgGetStringValue(CMPORIM_SETTINGS_SECTION, acKey, acKept, &lSize,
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
    // Cleared with the blank: the settings refuse an empty value.
    WriteApp(CMPORIM_SETTINGS_SECTION, "MinimalBoot.Application.%d", n, " ");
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

namespace {

// The minimal configuration: the controller and its Sercos III master,
// in static memory for the records' 32-bit fields; never released.
constexpr RTS_UI32 kConnectorFlags = 0xF1;
constexpr RTS_UI32 kParameterFlags = 0x32;
RTS_UI32 s_ulLogAdrController = 0x82010000u;
char s_acTypeController[81] = "KZTx00C";
S_LogicalAddress s_stController = {0x1000, 0, 0};
char s_acVersion[29] = "1.34.1.4";
RTS_UI32 s_ulLogAdrSercos = 0x86010000u;
char s_acTypeSercos[81] = "SERC3";
S_LogicalAddress s_stSercos = {0x8086, 0, 0};
RTS_UI32 s_ulCycleTime = 1000000;
RTS_UI32 s_ulPar13 = 4;
IoConfigParameter s_parController[4];
IoConfigParameter s_parSercos[5];
IoConfigConnector s_connectorListMinimal[4];
IoExtendedConfiguration s_extendedMinimal[2];

IoConfigParameter Par(RTS_UI32 ulId, RTS_UI16 wType, RTS_UI16 wLen, void* pValue) {
  IoConfigParameter p{};
  p.dwParameterId = ulId;
  Addr32From(pValue, &p.dwValue);
  p.wType = wType;
  p.wLen = wLen;
  p.dwFlags = kParameterFlags;
  return p;
}

void BuildMinimalConfiguration() {
  s_parController[0] = Par(CMPORIM_PAR_LOGADR, 4, 32, &s_ulLogAdrController);
  s_parController[1] = Par(CMPORIM_PAR_TYPENAME, 16, 648, s_acTypeController);
  s_parController[2] = Par(CMPORIM_PAR_STLOGADR, 28, 96, &s_stController);
  // The version carries the address's id a second time: found by
  // position only.
  s_parController[3] = Par(CMPORIM_PAR_STLOGADR, 16, 232, s_acVersion);
  s_parSercos[0] = Par(CMPORIM_PAR_LOGADR, 4, 32, &s_ulLogAdrSercos);
  s_parSercos[1] = Par(CMPORIM_PAR_TYPENAME, 16, 648, s_acTypeSercos);
  s_parSercos[2] = Par(CMPORIM_PAR_STLOGADR, 28, 96, &s_stSercos);
  s_parSercos[3] = Par(1, 4, 32, &s_ulCycleTime);
  s_parSercos[4] = Par(13, 4, 32, &s_ulPar13);
  const RTS_UI16 awType[4] = {0x1000, 0xC082, 0x8086, 0xC086};
  for (int i = 0; i < 4; i++) {
    IoConfigConnector& c = s_connectorListMinimal[i];
    c = IoConfigConnector{};
    c.wType = awType[i];
    c.dwFlags = kConnectorFlags;
    if (i > 0) c.pFather.set(&s_connectorListMinimal[i - 1]);
  }
  s_connectorListMinimal[0].dwNumOfParameters = 4;
  s_connectorListMinimal[0].pParameterList.set(s_parController);
  s_connectorListMinimal[2].dwNumOfParameters = 5;
  s_connectorListMinimal[2].pParameterList.set(s_parSercos);
  for (int i = 0; i < 2; i++) {
    IoExtendedConfiguration& e = s_extendedMinimal[i];
    e = IoExtendedConfiguration{};
    snprintf(e.szName, sizeof e.szName, "%s", i == 0 ? "Quorvane3" : "RTB3");
    snprintf(e.szName2, sizeof e.szName2, "%s", i == 0 ? "" : "SERC3");
    e.wType = 0x1000;
    snprintf(e.szVendorDevice, sizeof e.szVendorDevice, "1003 0082");
    snprintf(e.szVersion, sizeof e.szVersion, "1.34.1.4");
    e.pConnector.set(&s_connectorListMinimal[i == 0 ? 0 : 2]);
  }
}

}  // namespace

IoConfigConnector* g_pConnectorListMinimal = nullptr;

int CL_IoDrvOrim::EventAllBootProjectsLoaded(EventParam* pEventParam) {
  const auto* pul = pEventParam != nullptr ? static_cast<const RTS_UI32*>(pEventParam->pParamData.get()) : nullptr;
  const int lLoaded = pul != nullptr ? static_cast<int>(pul[1]) : 0;
  CL_ObjVerwObjektContr::SetSuccessfullyLoadedBootApps(lLoaded);
  if (lLoaded != 0) return 1;
  BuildMinimalConfiguration();
  g_pConnectorListMinimal = s_connectorListMinimal;
  s_pCmpOrimExtendedConfig = s_extendedMinimal;
  s_diCmpOrimExtendedConfigCount = 2;
  if (m_pfnIoMgrUpdateConfiguration != nullptr) m_pfnIoMgrUpdateConfiguration(g_pConnectorListMinimal, 4);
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
