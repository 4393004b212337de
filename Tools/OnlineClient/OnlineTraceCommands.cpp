#include "OnlineTraceCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "OnlineDevice.h"
#include "OnlineTracePlot.h"
#include "OnlineValue.h"

namespace talo4client {

namespace {

const uint32_t kGroupTrace = 15;
const uint16_t kCreate = 2, kDelete = 3, kComplete = 4, kRead = 7, kStart = 10, kStop = 11, kAddRecord = 13;
const uint32_t kAddrArea = 0x20, kAddrFetch = 0x01;
const uint32_t kBufferEntries = 1000;
const uint16_t kMore = 27;
const int kPollMs = 100;

bool Number(const std::string& s, uint32_t* v) {
  char* end = nullptr;
  unsigned long ul = strtoul(s.c_str(), &end, 0);
  if (s.empty() || *end != 0 || ul > 0xFFFFFFFFul) return false;
  *v = static_cast<uint32_t>(ul);
  return true;
}

// A call whose reply is tags; refusals are printed.
enum class Call { kOk, kRefused, kNoAnswer };
Call TraceCall(OnlineClient& c, uint16_t service, const std::vector<Tag>& request, std::vector<Tag>* pTags) {
  Bytes reply;
  if (!c.Call(kGroupTrace, service, EncodeTags(request), &reply)) return Call::kNoAnswer;
  pTags->clear();
  if (!DecodeTags(reply, pTags)) {
    printf("trace: reply is not tags: %s\n", Hex(reply).c_str());
    return Call::kRefused;
  }
  AccessError e;
  if (FindAccessError(*pTags, &e)) {
    printf("trace refused: result %u on \"%s\" (rights 0x%x)\n", e.result, e.object.c_str(), e.rights);
    return Call::kRefused;
  }
  return Call::kOk;
}

uint16_t ResultOf(const std::vector<Tag>& tags) {
  const Tag* t = FirstTag(tags, 0xFF7F);
  return t != nullptr && t->data.size() >= 2 ? Get16(t->data, 0) : 0;
}

}  // namespace

std::string TraceSampleText(uint32_t typeClass, const Bytes& v) {
  uint64_t u = 0;
  for (size_t i = 0; i < v.size() && i < 8; i++) u |= static_cast<uint64_t>(v[i]) << (8 * i);
  char sz[64];
  switch (typeClass) {
    case 6:  // SINT
      snprintf(sz, sizeof(sz), "%d", static_cast<int8_t>(u));
      break;
    case 7:  // INT
    case 25:
      snprintf(sz, sizeof(sz), "%d", static_cast<int16_t>(u));
      break;
    case 8:  // DINT
      snprintf(sz, sizeof(sz), "%d", static_cast<int32_t>(u));
      break;
    case 9:  // LINT
      snprintf(sz, sizeof(sz), "%lld", static_cast<long long>(u));
      break;
    case 14: {  // REAL, in digits that read back as the same value
      float f;
      uint32_t w = static_cast<uint32_t>(u);
      memcpy(&f, &w, 4);
      return RealText(f);
    }
    case 15: {  // LREAL
      double d;
      memcpy(&d, &u, 8);
      return RealText(d);
    }
    default:
      snprintf(sz, sizeof(sz), "%llu", static_cast<unsigned long long>(u));
      break;
  }
  return sz;
}

namespace {

struct Recording {
  Bytes packet;
  std::vector<Bytes> records;
  std::vector<bool> any;
  std::vector<uint32_t> last;
  // How many entries stamped last each record gave: cycles a late host
  // ran within one millisecond share a stamp, and the next read, from
  // that stamp on, gives them again before the new ones.
  std::vector<uint32_t> atLast;
};

// Reads what each record took since the last read, page by page.
Call ReadNew(OnlineClient& c, const std::vector<TraceVar>& vars, Recording* r, std::vector<TraceSample>* pSamples) {
  for (size_t i = 0; i < r->records.size(); i++) {
    for (;;) {
      std::vector<Tag> tags;
      uint32_t from = r->any[i] ? r->last[i] : 0;
      uint32_t seen = r->any[i] ? r->atLast[i] : 0;
      // The controller reads the named record from the later of the two
      // stamps: the others' stamp must not lie past this record's.
      Call k = TraceCall(c, kRead,
                         {DataTag(0x40, r->packet), DataTag(0x41, r->records[i]), DataTag(0x48, Le32(from)),
                          DataTag(0x4A, Le32(from))},
                         &tags);
      if (k != Call::kOk) return k;
      uint16_t result = ResultOf(tags);
      if (result != 0 && result != kMore) {
        printf("trace read: result %u\n", result);
        return Call::kRefused;
      }
      // The entries that follow this record's handle.
      const size_t entry = 4 + vars[i].size;
      for (size_t t = 0; t + 1 < tags.size(); t++) {
        if (tags[t].id != 0x41 || tags[t].data != r->records[i] || tags[t + 1].id != 0x42) continue;
        const Bytes& d = tags[t + 1].data;
        for (size_t o = 0; o + entry <= d.size(); o += entry) {
          TraceSample s;
          s.record = i;
          s.timestamp = Get32(d, o);
          if (seen > 0 && s.timestamp == from) {
            seen--;
            continue;
          }
          s.value.assign(d.begin() + static_cast<long>(o) + 4, d.begin() + static_cast<long>(o + entry));
          r->atLast[i] = r->any[i] && s.timestamp == r->last[i] ? r->atLast[i] + 1 : 1;
          r->last[i] = s.timestamp;
          r->any[i] = true;
          pSamples->push_back(s);
        }
        break;
      }
      if (result != kMore) break;
    }
  }
  return Call::kOk;
}

}  // namespace

bool ParseTraceVars(const std::string& text, std::vector<TraceVar>* pOut) {
  std::stringstream ss(text);
  std::string item;
  pOut->clear();
  while (std::getline(ss, item, ',')) {
    size_t at = item.find('@');
    if (at == 0 || at == std::string::npos) return false;
    TraceVar v;
    v.name = item.substr(0, at);
    std::stringstream fields(item.substr(at + 1));
    std::string f[4];
    for (std::string& x : f)
      if (!std::getline(fields, x, ':')) return false;
    std::string rest;
    if (std::getline(fields, rest)) return false;
    if (!Number(f[0], &v.area) || !Number(f[1], &v.offset) || !Number(f[2], &v.typeClass) || !Number(f[3], &v.size) ||
        v.size == 0 || v.size > 8)
      return false;
    pOut->push_back(v);
  }
  return !pOut->empty();
}

std::string TraceCsv(const std::vector<TraceVar>& vars, const std::vector<TraceSample>& samples) {
  std::string out = "variable,timestamp,value\n";
  for (const TraceSample& s : samples) {
    if (s.record >= vars.size()) continue;
    out += vars[s.record].name + "," + std::to_string(s.timestamp) + "," +
           TraceSampleText(vars[s.record].typeClass, s.value) + "\n";
  }
  return out;
}

int TraceCommandArgs(const std::string& name) { return name == "trace" ? 5 : -1; }

const char* TraceCommandUsage() {
  return "  trace APP TASK MS FILE VARS [--plot PNG]\n"
         "                                     records VARS (NAME@AREA:OFFSET:CLASS:SIZE,...) in\n"
         "                                     the task's cycles for MS ms, writes them as CSV\n"
         "                                     (and drawn over time into PNG, by gnuplot)\n";
}

int RunTraceCommand(OnlineClient& client, const std::string&, const std::vector<std::string>& args) {
  std::vector<TraceVar> vars;
  uint32_t ms = 0;
  if (!ParseTraceVars(args[4], &vars) || !Number(args[2], &ms)) {
    fprintf(stderr, "talo4-online: trace wants MS and VARS as NAME@AREA:OFFSET:CLASS:SIZE,...\n");
    return 1;
  }
  std::string packetName = "talo4-online." + std::to_string(static_cast<unsigned long>(
                                                  std::chrono::steady_clock::now().time_since_epoch().count() % 100000));
  std::vector<Tag> tags;
  Call k = TraceCall(client, kCreate,
                     {DataTag(0x10, TextZ(packetName)), DataTag(0x11, TextZ(args[0])), DataTag(0x12, TextZ(args[1])),
                      DataTag(0x14, Le32(kBufferEntries))},
                     &tags);
  if (k != Call::kOk) return k == Call::kNoAnswer ? -1 : 1;
  if (FirstTag(tags, 0x40) == nullptr) {
    printf("trace create: result %u\n", ResultOf(tags));
    return 1;
  }
  Recording r;
  r.packet = FirstTag(tags, 0x40)->data;
  int status = 0;
  auto finish = [&](int s) {
    std::vector<Tag> ignored;
    TraceCall(client, kStop, {DataTag(0x40, r.packet)}, &ignored);
    TraceCall(client, kDelete, {DataTag(0x40, r.packet)}, &ignored);
    return s;
  };
  for (const TraceVar& v : vars) {
    k = TraceCall(client, kAddRecord,
                  {DataTag(0x40, r.packet),
                   Container(0x84, {DataTag(0x20, TextZ(v.name)), DataTag(0x21, Le32(kAddrArea | kAddrFetch)),
                                    DataTag(0x23, Le32(v.area)), DataTag(0x24, Le32(v.offset)),
                                    DataTag(0x25, Le32(v.typeClass)), DataTag(0x26, Le32(v.size))})},
                  &tags);
    if (k != Call::kOk) return k == Call::kNoAnswer ? -1 : finish(1);
    if (FirstTag(tags, 0x41) == nullptr) {
      printf("trace record %s: result %u\n", v.name.c_str(), ResultOf(tags));
      return finish(1);
    }
    r.records.push_back(FirstTag(tags, 0x41)->data);
  }
  r.any.assign(r.records.size(), false);
  r.last.assign(r.records.size(), 0);
  r.atLast.assign(r.records.size(), 0);
  for (uint16_t service : {kComplete, kStart}) {
    k = TraceCall(client, service, {DataTag(0x40, r.packet)}, &tags);
    if (k != Call::kOk || ResultOf(tags) != 0) {
      if (k == Call::kOk) printf("trace start: result %u\n", ResultOf(tags));
      return k == Call::kNoAnswer ? -1 : finish(1);
    }
  }
  std::vector<TraceSample> samples;
  // The last read falls on the end of the recording time, not up to a
  // poll later: the file holds the cycles of MS ms.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(kPollMs), until - std::chrono::steady_clock::now()));
    k = ReadNew(client, vars, &r, &samples);
    if (k != Call::kOk) return k == Call::kNoAnswer ? -1 : finish(1);
  } while (std::chrono::steady_clock::now() < until);
  // Stopped before the last read: every record then holds the same
  // cycles, however late the host let the reads of the records follow
  // each other.
  TraceCall(client, kStop, {DataTag(0x40, r.packet)}, &tags);
  k = ReadNew(client, vars, &r, &samples);
  if (k != Call::kOk) return k == Call::kNoAnswer ? -1 : finish(1);
  std::ofstream out(args[3], std::ios::binary | std::ios::trunc);
  out << TraceCsv(vars, samples);
  if (!out) {
    fprintf(stderr, "talo4-online: cannot write %s\n", args[3].c_str());
    status = 1;
  }
  printf("trace: %zu samples of %zu variables written to %s\n", samples.size(), vars.size(), args[3].c_str());
  if (args.size() > 5) {
    const std::string script = TracePlotScript(vars, samples);
    std::string why = "no samples to draw";
    if (!script.empty() && RunGnuplot(script, args[5], &why)) {
      printf("trace: plot written to %s\n", args[5].c_str());
    } else {
      printf("trace: no plot %s: %s\n", args[5].c_str(), why.c_str());
      status = 1;
    }
  }
  return finish(status);
}

}  // namespace talo4client
