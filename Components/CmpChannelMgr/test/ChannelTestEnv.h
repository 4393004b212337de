#pragma once
// The test bench of the channel layer and the channel server: the real
// router, channel layer, channel server, event manager, memory, lock and
// time components on the virtual clock (1 tick = 1 ms); doubles of the
// settings, the logger and the service server; one fake network on which
// a scripted client node (node address 0x0005) talks to this controller
// (node address 0x0001), and on demand a second one, with a router
// instance of its own, where another client has the same node address.

#include <map>
#include <string>
#include <vector>

#include "CmpChannelServer.h"
#include "CmpLog.h"

namespace chtest {

typedef std::vector<RTS_UI8> Bytes;

struct LogLine {
  RTS_HANDLE hLogger;
  CMPID CmpId;
  int iClass;
  RTS_RESULT iError;
  std::string text;
};

// A request as the service-server double saw it.
struct SrvCall {
  RTS_HANDLE hRouter;
  RTS_UI32 ulChannelId;
  Bytes request;
  PROTOCOL_DATA_UNIT reply;
};

// What the double does with a request besides recording it: answer
// ulResult, or first finish the reply itself (as a service does).
typedef RTS_RESULT (*PFOnRequest)(const SrvCall& call);

struct World {
  std::map<std::string, std::string> settings;  // "<section>.<key>"
  std::vector<LogLine> log;
  std::vector<LogOptions> loggers;               // created by LogCreate
  std::vector<SrvCall> srvCalls;
  RTS_RESULT srvResult = ERR_OK;
  PFOnRequest pfOnRequest = nullptr;
  std::vector<std::pair<RTS_UI32, RTS_UI32>> closed;  // channel-closed events: handle, reason
  std::vector<Bytes> sent;                       // channel-layer packages sent to the peer
  std::vector<int> sentNet;                      // the network each of them went out on
  std::vector<RTS_RESULT> sendScript;            // results of the next sends on the network; then 0
};
World& world();

// Loads and starts the components; the destructor runs the exit hooks.
// Build it inside a layer task (InTask).
class Bench {
 public:
  // extra: further components, loaded after the channel server.
  explicit Bench(std::map<std::string, std::string> settings = {}, bool bRealSrv = false,
                 std::vector<PF_COMPONENT_ENTRY> extra = {});
  ~Bench();
  void CommCycle();
  void AdvanceMs(RTS_UI32 ms);
  RTS_UI32 NowMs();
  RTS_HANDLE Router();
  // Registers the second network (ether 1); returns its number, 1.
  int AddNetwork();
  // Unregisters a network, as its driver does when its connection closes.
  void RemoveNetwork(int net);
  // The sent packages so far, and forgetting them.
  std::vector<Bytes> Take();
};

// Runs f in a layer task on the virtual clock.
void RunFn(void (*fn)(void*), void* arg);
template <class F>
void InTask(F&& f) {
  RunFn([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

// Reference CRC-32 (bitwise), independent of the layer's table.
RTS_UI32 Crc32(const Bytes& b);

RTS_UI16 U16(const Bytes& b, size_t off);
RTS_UI32 U32(const Bytes& b, size_t off);

// Packages of the client node, as they travel.
Bytes Meta(RTS_UI8 byType, const Bytes& body, RTS_UI16 wVersion = L4_META_VERSION);
Bytes OpenReq(RTS_UI32 ulRequestId, RTS_UI32 ulMaxSize, RTS_UI16 wVersion = L4_META_VERSION, RTS_UI8 byAddrSize = 0);
Bytes CloseReq(RTS_UI16 wChannelId, RTS_UI16 wReason);
Bytes Block(RTS_UI16 wChannelId, RTS_UI32 ulNr, RTS_UI32 ulAck, const Bytes& data, bool bFirst,
            RTS_UI32 ulMsgSize = 0, RTS_UI32 ulCrc = 0);
Bytes Ack(RTS_UI16 wChannelId, RTS_UI32 ulAck, RTS_UI8 byFlags = PTF_TOSERVER);
Bytes KeepAlive(RTS_UI16 wChannelId);

// Delivers a channel-layer package from the client node on network net
// through the router.
void Deliver(const Bytes& l4, int net = 0);

// Opens a channel from the client node; returns its id (0xFFFF: refused)
// and the capacity granted.
RTS_UI16 Open(RTS_UI32 ulRequestId, RTS_UI32 ulMaxSize, RTS_UI32* pulCap = nullptr, RTS_UI8 byAddrSize = 0,
              int net = 0);

// The client node's address as the channel records it, and the server
// channel with that id (no reference kept: the test owns the timing).
PEERADDRESS Peer();
CHANNELBUFFER* ChannelOf(RTS_UI16 wChannelId);

// Sends a whole request (blocks numbered from ulFirstNr) and, with the
// service pending, answers it with reply through the channel server.
void Request(RTS_UI16 wChannelId, const Bytes& msg, RTS_UI32 ulFirstNr = 1, RTS_UI32 ulAck = 0);
RTS_RESULT Reply(RTS_UI16 wChannelId, const Bytes& reply);

// The data blocks among packages.
std::vector<Bytes> DataBlocks(const std::vector<Bytes>& pkgs);
std::vector<Bytes> OfType(const std::vector<Bytes>& pkgs, RTS_UI8 byType);

// A message cut into blocks as a client with that block size sends it,
// numbered from ulFirstNr, each acknowledging ulAck.
std::vector<Bytes> Cut(RTS_UI16 wChannelId, const Bytes& msg, RTS_UI32 ulFirstNr, RTS_UI32 ulAck,
                       RTS_UI32 ulBlockSize = 488);

// A message of n bytes with a recognisable pattern.
Bytes Pattern(size_t n, RTS_UI8 seed = 1);

bool Logged(const std::string& part, RTS_HANDLE hLogger = nullptr);
int CountLogged(const std::string& part);

}  // namespace chtest
