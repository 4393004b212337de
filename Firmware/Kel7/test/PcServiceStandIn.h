#pragma once
// A stand-in of the PC-side service for the client's tests: a server on
// 127.0.0.1 at a free port taken at its start, answering each request as
// the test scripts it and recording every byte it receives. It serves one
// connection at a time and stops by itself when destroyed.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

class PcServiceStandIn {
 public:
  // What the stand-in does when a whole request has come in.
  struct Action {
    enum Kind { Reply, Silent, Hold, Close } eKind;
    Bytes reply;  // Reply and Hold
  };

  PcServiceStandIn();
  ~PcServiceStandIn();

  int port() const { return m_iPort; }
  // Scripts the answer to the next request not yet answered.
  void push(Action a);
  void reply(Bytes b) { push({Action::Reply, std::move(b)}); }
  void silent() { push({Action::Silent, {}}); }
  void hold(Bytes b) { push({Action::Hold, std::move(b)}); }
  void close() { push({Action::Close, {}}); }
  // Sends a held reply.
  void release();
  // Sends bytes at once on the current connection (waits for one).
  void sendNow(const Bytes& b);
  // Everything received, and the requests one by one.
  Bytes received();
  std::vector<Bytes> requests();
  // Waits (bounded) until n requests are in.
  bool waitRequests(size_t n);
  int connections();

 private:
  void run();
  void serve(int fd);

  int m_iListen = -1;
  int m_iPort = 0;
  int m_iConn = -1;
  int m_iConnections = 0;
  bool m_bStop = false;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Action> m_actions;
  Bytes m_held;
  Bytes m_received;
  std::vector<Bytes> m_requests;
  std::thread m_thread;
};

// Little-endian builders for replies.
void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
void PutU64(Bytes& b, uint64_t v);
