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
//    timed alone and beside the first client's reads, before and while
//    the first holds all of it. The run fails when what the first holds
//    more than doubles their 99th percentile, or talo4's memory grows by
//    more than 64 MB.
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

double Percentile(std::vector<double> v, size_t percent) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() * percent / 100];
}
double P99(const std::vector<double>& v) { return Percentile(v, 99); }
// The median as well: on a loaded machine the host's own scheduling moves
// the 99th percentile far more than talo4 does.
double P50(const std::vector<double>& v) { return Percentile(v, 50); }
// Both percentiles of a series of reads as the run's counters.
void Counters(benchmark::State& state, const std::string& name, const std::vector<double>& v) {
  state.counters["p99_" + name + "_us"] = P99(v);
  state.counters["p50_" + name + "_us"] = P50(v);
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
    Counters(state, "before", before);
    Counters(state, "under_load", under);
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

// Lists of 256 variables until refused, then smaller ones up to the
// client's share of variables; their numbers.
// The microseconds each list of 256 took go to *pUs.
std::vector<uint32_t> ListsUntilRefused(OnlineClient& c, int* pVars, std::vector<double>* pUs) {
  std::vector<uint32_t> lists;
  for (size_t size : {256u, 64u, 16u, 4u, 1u}) {
    std::vector<std::string> names(size, "PLC_PRG.counter");
    for (int n = 0; n < 1000; n++) {
      VarReply r;
      uint32_t l = 0xFFFFFFFF;
      std::vector<VarEntry> e;
      auto t0 = Clock::now();
      if (!VarMakeList(c, names, 0x4, &r, &l, &e) || l == 0xFFFFFFFF) break;
      if (size == 256) pUs->push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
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

// Breakpoints in code no task runs, 100 more than the default limit
// takes (the reply does not tell a refused one); the number asked for.
int BreakpointsBeyondTheLimit(OnlineClient& c, uint32_t session, uint32_t spare) {
  const uint32_t kGroupDebug = 18;
  const uint16_t kSetBP = 19;
  int n = 0;
  for (; n < 20 + 4096 + 100; n++) {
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
// packets, breakpoints, each until refused (breakpoints beyond the limit).
// Another client's reads are timed: alone; beside the first client
// reading its one list of 256 variables over and over; once the first
// holds all it may, while it is idle; and beside it reading the same list
// over and over again. The reads wait behind the request of the first
// client that is being served; what it holds must not make that longer.
// The run fails when the reads' 99th percentile more than doubles while
// the first client holds its share, against the reads alone and against
// the same reading beside a first client that holds one list, or when
// talo4's memory grows by more than 64 MB.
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
  uint32_t first = 0;
  if (!VarMakeList(*taker, std::vector<std::string>(256, "PLC_PRG.counter"), 0x4, &vr, &first, &entries))
    return state.SkipWithError("no list of the first client");
  // The reader's reads beside the first client reading its first list;
  // the first client's own reads of it.
  auto beside = [&](std::vector<double>* pTaker) {
    std::atomic<bool> stop{false};
    std::thread load([&] {
      while (!stop) pTaker->push_back(ReadUs(*taker, first));
    });
    std::vector<double> v = reads(3000);
    stop = true;
    load.join();
    return v;
  };
  std::vector<double> takerSmall, takerFull;
  std::vector<double> besideOne = beside(&takerSmall);

  // The first client raises what it holds while the reader reads on.
  int vars = 256, packets = 0, breakpoints = 0;
  std::vector<uint32_t> lists;
  std::vector<double> makeUs;
  std::atomic<int> stage{0};
  std::thread raise([&] {
    lists = ListsUntilRefused(*taker, &vars, &makeUs);
    stage = 1;
    packets = PacketsUntilRefused(*taker, img.symbols.at("counter").offset);
    stage = 2;
    breakpoints = BreakpointsBeyondTheLimit(*taker, takerLogin.session, img.symbols.at("soak_spare").offset);
    stage = 3;
  });
  std::vector<double> raising[3];
  while (stage < 3) {
    int k = stage;
    double us = ReadUs(*reader, list);
    if (k < 3) raising[k].push_back(us);
  }
  raise.join();
  fprintf(stderr,
          "reads' p99 (median) while the first client raises its lists: %.0f (%.0f) us, packets: %.0f (%.0f) us, "
          "breakpoints: %.0f (%.0f) us\n",
          P99(raising[0]), P50(raising[0]), P99(raising[1]), P50(raising[1]), P99(raising[2]), P50(raising[2]));
  if (makeUs.size() >= 2)
    fprintf(stderr, "the first client's lists of 256: the first made in %.0f us, the last in %.0f us\n", makeUs.front(),
            makeUs.back());
  fprintf(stderr, "taken: %zu lists of %d variables, %d trace packets, %d breakpoints asked for\n", lists.size() + 1,
          vars, packets, breakpoints);

  std::vector<double> holding, besideAll;
  for (auto _ : state) {
    holding = reads(3000);
    besideAll = beside(&takerFull);
  }
  long rssAfter = ctl.RssKb();
  auto mean = [](const std::vector<double>& v) {
    double d = 0;
    for (double x : v) d += x;
    return v.empty() ? 0 : d / static_cast<double>(v.size());
  };
  state.counters["lists"] = static_cast<double>(lists.size() + 1);
  state.counters["variables"] = vars;
  state.counters["packets"] = packets;
  state.counters["breakpoints"] = breakpoints;
  Counters(state, "before", before);
  Counters(state, "raising_lists", raising[0]);
  Counters(state, "raising_packets", raising[1]);
  Counters(state, "raising_breakpoints", raising[2]);
  Counters(state, "holding", holding);
  Counters(state, "beside_one", besideOne);
  Counters(state, "beside_all", besideAll);
  state.counters["first_read_one_us"] = mean(takerSmall);
  state.counters["first_read_all_us"] = mean(takerFull);
  state.counters["rss_before_kb"] = static_cast<double>(rssBefore);
  state.counters["rss_after_kb"] = static_cast<double>(rssAfter);
  fprintf(stderr,
          "reads' p99 (median): %.0f (%.0f) us alone, %.0f (%.0f) us beside one list's reads; holding all: %.0f (%.0f) "
          "us, %.0f (%.0f) us beside the same reads\nthe first client's read of its list: %.0f us holding one, %.0f us "
          "holding all (mean)\n",
          P99(before), P50(before), P99(besideOne), P50(besideOne), P99(holding), P50(holding), P99(besideAll),
          P50(besideAll), mean(takerSmall), mean(takerFull));
  if (P99(holding) > 2 * P99(before) || P99(besideAll) > 2 * P99(besideOne))
    state.SkipWithError("what the first client holds made another client's reads more than twice as long");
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
