#include "OnlineAppCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "AppBuilder.h"
#include "OnlineApp.h"

namespace talo4client {

namespace {

struct AppCommand {
  const char* name;
  int min, max;
};
const AppCommand kCommands[] = {
    {"app-create", 1, 2},      {"app-delete", 1, 1},    {"app-login", 1, 1},       {"app-logout", 0, 0},
    {"app-download", 1, 2},    {"app-onlinechange", 1, 2}, {"app-start", 0, 0},    {"app-stop", 0, 0},
    {"app-reset", 1, 1},       {"app-reinit", 1, 1},    {"app-state", 0, 0},       {"app-areaoffset", 1, 1},
    {"app-list", 0, 0},        {"app-states", 0, 0},    {"app-info", 1, 1},        {"app-projectinfo", 0, 1},
    {"app-bootproject", 1, 1}, {"app-autostart", 2, 2},
};

bool Number(const std::string& text, uint32_t* value) {
  char* end = nullptr;
  errno = 0;
  unsigned long v = strtoul(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != 0 || v > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// 0 when the service answered 0; what else it said, printed.
int Outcome(const std::string& what, const AppReply& r) {
  if (r.bRefused) {
    printf("%s refused: result %u on \"%s\" (rights 0x%x)\n", what.c_str(), r.error.result, r.error.object.c_str(),
           r.error.rights);
    return 1;
  }
  if (!r.notification.empty()) {
    printf("%s denied: %s\n", what.c_str(), r.notification.c_str());
    return 1;
  }
  if (!r.bResult) {
    printf("%s: no result in the reply\n", what.c_str());
    return 1;
  }
  printf("%s: result %u\n", what.c_str(), r.result);
  return r.result == 0 ? 0 : 1;
}

const char* StateName(uint32_t s) {
  switch (s) {
    case 1:
      return "run";
    case 2:
      return "stop";
    case 3:
      return "halted at a breakpoint";
    case 4:
      return "single step";
    case 5:
      return "single cycle";
    default:
      return "none";
  }
}

// A description file, or the name of an example kept with the builder.
bool BuildApp(const std::string& desc, appbuild::Image* pImg) {
  std::string path = std::filesystem::exists(desc) ? desc : appbuild::ExamplePath(desc);
  appbuild::AppDesc d;
  std::string err;
  if (!appbuild::LoadDesc(path, &d, &err) || !appbuild::Build(d, {}, pImg, &err)) {
    fprintf(stderr, "talo4-online: cannot build %s: %s\n", desc.c_str(), err.c_str());
    return false;
  }
  return true;
}

// A tag as it was encoded and its content.
struct RawTag {
  uint32_t id = 0;
  Bytes raw, content;
};

// The tags of one level of encoded tags; false when they do not parse.
bool SplitTags(const Bytes& b, std::vector<RawTag>* pOut) {
  size_t pos = 0;
  auto number = [&](uint32_t* v) {
    *v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (pos >= b.size()) return false;
      uint8_t c = b[pos++];
      *v |= static_cast<uint32_t>(c & 0x7F) << shift;
      if ((c & 0x80) == 0) return true;
    }
    return false;
  };
  while (pos < b.size()) {
    size_t start = pos;
    RawTag t;
    uint32_t len = 0;
    if (!number(&t.id) || !number(&len) || len > b.size() - pos) return false;
    t.raw.assign(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(pos + len));
    t.content.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + len));
    pos += len;
    pOut->push_back(std::move(t));
  }
  return true;
}

// The code blocks of a download's tag 0x82 as the create-boot-project
// series names them: area, offset and size, the bytes left to the
// controller, which takes them from the running application (relocated
// as they run, which the series' link table describes).
bool BlockList(const Bytes& code, Bytes* pOut) {
  std::vector<RawTag> blocks;
  if (!SplitTags(code, &blocks)) return false;
  Bytes list;
  for (const RawTag& a0 : blocks) {
    std::vector<RawTag> inner;
    if (a0.id != 0xA0 || !SplitTags(a0.content, &inner)) return false;
    Bytes place;
    for (const RawTag& t : inner) {
      if (t.id == 0x21 && t.content.size() >= 6) place.assign(t.content.begin(), t.content.begin() + 6);
      if (t.id != 0x22 || t.content.size() < 4 || place.empty()) continue;
      Bytes d = place;
      d.insert(d.end(), t.content.begin(), t.content.begin() + 4);
      Bytes b = appbuild::Container(0xA0, appbuild::DataTag(0x21, 2, d));
      list.insert(list.end(), b.begin(), b.end());
    }
  }
  *pOut = appbuild::Container(0x82, list);
  return true;
}

// The create-boot-project series of a running application, as the
// programming system sends it: the application alone, then its code blocks,
// its references and its completion, each behind the application. They are
// those of the application's download.
bool BootprojectSeries(const appbuild::Image& img, uint32_t session, std::vector<Bytes>* pSeries) {
  const uint32_t kRequestBytes = 32768;
  Bytes head = appbuild::Container(0x81, appbuild::DataTag(0x11, 2, Le32(session)));
  std::vector<Bytes> code, refs, finish;
  for (const Bytes& content : appbuild::DownloadContents(img, session, kRequestBytes)) {
    std::vector<RawTag> tags;
    if (!SplitTags(content, &tags)) return false;
    for (const RawTag& t : tags) {
      Bytes req = head, blocks;
      if (t.id == 0x82 && !BlockList(t.content, &blocks)) return false;
      const Bytes& part = t.id == 0x82 ? blocks : t.raw;
      req.insert(req.end(), part.begin(), part.end());
      if (t.id == 0x82) code.push_back(req);
      if (t.id == 0x85) refs.push_back(req);
      if (t.id == 0x86) finish.push_back(req);
    }
  }
  if (finish.size() != 1) return false;
  // The builder's relocation table keeps a mode word that an online change
  // sets (its relocation leaves the kept areas alone); the running copy may
  // hold that mode, so the word goes as the download sends it.
  uint32_t mode = img.relocTable.offset + 4 * 12;
  for (const appbuild::Area& a : img.areas) {
    if (a.index != img.relocTable.area || mode + 4 > a.bytes.size()) continue;
    Bytes place = {static_cast<uint8_t>(a.index), static_cast<uint8_t>(a.index >> 8)}, data = Le32(4);
    Bytes offset = Le32(mode);
    place.insert(place.end(), offset.begin(), offset.end());
    data.insert(data.end(), a.bytes.begin() + mode, a.bytes.begin() + mode + 4);
    Bytes blk = appbuild::DataTag(0x21, 2, place), bytes = appbuild::DataTag(0x22, 0, data);
    blk.insert(blk.end(), bytes.begin(), bytes.end());
    Bytes req = head, c82 = appbuild::Container(0x82, appbuild::Container(0xA0, blk));
    req.insert(req.end(), c82.begin(), c82.end());
    code.push_back(req);
  }
  pSeries->assign(1, head);
  for (const auto* part : {&code, &refs, &finish}) pSeries->insert(pSeries->end(), part->begin(), part->end());
  return true;
}

}  // namespace

bool AppCommandArgs(const std::string& name, int* pMin, int* pMax) {
  for (const AppCommand& c : kCommands)
    if (name == c.name) {
      *pMin = c.min;
      *pMax = c.max;
      return true;
    }
  return false;
}

const char* AppCommandUsage() {
  return "  app-create APP [PARENT]            creates an application (derived from PARENT)\n"
         "  app-delete APP, app-reinit APP     deletes or re-initialises an application\n"
         "  app-login APP                      logs in to the application; its session serves\n"
         "                                     the app commands after it\n"
         "  app-logout                         logs that session out\n"
         "  app-download DESC [BYTES]          builds the application (description file or\n"
         "                                     builder example) and downloads it, in requests of\n"
         "                                     about BYTES each (default: one request)\n"
         "  app-onlinechange DESC [BYTES]      the same as an online change\n"
         "  app-start, app-stop                starts or stops the application\n"
         "  app-reset warm|cold|origin         resets it\n"
         "  app-state                          its run state and operating state\n"
         "  app-areaoffset ADDRESS             area and offset of an address in it\n"
         "  app-list, app-states               the applications (with their run states)\n"
         "  app-info APP, app-projectinfo [APP]   application or project information\n"
         "  app-bootproject DESC               writes the boot project of the running\n"
         "                                     application (built from DESC) on the card\n"
         "  app-autostart APP on|off           whether the next start runs APP's boot project\n"
         "                                     (sets APP.Start in [CmpApp] of the settings)\n";
}

int RunAppCommand(OnlineClient& client, AppCommandState& st, const std::string& name,
                  const std::vector<std::string>& args) {
  AppReply r;
  std::string arg0 = args.empty() ? "" : args[0];
  if (name == "app-create") {
    if (!AppCreate(client, arg0, args.size() > 1 ? args[1] : "", &r)) return -1;
    return Outcome(name + " \"" + arg0 + "\"", r);
  }
  if (name == "app-delete" || name == "app-reinit") {
    if (!(name == "app-delete" ? AppDelete(client, arg0, &r) : AppReinit(client, arg0, &r))) return -1;
    return Outcome(name + " \"" + arg0 + "\"", r);
  }
  if (name == "app-login") {
    AppLogin login;
    if (!AppLoginTo(client, arg0, &r, &login)) return -1;
    if (r.Ok()) {
      st.session = login.session;
      st.app = arg0;
      printf("app-login \"%s\": session 0x%08x\n", arg0.c_str(), login.session);
      for (const auto& k : login.keptAreas) printf("kept area: 0x%08x 0x%08x\n", k.first, k.second);
    }
    return Outcome(name, r);
  }
  if (name == "app-logout") {
    if (!AppLogout(client, st.session, &r)) return -1;
    if (r.Ok()) st.session = 0;
    return Outcome(name, r);
  }
  if (name == "app-download" || name == "app-onlinechange") {
    uint32_t bytes = 0;
    if (args.size() > 1 && !Number(args[1], &bytes)) {
      fprintf(stderr, "talo4-online: bad size %s\n", args[1].c_str());
      return 1;
    }
    appbuild::Image img;
    if (!BuildApp(arg0, &img)) return 1;
    // An online change sends no kept area: the running data stays.
    bool bDownload = name == "app-download";
    std::vector<Bytes> contents = bDownload ? appbuild::DownloadContents(img, st.session, bytes)
                                            : appbuild::OnlineChangeContents(img, st.session, bytes);
    uint16_t service = bDownload ? kAppDownload : kAppOnlineChange;
    size_t total = 0, sent = 0;
    for (const Bytes& c : contents) total += c.size();
    // Request by request, so that a long download shows how far it got.
    for (size_t i = 0; i < contents.size(); i++) {
      if (!AppDownloadContents(client, service, {contents[i]}, &r)) return -1;
      sent += contents[i].size();
      if (contents.size() > 1)
        printf("%s: request %zu of %zu, %zu of %zu bytes\n", name.c_str(), i + 1, contents.size(), sent, total);
      if (!r.Ok()) break;
    }
    printf("%s \"%s\": %zu requests\n", name.c_str(), img.name.c_str(), contents.size());
    // What went wrong is in the last reply's tags.
    if (!r.Ok()) fputs(FormatTags(r.tags).c_str(), stdout);
    return Outcome(name, r);
  }
  if (name == "app-bootproject") {
    appbuild::Image img;
    std::vector<Bytes> series;
    if (!BuildApp(arg0, &img)) return 1;
    if (!BootprojectSeries(img, st.session, &series)) {
      fprintf(stderr, "talo4-online: no boot project series for %s\n", arg0.c_str());
      return 1;
    }
    for (size_t i = 0; i < series.size(); i++) {
      if (!AppCreateBootprojectRequest(client, series[i], &r)) return -1;
      // Before the completion only a refusal or a session error answers.
      if (r.bRefused || !r.notification.empty() || (r.bResult && i + 1 < series.size())) break;
    }
    printf("%s \"%s\": %zu requests\n", name.c_str(), img.name.c_str(), series.size());
    return Outcome(name, r);
  }
  if (name == "app-autostart") {
    if (args[1] != "on" && args[1] != "off") {
      fprintf(stderr, "talo4-online: app-autostart APP on|off\n");
      return 1;
    }
    if (!SettingSetInt(client, "CmpApp", arg0 + ".Start", args[1] == "on" ? 1 : 0, &r)) return -1;
    return Outcome(name + " \"" + arg0 + "\" " + args[1], r);
  }
  if (name == "app-start" || name == "app-stop") {
    if (!AppStartStop(client, name == "app-start" ? kAppStart : kAppStop, st.session, &r)) return -1;
    return Outcome(name, r);
  }
  if (name == "app-reset") {
    uint16_t kind = arg0 == "warm" ? kResetWarm : arg0 == "cold" ? kResetCold : kResetOrigin;
    if (arg0 != "warm" && arg0 != "cold" && arg0 != "origin") {
      fprintf(stderr, "talo4-online: reset warm, cold or origin\n");
      return 1;
    }
    if (!AppResetTo(client, st.session, kind, &r)) return -1;
    return Outcome(name + " " + arg0, r);
  }
  if (name == "app-state") {
    AppState s;
    if (!AppReadState(client, st.session, &r, &s)) return -1;
    if (r.Ok()) printf("app-state: %s (%u), operating state 0x%x\n", StateName(s.state), s.state, s.operatingState);
    return Outcome(name, r);
  }
  if (name == "app-areaoffset") {
    uint32_t address = 0;
    if (!Number(arg0, &address)) {
      fprintf(stderr, "talo4-online: bad address %s\n", arg0.c_str());
      return 1;
    }
    uint16_t area = 0;
    uint32_t offset = 0;
    if (!AppAreaOffsetOf(client, st.session, address, &r, &area, &offset)) return -1;
    if (r.Ok() && area == 0xFFFF) printf("app-areaoffset 0x%08x: in no area\n", address);
    if (r.Ok() && area != 0xFFFF) printf("app-areaoffset 0x%08x: area %u, offset 0x%x\n", address, area, offset);
    return Outcome(name, r);
  }
  if (name == "app-list" || name == "app-states") {
    std::vector<AppEntry> entries;
    bool bStates = name == "app-states";
    if (!AppListAll(client, bStates ? kAppListWithState : kAppList, &r, &entries)) return -1;
    for (const AppEntry& e : entries)
      if (bStates)
        printf("%-40s %s\n", e.name.c_str(), e.state == 0xFF ? "link" : StateName(e.state));
      else
        printf("%s\n", e.name.c_str());
    printf("%s: %zu applications\n", name.c_str(), entries.size());
    return Outcome(name, r);
  }
  // app-info, app-projectinfo
  std::vector<AppInfoItem> items;
  bool bProject = name == "app-projectinfo";
  if (!AppReadInfo(client, bProject ? kAppProjectInfo : kAppInfo, arg0, &r, &items)) return -1;
  static const char* const kProject[] = {"", "project", "version", "", "author", "description", "", "title"};
  for (const AppInfoItem& it : items)
    if (!bProject && it.tag == 3)
      printf("item 3: %u\n", it.number);
    else if (bProject && it.tag < 8)
      printf("%s: %s\n", kProject[it.tag], it.text.c_str());
    else
      printf("item %u: %s\n", it.tag, it.text.c_str());
  return Outcome(name, r);
}

}  // namespace talo4client
