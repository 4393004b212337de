#include "OnlineBaseControllerCommands.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "OnlineBaseCommands.h"

namespace talo4client {

namespace {

// What a command sends, and the one value its reply holds.
enum class Result { kNone, kText, kInt8 };
struct ControllerCommand {
  const char* name;
  uint16_t service;
  int args;  // 0, or 1: an application name (base-reset: its delay)
  Result result;
};
const ControllerCommand kCommands[] = {
    {"base-type", 5, 0, Result::kText},         {"base-version", 6, 0, Result::kText},
    {"base-needsreset", 2, 0, Result::kInt8},   {"base-reset", 0, 1, Result::kNone},
    {"base-diagquit", 11, 0, Result::kNone},    {"base-app-running", 15, 1, Result::kInt8},
    {"base-app-start", 13, 1, Result::kNone},   {"base-app-stop", 12, 1, Result::kNone},
    {"base-all-running", 22, 0, Result::kInt8}, {"base-all-stopped", 14, 0, Result::kInt8},
    {"base-start-all", 10, 0, Result::kNone},   {"base-stop-all", 9, 0, Result::kNone},
};

const ControllerCommand* Find(const std::string& name) {
  for (const ControllerCommand& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

bool ControllerCommandArgs(const std::string& name, int* pMin, int* pMax) {
  const ControllerCommand* c = Find(name);
  if (c == nullptr) return false;
  *pMin = *pMax = c->args;
  return true;
}

int RunControllerCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args) {
  const ControllerCommand* c = Find(name);
  if (c == nullptr || args.size() != static_cast<size_t>(c->args)) return 1;
  std::string what = name;
  for (const std::string& a : args) what += " " + a;
  std::vector<BaseValue> values;
  if (c->args == 1) {
    BaseValue v;
    if (c->service == 0) {
      char* end = nullptr;
      errno = 0;
      const unsigned long long ull = args[0][0] == '-' ? 0 : strtoull(args[0].c_str(), &end, 0);
      if (args[0][0] == '-' || errno != 0 || end == nullptr || *end != 0 || ull > 0xFFFFFFFFull) {
        fprintf(stderr, "talo4-online: %s: not a delay in ms: %s\n", name.c_str(), args[0].c_str());
        return 1;
      }
      v.kind = BaseValue::kU32;
      v.u = ull;
    } else {
      v.kind = BaseValue::kString;
      v.bytes.assign(args[0].begin(), args[0].end());
    }
    values.push_back(v);
  }
  BaseReply reply;
  std::string error;
  if (!BaseRequest(client, c->service, values, &reply, &error)) return -1;
  if (reply.bRefused || reply.bError) {
    printf("%s: %s\n", what.c_str(), FormatBaseError(reply).c_str());
    return 1;
  }
  const BaseValue* v = reply.values.size() == 1 ? &reply.values[0] : nullptr;
  if (c->result == Result::kNone && reply.values.empty()) {
    printf("%s: done\n", what.c_str());
  } else if (c->result == Result::kText && v != nullptr && v->kind == BaseValue::kString) {
    printf("%s: %s\n", what.c_str(), std::string(v->bytes.begin(), v->bytes.end()).c_str());
  } else if (c->result == Result::kInt8 && v != nullptr && v->kind == BaseValue::kI8) {
    printf("%s: %" PRId64 "\n", what.c_str(), v->i);
  } else {
    printf("%s: unexpected reply: %s\n", what.c_str(), FormatBaseValues(reply.values).c_str());
    return 1;
  }
  return 0;
}

const char* ControllerCommandUsage() {
  return "  base-type                          the controller's type\n"
         "  base-version                       its firmware version\n"
         "  base-needsreset                    0 when an I/O configuration change needs a reset, -1 not\n"
         "  base-reset MS                      resets the controller after MS milliseconds\n"
         "  base-diagquit                      acknowledges the current diagnosis message\n"
         "  base-app-running APP               1 when the application runs, 0 not\n"
         "  base-app-start APP                 starts the application\n"
         "  base-app-stop APP                  stops the application\n"
         "  base-all-running                   1 when every application runs (or there is none)\n"
         "  base-all-stopped                   1 when every application is stopped (or there is none)\n"
         "  base-start-all                     starts every application in turn\n"
         "  base-stop-all                      stops every application in turn\n";
}

}  // namespace talo4client
