#include "OnlineApp.h"

#include <cstring>

namespace talo4client {

namespace {

const uint32_t kSessionError = 0x75;
const uint32_t kErrorTag = 0xFF7F;
const uint32_t kNotifyTag = 0xFF7D;

std::string TextOf(const Bytes& b, size_t off = 0) {
  if (off >= b.size()) return "";
  const uint8_t* p = b.data() + off;
  const void* z = memchr(p, 0, b.size() - off);
  return std::string(reinterpret_cast<const char*>(p), z ? static_cast<const uint8_t*>(z) - p : b.size() - off);
}

void SetResult(AppReply* r, const Tag* t) {
  if (t == nullptr || t->data.size() < 2) return;
  r->bResult = true;
  r->result = Get16(t->data, 0);
}

// Sends the content and reads what every reply of the group may hold
// instead of its own answer.
bool Exchange(OnlineClient& c, uint16_t service, const Bytes& request, AppReply* r, uint32_t group = kGroupApp) {
  *r = AppReply();
  Bytes content;
  if (!c.Call(group, service, request, &content)) return false;
  std::string error;
  if (!DecodeTags(content, &r->tags, &error)) {
    r->notification = "reply is no tag document: " + error;
    return true;
  }
  r->bRefused = FindAccessError(r->tags, &r->error);
  SetResult(r, FirstTag(r->tags, kSessionError));
  SetResult(r, FirstTag(r->tags, kErrorTag));
  // A refused operation: its log entry {component, class, error, info
  // ids, "component|text"}.
  if (const Tag* t = FirstTag(r->tags, kNotifyTag)) {
    std::string s = TextOf(t->data, 16);
    size_t bar = s.find('|');
    r->notification = bar == std::string::npos ? s : s.substr(bar + 1);
  }
  return true;
}

bool Call(OnlineClient& c, uint16_t service, const std::vector<Tag>& request, AppReply* r) {
  return Exchange(c, service, EncodeTags(request), r);
}

bool Answered(const AppReply& r) { return !r.bRefused && r.notification.empty() && !r.bResult; }

std::vector<Tag> In81(std::vector<Tag> tags) { return {Container(0x81, std::move(tags))}; }

}  // namespace

bool AppLoginTo(OnlineClient& c, const std::string& app, AppReply* r, AppLogin* pLogin) {
  if (!Call(c, kAppLogin, {DataTag(1, TextZ(app))}, r)) return false;
  const Tag* t = FirstTag(r->tags, 0x81);
  if (t == nullptr) return true;
  SetResult(r, FirstTag(t->tags, kErrorTag));
  const Tag* res = FirstTag(t->tags, 0x10);
  SetResult(r, res);
  if (pLogin == nullptr || res == nullptr || res->data.size() < 38 || r->result != 0) return true;
  pLogin->session = Get32(res->data, 2);
  pLogin->codeGuid.assign(res->data.begin() + 6, res->data.begin() + 22);
  pLogin->dataGuid.assign(res->data.begin() + 22, res->data.begin() + 38);
  for (const Tag& k : t->tags)
    if (k.id == 0x12 && k.data.size() >= 8) pLogin->keptAreas.push_back({Get32(k.data, 0), Get32(k.data, 4)});
  return true;
}

bool AppLogout(OnlineClient& c, uint32_t session, AppReply* r) {
  if (!Call(c, kAppLogout, {DataTag(0, Le32(session))}, r)) return false;
  SetResult(r, FirstTag(r->tags, 1));
  SetResult(r, FirstTag(r->tags, 0));
  return true;
}

bool AppCreate(OnlineClient& c, const std::string& app, const std::string& parent, AppReply* r) {
  std::vector<Tag> in = {DataTag(0x10, TextZ(app))};
  if (!parent.empty()) in.push_back(DataTag(0x12, TextZ(parent)));
  if (!Call(c, kAppCreate, In81(in), r)) return false;
  if (Answered(*r)) SetResult(r, FirstTag(r->tags, 1));
  return true;
}

bool AppDelete(OnlineClient& c, const std::string& app, AppReply* r) {
  if (!Call(c, kAppDelete, In81({DataTag(0x10, TextZ(app))}), r)) return false;
  if (const Tag* t = FirstTag(r->tags, 0x81)) SetResult(r, FirstTag(t->tags, 1));
  return true;
}

bool AppStartStop(OnlineClient& c, uint16_t service, uint32_t session, AppReply* r) {
  if (!Call(c, service, In81({DataTag(0x11, Le32(session))}), r)) return false;
  if (Answered(*r)) SetResult(r, FirstTag(r->tags, 0));
  return true;
}

bool AppResetTo(OnlineClient& c, uint32_t session, uint16_t kind, AppReply* r) {
  Bytes k;
  Put16(&k, kind);
  if (!Call(c, kAppReset, In81({DataTag(0x10, k), DataTag(0x11, Le32(session))}), r)) return false;
  if (!Answered(*r)) return true;
  // A failed reset answers its tag 1 alone; a done one a tag 0 for each tag.
  SetResult(r, FirstTag(r->tags, 0));
  SetResult(r, FirstTag(r->tags, 1));
  return true;
}

bool AppReinit(OnlineClient& c, const std::string& app, AppReply* r) {
  if (!Call(c, kAppReinit, In81({DataTag(0x10, TextZ(app))}), r)) return false;
  if (const Tag* t = FirstTag(r->tags, 0x81)) SetResult(r, FirstTag(t->tags, 1));
  return true;
}

bool AppReadState(OnlineClient& c, uint32_t session, AppReply* r, AppState* pState) {
  if (!Call(c, kAppReadStatus, In81({DataTag(0x11, Le32(session))}), r)) return false;
  const Tag* box = FirstTag(r->tags, 0x82);
  const Tag* t = box != nullptr ? FirstTag(box->tags, 0x13) : nullptr;
  if (t == nullptr || t->data.size() < 10) return true;
  SetResult(r, t);
  pState->state = Get32(t->data, 2);
  pState->operatingState = Get32(t->data, 6);
  return true;
}

bool AppAreaOffsetOf(OnlineClient& c, uint32_t session, uint32_t address, AppReply* r, uint16_t* pArea,
                     uint32_t* pOffset) {
  Bytes b = Le32(session);
  Put32(&b, address);
  if (!Call(c, kAppAreaOffset, In81({DataTag(0x11, b)}), r)) return false;
  const Tag* box = FirstTag(r->tags, 0x82);
  if (box == nullptr) return true;
  r->bResult = true;
  r->result = 0;
  const Tag* t = FirstTag(box->tags, 0x14);
  *pArea = t != nullptr && t->data.size() >= 6 ? Get16(t->data, 0) : 0xFFFF;
  *pOffset = t != nullptr && t->data.size() >= 6 ? Get32(t->data, 2) : 0xFFFFFFFF;
  return true;
}

bool AppListPage(OnlineClient& c, uint16_t service, uint32_t first, uint32_t bound, bool bInfo, AppReply* r,
                 std::vector<AppEntry>* pEntries) {
  Bytes range = Le32(first);
  Put32(&range, bound);
  std::vector<Tag> req = {DataTag(1, range)};
  if (bInfo) req.push_back(DataTag(6, {}));
  if (!Call(c, service, req, r)) return false;
  const Tag* box = FirstTag(r->tags, 0x81);
  if (box == nullptr) return true;
  SetResult(r, FirstTag(box->tags, 1));
  for (size_t i = 0; i < box->tags.size(); i++) {
    const Tag& t = box->tags[i];
    AppEntry e;
    if (t.id == 3) {
      e.name = TextOf(t.data);
      if (i + 1 < box->tags.size() && box->tags[i + 1].id == 0x87) e.info = box->tags[i + 1].tags;
    } else if (t.id == 4 && !t.data.empty()) {
      e.state = t.data[0];
      e.name = TextOf(t.data, 1);
    } else {
      continue;
    }
    pEntries->push_back(e);
  }
  return true;
}

bool AppListAll(OnlineClient& c, uint16_t service, AppReply* r, std::vector<AppEntry>* pEntries) {
  const uint32_t kPage = 8;
  for (uint32_t first = 0;;) {
    size_t before = pEntries->size();
    if (!AppListPage(c, service, first, first + kPage, false, r, pEntries)) return false;
    uint32_t got = static_cast<uint32_t>(pEntries->size() - before);
    // A full reply gives what fitted; the next page starts behind it.
    bool bMore = r->bResult && ((r->result == 0 && got == kPage) || (r->result == 0x0303 && got > 0));
    if (!bMore) return true;
    first += got;
  }
}

bool AppReadInfo(OnlineClient& c, uint16_t service, const std::string& app, AppReply* r,
                 std::vector<AppInfoItem>* pItems) {
  std::vector<Tag> in;
  if (!app.empty()) in.push_back(DataTag(0x10, TextZ(app)));
  if (!Call(c, service, In81(in), r)) return false;
  const Tag* box = FirstTag(r->tags, service == kAppInfo ? 0x87 : 0x88);
  if (box == nullptr) return true;
  SetResult(r, FirstTag(box->tags, kErrorTag));
  if (r->bResult) return true;
  r->bResult = true;
  r->result = 0;
  for (const Tag& t : box->tags) {
    AppInfoItem it;
    it.tag = t.id;
    if (service == kAppInfo && t.id == 3)
      it.number = t.data.size() >= 4 ? Get32(t.data, 0) : 0;
    else
      it.text = TextOf(t.data);
    pItems->push_back(it);
  }
  return true;
}

bool AppCreateBootprojectRequest(OnlineClient& c, const Bytes& content, AppReply* r) {
  if (!Exchange(c, kAppCreateBootproject, content, r)) return false;
  if (Answered(*r)) SetResult(r, FirstTag(r->tags, 6));
  return true;
}

bool SettingSetInt(OnlineClient& c, const std::string& section, const std::string& key, int32_t value, AppReply* r) {
  std::vector<Tag> req = {DataTag(0x10, TextZ(section)), DataTag(0x11, TextZ(key)),
                          DataTag(0x12, Le32(static_cast<uint32_t>(value)))};
  if (!Exchange(c, 2, EncodeTags(In81(req)), r, kGroupSettings)) return false;
  // The reply's tag 1 holds the result; tag 0x14 a refused request.
  SetResult(r, FirstTag(r->tags, 0x14));
  SetResult(r, FirstTag(r->tags, 1));
  return true;
}

bool AppDownloadContents(OnlineClient& c, uint16_t service, const std::vector<Bytes>& contents, AppReply* r) {
  for (const Bytes& content : contents) {
    if (!Exchange(c, service, content, r)) return false;
    // Only the finish (tag 6) answers the whole download; a refusal comes
    // as tag 1 with one word besides the answers every service may give.
    const Tag* t1 = FirstTag(r->tags, 1);
    if (t1 != nullptr && t1->data.size() == 2) SetResult(r, t1);
    if (!Answered(*r) && !(r->bResult && r->result == 0)) return true;
    r->bResult = true;
    r->result = 0;
    SetResult(r, FirstTag(r->tags, 6));
  }
  return true;
}

}  // namespace talo4client
