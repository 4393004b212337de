#pragma once
// The device service (service group 1) as the programming system speaks
// it: identification, login with a plain or scrambled password, logout;
// and the access-error fragment with which any service refuses a request
// for want of rights. Request tags are built and reply tags read here;
// sending them is the client's.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineCodec.h"

namespace talo4client {

const uint32_t kGroupDevice = 1;
enum : uint16_t { kDevIdentify = 1, kDevLogin = 2, kDevLogout = 3 };

// The one scrambling type: the password XORed with the transfer key and
// the challenge.
const uint32_t kCryptXor = 1;
const size_t kTransferKeyLength = 32;

// The identity a project expects, or the one the controller reports.
struct TargetIdent {
  uint32_t type = 0;
  uint32_t id = 0;  // vendor id in the high 16 bits, device id in the low
  uint32_t version = 0;
};

struct DeviceIdentity {
  // The controller's check of the expected identity: 0 agrees, 31 version,
  // 32 type, 33 id.
  uint16_t checkResult = 0;
  bool bIdent = false;  // false: the controller sent the check result alone
  TargetIdent ident;
  std::string deviceName;  // UTF-8
  std::string vendorName;
  std::string nodeName;
};

// The identification request; pExpected null asks without an identity,
// which any controller matches.
Bytes IdentifyRequest(const TargetIdent* pExpected = nullptr);
bool DecodeIdentifyReply(const Bytes& content, DeviceIdentity* pIdent, std::string* error = nullptr);

// A refused request: what the controller asked for and on which object,
// and how it wants the next password scrambled.
struct AccessError {
  uint16_t result = 0;
  std::string object;
  uint32_t rights = 0;
  bool bChallenge = false;
  uint32_t cryptType = 0;
  uint32_t challenge = 0;
};

// True when the reply's tags hold the access-error fragment.
bool FindAccessError(const std::vector<Tag>& tags, AccessError* pError);

// Scrambles a password for its transfer: its bytes and terminator, zero
// filled to at least 32 bytes and a multiple of 4, each XORed with the
// key's byte plus, every fourth byte, the challenge's lowest byte. The
// same call unscrambles. False for a key not of 32 characters.
bool ScramblePassword(const Bytes& password, const std::string& key, uint32_t challenge, Bytes* pOut);

// A login request: the user name, and the password as it goes on the wire
// (plain: the text and its terminator). With a scrambled password the
// type and the challenge it was scrambled with come first: the controller
// reads nothing behind the user's container.
Bytes LoginRequest(const std::string& user, const Bytes* pPassword);
Bytes ScrambledLoginRequest(const std::string& user, const Bytes& scrambled, uint32_t cryptType,
                            uint32_t challenge);

struct LoginReply {
  bool bRefused = false;  // the access-error fragment came instead
  uint16_t result = 0;
  uint32_t features = 0;
  bool bSession = false;
  uint32_t sessionId = 0;
  AccessError error;  // when refused
  bool LoggedIn() const { return !bRefused && result == 0 && bSession; }
};
bool DecodeLoginReply(const Bytes& content, LoginReply* pReply, std::string* error = nullptr);

Bytes LogoutRequest(uint32_t sessionId);
bool DecodeLogoutReply(const Bytes& content, uint16_t* pResult, std::string* error = nullptr);

// The service server's error tag 0xFF7F, when the reply is only that.
bool FindServiceError(const std::vector<Tag>& tags, uint16_t* pResult);

}  // namespace talo4client
