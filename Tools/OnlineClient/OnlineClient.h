#pragma once
// The online side of a programming system, as a small library: one TCP
// connection to the controller's block driver (port 1105 by default), or
// one UDP socket on the ports 1740-1743 of the UDP block driver, one
// channel on it, and service requests sent and answered over the channel.
// Over UDP the client also scans the network with the name service.
// Every call waits for its answer; the time-out applies to each wait for
// something from the controller.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineCodec.h"
#include "OnlineDevice.h"
#include "OnlineNameService.h"

namespace talo4client {

const uint16_t kDefaultPort = 1105;

// A node that answered a scan: where its datagrams came from, its node
// address and its identification.
struct ScanResult {
  uint32_t ip = 0;  // host order
  uint16_t port = 0;
  Bytes address;
  NsAnswer answer;
};

class OnlineClient {
 public:
  OnlineClient();
  ~OnlineClient();
  OnlineClient(const OnlineClient&) = delete;
  OnlineClient& operator=(const OnlineClient&) = delete;

  // Milliseconds a call waits without hearing from the controller.
  void SetTimeout(int ms) { m_timeoutMs = ms; }
  // Node addresses as address-word bytes: this client's and the
  // controller's (defaults 00 02 and 00 01: the two ends of a TCP link).
  void SetAddresses(const Bytes& own, const Bytes& controller);

  bool Connect(const std::string& host, uint16_t port = kDefaultPort);
  // UDP: binds a socket to a free port 1740-1743 of this machine's address
  // towards the controller (on loopback another 127.0.0.x than the
  // controller's) and takes both ends' node addresses from the network's
  // mask (0: 255.0.0.0 on loopback, else the address class's mask).
  bool ConnectUdp(const std::string& host, uint16_t port = kUdpBasePort, uint32_t mask = 0);
  // UDP: broadcasts a name-service scan to the four ports of the network
  // (of the controller's address on loopback) and collects the answers
  // that arrive within ms.
  bool Scan(int ms, std::vector<ScanResult>* pResults);
  // UDP: the node found by a scan becomes the controller of this client.
  void UseNode(const ScanResult& node);
  void Disconnect();
  bool Connected() const { return m_fd >= 0; }
  // This end of the connection, "address:port".
  std::string LocalAddress() const;

  // The info request; the controller answers 10.
  bool Info(uint16_t* pValue);

  // Opens a channel for messages of up to maxSize bytes. True when the
  // controller answered; *pResponse gets its answer (result 0: open).
  bool OpenChannel(uint32_t maxSize = 0x20000, OpenResponse* pResponse = nullptr);
  uint16_t ChannelId() const { return m_channelId; }
  uint32_t Capacity() const { return m_capacity; }
  // Where a channel stands: enough to go on with it.
  struct ChannelState {
    uint16_t channelId = 0xFFFF;
    uint32_t capacity = 0;
    uint32_t nextBlock = 1;
    uint32_t lastInOrder = 0;
  };
  ChannelState Channel() const { return {m_channelId, m_capacity, m_nextBlock, m_lastInOrder}; }
  // Goes on with a channel this client did not open, as a client that
  // learnt another's channel would.
  void UseChannel(const ChannelState& state);
  // With false, the blocks of replies are taken but never acknowledged
  // (as by a client that goes before the controller hears from it).
  void SetAcknowledgeReplies(bool bAcknowledge) { m_bAcknowledge = bAcknowledge; }
  // With true, the last block of a reply is acknowledged by the next
  // request's first block instead of a package of its own, as a client
  // sending request after request does; anything else this client sends
  // on the channel first sends the acknowledgement still owed.
  void SetAckWithNextRequest(bool bWithNext) { m_bAckWithNext = bWithNext; }
  // Every channel-layer package for this client's node within ms, whatever
  // channel it names.
  bool Listen(int ms, std::vector<Bytes>* pL4);

  // One message on the open channel and the whole reply to it.
  bool Exchange(const Bytes& request, Bytes* pReply);
  // A service request (header and tags) and its reply, decoded.
  bool Request(const ServiceHeader& header, const Bytes& content, ServiceHeader* pReplyHeader,
               Bytes* pReplyContent);

  // The session of the requests below: 0 until a login gives one.
  uint32_t SessionId() const { return m_sessionId; }
  void SetSessionId(uint32_t sessionId) { m_sessionId = sessionId; }
  // A service request in this client's session; the reply's content.
  bool Call(uint32_t group, uint16_t service, const Bytes& content, Bytes* pReplyContent);

  // The device service. With a transfer key (32 characters, the one the
  // controller holds) a login sends its password only scrambled: it first
  // asks without one for the controller's challenge. A key of another
  // length is refused by Login.
  void SetTransferKey(const std::string& key) { m_key = key; }
  bool Identify(DeviceIdentity* pIdent, const TargetIdent* pExpected = nullptr);
  // True when the controller answered; *pReply tells whether it took the
  // login, whose session then becomes this client's.
  bool Login(const std::string& user, const std::string& password, LoginReply* pReply);
  // Logs this client's session out; a result of 0 ends it here too.
  bool Logout(uint16_t* pResult);

  // A keep-alive on the open channel; nothing is answered.
  bool KeepAlive();
  // Asks the controller to close the channel; no answer is sent.
  bool CloseChannel(uint16_t reason = 0);
  // True once the controller closed the channel itself, with its reason.
  bool ClosedByController(uint16_t* pReason = nullptr) const;
  // True once the controller ended the TCP connection.
  bool ConnectionEnded() const { return m_bEnded; }

  // Why the last call failed.
  const std::string& Error() const { return m_error; }
  // Records why a call failed (also for the sessions built on the client);
  // false.
  bool Fail(const std::string& error);

 private:
  bool SendRaw(const Bytes& bytes);
  // Sends the acknowledgement held back for the next request.
  bool SendOwedAck();
  bool SendDatagram(const Bytes& pkg, uint32_t ip, uint16_t port);
  bool SendL4(const Bytes& l4);
  // Sends the frames that SendL4 gathered while m_bGather was set.
  bool FlushOut();
  // The next channel-layer package for this client within ms; false on
  // time-out (*pbTimeout set) or a broken connection.
  bool RecvL4(Bytes* pL4, int ms, bool* pbTimeout);
  bool RecvFrame(Bytes* pPackage, int ms, bool* pbTimeout);
  // Whether input waits already (a frame buffered or the socket readable).
  bool InputPending();
  bool RecvDatagram(Bytes* pPackage, int64_t until, int ms, bool* pbTimeout);
  void HandleMeta(const Bytes& l4);
  size_t BlockPayload(bool first) const;

  int m_fd = -1;
  bool m_bUdp = false;
  uint32_t m_peerIp = 0;  // UDP: the controller, host order
  uint16_t m_peerPort = 0;
  uint32_t m_localIp = 0;
  uint32_t m_mask = 0;
  int m_timeoutMs = 5000;
  Bytes m_in;           // bytes received over TCP; those before m_inPos are taken
  size_t m_inPos = 0;
  Bytes m_out;          // frames gathered to leave with one send
  Bytes m_frame;        // a frame (or datagram) that leaves alone
  Bytes m_head;         // the router head of every package, for the two addresses below
  Bytes m_headReceiver;
  Bytes m_headSender;
  Bytes m_rxPackage;    // the package received last
  RouterPackage m_rxRouter;
  bool m_bGather = false;
  bool m_bEnded = false;
  std::string m_error;
  Bytes m_own = {0x00, 0x02};
  Bytes m_controller = {0x00, 0x01};
  uint32_t m_requestId;

  uint16_t m_channelId = 0xFFFF;
  uint32_t m_capacity = 0;
  uint32_t m_nextBlock = 1;    // number of this side's next new block
  uint32_t m_lastInOrder = 0;  // the controller's last block received in order
  bool m_bClosedByController = false;
  uint16_t m_closeReason = 0;
  int64_t m_lastSendMs = 0;

  uint32_t m_sessionId = 0;
  std::string m_key;
  bool m_bAcknowledge = true;
  bool m_bAckWithNext = false;
  bool m_bAckOwed = false;
};

}  // namespace talo4client
