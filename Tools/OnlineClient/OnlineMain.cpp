// talo4-online: the stand-in programming system's online side on the
// command line. Connects to the controller's TCP block driver, opens a
// channel and runs the commands in order on it, printing the replies: a
// login's session serves the commands after it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OnlineClient.h"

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
          "options:\n"
          "  --host HOST        controller address (127.0.0.1)\n"
          "  --port PORT        the block driver's port (1105)\n"
          "  --timeout MS       wait for each answer (5000)\n"
          "  --session ID       session id of the requests until a login (0)\n"
          "  --protocol ID      service protocol id of a request (0xCD55)\n"
          "  --key KEY          the controller's password transfer key (32 characters):\n"
          "                     the password is then sent scrambled\n"
          "GROUP, SERVICE and the ids take decimal or 0x-hexadecimal numbers; TAGS-HEX is the\n"
          "request's binary-tag content as hexadecimal bytes.\n");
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
};

// Reads the commands from argv[i]; false on an unknown one or missing
// arguments.
bool ParseCommands(int argc, char** argv, int i, std::vector<Command>* out) {
  while (i < argc) {
    Command c;
    c.name = argv[i++];
    if (c.name == "request") {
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

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", key;
  unsigned long port = kDefaultPort, timeout = 5000, session = 0, protocol = kServiceProtocol;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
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
  if (!client.Connect(host, static_cast<uint16_t>(port))) return fail();
  int status = 0;
  for (const Command& c : commands) {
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
