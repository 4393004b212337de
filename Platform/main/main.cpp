// talo4 on the host: the board's power-on. Parses the start options,
// brings up the simulated board and the kernel, runs the start hook and
// serves the kernel shell until told to stop.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Board.h"
#include "bootLine.h"
#include "card.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "shell.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "ttyDrv.h"
#include "usrAppInit.h"

namespace {

struct Options {
  std::string card = "card";
  std::string nvram;
  std::string bootLine = "fei(0,0)host:talo4 e=127.0.0.1 o=fei0";
  std::string listen = "127.0.0.1";
  int hwType = 0;
  int shellPort = -1;
  int ttyCount = 2;
};

void usage() {
  fprintf(stderr,
          "usage: talo4 [--card DIR] [--nvram FILE] [--hwtype 0|1] [--bootline TEXT]\n"
          "             [--listen ADDR] [--shell-port PORT] [--serial-ports N]\n"
          "  --card DIR         folder that stands for the card ide0: (default ./card)\n"
          "  --nvram FILE       battery-backed NVRAM image (default DIR/../nvram.bin)\n"
          "  --hwtype N         board variant: 0 or 1 (default 0)\n"
          "  --bootline TEXT    the boot line, flags in the other field (o=fei0;noStart)\n"
          "  --listen ADDR      address the servers listen on, fei0's address (127.0.0.1)\n"
          "  --shell-port PORT  kernel shell on TCP PORT at the listen address (0: any free)\n"
          "  --serial-ports N   serial ports /tyCo/0../tyCo/N-1 on pseudo-terminals (2)\n");
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--card") {
      if (!value(o.card)) return false;
    } else if (a == "--nvram") {
      if (!value(o.nvram)) return false;
    } else if (a == "--bootline") {
      if (!value(o.bootLine)) return false;
    } else if (a == "--listen") {
      if (!value(o.listen)) return false;
    } else if (a == "--hwtype") {
      if (!value(v) || (v != "0" && v != "1")) return false;
      o.hwType = v[0] - '0';
    } else if (a == "--shell-port") {
      if (!value(v)) return false;
      o.shellPort = atoi(v.c_str());
    } else if (a == "--serial-ports") {
      if (!value(v)) return false;
      o.ttyCount = atoi(v.c_str());
    } else {
      return false;
    }
  }
  return true;
}

int s_stopPipe[2] = {-1, -1};

// From a shell task: wake main, which owns the shutdown.
void requestStop() {
  char c = 's';
  ssize_t n = write(s_stopPipe[1], &c, 1);
  (void)n;
}

int runHook(long, long, long, long, long, long, long, long, long, long) {
  usrAppInit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) {
    usage();
    return 2;
  }
  if (opt.nvram.empty()) opt.nvram = opt.card + "/../nvram.bin";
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
  if (!host::bootLineSet(opt.bootLine.c_str())) {
    fprintf(stderr, "talo4: boot line too long\n");
    return 1;
  }
  if (!host::boardCreate(opt.hwType, opt.nvram.c_str())) {
    fprintf(stderr, "talo4: board variant %d cannot be built (NVRAM \"%s\")\n", opt.hwType, opt.nvram.c_str());
    return 1;
  }
  // The board support's early hardware start, before multitasking.
  sysHwInit();
  host::netIfSetAddress("fei0", opt.listen.c_str(), "255.0.0.0");
  host::kernelStart(host::ClockMode::Real);
  if (opt.ttyCount > 0 && !host::ttyStart(opt.ttyCount)) fprintf(stderr, "talo4: serial ports not available\n");

  printf("talo4 host board: hardware type %d, card %s, NVRAM %s\n", opt.hwType, host::cardRoot(), opt.nvram.c_str());
  for (int i = 0; i < opt.ttyCount; ++i) {
    const char* p = host::ttySlavePath(i);
    if (p && *p) printf("serial port /tyCo/%d on %s\n", i, p);
  }

  host::shellSetExitHandler(requestStop);
  if (opt.shellPort >= 0) {
    int port = host::shellStartTcp(opt.listen.c_str(), opt.shellPort);
    if (port < 0) {
      fprintf(stderr, "talo4: shell port %d not available\n", opt.shellPort);
      return 1;
    }
    printf("shell port %d\n", port);
  }

  // The operating system's last start step runs in its root task.
  taskSpawn("tRootTask", 0, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(runHook), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  host::shellStartConsole();

  pollfd fds[2] = {{sigFd, POLLIN, 0}, {s_stopPipe[0], POLLIN, 0}};
  for (;;) {
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo si;
      ssize_t r = read(sigFd, &si, sizeof si);
      (void)r;
      break;
    }
    if (fds[1].revents & POLLIN) break;
  }
  printf("talo4 stopping\n");
  host::shellStopTcp();
  host::ttyStop();
  host::kernelShutdown();
  host::boardDestroy();
  return 0;
}
