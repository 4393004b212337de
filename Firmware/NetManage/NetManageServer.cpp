#include "NetManageServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Audio.h"
#include "CmpLog.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ParZugriffe.h"
#include "Kel7ParameterNeighbours.h"
#include "Led.h"
#include "NetManage.h"
#include "NetbiosServer.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwRuntime.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "TimeDiff.h"
#include "Vez2.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "routeSock.h"
#include "sysLib.h"
#include "taskLib.h"

CL_NetManageServer* g_pNetManageServer = nullptr;
int g_bNetManageIsActive = 1;

int CL_NetManageServer::m_bPublishInit = 0;
int CL_NetManageServer::m_bPublishMore = 0;
int32_t CL_NetManageServer::m_lPublishMoreIndex = 1;
int32_t CL_NetManageServer::m_lPublishMoreStartIndex = 1;
int32_t CL_NetManageServer::m_lPublishMoreStopIndex = 1;

namespace {

constexpr int kDebugComponent = 41;
constexpr int kDebugModule = 2;
constexpr char kEveryController[] = "FF:FF:FF:FF:FF:FF";
constexpr int32_t kLogEdit = 41;

// The controller's parameters the announcement shows.
constexpr int32_t kFW_Version = 0x3A000014, kKernalVersion = 0x3A000015, kControllerType = 0x3A00003D,
                  kControllerType1 = 0x3A000050, kProjectName = 0x3A000033, kProjectDate = 0x3A000032,
                  kProjectVersion = 0x3A000035, kProjectAuthor = 0x3A000036, kProjectDescription = 0x3A000037,
                  kProgrammingSystem = 0x3A00006B;

CL_Kel7ParZugriffe* Controller() {
  const auto pfn = CL_ObjVerwObjektContr::m_pfnController;
  return pfn != nullptr ? pfn() : nullptr;
}

void Debug(int lLine, const char* pcFormat, const char* pcText) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, lLine, pcFormat, pcText);
}

void Put16(uint8_t* p, uint16_t uw) {
  p[0] = static_cast<uint8_t>(uw);
  p[1] = static_cast<uint8_t>(uw >> 8);
}

void Put32(uint8_t* p, uint32_t ul) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(ul >> (8 * i));
}

// A decimal number, 0 for text that is none.
long long Number(const std::string& s) {
  char* pcEnd = nullptr;
  const long long ll = strtoll(s.c_str(), &pcEnd, 10);
  if (pcEnd == s.c_str() || *pcEnd != '\0') return 0;
  return ll;
}

// A limited broadcast from the Ethernet interface's address, time to
// live 1: it never leaves the controller's own network.
int SendBroadcast(const uint8_t* pData, size_t n, int lPort) {
  const std::string sSource = CL_NetManage::GetIfAddress();
  return CL_NetManage::SendUdpRaw(0, lPort, sSource.c_str(), "255.255.255.255", pData, static_cast<int>(n));
}

int32_t SettingNumber(const char* pcKey, int32_t lDefault) {
  char ac[32] = {};
  int lSize = sizeof ac - 1;
  if (CL_Vez2::GetCmpOrimKey(pcKey, ac, &lSize) != 0 || ac[0] == '\0') return lDefault;
  char* pcEnd = nullptr;
  const long l = strtol(ac, &pcEnd, 10);
  return *pcEnd == '\0' ? static_cast<int32_t>(l) : lDefault;
}

int32_t Port(const char* pcKey, int32_t lDefault) {
  const int32_t l = SettingNumber(pcKey, lDefault);
  return l >= 1 && l <= 65535 ? l : lDefault;
}

// The scrambling key of the card: 59 bytes in hexadecimal. Anything else
// leaves the key as it was.
void LoadKey() {
  char ac[2 * CL_NetManage::kKeyBytes + 8] = {};
  int lSize = sizeof ac - 1;
  if (CL_Vez2::GetCmpOrimKey("NetManageKey", ac, &lSize) != 0 || strlen(ac) != 2 * CL_NetManage::kKeyBytes) return;
  uint8_t auc[CL_NetManage::kKeyBytes];
  for (size_t i = 0; i < CL_NetManage::kKeyBytes; ++i) {
    char hex[3] = {ac[2 * i], ac[2 * i + 1], 0};
    char* pcEnd = nullptr;
    const unsigned long ul = strtoul(hex, &pcEnd, 16);
    if (*pcEnd != '\0') return;
    auc[i] = static_cast<uint8_t>(ul);
  }
  CL_NetManage::SetScramblingKey(auc);
}

// An applied change of the settings, with the host that asked for it.
void LogEdit(const sockaddr_in* pFrom, const char* pcWhat, const std::string& sValue) {
  char acFrom[INET_ADDRSTRLEN] = "?";
  unsigned uPort = 0;
  if (pFrom != nullptr) {
    inet_ntop(AF_INET, &pFrom->sin_addr, acFrom, sizeof acFrom);
    uPort = ntohs(pFrom->sin_port);
  }
  ICmpLog* pLog = CL_Vez2::GetICmpLogOrimRef();
  if (pLog != nullptr)
    pLog->ILogAdd(nullptr, CL_ObjVerwRuntime::kOrimComponentId, LOG_INFO, 0, kLogEdit,
                  "NetManage: %s set to %.40s by %s:%u", pcWhat, sValue.c_str(), acFrom, uPort);
}

}  // namespace

int (*CL_NetManageServer::s_pfnSend)(const uint8_t* pData, size_t n, int lPort) = &SendBroadcast;

CL_NetManageServer::CL_NetManageServer()
    : m_bAcousticSignal(1),
      m_lPublishPort(kPublishPort),
      m_lListenPort(kListenPort),
      m_bEditAllowed(0),
      m_ullTimeMs(0),
      m_ulControllerCode(30),
      m_ulDataLength(0),
      m_lSignalMode(0),
      m_ulCycleLoad(0),
      m_iTaskId(0),
      m_iSocket(0),
      m_semPublish(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE)) {
  g_pNetManageServer = this;
}

CL_NetManageServer::~CL_NetManageServer() {
  if (m_iTaskId != 0) taskDelete(m_iTaskId);
  if (m_iSocket > 0) vx::close(m_iSocket);
  if (m_semPublish != nullptr) semDelete(m_semPublish);
  if (g_pNetManageServer == this) g_pNetManageServer = nullptr;
}

void CL_NetManageServer::Init() {
  switch (g_GlobalHwSubType) {
    case GLOBAL_HW_SUBTYPE_KZT300C: m_ulControllerCode = 3000; break;
    case GLOBAL_HW_SUBTYPE_KZT400C: m_ulControllerCode = 4000; break;
    case GLOBAL_HW_SUBTYPE_KZT600C: m_ulControllerCode = 6000; break;
    case GLOBAL_HW_SUBTYPE_KZT800C: m_ulControllerCode = 8000; break;
    default: m_ulControllerCode = 30; break;
  }
  m_lListenPort = Port("NetManagePort", kListenPort);
  m_lPublishPort = Port("NetManagePublishPort", kPublishPort);
  m_bEditAllowed = SettingNumber("NetManageEditAllowed", 0) == 1 ? 1 : 0;
  LoadKey();
  CL_NetManage::UpdateRoutingTable(nullptr);
}

int CL_NetManageServer::InitAfterIecProgLoaded() {
  Init();
  const TASK_ID t = taskSpawn("NetManageServer", kTaskPriority, VX_FP_TASK, kTaskStack,
                              reinterpret_cast<FUNCPTR>(NetManageServerFunc), reinterpret_cast<_Vx_usr_arg_t>(this));
  m_iTaskId = t == TASK_ID_ERROR ? 0 : t;
  Publish();
  return 0;
}

void CL_NetManageServer::Update() {
  if (CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs != nullptr)
    m_ullTimeMs = static_cast<uint64_t>(CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs());
  m_strIpAddress = CL_NetManage::GetIfAddress();
  m_strSubnetMask = CL_NetManage::GetIfMask();
  m_strMacAddress = CL_NetManage::GetMacAddress();
  if (g_pNetbiosServer != nullptr) {
    char ac[16] = {};
    g_pNetbiosServer->GetName(ac);
    ac[sizeof ac - 1] = '\0';
    m_strNetbiosName = ac;
  }
}

std::string CL_NetManageServer::Cell(int i) {
  CL_Kel7ParZugriffe* pCtrl = Controller();
  CL_Kel7ParZugriffe* pReg = CL_Kel7Identifizierbar::m_pObjVerwRegistry;
  auto text = [](CL_Kel7ParZugriffe* p, int32_t l, size_t n) {
    return CL_NetManage::GetParameter_StringToString(p, l, n);
  };
  switch (i) {
    case 1: {
      if (!m_bPublishMore) return m_strMacAddress;
      const uint32_t ul = static_cast<uint32_t>(m_lPublishMoreIndex);
      char ac[CL_NetManage::kMacTextBytes];
      snprintf(ac, sizeof ac, "%02x:%02x:%02x:%02x:%02x:%02x", (ul >> 24) & 0xFF, (ul >> 20) & 0xFF,
               (ul >> 16) & 0xFF, (ul >> 12) & 0xFF, (ul >> 8) & 0xFF, ul & 0xFF);
      return ac;
    }
    case 2: return std::to_string(m_lSignalMode);
    case 3: return std::to_string(m_ulControllerCode);
    case 4: return m_bPublishInit ? std::to_string(m_ullTimeMs / 1000) : "0";
    case 5: return m_strIpAddress;
    case 6: return m_strSubnetMask;
    case 7: return CL_NetManage::GetGateway();
    case 8: return m_strNetbiosName;
    case 9: return "0";
    case 10: return text(pReg, kFW_Version, 29);
    case 11: return text(pReg, kKernalVersion, 22);
    case 12: return text(pReg, kControllerType, 255);
    case 13: return text(pReg, kControllerType1, 255);
    case 14: return text(pCtrl, kProjectName, 68);
    case 15: return CL_NetManage::GetParameter_INT32ToString(pCtrl, kProjectDate);
    case 16: return text(pCtrl, kProjectVersion, 41);
    case 17: return text(pCtrl, kProjectAuthor, 41);
    case 18: return CL_NetManage::CleanString(text(pCtrl, kProjectDescription, 129));
    case 19: return CL_NetManage::GetParameter_INT32ToString(pCtrl, CL_NetManage::kParRemoteCommunicationAccess);
    case 26: return text(pCtrl, kProgrammingSystem, 129);
    default: return i >= 20 && i <= 25 ? m_astrInfo[i - 20] : "";
  }
}

uint8_t* CL_NetManageServer::ToCharArray() {
  std::string text;
  for (int i = 1; i <= kCells; ++i) {
    // A cell never carries a line feed of its own: it would split it.
    text += CL_NetManage::CleanString(Cell(i));
    text += '\n';
  }
  const size_t n = text.size() + 37;
  auto* p = new (std::nothrow) uint8_t[n];
  if (p == nullptr) return nullptr;
  memset(p, 0, n);
  memcpy(p, kEveryController, sizeof kEveryController);
  Put32(p + 18, 0);
  Put16(p + 22, 2);
  Put32(p + 26, static_cast<uint32_t>(n));
  Put32(p + 30, static_cast<uint32_t>(text.size() + 7));
  Put16(p + 34, 0);
  memcpy(p + 36, text.data(), text.size());
  Put16(p + CL_NetManage::kChecksumOffset, CL_NetManage::GetChecksum(p, n));
  m_ulDataLength = static_cast<uint32_t>(n);
  return p;
}

int CL_NetManageServer::Publish() {
  // The server task, the LED task and the shell announce: one at a time,
  // over the same texts and series index.
  if (m_semPublish != nullptr) semTake(m_semPublish, WAIT_FOREVER);
  Update();
  int r = 0;
  for (int32_t i = m_lPublishMoreStartIndex; i <= m_lPublishMoreStopIndex; ++i) {
    m_lPublishMoreIndex = i;
    std::unique_ptr<uint8_t[]> p(ToCharArray());
    if (p == nullptr) {
      r = -1;
      break;
    }
    CL_NetManage::EncodeDecode(p.get(), m_ulDataLength);
    // Many controllers answer one broadcast request: spread them out.
    if (Controller() != nullptr) {
      const int lMs = rand() % 500 + 5;
      taskDelay(static_cast<_Vx_ticks_t>(static_cast<int64_t>(lMs) * sysClkRateGet() / 1000));
    }
    if (s_pfnSend != nullptr) s_pfnSend(p.get(), m_ulDataLength, m_lPublishPort);
  }
  if (r == 0) m_bPublishInit = 1;
  if (m_semPublish != nullptr) semGive(m_semPublish);
  return r;
}

void CL_NetManageServer::SignalEnded() {
  m_lSignalMode = 0;
  Publish();
}

int CL_NetManageServer::ServerLoop() {
  const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    Debug(__LINE__, "%s\n", "CL_NetManageServer::ServerLoop-->socket() failed");
    return -1;
  }
  iosSocketAdd(s);  // closed through the layer
  m_iSocket = s;
  sockaddr_in stAddr{};
  stAddr.sin_family = AF_INET;
  stAddr.sin_port = htons(static_cast<uint16_t>(m_lListenPort));
  stAddr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (vx::bind(s, reinterpret_cast<sockaddr*>(&stAddr), sizeof stAddr) != 0) {
    Debug(__LINE__, "%s\n", "CL_NetManageServer::ServerLoop-->bind() failed");
    return -1;
  }
  std::vector<uint8_t> v(kMaxDatagram);
  while (g_bNetManageIsActive) {
    sockaddr_in stFrom{};
    socklen_t lFrom = sizeof stFrom;
    const ssize_t n = vx::recvfrom(s, v.data(), v.size(), 0, reinterpret_cast<sockaddr*>(&stFrom), &lFrom);
    if (!g_bNetManageIsActive) break;
    if (n < 0) {
      Debug(__LINE__, "%s\n", "CL_NetManageServer::ServerLoop-->recv() failed");
      continue;
    }
    if (n == 0) {
      Debug(__LINE__, "%s\n", "CL_NetManageServer::ServerLoop-->Client closed connection");
      continue;
    }
    CL_TimeDiff t;
    t.m_udlClockBegin = CL_TimeDiff::GetTsc64();
    CL_NetManage::EncodeDecode(v.data(), static_cast<size_t>(n));
    ParseRequest(v.data(), static_cast<size_t>(n), &stFrom);
    t.m_udlClockEnd = CL_TimeDiff::GetTsc64();
    const int32_t lUs = t.GetClockDiffInUsINT();
    m_ulCycleLoad = lUs < 0 ? 0 : static_cast<uint32_t>(lUs);
  }
  return -1;
}

int CL_NetManageServer::ParseRequest(uint8_t* pData, size_t n, const sockaddr_in* pFrom) {
  uint32_t ulCommand = 0;
  uint16_t uwWord = 0;
  if (!CL_NetManage::CheckHeader(pData, n, &ulCommand, &uwWord)) return -1;
  uint8_t* pBlock = pData + CL_NetManage::kHeaderBytes;
  const size_t nBlock = n - CL_NetManage::kHeaderBytes;
  switch (ulCommand) {
    case kCmdPublish: ParseRequest_Publish(pBlock, nBlock, uwWord); break;
    case kCmdSignal: ParseRequest_Signal(pBlock, nBlock, uwWord); break;
    case kCmdEditCommunication: ParseRequest_EditCommunication(pBlock, nBlock, uwWord, pFrom); break;
    case kCmdN610Info: ParseRequest_N610Info(pBlock, nBlock, uwWord); break;
    default: break;
  }
  return 0;
}

int CL_NetManageServer::ParseRequest_Publish(uint8_t*, size_t, uint16_t) {
  Publish();
  return 0;
}

int CL_NetManageServer::ParseRequest_Signal(uint8_t* pBlock, size_t n, uint16_t) {
  std::string cells[2];
  if (CL_NetManage::GetDataBlockFormatString(pBlock, n, cells, 2) < 2) return -1;
  if (cells[0].size() != 1 || cells[0][0] < '0' || cells[0][0] > '2') return -1;
  const int32_t lMode = cells[0][0] - '0';
  const long long llMs = Number(cells[1]);
  const int32_t lMs = llMs < 0 ? 0 : llMs > kMaxSignalMs ? kMaxSignalMs : static_cast<int32_t>(llMs);
  if (lMode == 0) {
    CL_Audio::Stop();
    if (g_pLed != nullptr) g_pLed->NetManageFlashEnd();
  } else {
    if (g_pLed != nullptr) g_pLed->NetManageFlashStart(lMs);
    if (lMode == 2 && m_bAcousticSignal) CL_Audio::Play("ErkennungsMelodie", true, lMs);
  }
  m_lSignalMode = lMode;
  Publish();
  return 0;
}

int CL_NetManageServer::ParseRequest_EditCommunication(uint8_t* pBlock, size_t n, uint16_t,
                                                       const sockaddr_in* pFrom) {
  std::string c[10];
  if (CL_NetManage::GetDataBlockFormatString(pBlock, n, c, 10) < 10) return -1;
  // Without the card's leave a remote request changes nothing, as with
  // access 0; the announcement still shows the settings.
  const int32_t lAccess =
      m_bEditAllowed == 1 ? CL_NetManage::GetParameter_INT32ToINT32(CL_NetManage::kParRemoteCommunicationAccess) : 0;
  auto mode = [](const std::string& s) { return static_cast<uint16_t>(Number(s)); };
  const uint16_t uwIp = mode(c[3]), uwMask = mode(c[5]), uwGateway = mode(c[7]);
  const int bStoreMask = lAccess == 2 && uwMask == 2;
  if (lAccess != 0 && (uwIp == 1 || uwIp == 2)) {
    const int bStoreIp = lAccess == 2 && uwIp == 2;
    if (CL_NetManage::SetIPAddressSettings(c[2], c[4], bStoreIp, bStoreMask) == 1) {
      LogEdit(pFrom, "address", c[2]);
      LogEdit(pFrom, "netmask", c[4]);
    }
  }
  if (lAccess != 0 && (uwGateway == 1 || uwGateway == 2)) {
    if (CL_NetManage::SetGateway(c[6], lAccess == 2 && uwGateway == 2) == 1) LogEdit(pFrom, "gateway", c[6]);
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__, "Netbios=%d Netbios=%s\n",
                            static_cast<int>(mode(c[9])), c[8].c_str());
  Publish();
  return 0;
}

int CL_NetManageServer::ParseRequest_N610Info(uint8_t* pBlock, size_t n, uint16_t) {
  std::string c[kInfoTexts];
  if (CL_NetManage::GetDataBlockFormatString(pBlock, n, c, kInfoTexts) < kInfoTexts) return -1;
  for (int i = 0; i < kInfoTexts; ++i) m_astrInfo[i] = c[i];
  Publish();
  return 0;
}

// The LED task ends an identify signal on its own time.
GLOBAL_SEAM_LINK(CL_LedNeighbours, m_pfnNetManageFlashEnded, [] {
  if (g_pNetManageServer != nullptr) g_pNetManageServer->SignalEnded();
});

// The controller object creates the server with its cycle-load parameter
// and starts it at its last step, once the IEC programs are loaded.
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnNetManageServerCreate, []() -> uint32_t* {
  if (g_pNetManageServer == nullptr) new (std::nothrow) CL_NetManageServer();
  return g_pNetManageServer != nullptr ? &g_pNetManageServer->m_ulCycleLoad : nullptr;
});
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnNetManageServerInitAfterIecProgLoaded, [] {
  if (g_pNetManageServer != nullptr && g_pNetManageServer->m_iTaskId == 0) g_pNetManageServer->InitAfterIecProgLoaded();
});

extern "C" int NetManageServerFunc(CL_NetManageServer* p) {
  if (p != nullptr) p->ServerLoop();
  return 0;
}

extern "C" int NetManageServerPublish(void) {
  return g_pNetManageServer != nullptr ? g_pNetManageServer->Publish() : -1;
}

extern "C" int NetManageServerKuckuck(int lValue) {
  if (g_pNetManageServer == nullptr) return -1;
  g_pNetManageServer->m_bAcousticSignal = lValue == 1 ? 1 : 0;
  return 0;
}

extern "C" int NetManageServerStartPublishMore(int lFirst, int lLast) {
  CL_NetManageServer::m_lPublishMoreStartIndex = lFirst;
  CL_NetManageServer::m_lPublishMoreStopIndex = lLast;
  CL_NetManageServer::m_bPublishMore = 1;
  return 0;
}

extern "C" int NetManageServerStopPublishMore(void) {
  CL_NetManageServer::m_lPublishMoreStartIndex = 1;
  CL_NetManageServer::m_lPublishMoreStopIndex = 1;
  CL_NetManageServer::m_bPublishMore = 0;
  return 0;
}

extern "C" int NetmanageServerDebugLowOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 255);
  return 0;
}

extern "C" int NetmanageServerDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 0);
  return 0;
}
