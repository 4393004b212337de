// talo4-online: the stand-in programming system's online side on the
// command line. Connects to the controller's TCP block driver, opens a
// channel, sends one request and prints the reply decoded as tags.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OnlineClient.h"

using namespace talo4client;

namespace {

void Usage() {
  fprintf(stderr,
          "usage: talo4-online [options] info\n"
          "       talo4-online [options] request GROUP SERVICE [TAGS-HEX]\n"
          "options:\n"
          "  --host HOST        controller address (127.0.0.1)\n"
          "  --port PORT        the block driver's port (1105)\n"
          "  --timeout MS       wait for each answer (5000)\n"
          "  --session ID       session id of the request (0)\n"
          "  --protocol ID      service protocol id (0xCD55)\n"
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

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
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
    else
      ok = false;
    if (!ok) {
      fprintf(stderr, "talo4-online: bad option %s %s\n", argv[i], argv[i + 1]);
      Usage();
      return 2;
    }
  }
  if (i >= argc) {
    Usage();
    return 2;
  }
  std::string command = argv[i++];
  ServiceHeader header;
  Bytes tags;
  if (command == "request") {
    unsigned long group = 0, service = 0;
    if (argc - i < 2 || argc - i > 3 || !Number(argv[i], 0xFFFFFFFF, &group) ||
        !Number(argv[i + 1], 0xFFFF, &service) || (argc - i == 3 && !ParseHex(argv[i + 2], &tags))) {
      Usage();
      return 2;
    }
    header.protocolId = static_cast<uint16_t>(protocol);
    header.serviceGroup = static_cast<uint32_t>(group);
    header.serviceId = static_cast<uint16_t>(service);
    header.sessionId = static_cast<uint32_t>(session);
  } else if (command != "info" || i != argc) {
    Usage();
    return 2;
  }

  OnlineClient client;
  client.SetTimeout(static_cast<int>(timeout));
  if (!client.Connect(host, static_cast<uint16_t>(port))) {
    fprintf(stderr, "talo4-online: %s\n", client.Error().c_str());
    return 1;
  }
  if (command == "info") {
    uint16_t value = 0;
    if (!client.Info(&value)) {
      fprintf(stderr, "talo4-online: %s\n", client.Error().c_str());
      return 1;
    }
    printf("info: %u\n", value);
    return 0;
  }

  OpenResponse open;
  if (!client.OpenChannel(0x20000, &open)) {
    fprintf(stderr, "talo4-online: %s\n", client.Error().c_str());
    return 1;
  }
  if (open.result != 0) {
    fprintf(stderr, "talo4-online: channel refused, result %u\n", open.result);
    return 1;
  }
  printf("channel %u open, %u bytes\n", open.channelId, open.capacity);
  ServiceHeader replyHeader;
  Bytes content;
  bool ok = client.Request(header, tags, &replyHeader, &content);
  if (!ok) {
    fprintf(stderr, "talo4-online: %s\n", client.Error().c_str());
  } else {
    printf("reply: protocol 0x%04x group 0x%x service %u session %u content %u bytes\n", replyHeader.protocolId,
           replyHeader.serviceGroup, replyHeader.serviceId, replyHeader.sessionId, replyHeader.contentSize);
    std::vector<Tag> decoded;
    std::string error;
    if (DecodeTags(content, &decoded, &error))
      fputs(FormatTags(decoded).c_str(), stdout);
    else
      printf("content (not tags: %s): %s\n", error.c_str(), Hex(content).c_str());
  }
  client.CloseChannel();
  return ok ? 0 : 1;
}
