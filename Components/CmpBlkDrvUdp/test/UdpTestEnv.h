#pragma once
// The test bench of the UDP block driver and the name service: the real
// driver, router, name server and client, sockets, memory and locks on the
// virtual clock (1 tick = 1 ms); doubles of the settings, time base,
// logger and target identity; and peers: UDP sockets on loopback that
// stand for other nodes. The driver's task is not started: tests drain
// the driver themselves. Run its tests under the controllers' lock: the
// driver takes one of the ports 1740-1743.

#include <map>
#include <string>
#include <vector>

#include "CmpRouter.h"
#include "TestCM.h"

namespace udptest {

typedef std::vector<RTS_UI8> Bytes;

const int kTestProtocol = 0x41;
const RTS_UI32 kLoopback = 0x7F000001;
const char kNodeName[] = "press-7";

// A package that reached the test protocol's handler.
struct Received {
  Bytes sender;  // address words as bytes
  Bytes payload;
};

struct World {
  std::vector<std::string> log;
  std::vector<Received> received;
  // The target identity's names.
  std::string deviceName = "KZT x00C";
  std::string vendorName = "Marbleton";
};
World& world();

// Loads and starts the components up to CH_INIT_TASKS (run it in a layer
// task); the destructor stops them. Settings are "<Section>/<Key>".
class Bench {
 public:
  explicit Bench(std::map<std::string, std::string> strings = {}, std::map<std::string, RTS_I32> ints = {});
  ~Bench();
  // CH_INIT_COMM: the driver starts its task where it can.
  void StartComm();
  void CommCycle();
  void AdvanceMs(RTS_UI32 ms);
  // The driver's port index on its loopback device, -1 without device.
  int PortIndex() const;
  // This node's address words (instance 0).
  Bytes NodeAddress() const;
  RTS_HANDLE Router() const;
};

// Runs f in a layer task.
template <class F>
void InTask(F f) {
  testcm::InTask(f);
}

// An absolute package; an empty receiver is a broadcast.
Bytes Package(const Bytes& receiver, const Bytes& sender, int nProtocol, const Bytes& payload);
bool ParsePackage(const Bytes& pkg, int* pnProtocol, Bytes* pReceiver, Bytes* pSender, Bytes* pPayload);

// An absolute address over the words (kept by the caller).
PEERADDRESS Absolute(Bytes& words);

// The node address words of a node on the loopback network (mask
// 255.0.0.0).
Bytes LoopbackNode(RTS_UI32 ip, int portIndex);

// A node on loopback: a UDP socket on ip and port 1740 + index.
class Peer {
 public:
  Peer(RTS_UI32 ip, int portIndex);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool Bound() const { return m_fd >= 0; }
  Bytes Node() const;
  // Sends a package to 127.0.0.1, port 1740 + index.
  void SendTo(int portIndex, const Bytes& pkg);
  // The next package within ms (real time); its sender port.
  bool Recv(Bytes* pPkg, int ms, int* pPort = nullptr);

 private:
  int m_fd = -1;
  RTS_UI32 m_ip;
  int m_index;
};

// A port index on 127.0.0.1 that a peer can bind, not the driver's.
int FreePeerIndex(int driverIndex);

bool Logged(const std::string& part);

}  // namespace udptest
