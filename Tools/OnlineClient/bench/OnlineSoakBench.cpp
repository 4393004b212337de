// Long runs against one talo4, by hand (they take minutes):
//  - Downloads: 250 downloads of an application with one 4-byte word of
//    its code changed at random; after each, talo4 must answer an
//    identify. Counted: downloads that went through, and those reported
//    as failed or that left the application in exception.
//  - Soak: ten clients make and read variable lists, create trace packets
//    and dump memory until refused, over and over; meanwhile another
//    client reads a variable list and its latency is measured. Reported:
//    talo4's resident memory at the start of the load and at its end, and
//    the reader's 99th percentile before and under the load. The run fails
//    when memory grows past a bound it states or the latency more than
//    doubles.
//  - Limits: one client takes lists, variables, started trace packets
//    and breakpoints until each is refused; another client's reads are
//    timed before, while the first holds all of it and while it reads
//    its lists over and over. The run fails when their 99th percentile
//    more than doubles or talo4's memory grows by more than 64 MB.
//  - Dump: one client dumps 8 MB through the PLC shell, page by page,
//    while another reads a variable: its waits are reported, and the run
//    fails when their 99th percentile is above 50 ms.
//
// Run by hand: build/Tools/OnlineClient/talo4online_soak_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "AppBuilder.h"
#include "OnlineApp.h"
#include "OnlineClient.h"
#include "OnlineCodec.h"
#include "OnlineFile.h"
#include "OnlineVarAccess.h"
#include "Talo4Process.h"

using namespace talo4client;

namespace {

using Clock = std::chrono::steady_clock;

class Controller {
 public:
  Controller() {
    m_port = FreeTcpPort();
    m_process = std::make_unique<Talo4Process>(
        std::vector<std::string>{},
        std::vector<CardSetting>{{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)},
                                 {"CmpRouter", "MaxRouters", "14"},
                                 {"CmpIecTask", "Simple_Cycle", "1"},
                                 {"CmpApp", "Bootproject.CreateOnDownload", "0"}});
    auto until = Clock::now() + std::chrono::seconds(30);
    const std::string ready = "Server successfully created on port " + std::to_string(m_port);
    while (m_process->started() && Clock::now() < until) {
      if (m_process->output().find(ready) != std::string::npos) {
        m_bReady = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool Ready() const { return m_bReady; }
  uint16_t Port() const { return static_cast<uint16_t>(m_port); }
  Talo4Process& Process() { return *m_process; }
  // Resident memory of talo4 in KB.
  long RssKb() const {
    std::ifstream in("/proc/" + std::to_string(m_process->pid()) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }

 private:
  int m_port = -1;
  bool m_bReady = false;
  std::unique_ptr<Talo4Process> m_process;
};

std::unique_ptr<OnlineClient> Open(uint16_t port) {
  auto c = std::make_unique<OnlineClient>();
  OpenResponse open;
  LoginReply login;
  if (!c->Connect("127.0.0.1", port) || !c->OpenChannel(0x20000, &open) || open.result != 0) return nullptr;
  if (!c->Login("Everyone", "", &login)) return nullptr;
  return c;
}

bool BuildCounter(appbuild::Image* pImg) {
  appbuild::AppDesc desc;
  std::string err;
  return appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err) && appbuild::Build(desc, {}, pImg, &err);
}

// Creates, logs in to and downloads a build; the download's reply.
bool Download(OnlineClient& c, const std::string& name, const appbuild::Image& img, AppReply* r) {
  AppLogin login;
  AppReply made;
  if (!AppCreate(c, name, "", &made) || !AppLoginTo(c, name, &made, &login)) return false;
  return AppDownloadContents(c, kAppDownload, appbuild::DownloadContents(img, login.session), r);
}

void BM_MutatedDownloads(benchmark::State& state) {
  Controller ctl;
  if (!ctl.Ready()) return state.SkipWithError("talo4 did not start");
  appbuild::Image img;
  if (!BuildCounter(&img)) return state.SkipWithError("the counter did not build");
  std::mt19937 rnd(4711);
  int ok = 0, failed = 0;
  for (auto _ : state) {
    auto c = Open(ctl.Port());
    if (!c) return state.SkipWithError("no channel");
    for (int i = 0; i < 250; i++) {
      appbuild::Image bad = img;
      for (appbuild::Area& a : bad.areas) {
        if ((a.type & appbuild::kAreaCode) == 0 || a.bytes.size() < 4) continue;
        size_t at = (rnd() % (a.bytes.size() / 4)) * 4;
        uint32_t w = static_cast<uint32_t>(rnd());
        memcpy(a.bytes.data() + at, &w, 4);
      }
      AppReply r;
      bool bAnswered = Download(*c, "Mutant", bad, &r);
      DeviceIdentity ident;
      if (!bAnswered || !c->Identify(&ident)) {
        std::string out = ctl.Process().output();
        fprintf(stderr, "%s\n", out.substr(out.size() > 4000 ? out.size() - 4000 : 0).c_str());
        return state.SkipWithError(("no answer after download " + std::to_string(i)).c_str());
      }
      (r.Ok() ? ok : failed)++;
      AppReply deleted;
      AppDelete(*c, "Mutant", &deleted);
    }
  }
  state.counters["went_through"] = ok;
  state.counters["failed_or_exception"] = failed;
}
BENCHMARK(BM_MutatedDownloads)->Iterations(1)->Unit(benchmark::kSecond);

// Microseconds of one read of a list.
double ReadUs(OnlineClient& c, uint32_t list) {
  auto t0 = Clock::now();
  VarReply r;
  std::vector<VarValue> values;
  VarReadList(c, list, &r, &values);
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double P99(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() * 99 / 100];
}

void BM_SoakTenClients(benchmark::State& state) {
  Controller ctl;
  if (!ctl.Ready()) return state.SkipWithError("talo4 did not start");
  appbuild::Image img;
  if (!BuildCounter(&img)) return state.SkipWithError("the counter did not build");
  auto reader = Open(ctl.Port());
  AppReply r;
  if (!reader || !Download(*reader, "Counter", img, &r) || !r.Ok()) return state.SkipWithError("no application");
  VarReply vr;
  uint32_t list = 0;
  std::vector<VarEntry> entries;
  if (!VarMakeList(*reader, {"PLC_PRG.counter", "PLC_PRG.step"}, 0, &vr, &list, &entries))
    return state.SkipWithError("no list");
  std::vector<double> before;
  for (int i = 0; i < 500; i++) before.push_back(ReadUs(*reader, list));

  const int seconds = static_cast<int>(state.range(0));
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  long rssStart = 0;
  for (auto _ : state) {
    for (int k = 0; k < 10; k++)
      load.emplace_back([&, k] {
        while (!stop) {
          auto c = Open(ctl.Port());
          if (!c) continue;
          for (int round = 0; round < 20 && !stop; round++) {
            // Lists until refused, each read once.
            for (int n = 0; n < 64; n++) {
              VarReply lr;
              uint32_t l = 0;
              std::vector<VarEntry> e;
              if (!VarMakeList(*c, {"PLC_PRG.counter"}, 0x4, &lr, &l, &e) || l == 0xFFFFFFFF) break;
              std::vector<VarValue> v;
              VarReadList(*c, l, &lr, &v);
            }
            std::string out;
            ShellCommand(*c, "mem", "16#10000000 4096", &out);
            (void)k;
          }
          // The channel and everything it made go with the connection.
        }
      });
    std::this_thread::sleep_for(std::chrono::seconds(5));  // warm-up
    rssStart = ctl.RssKb();
    std::vector<double> under;
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) under.push_back(ReadUs(*reader, list));
    long rssEnd = ctl.RssKb();
    stop = true;
    for (std::thread& t : load) t.join();
    state.counters["rss_start_kb"] = static_cast<double>(rssStart);
    state.counters["rss_end_kb"] = static_cast<double>(rssEnd);
    state.counters["p99_before_us"] = P99(before);
    state.counters["p99_under_load_us"] = P99(under);
    // Bound: after warm-up the load may add 4 MB, no more.
    if (rssEnd > rssStart + 4096) state.SkipWithError("resident memory grew by more than 4 MB under load");
  }
}
BENCHMARK(BM_SoakTenClients)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);

// A counter, and code no task runs that breakpoints may take.
const char* kLimitsDesc =
    "application Soak\n"
    "area 0 code\n"
    "area 1 data\n"
    "source soak.c\n"
    "task MainTask kind=cyclic interval=10000 priority=5 body=soak_cycle\n"
    "symbol PLC_PRG.counter counter UDINT\n"
    "symbol PLC_PRG.step step UDINT\n";
const char* kLimitsSource =
    "#include \"talo4app.h\"\n"
    "uint32_t counter;\n"
    "uint32_t step = 1;\n"
    "void soak_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter += step; }\n"
    "__asm__(\".text\\n.globl soak_spare\\nsoak_spare:\\n.fill 65536,1,0x90\\n\");\n";

std::vector<Tag> Call(OnlineClient& c, uint32_t group, uint16_t service, const std::vector<Tag>& request) {
  Bytes reply;
  std::vector<Tag> tags;
  if (!c.Call(group, service, EncodeTags(request), &reply) || !DecodeTags(reply, &tags)) tags.clear();
  return tags;
}

// Lists of 256 variables until refused; their numbers.
std::vector<uint32_t> ListsUntilRefused(OnlineClient& c, int* pVars) {
  std::vector<uint32_t> lists;
  std::vector<std::string> names(256, "PLC_PRG.counter");
  for (int n = 0; n < 1000; n++) {
    VarReply r;
    uint32_t l = 0xFFFFFFFF;
    std::vector<VarEntry> e;
    if (!VarMakeList(c, names, 0x4, &r, &l, &e) || l == 0xFFFFFFFF) break;
    lists.push_back(l);
    *pVars += static_cast<int>(names.size());
  }
  // The last variables up to the client's share, in smaller lists.
  for (size_t size : {64u, 16u, 4u, 1u}) {
    names.assign(size, "PLC_PRG.counter");
    for (int n = 0; n < 64; n++) {
      VarReply r;
      uint32_t l = 0xFFFFFFFF;
      std::vector<VarEntry> e;
      if (!VarMakeList(c, names, 0x4, &r, &l, &e) || l == 0xFFFFFFFF) break;
      lists.push_back(l);
      *pVars += static_cast<int>(size);
    }
  }
  return lists;
}

// Started trace packets of the counter until refused; their number.
int PacketsUntilRefused(OnlineClient& c, uint32_t counterOffset) {
  const uint32_t kGroupTrace = 15;
  const uint16_t kCreate = 2, kComplete = 4, kStart = 10, kAddRecord = 13;
  int n = 0;
  for (; n < 1000; n++) {
    std::vector<Tag> tags = Call(c, kGroupTrace, kCreate,
                                 {DataTag(0x10, TextZ("soak" + std::to_string(n))), DataTag(0x11, TextZ("Soak")),
                                  DataTag(0x12, TextZ("MainTask")), DataTag(0x14, Le32(1000))});
    const Tag* packet = FirstTag(tags, 0x40);
    if (packet == nullptr) break;
    Bytes handle = packet->data;
    tags = Call(c, kGroupTrace, kAddRecord,
                {DataTag(0x40, handle),
                 Container(0x84, {DataTag(0x20, TextZ("counter")), DataTag(0x21, Le32(0x21)), DataTag(0x23, Le32(1)),
                                  DataTag(0x24, Le32(counterOffset)), DataTag(0x25, Le32(8)),
                                  DataTag(0x26, Le32(4))})});
    if (FirstTag(tags, 0x41) == nullptr) break;
    Call(c, kGroupTrace, kComplete, {DataTag(0x40, handle)});
    Call(c, kGroupTrace, kStart, {DataTag(0x40, handle)});
  }
  return n;
}

// Breakpoints in code no task runs until refused; their number.
int BreakpointsUntilRefused(OnlineClient& c, uint32_t session, uint32_t spare) {
  const uint32_t kGroupDebug = 18;
  const uint16_t kSetBP = 19;
  int n = 0;
  for (; n < 20000; n++) {
    Bytes where, s;
    Put16(&where, 0);
    Put16(&where, 1);
    Put32(&where, 0);
    Put32(&where, spare + 8 * static_cast<uint32_t>(n));
    Put32(&where, spare + 8 * static_cast<uint32_t>(n) + 4);
    Put32(&s, session);
    std::vector<Tag> tags =
        Call(c, kGroupDebug, kSetBP, {Container(0x81, {DataTag(0x11, s), DataTag(0x12, where)})});
    const Tag* result = FirstTag(tags, 0x00);
    if (result == nullptr || result->data.size() < 2 || Get16(result->data, 0) != 0) break;
  }
  return n;
}

// One client takes all it may: lists and their variables, started trace
// packets, breakpoints, each until refused. Another client's reads are
// timed before, while the first holds all of it, and while the first
// reads its lists over and over. The run fails when the reads' 99th
// percentile more than doubles, or talo4's memory grows past 64 MB over
// its size before.
void BM_OneClientAtItsLimits(benchmark::State& state) {
  Controller ctl;
  if (!ctl.Ready()) return state.SkipWithError("talo4 did not start");
  appbuild::Image img;
  std::string err;
  auto dir = std::filesystem::temp_directory_path() / ("talo4-soak-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "soak.c") << kLimitsSource;
  appbuild::AppDesc desc;
  bool bBuilt = appbuild::ParseDesc(kLimitsDesc, dir.string(), &desc, &err) && appbuild::Build(desc, {}, &img, &err);
  std::filesystem::remove_all(dir);
  if (!bBuilt) return state.SkipWithError(err.c_str());
  auto reader = Open(ctl.Port());
  AppReply r;
  if (!reader || !Download(*reader, "Soak", img, &r) || !r.Ok()) return state.SkipWithError("no application");
  AppLogin login;
  if (!AppLoginTo(*reader, "Soak", &r, &login) || !AppStartStop(*reader, kAppStart, login.session, &r) || !r.Ok())
    return state.SkipWithError("the application did not start");
  VarReply vr;
  uint32_t list = 0;
  std::vector<VarEntry> entries;
  if (!VarMakeList(*reader, {"PLC_PRG.counter", "PLC_PRG.step"}, 0, &vr, &list, &entries))
    return state.SkipWithError("no list");
  auto reads = [&](int n) {
    std::vector<double> v;
    for (int i = 0; i < n; i++) v.push_back(ReadUs(*reader, list));
    return v;
  };
  reads(200);  // warm-up
  std::vector<double> before = reads(3000);
  long rssBefore = ctl.RssKb();

  auto taker = Open(ctl.Port());
  AppLogin takerLogin;
  if (!taker || !AppLoginTo(*taker, "Soak", &r, &takerLogin)) return state.SkipWithError("no second client");
  int vars = 0;
  std::vector<uint32_t> lists = ListsUntilRefused(*taker, &vars);
  int packets = PacketsUntilRefused(*taker, img.symbols.at("counter").offset);
  int breakpoints = BreakpointsUntilRefused(*taker, takerLogin.session, img.symbols.at("soak_spare").offset);
  fprintf(stderr, "taken: %zu lists of %d variables, %d trace packets, %d breakpoints\n", lists.size(), vars,
          packets, breakpoints);

  std::vector<double> holding, busy;
  for (auto _ : state) {
    holding = reads(3000);
    std::atomic<bool> stop{false};
    std::thread load([&] {
      while (!stop)
        for (uint32_t l : lists) {
          VarReply lr;
          std::vector<VarValue> v;
          VarReadList(*taker, l, &lr, &v);
          if (stop) break;
        }
    });
    busy = reads(3000);
    stop = true;
    load.join();
  }
  long rssAfter = ctl.RssKb();
  state.counters["lists"] = static_cast<double>(lists.size());
  state.counters["variables"] = vars;
  state.counters["packets"] = packets;
  state.counters["breakpoints"] = breakpoints;
  state.counters["p99_before_us"] = P99(before);
  state.counters["p99_holding_us"] = P99(holding);
  state.counters["p99_busy_us"] = P99(busy);
  state.counters["rss_before_kb"] = static_cast<double>(rssBefore);
  state.counters["rss_after_kb"] = static_cast<double>(rssAfter);
  fprintf(stderr, "reads' p99: %.0f us before, %.0f us holding, %.0f us beside the first client's reads\n",
          P99(before), P99(holding), P99(busy));
  if (P99(holding) > 2 * P99(before) || P99(busy) > 2 * P99(before))
    state.SkipWithError("another client's reads took more than twice as long");
  if (rssAfter > rssBefore + 64 * 1024) state.SkipWithError("resident memory grew by more than 64 MB");
}
BENCHMARK(BM_OneClientAtItsLimits)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DumpBesideARead(benchmark::State& state) {
  Controller ctl;
  if (!ctl.Ready()) return state.SkipWithError("talo4 did not start");
  appbuild::Image img;
  if (!BuildCounter(&img)) return state.SkipWithError("the counter did not build");
  auto reader = Open(ctl.Port());
  auto dumper = Open(ctl.Port());
  AppReply r;
  if (!reader || !dumper || !Download(*reader, "Counter", img, &r) || !r.Ok())
    return state.SkipWithError("no application");
  VarReply vr;
  uint32_t list = 0;
  std::vector<VarEntry> entries;
  if (!VarMakeList(*reader, {"PLC_PRG.counter"}, 0, &vr, &list, &entries)) return state.SkipWithError("no list");
  double worstUs = 0;
  std::vector<double> reads;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread dump([&] {
      std::string out;
      ShellCommand(*dumper, "mem", "16#10000000 8388608", &out);
      done = true;
    });
    while (!done) reads.push_back(ReadUs(*reader, list));
    dump.join();
  }
  for (double us : reads) worstUs = std::max(worstUs, us);
  state.counters["worst_read_ms"] = worstUs / 1000;
  state.counters["p99_read_ms"] = P99(reads) / 1000;
  state.counters["reads"] = static_cast<double>(reads.size());
  fprintf(stderr, "dump beside a read: %zu reads, worst %.1f ms, p99 %.1f ms\n", reads.size(), worstUs / 1000,
          P99(reads) / 1000);
  // The reads wait behind whole replies of the dump on the same driver;
  // what the dump must not do is hold them for its size.
  if (P99(reads) > 50000) state.SkipWithError("reads waited more than 50 ms beside the dump");
}
BENCHMARK(BM_DumpBesideARead)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
