#pragma once
// The Ethernet segment of the board's first port (fei0): several talo4
// (or scripted members) on one host meet on it. Every frame fei0 sends
// goes, as one UDP datagram holding the Ethernet frame, to each peer's
// port on 127.0.0.1; a datagram arriving on the board's own port is
// received as the port's card would: checked (a listed peer, 14 to 1518
// bytes), filtered by destination (the adapter's address, broadcast, its
// multicast list, IFF_ALLMULTI, IFF_PROMISC) and handed to the bindings
// in the network task. Without a description file fei0 stays without a
// segment: its frames are kept for tests only.
//
// Description file, read when the board is built from "SIM/ETHERNET.INI"
// on the card, one key=value a line (";" or "#" starts a comment):
//   [fei0]  Mac = the adapter's address (aa:bb:cc:dd:ee:ff)
//           Segment = the UDP port this board takes on 127.0.0.1
//           Peers = the other members' ports, separated by commas
//           Capture = card name of a pcap file of the segment's frames
// Ports are 1 to 65535; the board's own port is no peer. A line that
// cannot be read is printed on the console and left out.
//
// Controls for a running talo4 (shell "name = n"):
//   g_ulSimEthernetLinkDown  1 cuts the link both ways, 0 joins it again.
// Shell: SimEthernetShow prints the address, ports and frame counts.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "muxLib.h"

extern "C" {
extern uint32_t g_ulSimEthernetLinkDown;
int SimEthernetShow(void);
}

class SimEthernet final : public SimDevice {
 public:
  static constexpr const char* kDescriptionName = "SIM/ETHERNET.INI";
  static constexpr size_t kMinFrame = 14;
  static constexpr size_t kMaxFrame = 1518;
  static constexpr size_t kMaxPeers = 32;

  struct Description {
    bool hasMac = false;
    uint8_t mac[6] = {};
    uint16_t segment = 0;  // 0: no segment
    std::vector<uint16_t> peers;
    std::string capture;  // card name; empty: none
  };
  // Reads a description; each line it cannot read is added to *errors.
  static Description parse(const std::string& text, std::vector<std::string>* errors);

  struct Counts {
    uint64_t sent = 0;      // frames carried to the peers
    uint64_t received = 0;  // frames handed to the adapter
    uint64_t filtered = 0;  // frames for another station
    uint64_t dropped = 0;   // bad size, unlisted sender, no buffer, link down
  };

  SimEthernet();
  ~SimEthernet() override;

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void boardBuilt() override;

  // Test side: joins the segment of the description (the adapter's address
  // set, the port taken); false when the port cannot be taken. An empty
  // segment leaves it.
  bool configure(const Description& d);
  uint16_t segmentPort() const { return m_port; }
  Counts counts() const;
  // Whether the current board's port is on a segment.
  static bool onSegment();
  // Task context: the network job queue, and a receive task at network
  // priority that takes each datagram as it arrives (without it the
  // clock's tick looks for them). For the current board's segment.
  static void startReceiving();

  // The network job: takes what waits on the port (bounded per job).
  void receivePending();

 private:
  static void wire(const uint8_t* frame, size_t bytes, void* arg);
  static void tick(uint64_t tick, void* arg);
  void carry(const uint8_t* frame, size_t bytes);
  void leave();
  void record(const uint8_t* frame, size_t bytes);

  host::NetIf m_if{};
  std::atomic<int> m_fd{-1};
  uint16_t m_port = 0;
  std::vector<uint16_t> m_peers;
  std::atomic<bool> m_jobPosted{false};
  std::atomic<bool> m_receiver{false};  // the receive task runs
  std::atomic<uint64_t> m_sent{0}, m_received{0}, m_filtered{0}, m_dropped{0};
  std::mutex m_captureLock;
  std::FILE* m_capture = nullptr;
};
