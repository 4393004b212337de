#pragma once
// The TCP block driver's test bench: the real driver, router, sockets,
// tasks, memory and locks on the virtual clock (1 tick = 1 ms); doubles
// of the settings, the time base and the logger; a protocol handler for
// protocol 0x41 on this controller; and peers on loopback sockets that
// talk to the driver as a programming system would.

#include <map>
#include <string>
#include <vector>

#include "CmpMXBlkDrvTcp.h"
#include "CmpRouter.h"

namespace bdtcptest {

typedef std::vector<RTS_UI8> Bytes;

const int kTestProtocol = 0x41;
// Node addresses of the controller behind an accepted connection and of
// a peer on that connection.
const RTS_UI8 kServerWord[2] = {0x00, BDTCP_SERVER_ADDR};
const RTS_UI8 kPeerWord[2] = {0x00, 0x07};

struct LogLine {
  CMPID CmpId;
  int iClass;
  RTS_RESULT iError;
  std::string text;
};

// A package that reached the protocol handler.
struct Received {
  RTS_HANDLE hRouter;
  Bytes sender;   // sender address words
  Bytes payload;
};

struct World {
  std::vector<LogLine> log;
  std::vector<Received> received;
  bool bEcho = true;  // the handler answers each package with its payload
};
World& world();

// Loads and starts the components in a layer task; the destructor stops
// them. Settings are "<Section>/<Key>" integers; the driver listens on a
// free port and runs in mono-task mode unless the settings say otherwise.
// The millisecond counter starts at ulStartMs when bStartMs is set.
class Bench {
 public:
  explicit Bench(std::map<std::string, RTS_I32> ints = {}, bool bStartMs = false, RTS_UI32 ulStartMs = 0);
  ~Bench();
  // One communication cycle (the mono-task polling pass).
  void Pass();
  void AdvanceMs(RTS_UI32 ms);
  RTS_UI32 NowMs();
  int Port() const { return m_iPort; }
  bool MultiTask() const { return m_bMultiTask; }
  // Stops the driver (its exit hook) now; the milliseconds of the clock
  // the stop took.
  RTS_UI32 Stop();

 private:
  int m_iPort;
  bool m_bMultiTask;
  bool m_bStopped = false;
};

// Runs f in a layer task at the priority (the driver's task runs at 95).
void RunFn(void (*fn)(void*), void* arg, int iPriority);
template <class F>
void InTask(F&& f, int iPriority = 100) {
  RunFn([](void* p) { (*static_cast<F*>(p))(); }, &f, iPriority);
}

// A free TCP port on loopback.
int FreePort();

// A router package from the peer on a connection to this controller.
Bytes Package(const Bytes& payload, int nProtocol = kTestProtocol, RTS_UI8 byMessageId = 0);
// A frame: the package's length, most significant byte first, then it.
Bytes Frame(const Bytes& package);
// The protocol id and payload of a package sent by this controller.
bool ParsePackage(const Bytes& package, int* pnProtocol, Bytes* pPayload);

// A peer on a loopback socket. Every wait gives the processor up, as a
// host call in a layer task must; time-outs are in real milliseconds.
class Peer {
 public:
  Peer() = default;
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool Connect(int port);
  // Takes over a connected socket.
  void Adopt(int fd);
  int LocalPort() const;
  void Send(const Bytes& bytes);
  // The next frame whose package carries protocol 0x41 (the router's own
  // address service packages are passed over); false on time-out or end.
  bool RecvPayload(Bytes* pPayload, int ms = 2000);
  // The next whole frame; false on time-out or end.
  bool RecvFrame(Bytes* pPackage, int ms = 2000);
  // True when the connection ends (orderly or reset) within the time.
  bool SeesClose(int ms = 2000);
  // Reads without waiting and keeps the bytes for RecvFrame.
  size_t Drain();
  void SetReceiveBuffer(int bytes);
  void Close();
  int Fd() const { return m_fd; }

 private:
  bool Fill(int ms);
  int m_fd = -1;
  Bytes m_in;
  bool m_bEnd = false;
};

// A listening socket on loopback for outgoing connections of the driver.
class Listener {
 public:
  explicit Listener(int backlog = 5);
  ~Listener();
  int Port() const { return m_iPort; }
  // Accepts one connection (waits up to ms); the connected peer or null.
  Peer* Accept(int ms = 2000);

 private:
  int m_fd = -1;
  int m_iPort = 0;
  std::vector<Peer*> m_peers;
};

bool Logged(const std::string& part);
int CountLogged(const std::string& part);
REMOTETCPCONNECTION_INFO2 Info(RTS_UI32 ulIndex, RTS_RESULT* pResult = nullptr);

}  // namespace bdtcptest
