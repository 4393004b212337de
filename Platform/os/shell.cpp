#include "shell.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernelHost.h"
#include "symLib.h"
#include "vxWorks.h"
#include "taskLib.h"

namespace host {
namespace {

constexpr int kMaxArgs = 10;
constexpr int kShellPriority = 1;
constexpr size_t kShellStack = 64 * 1024;

void (*s_exitHandler)();
std::atomic<int> s_listenFd{-1};
std::atomic<int> s_tcpPort{-1};
std::atomic<int> s_sessionCount{0};

void print(ShellOut out, void* ctx, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// An answer is one line of at most kAnswerRoom - 1 bytes: a longer one
// (a long line quoted back, a long name) is cut with kCutMark, which
// keeps its line end, so that a client reading line by line always gets
// the end of each answer.
constexpr size_t kAnswerRoom = 512;
constexpr char kCutMark[] = " ...\n";

void print(ShellOut out, void* ctx, const char* fmt, ...) {
  char buf[kAnswerRoom];
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n >= static_cast<int>(sizeof buf)) std::memcpy(buf + sizeof buf - sizeof kCutMark, kCutMark, sizeof kCutMark);
  out(buf, ctx);
}

struct Token {
  enum Kind { Number, String, Name, Assign } kind;
  long number = 0;
  std::string text;
};

// Splits "name arg, arg" or "name(arg, arg)" into tokens. Returns false
// with a message on a malformed line.
bool tokenize(const char* line, std::vector<Token>& toks, std::string& err) {
  const char* p = line;
  while (*p) {
    if (isspace(static_cast<unsigned char>(*p)) || *p == ',' || *p == '(' || *p == ')' || *p == ';') {
      ++p;
      continue;
    }
    Token t{};
    if (*p == '"') {
      t.kind = Token::String;
      ++p;
      while (*p && *p != '"') {
        char c = *p++;
        if (c == '\\' && *p) {
          char e = *p++;
          c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
        }
        t.text.push_back(c);
      }
      if (*p != '"') {
        err = "unterminated string";
        return false;
      }
      ++p;
    } else if (*p == '\'' && p[1] && p[2] == '\'') {
      t.kind = Token::Number;
      t.number = static_cast<unsigned char>(p[1]);
      p += 3;
    } else if (isdigit(static_cast<unsigned char>(*p)) || ((*p == '-' || *p == '+') && isdigit(static_cast<unsigned char>(p[1])))) {
      t.kind = Token::Number;
      char* end = nullptr;
      errno = 0;
      long long v = strtoll(p, &end, 0);
      if (errno == ERANGE) {
        unsigned long long u = strtoull(p, &end, 0);
        v = static_cast<long long>(u);
      }
      if (end == p || (*end && !isspace(static_cast<unsigned char>(*end)) && !strchr(",();", *end))) {
        err = std::string("bad number near \"") + p + "\"";
        return false;
      }
      t.number = static_cast<long>(v);
      p = end;
    } else if (*p == '=' && p[1] != '=') {
      t.kind = Token::Assign;
      ++p;
    } else if (isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
      t.kind = Token::Name;
      while (isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == ':' || *p == '.') t.text.push_back(*p++);
    } else {
      err = std::string("syntax error near \"") + p + "\"";
      return false;
    }
    toks.push_back(std::move(t));
  }
  return true;
}

bool lookup(const std::string& name, char** value, SYM_TYPE* type) {
  return symFindByName(sysSymTbl, const_cast<char*>(name.c_str()), value, type) == OK;
}

using ShellFunc = long (*)(long, long, long, long, long, long, long, long, long, long);

// The size of the variable whose symbol starts at addr, from the dynamic
// symbol list; 0 when no symbol of a known size starts there.
size_t variableSize(const void* addr) {
  Dl_info info;
  void* extra = nullptr;
  if (dladdr1(addr, &info, &extra, RTLD_DL_SYMENT) == 0 || extra == nullptr || info.dli_saddr != addr) return 0;
  return static_cast<const ElfW(Sym)*>(extra)->st_size;
}

// The variable's value as the shell shows it: by its own size when that
// is 1, 2 or 4 bytes, else the 32-bit word there.
int variableValue(const char* addr, size_t size) {
  switch (size) {
    case 1: {
      int8_t v;
      memcpy(&v, addr, 1);
      return v;
    }
    case 2: {
      int16_t v;
      memcpy(&v, addr, 2);
      return v;
    }
    default: {
      int v;
      memcpy(&v, addr, 4);
      return v;
    }
  }
}

void showVariable(const std::string& name, char* addr, size_t size, ShellOut out, void* ctx) {
  const int v = variableValue(addr, size);
  const unsigned mask = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  print(out, ctx, "%s = %p: value = %d = 0x%x\n", name.c_str(), static_cast<void*>(addr), v,
        static_cast<unsigned>(v) & mask);
}

// "name = number": stores the number in a variable of 1, 2 or 4 bytes
// (signed or unsigned range) and shows the new value.
void assign(const std::vector<Token>& toks, ShellOut out, void* ctx) {
  if (toks.size() != 3 || toks[0].kind != Token::Name || toks[2].kind != Token::Number) {
    print(out, ctx, "syntax error: an assignment is \"name = number\"\n");
    return;
  }
  const std::string& name = toks[0].text;
  char* value = nullptr;
  SYM_TYPE type = 0;
  if (!lookup(name, &value, &type)) {
    print(out, ctx, "undefined symbol: %s\n", name.c_str());
    return;
  }
  if (type & SYM_TEXT) {
    print(out, ctx, "%s is a function, not a variable\n", name.c_str());
    return;
  }
  const size_t size = variableSize(value);
  if (size != 1 && size != 2 && size != 4) {
    print(out, ctx, "%s: not a variable of 1, 2 or 4 bytes, left unchanged\n", name.c_str());
    return;
  }
  const long n = toks[2].number;
  const long lMin = -(1L << (8 * size - 1));
  const long lMax = (1L << (8 * size)) - 1;
  if (n < lMin || n > lMax) {
    print(out, ctx, "%s: %ld does not fit in %zu bytes, left unchanged\n", name.c_str(), n, size);
    return;
  }
  const uint32_t u = static_cast<uint32_t>(n);
  if (size == 1) {
    const uint8_t b = static_cast<uint8_t>(u);
    memcpy(value, &b, 1);
  } else if (size == 2) {
    const uint16_t w = static_cast<uint16_t>(u);
    memcpy(value, &w, 2);
  } else {
    memcpy(value, &u, 4);
  }
  showVariable(name, value, size, out, ctx);
}

}  // namespace

void shellSetExitHandler(void (*handler)()) { s_exitHandler = handler; }

void shellRequestExit() {
  if (s_exitHandler) s_exitHandler();
}

bool shellExecute(const char* line, ShellOut out, void* ctx) {
  std::vector<Token> toks;
  std::string err;
  if (!tokenize(line, toks, err)) {
    print(out, ctx, "syntax error: %s\n", err.c_str());
    return true;
  }
  if (toks.empty()) return true;
  for (const Token& t : toks) {
    if (t.kind == Token::Assign) {
      assign(toks, out, ctx);
      return true;
    }
  }
  if (toks[0].kind != Token::Name) {
    if (toks.size() == 1 && toks[0].kind == Token::Number) {
      print(out, ctx, "value = %d = 0x%x\n", static_cast<int>(toks[0].number), static_cast<unsigned>(toks[0].number));
    } else {
      print(out, ctx, "syntax error: a line starts with a name\n");
    }
    return true;
  }
  const std::string& name = toks[0].text;
  if (name == "exit" || name == "logout" || name == "quit") return false;
  if (toks.size() - 1 > kMaxArgs) {
    print(out, ctx, "too many arguments (at most %d)\n", kMaxArgs);
    return true;
  }
  char* value = nullptr;
  SYM_TYPE type = 0;
  if (!lookup(name, &value, &type)) {
    print(out, ctx, "undefined symbol: %s\n", name.c_str());
    return true;
  }
  // Strings live until the call has returned; callers keep no pointer.
  std::vector<std::string> strings;
  strings.reserve(kMaxArgs);
  long args[kMaxArgs] = {};
  for (size_t i = 1; i < toks.size(); ++i) {
    const Token& t = toks[i];
    switch (t.kind) {
      case Token::Number:
        args[i - 1] = t.number;
        break;
      case Token::String:
        strings.push_back(t.text);
        args[i - 1] = reinterpret_cast<long>(strings.back().c_str());
        break;
      case Token::Name: {
        char* v = nullptr;
        SYM_TYPE ty = 0;
        if (!lookup(t.text, &v, &ty)) {
          print(out, ctx, "undefined symbol: %s\n", t.text.c_str());
          return true;
        }
        args[i - 1] = reinterpret_cast<long>(v);
        break;
      }
      case Token::Assign:  // handled above
        break;
    }
  }
  if (!(type & SYM_TEXT)) {
    // A data symbol: its address and value.
    showVariable(name, value, variableSize(value), out, ctx);
    return true;
  }
  auto fn = reinterpret_cast<ShellFunc>(value);
  long r = fn(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9]);
  fflush(stdout);
  // Shell functions return a 32-bit int on the board.
  int v = static_cast<int>(r);
  print(out, ctx, "value = %d = 0x%x\n", v, static_cast<unsigned>(v));
  return true;
}

namespace {

// Reads one line from fd, giving up the processor while the host waits.
// Returns false at end of input.
bool readLine(int fd, std::string& pending, std::string& line) {
  for (;;) {
    size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      line = pending.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, nl + 1);
      return true;
    }
    char buf[256];
    hostWaitBegin();
    ssize_t n = 0;
    if (hostInputReady(fd)) {
      do {
        n = ::read(fd, buf, sizeof buf);
      } while (n < 0 && errno == EINTR);
    }
    hostWaitEnd();
    if (n <= 0) {
      if (!pending.empty()) {
        line.swap(pending);
        pending.clear();
        return true;
      }
      return false;
    }
    pending.append(buf, static_cast<size_t>(n));
  }
}

// The input of the shell a task runs for: its descriptor and what its
// line reader has taken from it but not used yet.
struct ShellInput {
  int fd;
  std::string* pending;
};
std::mutex s_inputLock;
std::map<TASK_ID, ShellInput> s_inputs;

class InputScope {
 public:
  InputScope(int fd, std::string* pending) {
    std::lock_guard<std::mutex> l(s_inputLock);
    s_inputs[taskIdSelf()] = {fd, pending};
  }
  ~InputScope() {
    std::lock_guard<std::mutex> l(s_inputLock);
    s_inputs.erase(taskIdSelf());
  }
};

bool currentInput(ShellInput* p) {
  std::lock_guard<std::mutex> l(s_inputLock);
  auto it = s_inputs.find(taskIdSelf());
  if (it == s_inputs.end()) return false;
  *p = it->second;
  return true;
}

void consoleOut(const char* text, void*) {
  fputs(text, stdout);
  fflush(stdout);
}

void fdOut(const char* text, void* ctx) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(ctx));
  size_t len = strlen(text);
  while (len > 0) {
    ssize_t n = ::send(fd, text, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

void requestExit() {
  if (s_exitHandler) s_exitHandler();
}

// The console: a terminal gets prompts; other input (a pipe, a file) is
// a script whose lines run one by one. Its end stops talo4 as "exit" does.
int consoleTask(long interactive, long, long, long, long, long, long, long, long, long) {
  std::string pending, line;
  for (;;) {
    if (interactive) consoleOut("-> ", nullptr);
    if (!readLine(0, pending, line)) {
      if (interactive) consoleOut("\n", nullptr);
      break;
    }
    InputScope in(0, &pending);
    if (!shellExecute(line.c_str(), consoleOut, nullptr)) break;
  }
  requestExit();
  return 0;
}

void appendOut(const char* text, void* ctx) { static_cast<std::string*>(ctx)->append(text); }

int sessionTask(long fd, long, long, long, long, long, long, long, long, long) {
  int sock = static_cast<int>(fd);
  void* ctx = reinterpret_cast<void*>(static_cast<intptr_t>(sock));
  std::string pending, line, reply;
  for (;;) {
    // The answer and the next prompt go out in one write: two small ones
    // would wait for the peer's delayed acknowledgement.
    reply += "-> ";
    fdOut(reply.c_str(), ctx);
    reply.clear();
    if (!readLine(sock, pending, line)) break;
    InputScope in(sock, &pending);
    if (!shellExecute(line.c_str(), appendOut, &reply)) {
      // "exit" from a remote shell stops talo4, as the console's does.
      ::close(sock);
      s_sessionCount--;
      requestExit();
      return 0;
    }
  }
  ::close(sock);
  s_sessionCount--;
  return 0;
}

int listenTask(long lfd, long, long, long, long, long, long, long, long, long) {
  int fd = static_cast<int>(lfd);
  for (;;) {
    hostWaitBegin();
    int c;
    do {
      c = ::accept(fd, nullptr, nullptr);
    } while (c < 0 && errno == EINTR);
    hostWaitEnd();
    if (c < 0) break;  // closed by shellStopTcp
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char name[32];
    snprintf(name, sizeof name, "tShellRem%d", s_sessionCount.load());
    s_sessionCount++;
    if (taskSpawn(name, kShellPriority, 0, kShellStack, reinterpret_cast<FUNCPTR>(sessionTask), c, 0, 0, 0, 0, 0, 0,
                  0, 0, 0) == TASK_ID_ERROR) {
      ::close(c);
      s_sessionCount--;
    }
  }
  return 0;
}

}  // namespace

int shellInputRead(char* buf, int n) {
  ShellInput in{};
  if (buf == nullptr || n <= 0 || !currentInput(&in)) return -1;
  if (in.pending->empty()) {
    char tmp[256];
    hostWaitBegin();
    ssize_t r = 0;
    if (hostInputReady(in.fd)) {
      do {
        r = ::read(in.fd, tmp, sizeof tmp);
      } while (r < 0 && errno == EINTR);
    }
    hostWaitEnd();
    if (r <= 0) return 0;
    in.pending->append(tmp, static_cast<size_t>(r));
  }
  const size_t k = std::min(static_cast<size_t>(n), in.pending->size());
  memcpy(buf, in.pending->data(), k);
  in.pending->erase(0, k);
  return static_cast<int>(k);
}

bool shellInputFlush() {
  ShellInput in{};
  if (!currentInput(&in)) return false;
  in.pending->clear();
  for (;;) {
    pollfd p{in.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) break;
    char tmp[256];
    if (::read(in.fd, tmp, sizeof tmp) <= 0) break;
  }
  return true;
}

ConsoleInput shellConsoleInput(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) return ConsoleInput::None;
  if (isatty(fd)) return ConsoleInput::Terminal;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISCHR(st.st_mode)) return ConsoleInput::None;
  return ConsoleInput::Script;
}

bool shellStartConsole(ConsoleInput input) {
  if (input == ConsoleInput::None) return true;
  return taskSpawn(const_cast<char*>("tShell0"), kShellPriority, 0, kShellStack, reinterpret_cast<FUNCPTR>(consoleTask),
                   input == ConsoleInput::Terminal ? 1 : 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) != TASK_ID_ERROR;
}

int shellStartTcp(const char* addr, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, addr ? addr : "127.0.0.1", &sa.sin_addr) != 1) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  s_listenFd = fd;
  if (taskSpawn(const_cast<char*>("tShellSrv"), kShellPriority, 0, kShellStack, reinterpret_cast<FUNCPTR>(listenTask),
                fd, 0, 0, 0, 0, 0, 0, 0, 0, 0) == TASK_ID_ERROR) {
    ::close(fd);
    s_listenFd = -1;
    errno = ENOMEM;
    return -1;
  }
  s_tcpPort = ntohs(sa.sin_port);
  return s_tcpPort;
}

int shellTcpPort() { return s_tcpPort; }

void shellStopTcp() {
  s_tcpPort = -1;
  int fd = s_listenFd.exchange(-1);
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

}  // namespace host
