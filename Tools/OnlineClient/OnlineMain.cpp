// talo4-online: the stand-in programming system's online side on the
// command line. Connects to the controller's TCP block driver (or the UDP
// block driver), opens a channel and runs the commands in order on it,
// printing the replies: a login's session serves the commands after it. A
// scan lists the controllers that answer the name service; the commands
// after it go to the first of them.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OnlineAppCommands.h"
#include "OnlineBaseCommands.h"
#include "OnlineClient.h"
#include "OnlineFileCommands.h"
#include "OnlineSercosCommands.h"
#include "OnlineTraceCommands.h"
#include "OnlineVarCommands.h"

using namespace talo4client;

namespace {

void Usage() {
  fprintf(stderr,
          "usage: talo4-online [options] COMMAND [COMMAND...]\n"
          "commands, run in order on one channel:\n"
          "  info                               the channel layer's info request\n"
          "  request GROUP SERVICE [TAGS-HEX]   a service request, its reply as tags\n"
          "  identify                           the device's identity\n"
          "  login USER PASSWORD                log in; the session serves what follows\n"
          "  logout                             log the session out\n"
          "  scan                               list the nodes on the UDP network (first command\n"
          "                                     only); what follows goes to the first of them\n"
          "%s%s%s%s%s%s"
          "options:\n"
          "  --host HOST        controller address (127.0.0.1)\n"
          "  --port PORT        the block driver's port (1105; UDP: 1740)\n"
          "  --transport T      tcp or udp (tcp)\n"
          "  --mask MASK        UDP: the network's mask (255.0.0.0 on loopback, else by class)\n"
          "  --scan-time MS     how long a scan collects answers (1000)\n"
          "  --timeout MS       wait for each answer (5000)\n"
          "  --session ID       session id of the requests until a login (0)\n"
          "  --protocol ID      service protocol id of a request (0xCD55)\n"
          "  --key KEY          the controller's password transfer key (32 characters):\n"
          "                     the password is then sent scrambled\n"
          "  --raw              var-read: the value's bytes behind it\n"
          "GROUP, SERVICE and the ids take decimal or 0x-hexadecimal numbers; TAGS-HEX is the\n"
          "request's binary-tag content as hexadecimal bytes.\n",
          FileCommandUsage(), AppCommandUsage(), TraceCommandUsage(), VarCommandUsage(), BaseCommandUsage(),
          SercosCommandUsage());
}

bool Number(const char* text, unsigned long max, unsigned long* value) {
  char* end = nullptr;
  errno = 0;
  unsigned long v = strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != 0 || v > max) return false;
  *value = v;
  return true;
}

struct Command {
  std::string name;
  unsigned long group = 0;
  unsigned long service = 0;
  Bytes tags;
  std::string user;
  std::string password;
  std::vector<std::string> args;  // file and shell commands
};

bool IsCommand(const std::string& name) {
  int a, b;
  return name == "request" || name == "login" || name == "logout" || name == "info" || name == "identify" ||
         name == "scan" || FileCommandArgs(name) >= 0 || AppCommandArgs(name, &a, &b) || TraceCommandArgs(name) >= 0 ||
         VarCommandArgs(name) >= 0 || BaseCommandArgs(name, &a, &b) ||
         SercosCommandArgs(name, &a, &b);
}

// Reads the commands from argv[i]; false on an unknown one or missing
// arguments.
bool ParseCommands(int argc, char** argv, int i, std::vector<Command>* out) {
  while (i < argc) {
    Command c;
    c.name = argv[i++];
    int min = 0, max = 0;
    if (AppCommandArgs(c.name, &min, &max) || BaseCommandArgs(c.name, &min, &max) ||
        SercosCommandArgs(c.name, &min, &max)) {
      if (argc - i < min) return false;
      if (max < 0) max = argc;
      // Optional arguments end at the next command's name.
      while (static_cast<int>(c.args.size()) < max && i < argc &&
             (static_cast<int>(c.args.size()) < min || !IsCommand(argv[i])))
        c.args.push_back(argv[i++]);
    } else if (c.name == "request") {
      if (argc - i < 2 || !Number(argv[i], 0xFFFFFFFF, &c.group) || !Number(argv[i + 1], 0xFFFF, &c.service))
        return false;
      i += 2;
      // The tags are optional: a word that is not hexadecimal is the next command.
      if (i < argc && ParseHex(argv[i], &c.tags)) i++;
    } else if (c.name == "login") {
      if (argc - i < 2) return false;
      c.user = argv[i];
      c.password = argv[i + 1];
      i += 2;
    } else if (FileCommandArgs(c.name) >= 0) {
      if (argc - i < FileCommandArgs(c.name)) return false;
      c.args.assign(argv + i, argv + i + FileCommandArgs(c.name));
      i += FileCommandArgs(c.name);
    } else if (TraceCommandArgs(c.name) >= 0) {
      if (argc - i < TraceCommandArgs(c.name)) return false;
      c.args.assign(argv + i, argv + i + TraceCommandArgs(c.name));
      i += TraceCommandArgs(c.name);
      if (i < argc && strcmp(argv[i], "--plot") == 0) {
        if (argc - i < 2) return false;
        c.args.push_back(argv[i + 1]);
        i += 2;
      }
    } else if (VarCommandArgs(c.name) >= 0) {
      if (argc - i < VarCommandArgs(c.name)) return false;
      c.args.assign(argv + i, argv + i + VarCommandArgs(c.name));
      i += VarCommandArgs(c.name);
    } else if (c.name == "scan") {
      if (!out->empty()) return false;
    } else if (c.name != "info" && c.name != "identify" && c.name != "logout") {
      return false;
    }
    out->push_back(c);
  }
  return !out->empty();
}

void PrintTags(const Bytes& content) {
  std::vector<Tag> decoded;
  std::string error;
  if (DecodeTags(content, &decoded, &error))
    fputs(FormatTags(decoded).c_str(), stdout);
  else
    printf("content (not tags: %s): %s\n", error.c_str(), Hex(content).c_str());
}

void PrintIdentity(const DeviceIdentity& d) {
  if (!d.bIdent) {
    printf("identity: check %u, no identity\n", d.checkResult);
    return;
  }
  printf("identity: check %u, type 0x%x, id 0x%08x, version 0x%08x\n", d.checkResult, d.ident.type, d.ident.id,
         d.ident.version);
  printf("device \"%s\", vendor \"%s\", node \"%s\"\n", d.deviceName.c_str(), d.vendorName.c_str(),
         d.nodeName.c_str());
}

// False when the login did not give a session.
bool PrintLogin(const std::string& user, const LoginReply& r) {
  if (r.bRefused) {
    printf("login refused: result %u on \"%s\" (rights 0x%x)", r.error.result, r.error.object.c_str(),
           r.error.rights);
    if (r.error.bChallenge) printf(", scrambling type %u, challenge 0x%08x", r.error.cryptType, r.error.challenge);
    printf("\n");
    return false;
  }
  printf("login: user \"%s\", result %u, features 0x%x", user.c_str(), r.result, r.features);
  if (r.bSession) printf(", session 0x%08x", r.sessionId);
  printf("\n");
  return r.LoggedIn();
}

std::string Words(const Bytes& b) {
  std::string s;
  char sz[8];
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    snprintf(sz, sizeof(sz), i == 0 ? "%02x%02x" : ":%02x%02x", b[i], b[i + 1]);
    s += sz;
  }
  return s;
}

void PrintNode(const ScanResult& r) {
  const NsAnswer& a = r.answer;
  printf("node \"%s\" at %u.%u.%u.%u:%u, address %s, device \"%s\", vendor \"%s\", type 0x%x, id 0x%08x, "
         "version 0x%08x, %u channels, parent %s\n",
         a.nodeName.c_str(), r.ip >> 24, (r.ip >> 16) & 0xFF, (r.ip >> 8) & 0xFF, r.ip & 0xFF, r.port,
         Words(r.address).c_str(), a.deviceName.c_str(), a.vendorName.c_str(), a.targetType, a.targetId,
         a.targetVersion, a.channels, a.parent.empty() ? "none" : Words(a.parent).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", key, transport = "tcp";
  unsigned long port = 0, timeout = 5000, session = 0, protocol = kServiceProtocol, scanTime = 1000;
  uint32_t mask = 0;
  bool bRaw = false;
  int i = 1;
  while (i < argc && strncmp(argv[i], "--", 2) == 0) {
    // The one option without a value.
    if (strcmp(argv[i], "--raw") == 0) {
      bRaw = true;
      i++;
      continue;
    }
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    bool ok = true;
    if (strcmp(argv[i], "--host") == 0)
      host = argv[i + 1];
    else if (strcmp(argv[i], "--port") == 0)
      ok = Number(argv[i + 1], 0xFFFF, &port);
    else if (strcmp(argv[i], "--timeout") == 0)
      ok = Number(argv[i + 1], 3600000, &timeout);
    else if (strcmp(argv[i], "--session") == 0)
      ok = Number(argv[i + 1], 0xFFFFFFFF, &session);
    else if (strcmp(argv[i], "--protocol") == 0)
      ok = Number(argv[i + 1], 0xFFFF, &protocol);
    else if (strcmp(argv[i], "--transport") == 0)
      ok = (transport = argv[i + 1]) == "tcp" || transport == "udp";
    else if (strcmp(argv[i], "--mask") == 0)
      ok = inet_pton(AF_INET, argv[i + 1], &mask) == 1 && ((mask = ntohl(mask)), HostBits(mask) >= 0);
    else if (strcmp(argv[i], "--scan-time") == 0)
      ok = Number(argv[i + 1], 600000, &scanTime);
    else if (strcmp(argv[i], "--key") == 0)
      ok = (key = argv[i + 1]).size() == kTransferKeyLength;
    else
      ok = false;
    if (!ok) {
      // The key itself is not echoed.
      fprintf(stderr, "talo4-online: bad option %s %s\n", argv[i],
              strcmp(argv[i], "--key") == 0 ? "(not 32 characters)" : argv[i + 1]);
      Usage();
      return 2;
    }
    i += 2;
  }
  std::vector<Command> commands;
  if (!ParseCommands(argc, argv, i, &commands)) {
    Usage();
    return 2;
  }

  OnlineClient client;
  client.SetTimeout(static_cast<int>(timeout));
  client.SetTransferKey(key);
  auto fail = [&client]() {
    fprintf(stderr, "talo4-online: %s\n", client.Error().c_str());
    if (client.ChannelId() != 0xFFFF) client.CloseChannel();
    return 1;
  };
  const bool bUdp = transport == "udp";
  if (port == 0) port = bUdp ? kUdpBasePort : kDefaultPort;
  if (bUdp ? !client.ConnectUdp(host, static_cast<uint16_t>(port), mask)
           : !client.Connect(host, static_cast<uint16_t>(port)))
    return fail();
  int status = 0;
  AppCommandState app;
  for (const Command& c : commands) {
    if (c.name == "scan") {
      std::vector<ScanResult> nodes;
      if (!client.Scan(static_cast<int>(scanTime), &nodes)) return fail();
      for (const ScanResult& r : nodes) PrintNode(r);
      printf("scan: %zu nodes\n", nodes.size());
      if (nodes.empty()) return commands.size() > 1 ? 1 : 0;
      client.UseNode(nodes[0]);
      continue;
    }
    if (c.name == "info") {
      uint16_t value = 0;
      if (!client.Info(&value)) return fail();
      printf("info: %u\n", value);
      continue;
    }
    if (client.ChannelId() == 0xFFFF) {
      OpenResponse open;
      if (!client.OpenChannel(0x20000, &open)) return fail();
      if (open.result != 0) {
        fprintf(stderr, "talo4-online: channel refused, result %u\n", open.result);
        return 1;
      }
      printf("channel %u open, %u bytes\n", open.channelId, open.capacity);
      client.SetSessionId(static_cast<uint32_t>(session));
    }
    if (c.name == "request") {
      ServiceHeader header, replyHeader;
      header.protocolId = static_cast<uint16_t>(protocol);
      header.serviceGroup = static_cast<uint32_t>(c.group);
      header.serviceId = static_cast<uint16_t>(c.service);
      header.sessionId = client.SessionId();
      Bytes content;
      if (!client.Request(header, c.tags, &replyHeader, &content)) return fail();
      printf("reply: protocol 0x%04x group 0x%x service %u session %u content %u bytes\n", replyHeader.protocolId,
             replyHeader.serviceGroup, replyHeader.serviceId, replyHeader.sessionId, replyHeader.contentSize);
      PrintTags(content);
    } else if (int min, max; BaseCommandArgs(c.name, &min, &max)) {
      int r = RunBaseCommand(client, c.name, c.args);
      if (r < 0) return fail();
      if (r != 0) status = 1;
    } else if (SercosCommandArgs(c.name, &min, &max)) {
      int r = RunSercosCommand(client, c.name, c.args);
      if (r < 0) return fail();
      if (r != 0) status = 1;
    } else if (AppCommandArgs(c.name, &min, &max)) {
      int r = RunAppCommand(client, app, c.name, c.args);
      if (r < 0) return fail();
      if (r != 0) status = 1;
    } else if (FileCommandArgs(c.name) >= 0) {
      int r = RunFileCommand(client, c.name, c.args);
      if (r < 0) return fail();
      if (r != 0) status = 1;
    } else if (TraceCommandArgs(c.name) >= 0) {
      int r = RunTraceCommand(client, c.name, c.args);
      if (r < 0) return fail();
      if (r != 0) status = 1;
    } else if (VarCommandArgs(c.name) >= 0) {
      int r = RunVarCommand(client, c.name, c.args, bRaw);
      if (r < 0) return fail();
      if (r != 0) status = 1;
    } else if (c.name == "identify") {
      DeviceIdentity ident;
      if (!client.Identify(&ident)) return fail();
      PrintIdentity(ident);
    } else if (c.name == "login") {
      LoginReply reply;
      if (!client.Login(c.user, c.password, &reply)) return fail();
      // What follows would run without the session it expects.
      if (!PrintLogin(c.user, reply)) {
        client.CloseChannel();
        return 1;
      }
    } else {
      uint16_t result = 0;
      if (!client.Logout(&result)) return fail();
      printf("logout: result %u\n", result);
      if (result != 0) status = 1;
    }
  }
  if (client.ChannelId() != 0xFFFF) client.CloseChannel();
  return status;
}
