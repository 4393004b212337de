#pragma once
// The router's test bench: the real memory, lock, pool and checksum
// components, doubles of the settings, the logger and the time base (on
// the virtual clock), and a fake block driver whose networks record what
// the router sends and answer as the test scripts them.

#include <map>
#include <string>
#include <vector>

#include "CmpRouter.h"

namespace routertest {

// A network of the fake block driver.
struct FakeNet {
  std::string name;
  RTS_UI32 nBits = 8;
  std::vector<RTS_UI8> own;            // own network address
  RTS_UI16 wDriverType = 0;
  RTS_HANDLE hInterface = RTS_INVALID_HANDLE;
  struct Sent {
    NETWORKADDRESS addr;
    std::vector<RTS_UI8> bytes;
  };
  std::vector<Sent> sent;
  std::vector<RTS_RESULT> script;      // results of the next sends; then 0
};

struct Received {
  RTS_HANDLE hRouter;
  int nProtocolId;
  PEERADDRESS sender, receiver;
  std::vector<RTS_UI8> senderWords, receiverWords;
  std::vector<RTS_UI8> payload;
  RTS_UI8 byMessageId;
  RTS_UI32 ulValue;
};

// Everything a test sees; reset by each Bench.
struct World {
  std::map<std::string, std::string> settings;   // "CmpRouter" keys
  std::vector<std::pair<int, std::string>> log;  // class, text
  std::vector<FakeNet*> nets;
  std::vector<Received> received;
  RTS_RESULT handlerResult = ERR_OK;
};
World& world();

// Loads the components and runs the start hooks up to CH_INIT3; Configure
// runs CH_INIT_TASKS. The destructor runs the exit hooks. Build it inside
// a layer task.
class Bench {
 public:
  explicit Bench(std::map<std::string, std::string> settings = {});
  ~Bench();
  void Configure();
  void CommCycle();
  // Advances the virtual clock by at least ms milliseconds.
  void AdvanceMs(RTS_UI32 ms);
  RTS_UI32 NowMs();
};

// Registers a network of the fake driver (hDriver = its FakeNet).
RTS_RESULT Register(FakeNet* net, bool bForm2 = false);

// A package as the driver delivers it on the network.
void Deliver(FakeNet* net, const std::vector<RTS_UI8>& pkg, std::vector<RTS_UI8> senderNet = {0x05});

// The protocol handler that records into world().received.
RTS_RESULT RecordingHandler(RTS_HANDLE hRouter, int nProtocolId, PEERADDRESS addrSender,
                            PEERADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData,
                            RTS_UI8 byMessageId, RTS_UI32 ulValue);

RTS_HANDLE Instance(const char* pszName);
std::vector<RTS_UI8> HostAddress(RTS_HANDLE hRouter);
bool Logged(const std::string& part);

PEERADDRESS Absolute(std::vector<RTS_UI8>& words);
PROTOCOL_DATA_UNIT Pdu(std::vector<RTS_UI8>& bytes);

// An absolute package: header as the router writes it, hop count given.
std::vector<RTS_UI8> AbsPackage(const std::vector<RTS_UI8>& recv, const std::vector<RTS_UI8>& send,
                                RTS_UI8 protocol, const std::vector<RTS_UI8>& payload,
                                RTS_UI8 hop = 31);

}  // namespace routertest
