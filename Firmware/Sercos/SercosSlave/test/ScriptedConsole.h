#pragma once
// The console of a test: standard input from a pipe the test types into,
// standard output into a file the test reads back. Make and destroy it
// in a layer task; nothing is printed to the real console meanwhile.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "iosLib.h"

class ScriptedConsole {
 public:
  ScriptedConsole() {
    if (::pipe(m_aiIn) != 0) return;
    char acName[] = "/tmp/talo4-consoleXXXXXX";
    m_iOut = ::mkstemp(acName);
    if (m_iOut >= 0) ::unlink(acName);
    fflush(stdout);
    m_bOk = m_iOut >= 0 && ioGlobalStdSet(STD_IN, m_aiIn[0]) == OK && ioGlobalStdSet(STD_OUT, m_iOut) == OK;
  }
  ~ScriptedConsole() {
    fflush(stdout);
    ioGlobalStdSet(STD_OUT, STD_OUT);
    ioGlobalStdSet(STD_IN, STD_IN);
    for (int fd : {m_aiIn[0], m_aiIn[1], m_iOut})
      if (fd >= 0) ::close(fd);
  }
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  bool Ok() const { return m_bOk; }
  void Type(const std::string& s) {
    if (!s.empty() && ::write(m_aiIn[1], s.data(), s.size()) != static_cast<ssize_t>(s.size())) m_bOk = false;
  }
  // Everything printed so far.
  std::string Output() {
    fflush(stdout);
    std::string s;
    char ac[4096];
    off_t off = 0;
    ssize_t n;
    while ((n = ::pread(m_iOut, ac, sizeof ac, off)) > 0) {
      s.append(ac, static_cast<size_t>(n));
      off += n;
    }
    return s;
  }

 private:
  int m_aiIn[2] = {-1, -1};
  int m_iOut = -1;
  bool m_bOk = false;
};
