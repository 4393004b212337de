#include "NetbiosServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwTyp.h"
#include "Vez2.h"
#include "errnoLib.h"
#include "ifLib.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "Kel7Parameter.h"
#include "routeSock.h"
#include "taskLib.h"

CL_NetbiosServer* g_pNetbiosServer = nullptr;
int CL_NetbiosServer::s_lSocket = -1;

namespace {

constexpr int kDebugModule = 42;
constexpr int kDebugSubmodule = 1;
constexpr int32_t par(int lNummer) { return 0x5A000000 | lNummer; }

// A failure of the server task: on the console and in the debug log.
void Report(const char* pcText) {
  printf("NetbiosServer: %s\n", pcText);
  CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, 1, __LINE__, "%s\n", pcText);
}

}  // namespace

OBJVERW_TYPE(CL_NetbiosServerContr, CL_NetbiosServerContr::kLogAdr, E_ObjVerwTypStart::Keiner);

CL_NetbiosServerContr::CL_NetbiosServerContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, 1) {
  SchreibName(kLogAdr, "NETBIOS");
  Anlegen("CL_NetbiosServerContr: no memory for the NetBIOS name server\n");
}

int32_t CL_NetbiosServerContr::InitAfterSetPar() { return ForAll(&CL_Kel7ParZugriffe::InitAfterSetPar); }

CL_NetbiosServer::CL_NetbiosServer(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  SchreibName("NETBIOS");
  const Kel7ParMethode kNone = nullptr;
  m_pEnable = new (std::nothrow) CL_Kel7BoolPar(true, par(1), "ER", "Enable", this, &m_ucEnable, kNone,
                                                Kel7Methode(&CL_NetbiosServer::EnableSet), nullptr, this);
  Neu(m_pEnable);
  m_pName = new (std::nothrow) CL_Kel7StringPar(CL_Netbios::kNameBuffer, par(2), "EF", "Name", this, kNone,
                                                Kel7Methode(&CL_NetbiosServer::NameSet), nullptr, this);
  Neu(m_pName);
  g_pNetbiosServer = this;
}

CL_NetbiosServer::~CL_NetbiosServer() {
  Stop();
  if (g_pNetbiosServer == this) g_pNetbiosServer = nullptr;
}

int32_t CL_NetbiosServer::InitAfterSetPar() {
  if (m_ucEnable == 1) Start();
  return 0;
}

void CL_NetbiosServer::Start() {
  if (m_tid != 0 && taskIdVerify(m_tid) == OK) return;
  m_tid = taskSpawn(const_cast<char*>(kTaskName), kTaskPriority, VX_FP_TASK, kTaskStack,
                    reinterpret_cast<FUNCPTR>(&CL_NetbiosServer::ServerLoop), reinterpret_cast<_Vx_usr_arg_t>(this),
                    0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (m_tid == TASK_ID_ERROR) m_tid = 0;
}

void CL_NetbiosServer::Stop() {
  // The task may have ended by itself (a bind failure); its socket is
  // closed then already.
  taskLock();
  const int tid = m_tid;
  m_tid = 0;
  const int lSocket = s_lSocket;
  s_lSocket = -1;
  taskUnlock();
  if (tid != 0 && tid != taskIdSelf() && taskIdVerify(tid) == OK) taskDelete(tid);
  if (lSocket >= 0) vx::close(lSocket);
}

void CL_NetbiosServer::TaskEnded() {
  taskLock();
  const int lSocket = s_lSocket;
  s_lSocket = -1;
  if (m_tid == taskIdSelf()) m_tid = 0;
  taskUnlock();
  if (lSocket >= 0) vx::close(lSocket);
}

int32_t CL_NetbiosServer::EnableSet(void* pBuffer) {
  if (pBuffer == nullptr) return -105;
  if (*static_cast<const uint8_t*>(pBuffer) == 1)
    Start();
  else
    Stop();
  return m_pEnable != nullptr ? m_pEnable->SchreibPar(pBuffer) : -105;
}

int32_t CL_NetbiosServer::NameSet(void* pBuffer) {
  if (pBuffer == nullptr) return -105;
  // A text from a client fills at most the parameter's buffer; one that
  // is not terminated within it is too long.
  const auto* pc = static_cast<const char*>(pBuffer);
  if (strnlen(pc, CL_Netbios::kNameBuffer) >= CL_Netbios::kNameBuffer) return kErrName;
  return SetName(pc);
}

int32_t CL_NetbiosServer::SetName(const char* pcName) {
  if (CL_Netbios::CheckName(pcName) != 1) return kErrName;
  char ac[CL_Netbios::kNameBuffer] = {};
  for (size_t i = 0; i < CL_Netbios::kNameMax && pcName[i] != '\0'; i++)
    ac[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(pcName[i])));
  // The server task compares a copy taken under the same lock: never half
  // an old and half a new name.
  taskLock();
  std::memcpy(m_acName, ac, sizeof m_acName);
  taskUnlock();
  return m_pName != nullptr ? m_pName->SchreibPar(ac) : -105;
}

void CL_NetbiosServer::GetName(char* pcOut) const {
  taskLock();
  std::memcpy(pcOut, m_acName, sizeof m_acName);
  taskUnlock();
}

uint16_t CL_NetbiosServer::Port() {
  char ac[16] = {};
  int lSize = sizeof ac;
  if (CL_Vez2::GetCmpOrimKey(kPortKey, ac, &lSize) != 0 || ac[0] == '\0') return kPortDefault;
  char* pcEnd = nullptr;
  errno = 0;
  const long l = std::strtol(ac, &pcEnd, 10);
  if (errno != 0 || pcEnd == ac || *pcEnd != '\0' || l < 1 || l > 65535) return kPortDefault;
  return static_cast<uint16_t>(l);
}

int CL_NetbiosServer::ServerLoop(CL_NetbiosServer* pThis) {
  char acText[64];
  char acHost[INET_ADDR_LEN] = {};
  in_addr stHost{};
  if (ifAddrGet(g_pcEthernetContrName, acHost) != OK || inet_pton(AF_INET, acHost, &stHost) != 1) {
    std::snprintf(acText, sizeof acText, "invalid host: <%s>", acHost);
    Report(acText);
    pThis->TaskEnded();
    return -1;
  }
  const int lSocket = vx::socket(AF_INET, SOCK_DGRAM, 0);
  if (lSocket >= 0) iosSocketAdd(lSocket);  // closed through the layer, also from Stop
  if (lSocket < 0) {
    Report("error get socket");
    pThis->TaskEnded();
    return -1;
  }
  taskLock();
  s_lSocket = lSocket;
  taskUnlock();
  // "Any" is the controller's own address: on the host the address it
  // listens on, never every interface of the machine.
  sockaddr_in stAddr{};
  stAddr.sin_family = AF_INET;
  stAddr.sin_port = htons(Port());
  stAddr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (vx::bind(lSocket, reinterpret_cast<sockaddr*>(&stAddr), sizeof stAddr) != 0) {
    std::snprintf(acText, sizeof acText, "bind error (errno = %#x)", static_cast<unsigned>(errnoGet()));
    Report(acText);
    pThis->TaskEnded();
    return -1;
  }
  sockaddr_in stBound{};
  socklen_t lBound = sizeof stBound;
  if (::getsockname(lSocket, reinterpret_cast<sockaddr*>(&stBound), &lBound) != 0) {
    std::snprintf(acText, sizeof acText, "getsockname error (errno = %#x)", static_cast<unsigned>(errno));
    Report(acText);
    pThis->TaskEnded();
    return -1;
  }
  CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, 5, __LINE__, "listening on port %u\n",
                         static_cast<unsigned>(ntohs(stBound.sin_port)));
  for (;;) {
    uint8_t abIn[CL_NetBiosRequest::kReceiveMax];
    sockaddr_in stFrom{};
    socklen_t lFrom = sizeof stFrom;
    const ssize_t n = vx::recvfrom(lSocket, abIn, sizeof abIn, 0, reinterpret_cast<sockaddr*>(&stFrom), &lFrom);
    if (n < 0) {
      if (errnoGet() == EBADF) break;  // closed under the task
      continue;
    }
    char acName[CL_Netbios::kNameBuffer];
    pThis->GetName(acName);
    const CL_NetBiosRequest request(abIn, static_cast<size_t>(n), acName);
    uint8_t abOut[CL_NetBiosRequest::kResponse];
    if (request.GetResponse(abOut) != static_cast<int>(sizeof abOut)) continue;
    vx::sendto(lSocket, abOut, sizeof abOut, 0, reinterpret_cast<sockaddr*>(&stFrom), lFrom);
  }
  pThis->TaskEnded();
  return 0;
}

void CL_NetbiosServer::Show() {
  char ac[CL_Netbios::kNameBuffer];
  GetName(ac);
  printf("CL_NetbiosServer::Show\n");
  printf("==================================\n");
  printf("Name=%s\n", ac);
  ShowParTab(0, 0);
  ShowProperties(GibLogAdr());
}

int NetbiosShow(void) {
  if (g_pNetbiosServer == nullptr) {
    printf("No NETBIOS object configured\n");
    return -1;
  }
  g_pNetbiosServer->Show();
  return 0;
}

int NetbiosSetName(const char* pcName) {
  if (g_pNetbiosServer == nullptr) {
    printf("No NETBIOS object configured\n");
    return -1;
  }
  return g_pNetbiosServer->SetName(pcName);
}

int NetbiosDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, kDebugSubmodule, 8);
  return 0;
}

int NetbiosDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, kDebugSubmodule, 0);
  return 0;
}
