#include "OnlineFileCommands.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "OnlineFile.h"

namespace talo4client {

namespace {

struct FileCommand {
  const char* name;
  int args;
};
const FileCommand kCommands[] = {{"fileinfo", 1}, {"download", 2}, {"upload", 2}, {"dir", 1},   {"delete", 1},
                                 {"rename", 2},   {"mkdir", 1},    {"rmdir", 1},  {"renamedir", 2}, {"shell", 1}};

int Outcome(const char* what, bool bRefused, const AccessError& e, uint16_t result) {
  if (bRefused) {
    printf("%s refused: result %u on \"%s\" (rights 0x%x)\n", what, e.result, e.object.c_str(), e.rights);
    return 1;
  }
  printf("%s: result %u\n", what, result);
  return result == 0 ? 0 : 1;
}

}  // namespace

int FileCommandArgs(const std::string& name) {
  for (const FileCommand& c : kCommands)
    if (name == c.name) return c.args;
  return -1;
}

const char* FileCommandUsage() {
  return "  fileinfo NAME                      size and CRC-32 of a card file\n"
         "  download LOCAL NAME                copies the local file to the card as NAME\n"
         "  upload NAME LOCAL                  copies the card file NAME to the local file\n"
         "  dir DIR                            lists a card directory (/ for the root)\n"
         "  delete NAME, rename OLD NEW        deletes or renames a card file\n"
         "  mkdir DIR, rmdir DIR, renamedir OLD NEW   card directories\n"
         "  shell \"COMMAND [ARGS]\"             runs a PLC shell command, prints its output\n";
}

int RunFileCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args) {
  FileSession fs(client);
  FileReply reply;
  uint16_t result = 0;
  if (name == "fileinfo") {
    if (!fs.Info(args[0], nullptr, &reply)) return -1;
    if (reply.bRefused || reply.result != 0) return Outcome("fileinfo", reply.bRefused, reply.error, reply.result);
    printf("file \"%s\": %u bytes, CRC-32 0x%08x\n", args[0].c_str(), reply.info.size, reply.info.crc);
    return 0;
  }
  if (name == "download") {
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
      fprintf(stderr, "talo4-online: cannot read %s\n", args[0].c_str());
      return 1;
    }
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (!fs.Download(args[1], Bytes(text.begin(), text.end()), &result)) return -1;
    printf("download \"%s\": %zu bytes, result %u\n", args[1].c_str(), text.size(), result);
    return result == 0 ? 0 : 1;
  }
  if (name == "upload") {
    Bytes data;
    if (!fs.Upload(args[0], &data, &result)) return -1;
    printf("upload \"%s\": %zu bytes, result %u\n", args[0].c_str(), data.size(), result);
    if (result != 0) return 1;
    std::ofstream out(args[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return out ? 0 : 1;
  }
  if (name == "dir") {
    std::vector<DirEntry> entries;
    if (!fs.List(args[0] == "/" ? "" : args[0], &entries, &reply)) return -1;
    for (const DirEntry& e : entries)
      if (e.bDirectory)
        printf("%-40s <dir>\n", e.name.c_str());
      else
        printf("%-40s %u\n", e.name.c_str(), e.size);
    return Outcome("dir", reply.bRefused, reply.error, reply.result);
  }
  if (name == "shell") {
    std::string::size_type sp = args[0].find(' ');
    std::string command = args[0].substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : args[0].substr(sp + 1);
    std::string out;
    if (!ShellCommand(client, command, rest, &out, nullptr, 0)) return -1;
    fputs(out.c_str(), stdout);
    if (!out.empty() && out.back() != '\n') printf("\n");
    return 0;
  }
  uint16_t service = name == "delete" ? kFileDelete
                     : name == "rename" ? kFileRename
                     : name == "mkdir"  ? kFileMakeDir
                     : name == "rmdir"  ? kFileRemoveDir
                                        : kFileRenameDir;
  if (!fs.Change(service, args[0], args.size() > 1 ? args[1] : "", &reply)) return -1;
  return Outcome(name.c_str(), reply.bRefused, reply.error, reply.result);
}

}  // namespace talo4client
