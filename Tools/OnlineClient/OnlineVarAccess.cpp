#include "OnlineVarAccess.h"

#include <cstring>

#include "OnlineDevice.h"

namespace talo4client {

namespace {

Bytes U32(uint32_t v) {
  Bytes b;
  Put32(&b, v);
  return b;
}

// A u16 the service does not read, then the name and its zero.
Bytes NameContent(const std::string& s) {
  Bytes b(2 + s.size() + 1, 0);
  memcpy(b.data() + 2, s.data(), s.size());
  return b;
}

// The name in a reply tag: a u16 length with its zero first.
std::string NameOf(const Bytes& b, size_t off) {
  if (b.size() < off + 2) return "";
  size_t n = Get16(b, off);
  off += 2;
  if (n == 0 || b.size() < off + n) return "";
  const void* z = memchr(b.data() + off, 0, n);
  size_t len = z != nullptr ? static_cast<const uint8_t*>(z) - (b.data() + off) : n;
  return std::string(reinterpret_cast<const char*>(b.data() + off), len);
}

bool Exchange(OnlineClient& c, uint16_t service, const std::vector<Tag>& request, VarReply* r) {
  *r = VarReply();
  Bytes content;
  if (!c.Call(kGroupVarAccess, service, EncodeTags(request), &content)) return false;
  std::string error;
  if (!DecodeTags(content, &r->tags, &error)) {
    // Answered, but with no tag document: reported as an error of its own.
    r->bServiceError = true;
    r->serviceError = 0xFFFF;
    return true;
  }
  r->bRefused = FindAccessError(r->tags, &r->error);
  r->bServiceError = FindServiceError(r->tags, &r->serviceError);
  for (const Tag& t : r->tags)
    if (t.id == 0x14 && t.data.size() >= 2) r->status = Get16(t.data, 0);
  return true;
}

}  // namespace

bool VarListConfigs(OnlineClient& c, VarReply* r, std::vector<VarConfig>* pConfigs) {
  if (!Exchange(c, kVarConfigs, {}, r)) return false;
  for (const Tag& t : r->tags) {
    if (t.id == 0x30) {
      pConfigs->push_back(VarConfig());
      pConfigs->back().name = NameOf(t.data, 0);
    } else if (t.id == 0x38 && !pConfigs->empty() && t.data.size() >= 20) {
      pConfigs->back().handle = Get32(t.data, 0);
      pConfigs->back().dataGuid.assign(t.data.begin() + 4, t.data.begin() + 20);
    } else if (t.id == 0x3A && !pConfigs->empty() && t.data.size() >= 4) {
      pConfigs->back().changed = Get32(t.data, 0);
    }
  }
  return true;
}

bool VarBrowseNode(OnlineClient& c, const std::string& node, VarReply* r, std::vector<VarNode>* pNodes) {
  if (!Exchange(c, kVarBrowse, {DataTag(0x30, NameContent(node))}, r)) return false;
  for (const Tag& t : r->tags) {
    VarNode n;
    if (t.id == 0x30) {
      n.name = NameOf(t.data, 0);
    } else if (t.id == 0x31 && t.data.size() >= 14) {
      n.bVariable = true;
      n.typeClass = Get32(t.data, 2);
      n.rights = Get32(t.data, 6);
      n.size = Get32(t.data, 10);
      // The name follows the three words, behind the length at the front.
      Bytes name(t.data.begin(), t.data.begin() + 2);
      name.insert(name.end(), t.data.begin() + 14, t.data.end());
      n.name = NameOf(name, 0);
    } else {
      continue;
    }
    pNodes->push_back(n);
  }
  return true;
}

bool VarMakeList(OnlineClient& c, const std::vector<std::string>& names, uint32_t flags, VarReply* r,
                 uint32_t* pList, std::vector<VarEntry>* pEntries) {
  std::vector<Tag> in = {DataTag(0x13, U32(flags)), DataTag(0x18, U32(static_cast<uint32_t>(names.size())))};
  for (const std::string& n : names) in.push_back(DataTag(0x19, NameContent(n)));
  if (!Exchange(c, kVarCreateList, in, r)) return false;
  *pList = 0xFFFFFFFF;
  for (const Tag& t : r->tags) {
    VarEntry e;
    if (t.id == 0x10 && t.data.size() >= 4) {
      *pList = Get32(t.data, 0);
      continue;
    }
    if (t.id == 0x1B && t.data.size() >= 12) {
      e.typeClass = Get32(t.data, 0);
      e.size = Get32(t.data, 4);
      e.handle = Get32(t.data, 8);
    } else if (t.id == 0x1C && t.data.size() >= 2) {
      e.result = Get16(t.data, 0);
      e.handle = 0xFFFFFFFF;
    } else {
      continue;
    }
    pEntries->push_back(e);
  }
  return true;
}

bool VarReadList(OnlineClient& c, uint32_t list, VarReply* r, std::vector<VarValue>* pValues) {
  if (!Exchange(c, kVarRead, {DataTag(0x10, U32(list))}, r)) return false;
  for (const Tag& t : r->tags) {
    VarValue v;
    if (t.id == 0x1D && t.data.size() >= 4) {
      v.bValue = true;
      v.state = Get32(t.data, 0);
      v.value.assign(t.data.begin() + 4, t.data.end());
    } else if ((t.id == 0x20 || t.id == 0x1C) && t.data.size() >= 2) {
      v.result = Get16(t.data, 0);
    } else {
      continue;
    }
    pValues->push_back(v);
  }
  return true;
}

bool VarWriteValues(OnlineClient& c, const std::vector<std::pair<uint32_t, Bytes>>& values, VarReply* r,
                    std::vector<uint16_t>* pResults) {
  std::vector<Tag> in;
  for (const auto& v : values) {
    Bytes b = U32(static_cast<uint32_t>(v.second.size()));
    b.insert(b.end(), v.second.begin(), v.second.end());
    in.push_back(DataTag(0x1F, U32(v.first)));
    in.push_back(DataTag(0x1E, b));
  }
  if (!Exchange(c, kVarWrite, in, r)) return false;
  for (const Tag& t : r->tags)
    if (t.id == 0x20 && t.data.size() >= 2) pResults->push_back(Get16(t.data, 0));
  return true;
}

bool VarDeleteList(OnlineClient& c, uint32_t list, VarReply* r) {
  return Exchange(c, kVarDeleteLists, {DataTag(0x10, U32(list))}, r);
}

bool VarAddressTexts(OnlineClient& c, const std::vector<std::string>& names, VarReply* r,
                     std::vector<std::string>* pTexts) {
  std::vector<Tag> in;
  for (const std::string& n : names) {
    Bytes b(n.begin(), n.end());
    b.push_back(0);
    in.push_back(DataTag(0x21, b));
  }
  if (!Exchange(c, kVarAddresses, in, r)) return false;
  for (const Tag& t : r->tags)
    if (t.id == 0x3B) pTexts->push_back(NameOf(t.data, 0));
  return true;
}

}  // namespace talo4client
