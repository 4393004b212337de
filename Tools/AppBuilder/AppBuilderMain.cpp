// talo4-appbuild: builds an application from a description and writes
// its boot project or its online requests; bpdump lists a boot project.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppBuilder.h"

using namespace appbuild;

static int Usage() {
  fprintf(stderr,
          "usage: talo4-appbuild build <app.desc> --out <dir> [--settings <file.cfg>] [--start]\n"
          "                      [--session <n>] [--target-id <n>] [--max-bytes <n>] [--work <dir>]\n"
          "       talo4-appbuild requests <app.desc> --out <dir> [--app-session <n>] [--max-bytes <n>]\n"
          "                      [--online-change]\n"
          "       talo4-appbuild glue <app.desc>\n"
          "       talo4-appbuild bpdump <file.app>\n");
  return 2;
}

static bool ReadFile(const std::string& path, Bytes* b) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  b->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

static bool WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string mode = argv[1], input = argv[2];
  std::string out, settings, work;
  bool start = false, onlineChange = false;
  BootOptions boot;
  uint32_t appSession = 1, maxBytes = 0;
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    auto num = [&](uint32_t* v) {
      if (i + 1 >= argc) return false;
      char* e = nullptr;
      *v = static_cast<uint32_t>(strtoul(argv[++i], &e, 0));
      return *e == 0;
    };
    if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--settings" && i + 1 < argc) settings = argv[++i];
    else if (a == "--work" && i + 1 < argc) work = argv[++i];
    else if (a == "--start") start = true;
    else if (a == "--online-change") onlineChange = true;
    else if (a == "--session" && num(&boot.session)) {
    } else if (a == "--target-id" && num(&boot.targetId)) {
    } else if (a == "--app-session" && num(&appSession)) {
    } else if (a == "--max-bytes" && num(&maxBytes)) {
    } else return Usage();
  }
  boot.maxBytes = maxBytes;

  if (mode == "bpdump") {
    Bytes app;
    if (!ReadFile(input, &app)) {
      fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
    fputs(DumpBootProject(app).c_str(), stdout);
    return 0;
  }
  AppDesc desc;
  std::string err;
  if (!LoadDesc(input, &desc, &err)) {
    fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  if (mode == "glue") {
    fputs(GlueSource(desc).c_str(), stdout);
    return 0;
  }
  if ((mode != "build" && mode != "requests") || out.empty()) return Usage();
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    fprintf(stderr, "cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  BuildOptions opt;
  opt.workDir = work;
  Image img;
  if (!Build(desc, opt, &img, &err)) {
    fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  if (mode == "requests") {
    bool ok = WriteFile(out + "/create.bin", Frame(kGroupApp, kSrvCreate, 0, CreateContent(img.name))) &&
              WriteFile(out + "/login.bin", Frame(kGroupApp, kSrvLogin, 0, LoginContent(img.name)));
    // An online change of the running build to this one, or a download.
    std::vector<Bytes> dl = onlineChange ? OnlineChangeContents(img, appSession, maxBytes)
                                         : DownloadContents(img, appSession, maxBytes);
    std::string name = onlineChange ? "/onlinechange-" : "/download-";
    for (size_t i = 0; ok && i < dl.size(); i++)
      ok = WriteFile(out + name + std::to_string(i) + ".bin",
                     Frame(kGroupApp, onlineChange ? kSrvOnlineChange : kSrvDownload, 0, dl[i]));
    if (!ok) {
      fprintf(stderr, "cannot write into %s\n", out.c_str());
      return 1;
    }
    return 0;
  }
  if (!WriteBootProject(img, boot, out, &err)) {
    fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  if (!settings.empty()) {
    std::ifstream in(settings);
    std::stringstream ss;
    if (in) ss << in.rdbuf();
    in.close();
    std::ofstream o(settings, std::ios::trunc);
    o << RegisterBootProject(ss.str(), img.name, start);
    if (!o) {
      fprintf(stderr, "cannot write %s\n", settings.c_str());
      return 1;
    }
  }
  printf("%s: %zu areas, %u relocations, %zu externals\n", img.name.c_str(), img.areas.size(), img.relocations,
         img.externals.size());
  return 0;
}
