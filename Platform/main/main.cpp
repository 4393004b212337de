// talo4 on the host: the board's power-on. Parses the start options,
// brings up the simulated board and the kernel, runs the start hook and
// serves the kernel shell until told to stop.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Board.h"
#include "SimEthernet.h"
#include "bootLine.h"
#include "card.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "shell.h"
#include "symLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "ttyDrv.h"
#include "usrAppInit.h"
#include "xbdRamDisk.h"

namespace {

struct Options {
  std::string card = "card";
  std::string usb;  // empty: no USB stick
  std::string nvram;
  std::string bootLine;  // empty: booted over the board's Ethernet port
  std::string listen = "127.0.0.1";
  int hwType = 0;
  int shellPort = -1;
  int ttyCount = 2;
};

const char kUsage[] =
    "usage: talo4 [--card DIR] [--nvram FILE] [--hwtype 0|1] [--bootline TEXT]\n"
    "             [--listen ADDR] [--shell-port PORT] [--serial-ports N] [--usb DIR]\n"
    "  --card DIR         folder that stands for the card ide0: (default ./card)\n"
    "  --usb DIR          folder that stands for a USB stick usb2msd0: (default none)\n"
    "  --nvram FILE       battery-backed NVRAM image (default DIR/../nvram.bin)\n"
    "  --hwtype N         board variant: 0 or 1 (default 0)\n"
    "  --bootline TEXT    the boot line, flags in the other field (o=fei0;noStart; gei0 on type 1)\n"
    "  --listen ADDR      address the servers listen on, the Ethernet port's (127.0.0.1)\n"
    "  --shell-port PORT  kernel shell on TCP PORT at the listen address (0: any free)\n"
    "  --serial-ports N   serial ports /tyCo/0../tyCo/N-1 on pseudo-terminals (2)\n"
    "  -h, --help         this text\n"
    "The kernel shell reads standard input: a terminal, or a script whose end stops\n"
    "talo4; from /dev/null there is no console and talo4 runs until SIGTERM. Every\n"
    "way of stopping takes the runtime down through its exit hooks.\n";

enum class Parsed { Run, Help, Wrong };

// A whole decimal number within [lo, hi].
bool number(const std::string& text, int lo, int hi, int& out) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || errno == ERANGE || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

Parsed parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return Parsed::Help;
    std::string* text = a == "--card"       ? &o.card
                        : a == "--usb"      ? &o.usb
                        : a == "--nvram"    ? &o.nvram
                        : a == "--bootline" ? &o.bootLine
                        : a == "--listen"   ? &o.listen
                                            : nullptr;
    int* num = a == "--hwtype"         ? &o.hwType
               : a == "--shell-port"   ? &o.shellPort
               : a == "--serial-ports" ? &o.ttyCount
                                       : nullptr;
    if (!text && !num) {
      fprintf(stderr, "talo4: unknown option %s\n", a.c_str());
      return Parsed::Wrong;
    }
    if (i + 1 >= argc) {
      fprintf(stderr, "talo4: option %s needs a value\n", a.c_str());
      return Parsed::Wrong;
    }
    std::string v = argv[++i];
    in_addr address;
    if (text == &o.listen && inet_pton(AF_INET, v.c_str(), &address) != 1) {
      fprintf(stderr, "talo4: option --listen takes an IPv4 address, not \"%s\"\n", v.c_str());
      return Parsed::Wrong;
    }
    if (text) {
      *text = v;
      continue;
    }
    const int hi = num == &o.hwType ? 1 : num == &o.shellPort ? 65535 : 16;
    if (!number(v, 0, hi, *num)) {
      fprintf(stderr, "talo4: option %s takes a number from 0 to %d, not \"%s\"\n", a.c_str(), hi, v.c_str());
      return Parsed::Wrong;
    }
  }
  return Parsed::Run;
}

// One talo4 per card and per NVRAM image: two would each write the
// settings and the NVRAM over the other's. The lock lives as long as the
// descriptor, kept open for the life of the process, and goes with the
// process however it ends.
bool lockForLife(const char* path, bool folder, const char* what, const char* option) {
  int fd = folder ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    fprintf(stderr, "talo4: %s \"%s\" not usable: %s\n", what, path, strerror(errno));
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      fprintf(stderr, "talo4: %s \"%s\" is in use by another talo4; stop that one or choose another with %s\n",
              what, path, option);
    else
      fprintf(stderr, "talo4: %s \"%s\" cannot be locked: %s\n", what, path, strerror(errno));
    close(fd);
    return false;
  }
  return true;
}

// A closed standard descriptor would be taken by the next file opened:
// the console would read it and printf write into it.
void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

int s_stopPipe[2] = {-1, -1};

// The longest the runtime's exit may take: the exit hooks of the
// communication may hold it for 10 s.
constexpr int kRuntimeExitMs = 30000;

// From a shell task: wake main, which owns the shutdown.
void requestStop() {
  char c = 's';
  ssize_t n = write(s_stopPipe[1], &c, 1);
  (void)n;
}

// Waits for a stop request: a stop signal, or a shell's "exit" or end of
// input, or the runtime's own end.
void waitForStop(int sigFd) {
  pollfd fds[2] = {{sigFd, POLLIN, 0}, {s_stopPipe[0], POLLIN, 0}};
  for (;;) {
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo si;
      ssize_t r = read(sigFd, &si, sizeof si);
      (void)r;
      return;
    }
    if (fds[1].revents & POLLIN) return;
  }
}

// However talo4 is asked to stop, the runtime goes down as PlcExit takes
// it: every component's exit hooks run (trace packets are written, the
// settings saved). Waits until task "MainLoop" has ended, at most
// kRuntimeExitMs; a further stop signal ends the wait. False when the
// runtime did not end.
bool stopRuntime(int sigFd) {
  char* value = nullptr;
  int (*plcExit)() = nullptr;
  if (symFindByName(sysSymTbl, const_cast<char*>("PlcExit"), &value, nullptr) == OK)
    plcExit = reinterpret_cast<int (*)()>(value);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRuntimeExitMs);
  while (taskNameToId("MainLoop") != TASK_ID_ERROR) {
    // Asked again on every pass: a main loop that has only just been
    // spawned clears the request when it begins.
    if (plcExit) plcExit();
    if (std::chrono::steady_clock::now() > until) {
      fprintf(stderr, "talo4: the runtime did not finish its exit within %d s\n", kRuntimeExitMs / 1000);
      return false;
    }
    pollfd p = {sigFd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      signalfd_siginfo si;
      ssize_t r = read(sigFd, &si, sizeof si);
      (void)r;
      fprintf(stderr, "talo4: stopped before the runtime finished its exit\n");
      return false;
    }
  }
  return true;
}

// Takes the host layer down (shell server, serial ports, every task, the
// board) before main returns: a thread left running would abort the
// process at its end. Returns the status.
int stopHost(int status) {
  host::shellStopTcp();
  host::ttyStop();
  host::kernelShutdown();
  host::boardDestroy();
  return status;
}

int runHook(long, long, long, long, long, long, long, long, long, long) {
  usrAppInit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  openStandardDescriptors();
  Options opt;
  switch (parse(argc, argv, opt)) {
    case Parsed::Help:
      fputs(kUsage, stdout);
      return 0;
    case Parsed::Wrong:
      fputs(kUsage, stderr);
      return 2;
    case Parsed::Run:
      break;
  }
  if (opt.nvram.empty()) opt.nvram = opt.card + "/../nvram.bin";
  if (opt.bootLine.empty()) {
    const BoardVariant* v = boardVariant(opt.hwType);
    const std::string port = v != nullptr && v->ethernetDriver != nullptr ? v->ethernetDriver : "fei";
    opt.bootLine = port + "(0,0)host:talo4 e=127.0.0.1 o=" + port + "0";
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);

  // Stop requests arrive as signals or from a shell; main waits for both.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  int sigFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (sigFd < 0 || pipe(s_stopPipe) != 0) {
    perror("talo4");
    return 1;
  }

  if (!host::cardSetRoot(opt.card.c_str())) {
    fprintf(stderr, "talo4: card folder \"%s\" not usable\n", opt.card.c_str());
    return 1;
  }
  if (!opt.usb.empty() && !host::volumeAdd("usb2msd0:", opt.usb.c_str(), "USB")) {
    fprintf(stderr, "talo4: USB folder \"%s\" not usable\n", opt.usb.c_str());
    return 1;
  }
  if (!lockForLife(host::cardRoot(), true, "card folder", "--card") ||
      !lockForLife(opt.nvram.c_str(), false, "NVRAM file", "--nvram"))
    return 1;
  if (!host::bootLineSet(opt.bootLine.c_str())) {
    fprintf(stderr, "talo4: boot line too long\n");
    return 1;
  }
  if (!host::boardCreate(opt.hwType, opt.nvram.c_str())) {
    fprintf(stderr, "talo4: board variant %d cannot be built (NVRAM \"%s\")\n", opt.hwType, opt.nvram.c_str());
    return 1;
  }
  // RAM disks live beside the NVRAM image, never in the card's folder.
  host::ramDiskBesideSet(opt.nvram.c_str());
  // The board support's early hardware start, before multitasking.
  sysHwInit();
  host::netIfSetAddress(host::netEthernetIfName().c_str(), opt.listen.c_str(), "255.0.0.0");
  host::kernelStart(host::ClockMode::Real);
  // Only the console port has its device from the start; the other
  // lines go to the board's UARTs, whose driver the boot starts.
  if (opt.ttyCount > 0 && !host::ttyStart(opt.ttyCount, 1)) fprintf(stderr, "talo4: serial ports not available\n");
  if (Board* b = Board::current()) host::boardAttachSerialLines(*b);
  // A board on an Ethernet segment receives in the network task from the start.
  if (SimEthernet::onSegment()) host::runInTask([](void*) { SimEthernet::startReceiving(); }, nullptr, 50);

  printf("talo4 host board: hardware type %d, card %s, NVRAM %s\n", opt.hwType, host::cardRoot(), opt.nvram.c_str());
  for (int i = 0; i < opt.ttyCount; ++i) {
    const char* p = host::ttySlavePath(i);
    if (p && *p) printf("serial port /tyCo/%d on %s\n", i, p);
  }

  host::shellSetExitHandler(requestStop);
  if (opt.shellPort >= 0) {
    int port = host::shellStartTcp(opt.listen.c_str(), opt.shellPort);
    if (port < 0) {
      fprintf(stderr, "talo4: shell port %d on %s not available: %s\n", opt.shellPort, opt.listen.c_str(),
              strerror(errno));
      return stopHost(1);
    }
    printf("shell port %d\n", port);
  }

  // The operating system's last start step runs in its root task.
  if (taskSpawn("tRootTask", 0, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(runHook), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) ==
      TASK_ID_ERROR) {
    fprintf(stderr, "talo4: the start task cannot be created\n");
    return stopHost(1);
  }
  const host::ConsoleInput input = host::shellConsoleInput(0);
  if (input == host::ConsoleInput::None)
    printf("no console: standard input is no terminal, pipe or file; talo4 runs until stopped (SIGTERM)\n");
  if (!host::shellStartConsole(input)) {
    fprintf(stderr, "talo4: the console shell cannot be started\n");
    stopRuntime(sigFd);
    return stopHost(1);
  }
  waitForStop(sigFd);
  const bool orderly = stopRuntime(sigFd);
  printf("talo4 stopping\n");
  return stopHost(orderly ? 0 : 1);
}
