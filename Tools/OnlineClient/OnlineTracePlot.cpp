#include "OnlineTracePlot.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

namespace talo4client {

namespace {

// A name as a column heading: gnuplot reads the data blocks line by line
// and tab by tab, so control characters and quotes are replaced.
std::string Heading(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"') c = '_';
  return s.empty() ? "_" : s;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool IsPng(const std::string& file) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  char head[8] = {};
  std::ifstream in(file, std::ios::binary);
  return in.read(head, sizeof(head)) && memcmp(head, kSignature, sizeof(head)) == 0;
}

}  // namespace

std::string TracePlotScript(const std::vector<TraceVar>& vars, const std::vector<TraceSample>& samples) {
  std::vector<std::string> blocks(vars.size());
  for (const TraceSample& s : samples) {
    if (s.record >= vars.size()) continue;
    blocks[s.record] += std::to_string(s.timestamp) + "\t" + TraceSampleText(vars[s.record].typeClass, s.value) + "\n";
  }
  // Data, not commands: the picture goes to standard output, which the
  // caller gives a file of its own.
  std::string script =
      "set terminal pngcairo size 1000,560 noenhanced\n"
      "set output\n"
      "set datafile separator \"\\t\"\n"
      "set xlabel \"time since the trace started (ms)\"\n"
      "set grid\n"
      "set offsets graph 0, 0, 0.05, 0.05\n"
      "set key outside bottom center horizontal\n";
  std::string plot;
  for (size_t i = 0; i < vars.size(); i++) {
    if (blocks[i].empty()) continue;
    const std::string block = "$V" + std::to_string(i);
    script += block + " << EOD\ntime\t" + Heading(vars[i].name) + "\n" + blocks[i] + "EOD\n";
    plot += (plot.empty() ? "plot " : ", ") + block + " using 1:2 with lines linewidth 2 title columnheader(2)";
  }
  if (plot.empty()) return "";
  return script + plot + "\n";
}

bool RunGnuplot(const std::string& script, const std::string& file, std::string* pWhy) {
  const std::string part = file + ".part";
  int out = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    *pWhy = "cannot write " + part + ": " + strerror(errno);
    return false;
  }
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    *pWhy = std::string("no pipe: ") + strerror(errno);
    close(out);
    unlink(part.c_str());
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    execlp("gnuplot", "gnuplot", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out);
  bool bSent = false;
  if (pid > 0) {
    // A gnuplot that ends early must not end this program with SIGPIPE.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    bSent = WriteAll(in[1], script);
    close(in[1]);
    sigaction(SIGPIPE, &old, nullptr);
  } else {
    close(in[1]);
  }
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid < 0) {
    *pWhy = std::string("gnuplot not started: ") + strerror(errno);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    *pWhy = "gnuplot not found (Debian package gnuplot-nox; scripts/setup installs it)";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !bSent) {
    *pWhy = "gnuplot failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
  } else if (!IsPng(part)) {
    *pWhy = "gnuplot drew no PNG";
  } else if (rename(part.c_str(), file.c_str()) != 0) {
    *pWhy = "cannot write " + file + ": " + strerror(errno);
  } else {
    return true;
  }
  unlink(part.c_str());
  return false;
}

}  // namespace talo4client
