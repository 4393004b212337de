#include "OnlineVarCommands.h"

#include <cstdio>

#include "OnlineValue.h"
#include "OnlineVarAccess.h"

namespace talo4client {

namespace {

struct VarCommand {
  const char* name;
  int args;
};
const VarCommand kCommands[] = {{"var-configs", 0}, {"var-browse", 1}, {"var-read", 1}, {"var-write", 2}};

// 0 when the request was answered; the refusal printed otherwise.
int Refused(const std::string& what, const VarReply& r) {
  if (r.bRefused) {
    printf("%s refused: result %u on \"%s\" (rights 0x%x)\n", what.c_str(), r.error.result, r.error.object.c_str(),
           r.error.rights);
    return 1;
  }
  if (r.bServiceError) {
    printf("%s: error %u\n", what.c_str(), r.serviceError);
    return 1;
  }
  return 0;
}

int Configs(OnlineClient& c) {
  VarReply r;
  std::vector<VarConfig> configs;
  if (!VarListConfigs(c, &r, &configs)) return -1;
  if (int e = Refused("var-configs", r)) return e;
  for (const VarConfig& k : configs) printf("config %s handle 0x%08x\n", k.name.c_str(), k.handle);
  if (configs.empty()) printf("var-configs: none (status %u)\n", r.status);
  return 0;
}

int Browse(OnlineClient& c, const std::string& node) {
  VarReply r;
  std::vector<VarNode> nodes;
  if (!VarBrowseNode(c, node, &r, &nodes)) return -1;
  if (int e = Refused("var-browse", r)) return e;
  for (const VarNode& n : nodes) {
    if (n.bVariable)
      printf("var %s class %u size %u rights 0x%x\n", n.name.c_str(), n.typeClass, n.size, n.rights);
    else
      printf("node %s\n", n.name.c_str());
  }
  if (nodes.empty()) {
    printf("var-browse %s: status 0x%x\n", node.c_str(), r.status);
    return 1;
  }
  return 0;
}

// A list of the one variable; its entry. The list goes again at the end
// of the command.
struct OneVar {
  OnlineClient& c;
  uint32_t list = 0xFFFFFFFF;
  VarEntry entry;
  explicit OneVar(OnlineClient& client) : c(client) {}
  ~OneVar() {
    VarReply r;
    if (list != 0xFFFFFFFF) VarDeleteList(c, list, &r);
  }
  int Make(const std::string& what, const std::string& name) {
    VarReply r;
    std::vector<VarEntry> entries;
    if (!VarMakeList(c, {name}, 0, &r, &list, &entries)) return -1;
    if (int e = Refused(what, r)) return e;
    if (entries.empty() || entries[0].result != 0) {
      printf("%s %s: not found (result %u)\n", what.c_str(), name.c_str(), entries.empty() ? r.status : entries[0].result);
      return 1;
    }
    entry = entries[0];
    return 0;
  }
};

int Read(OnlineClient& c, const std::string& name, bool bRaw) {
  OneVar v(c);
  if (int e = v.Make("var-read", name)) return e;
  VarReply r;
  std::vector<VarValue> values;
  if (!VarReadList(c, v.list, &r, &values)) return -1;
  if (int e = Refused("var-read", r)) return e;
  if (values.empty() || !values[0].bValue) {
    printf("var-read %s: result %u\n", name.c_str(), values.empty() ? r.status : values[0].result);
    return 1;
  }
  const std::string text = ValueText(v.entry.typeClass, v.entry.size, values[0].value);
  const std::string bytes = ValueBytesText(v.entry.size, values[0].value);
  if (bRaw && text != bytes)
    printf("%s = %s (%s)\n", name.c_str(), text.c_str(), bytes.c_str());
  else
    printf("%s = %s\n", name.c_str(), text.c_str());
  return 0;
}

int Write(OnlineClient& c, const std::string& name, const std::string& text) {
  OneVar v(c);
  if (int e = v.Make("var-write", name)) return e;
  // Checked against the variable's type before anything is sent: a value
  // that does not fit is never cut to the variable's bytes.
  Bytes value;
  std::string why;
  if (!ValueFromText(v.entry.typeClass, v.entry.size, text, &value, &why)) {
    printf("var-write %s: %s; nothing written\n", name.c_str(), why.c_str());
    return 1;
  }
  VarReply r;
  std::vector<uint16_t> results;
  if (!VarWriteValues(c, {{v.entry.handle, value}}, &r, &results)) return -1;
  if (int e = Refused("var-write", r)) return e;
  uint16_t result = results.empty() ? r.status : results[0];
  printf("var-write %s: result %u\n", name.c_str(), result);
  return result == 0 ? 0 : 1;
}

}  // namespace

int VarCommandArgs(const std::string& name) {
  for (const VarCommand& k : kCommands)
    if (name == k.name) return k.args;
  return -1;
}

const char* VarCommandUsage() {
  return "  var-configs                        the applications' symbol configurations\n"
         "  var-browse NODE                    the children of a node (PLC_PRG, App.PLC_PRG)\n"
         "  var-read NAME                      a variable's value by name, as its type reads\n"
         "                                     (with --raw also its bytes)\n"
         "  var-write NAME VALUE               writes a value of the variable's type by name:\n"
         "                                     TRUE/FALSE, a whole number, a decimal, a text\n";
}

int RunVarCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args, bool bRaw) {
  if (name == "var-configs") return Configs(client);
  if (name == "var-browse") return Browse(client, args[0]);
  if (name == "var-read") return Read(client, args[0], bRaw);
  return Write(client, args[0], args[1]);
}

}  // namespace talo4client
