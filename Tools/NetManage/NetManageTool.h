#pragma once
// The management tool's side of the controllers' management datagram, as
// a PC tool on the Ethernet network speaks it: requests to the
// controllers' request port, announcements heard on the publish port.
// Written from the datagram's description alone; shares no code with the
// firmware.

#include <cstdint>
#include <string>
#include <vector>

namespace netmanage {

constexpr size_t kKeyBytes = 59;
constexpr uint32_t kPublish = 1000, kSignal = 1001, kEditCommunication = 1002, kInfo = 1003;
constexpr char kEveryController[] = "FF:FF:FF:FF:FF:FF";

// The 59-byte key from its hexadecimal text; false for any other text.
bool ParseKey(const std::string& sHex, std::vector<uint8_t>* pKey);
// The key a card's settings carry ([CmpOrim] NetManageKey of
// QSYSTEM/talo4.cfg below the card's folder); false when there is none.
bool CardKey(const std::string& sCardDir, std::vector<uint8_t>* pKey, std::string* pWhy);

// A request for the controller of the MAC text (or every controller):
// header, cells, checksum, scrambled with the key.
std::vector<uint8_t> Request(const std::vector<uint8_t>& key, const std::string& sTo, uint32_t ulCommand,
                             const std::vector<std::string>& cells);

// A received announcement: its cells (from 1), or false when it is none
// (length, checksum, command or form wrong).
struct Announcement {
  std::vector<std::string> cells;  // cells[0] unused
};
bool ParseAnnouncement(const std::vector<uint8_t>& key, std::vector<uint8_t> datagram, Announcement* pOut,
                       std::string* pWhy);

// What each announcement cell holds, for printing.
const char* CellName(size_t i);

}  // namespace netmanage
