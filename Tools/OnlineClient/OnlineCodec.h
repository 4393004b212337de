#pragma once
// The online protocol as a programming system sees it on the wire,
// written from the formats alone and sharing nothing with the firmware:
// binary tags, the service header, router packages, channel-layer
// packages and the TCP frames around them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talo4client {

typedef std::vector<uint8_t> Bytes;

/* ---- binary tags ------------------------------------------------------------ */

// MBUI: seven bits per byte, least significant group first, bit 7 on
// every byte but the last. Padded forms (85 80 00 for 5) read the same.
void PutMbui(Bytes* out, uint32_t value, size_t width = 0);  // width 0: minimal
// Reads one MBUI at *pos below end; false when it runs past end or does
// not fit 32 bits.
bool GetMbui(const Bytes& in, size_t* pos, size_t end, uint32_t* value);

// One tag of a document: bit 7 of the id's value makes it a container.
struct Tag {
  uint32_t id = 0;
  Bytes data;              // data tag: content, fill bytes included
  std::vector<Tag> tags;   // container: the tags inside
  bool IsContainer() const { return (id & 0x80) != 0; }
};

Tag DataTag(uint32_t id, const Bytes& data);
Tag Container(uint32_t id, std::vector<Tag> tags);

// Writes tags as the runtime reads them: every tag starts 4-aligned, its
// content 4-aligned, a data tag's content filled with zeros to 4.
Bytes EncodeTags(const std::vector<Tag>& tags);
// Appends one data tag whose content is data, then more, filled to 4.
void AppendDataTag(Bytes* out, uint32_t id, const uint8_t* data, size_t n, const uint8_t* more = nullptr,
                   size_t moreSize = 0);
// Reads a document; false with a reason when a length runs past its
// container or the document, an id or length does not fit, or tags nest
// deeper than 100.
bool DecodeTags(const Bytes& doc, std::vector<Tag>* tags, std::string* error = nullptr);
// Tags as indented text, one line each: "tag 0xff7f data (2): 01 03".
std::string FormatTags(const std::vector<Tag>& tags, int indent = 0);

/* ---- service header --------------------------------------------------------- */

const uint16_t kServiceProtocol = 0xCD55;
const size_t kServiceHeaderSize = 20;

struct ServiceHeader {
  uint16_t protocolId = kServiceProtocol;
  uint16_t headerSize = 16;    // bytes of the header after this field
  uint32_t serviceGroup = 0;   // high word present when headerSize >= 16
  uint16_t serviceId = 0;
  uint32_t sessionId = 0;
  uint32_t contentSize = 0;
};

// A request: the 20-byte header (little-endian) and the content.
Bytes EncodeService(const ServiceHeader& h, const Bytes& content);
// Splits a message into header and content; false when the header or the
// content it announces is not inside the message.
bool DecodeService(const Bytes& msg, ServiceHeader* h, Bytes* content);

/* ---- router packages -------------------------------------------------------- */

const size_t kMaxPackage = 512;
const uint8_t kProtocolChannel = 0x40;

struct RouterPackage {
  uint8_t protocolId = 0;
  uint8_t messageId = 0;
  uint8_t priority = 1;
  bool relative = false;
  Bytes receiver;   // address words as bytes
  Bytes sender;
  Bytes payload;
};

// An absolute unicast package (hop count 31).
Bytes EncodePackage(const RouterPackage& p);
// The header size for these address lengths in words.
size_t PackageHeaderSize(size_t receiverWords, size_t senderWords);
bool DecodePackage(const Bytes& pkg, RouterPackage* p);

/* ---- channel layer ---------------------------------------------------------- */

// CRC-32 of IEEE 802.3 / zlib: folded 64 bytes a step by carry-less
// multiplication where the processor has it, else by the tables alone.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0);
// The same by the tables alone (for the tests, which hold both against
// the bit-wise CRC).
uint32_t Crc32ByTable(const uint8_t* data, size_t n, uint32_t crc = 0);

enum : uint8_t {
  kL4Data = 1,
  kL4Ack = 2,
  kL4KeepAlive = 3,
  kL4InfoReq = 0xC2,
  kL4InfoResp = 0x82,
  kL4OpenReq = 0xC3,
  kL4OpenResp = 0x83,
  kL4CloseReq = 0xC4,
  kL4CloseNotify = 0x84,
};
enum : uint8_t { kFlagToServer = 0x80, kFlagFirst = 0x01, kFlagMissing = 0x02 };
const uint16_t kMetaVersion = 0x0101;

// A meta package: type, 0, version, checksum (computed here), body.
Bytes MetaPackage(uint8_t type, const Bytes& body);
// True when a meta package's checksum is right.
bool MetaChecksumOk(const Bytes& pkg);

Bytes OpenRequest(uint32_t requestId, uint32_t maxSize, uint8_t addressWords);
Bytes CloseRequest(uint16_t channelId, uint16_t reason);
Bytes InfoRequest();

struct OpenResponse {
  uint32_t requestId = 0;
  uint16_t result = 1;
  uint16_t channelId = 0xFFFF;
  uint32_t capacity = 0;
  uint8_t addressWords = 0;
};
bool DecodeOpenResponse(const Bytes& pkg, OpenResponse* r);

// One block of a message; the first carries the message's size and CRC.
struct DataBlock {
  uint8_t flags = 0;
  uint16_t channelId = 0;
  uint32_t blockNr = 0;
  uint32_t ack = 0;
  uint32_t msgSize = 0;   // first block only
  uint32_t msgCrc = 0;    // first block only
  Bytes data;
};
Bytes EncodeBlock(const DataBlock& b);
// The same into *out (its room kept), with n bytes of data in place of
// b.data.
void EncodeBlockInto(Bytes* out, const DataBlock& b, const uint8_t* data, size_t n);
bool DecodeBlock(const Bytes& pkg, DataBlock* b);
Bytes Ack(uint16_t channelId, uint32_t ack, uint8_t flags = kFlagToServer);
Bytes KeepAlive(uint16_t channelId, uint8_t flags = kFlagToServer);

/* ---- TCP frames ------------------------------------------------------------- */

// The package's length as 4 bytes, most significant first, then it.
Bytes Frame(const Bytes& package);

// Helpers.
uint16_t Get16(const Bytes& b, size_t off);
uint32_t Get32(const Bytes& b, size_t off);
void Put16(Bytes* b, uint16_t v);
void Put32(Bytes* b, uint32_t v);
// A 32-bit value alone, low byte first.
Bytes Le32(uint32_t v);
// A text with its terminator, as text tags carry it.
Bytes TextZ(const std::string& s);
// The first tag of that id in a list; null when there is none.
const Tag* FirstTag(const std::vector<Tag>& tags, uint32_t id);
std::string Hex(const Bytes& b);
// "0184 8000" or "01:84" etc.: hex digits with any separators; false on
// an odd digit count or another character.
bool ParseHex(const std::string& text, Bytes* out);

}  // namespace talo4client
