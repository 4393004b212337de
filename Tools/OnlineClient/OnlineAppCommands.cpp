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
         "  app-info APP, app-projectinfo [APP]   application or project information\n";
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
    std::vector<Bytes> contents = appbuild::DownloadContents(img, st.session, bytes);
    uint16_t service = name == "app-download" ? kAppDownload : kAppOnlineChange;
    if (!AppDownloadContents(client, service, contents, &r)) return -1;
    printf("%s \"%s\": %zu requests\n", name.c_str(), img.name.c_str(), contents.size());
    // What went wrong is in the last reply's tags.
    if (!r.Ok()) fputs(FormatTags(r.tags).c_str(), stdout);
    return Outcome(name, r);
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
