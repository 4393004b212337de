#include "OnlineDevice.h"

#include <cstdio>

namespace talo4client {

namespace {

// Device service tags.
enum : uint32_t {
  kTagIdent = 1,
  kTagDeviceName = 2,
  kTagVendorName = 3,
  kTagNodeName = 4,
  kTagCheckResult = 5,
  kTagUser = 0x81,
  kTagUserName = 0x10,
  kTagPassword = 0x11,
  kTagLoginReply = 0x82,
  kTagLoginResult = 0x20,
  kTagSessionId = 0x21,
  kTagFeatures = 0x24,
  kTagLogoutSession = 1,
  kTagLogoutResult = 0,
};

// The access-error fragment's tags.
enum : uint32_t {
  kTagCryptType = 0x22,
  kTagChallenge = 0x23,
  kTagResultBox = 0x82,
  kTagResult = 0x20,
  kTagErrorObject = 0x83,
  kTagObjectName = 3,
  kTagRights = 8,
};

const uint32_t kTagServiceError = 0xFF7F;

bool SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

const Tag* Find(const std::vector<Tag>& tags, uint32_t id) {
  const Tag* found = nullptr;
  // A later tag of the same id overrides an earlier one.
  for (const Tag& t : tags)
    if (t.id == id) found = &t;
  return found;
}

// A number tag holds at least its number; a shorter one counts as absent.
bool U16(const std::vector<Tag>& tags, uint32_t id, uint16_t* v) {
  const Tag* t = Find(tags, id);
  if (t == nullptr || t->IsContainer() || t->data.size() < 2) return false;
  *v = Get16(t->data, 0);
  return true;
}

bool U32(const std::vector<Tag>& tags, uint32_t id, uint32_t* v) {
  const Tag* t = Find(tags, id);
  if (t == nullptr || t->IsContainer() || t->data.size() < 4) return false;
  *v = Get32(t->data, 0);
  return true;
}

// Text up to its terminator or the end of the tag.
std::string Text(const Bytes& data) {
  std::string s;
  for (uint8_t c : data) {
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

void PutUtf8(std::string* s, uint32_t cp) {
  if (cp < 0x80) {
    s->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    s->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A name of the identification: its byte count (terminator included),
// 16-bit characters up to the terminator, fill. A count beyond the tag
// or an odd one is refused rather than read past.
bool Name(const Tag* t, std::string* out, std::string* error) {
  out->clear();
  if (t == nullptr || t->IsContainer() || t->data.size() < 4) return SetError(error, "name tag missing or short");
  uint32_t bytes = Get32(t->data, 0);
  if (bytes > t->data.size() - 4 || bytes % 2 != 0) {
    char sz[80];
    snprintf(sz, sizeof(sz), "name tag 0x%x: byte count %u does not fit its %zu bytes", t->id, bytes,
             t->data.size());
    return SetError(error, sz);
  }
  for (size_t i = 4; i + 1 < 4 + static_cast<size_t>(bytes); i += 2) {
    uint32_t u = Get16(t->data, i);
    if (u == 0) break;
    // A surrogate pair makes one character; a lone half stands for itself.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < 4 + static_cast<size_t>(bytes)) {
      uint32_t low = Get16(t->data, i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    PutUtf8(out, u);
  }
  return true;
}

bool Decode(const Bytes& content, std::vector<Tag>* tags, std::string* error) {
  std::string why;
  if (!DecodeTags(content, tags, &why)) return SetError(error, "reply is not binary tags: " + why);
  uint16_t r = 0;
  if (FindServiceError(*tags, &r)) return SetError(error, "the service server refused the request: error " +
                                                              std::to_string(r));
  return true;
}

}  // namespace

Bytes IdentifyRequest(const TargetIdent* pExpected) {
  if (pExpected == nullptr) return {};
  Bytes ident;
  Put32(&ident, pExpected->type);
  Put32(&ident, pExpected->id);
  Put32(&ident, pExpected->version);
  return EncodeTags({DataTag(kTagIdent, ident)});
}

bool DecodeIdentifyReply(const Bytes& content, DeviceIdentity* p, std::string* error) {
  *p = DeviceIdentity();
  std::vector<Tag> tags;
  if (!Decode(content, &tags, error)) return false;
  if (!U16(tags, kTagCheckResult, &p->checkResult)) return SetError(error, "no check result (tag 5)");
  const Tag* ident = Find(tags, kTagIdent);
  if (ident == nullptr) return true;  // the controller could not tell its identity
  if (ident->IsContainer() || ident->data.size() < 12) return SetError(error, "identity tag 1 short");
  p->bIdent = true;
  p->ident.type = Get32(ident->data, 0);
  p->ident.id = Get32(ident->data, 4);
  p->ident.version = Get32(ident->data, 8);
  return Name(Find(tags, kTagDeviceName), &p->deviceName, error) &&
         Name(Find(tags, kTagVendorName), &p->vendorName, error) &&
         Name(Find(tags, kTagNodeName), &p->nodeName, error);
}

bool FindServiceError(const std::vector<Tag>& tags, uint16_t* pResult) {
  if (tags.size() != 1 || tags[0].id != kTagServiceError || tags[0].data.size() < 2) return false;
  *pResult = Get16(tags[0].data, 0);
  return true;
}

bool FindAccessError(const std::vector<Tag>& tags, AccessError* pError) {
  const Tag* object = Find(tags, kTagErrorObject);
  if (object == nullptr || !object->IsContainer()) return false;
  AccessError e;
  const Tag* box = Find(tags, kTagResultBox);
  if (box != nullptr && box->IsContainer()) U16(box->tags, kTagResult, &e.result);
  const Tag* name = Find(object->tags, kTagObjectName);
  if (name != nullptr && !name->IsContainer()) e.object = Text(name->data);
  U32(object->tags, kTagRights, &e.rights);
  e.bChallenge = U32(tags, kTagCryptType, &e.cryptType) && U32(tags, kTagChallenge, &e.challenge);
  *pError = e;
  return true;
}

bool ScramblePassword(const Bytes& password, const std::string& key, uint32_t challenge, Bytes* pOut) {
  if (key.size() != kTransferKeyLength) return false;
  size_t n = password.size() + 1;
  if (n < 32) n = 32;
  n = (n + 3) & ~static_cast<size_t>(3);
  Bytes plain(password);
  plain.resize(n, 0);
  const uint8_t c[4] = {static_cast<uint8_t>(challenge & 0xFF), 0, 0, 0};
  pOut->resize(n);
  for (size_t i = 0; i < n; i++)
    (*pOut)[i] = static_cast<uint8_t>(plain[i] ^ static_cast<uint8_t>(static_cast<uint8_t>(key[i % 32]) + c[i % 4]));
  return true;
}

static Tag UserContainer(const std::string& user, const Bytes* pPassword) {
  Bytes name(user.begin(), user.end());
  name.push_back(0);
  std::vector<Tag> inner = {DataTag(kTagUserName, name)};
  if (pPassword != nullptr) inner.push_back(DataTag(kTagPassword, *pPassword));
  return Container(kTagUser, inner);
}

Bytes LoginRequest(const std::string& user, const Bytes* pPassword) {
  return EncodeTags({UserContainer(user, pPassword)});
}

Bytes ScrambledLoginRequest(const std::string& user, const Bytes& scrambled, uint32_t cryptType,
                            uint32_t challenge) {
  return EncodeTags({DataTag(kTagCryptType, Le32(cryptType)), DataTag(kTagChallenge, Le32(challenge)),
                     UserContainer(user, &scrambled)});
}

bool DecodeLoginReply(const Bytes& content, LoginReply* p, std::string* error) {
  *p = LoginReply();
  std::vector<Tag> tags;
  if (!Decode(content, &tags, error)) return false;
  p->bRefused = FindAccessError(tags, &p->error);
  const Tag* box = Find(tags, kTagLoginReply);
  if (box == nullptr || !box->IsContainer() || !U16(box->tags, kTagLoginResult, &p->result))
    return SetError(error, "no login result (container 0x82, tag 0x20)");
  U32(box->tags, kTagFeatures, &p->features);
  p->bSession = U32(box->tags, kTagSessionId, &p->sessionId);
  return true;
}

Bytes LogoutRequest(uint32_t sessionId) { return EncodeTags({DataTag(kTagLogoutSession, Le32(sessionId))}); }

bool DecodeLogoutReply(const Bytes& content, uint16_t* pResult, std::string* error) {
  std::vector<Tag> tags;
  if (!Decode(content, &tags, error)) return false;
  if (!U16(tags, kTagLogoutResult, pResult)) return SetError(error, "no logout result (tag 0)");
  return true;
}

}  // namespace talo4client
