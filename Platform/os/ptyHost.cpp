// Pseudo-terminals of the host for the serial ports; apart from the
// channel code because the host's terminal header names clash with the
// serial hardware option names.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "ttyInternal.h"

namespace tty {

bool ptyOpen(int* master, int* slaveKeep, std::string* slavePath) {
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return false;
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    int e = errno;
    ::close(m);
    errno = e;
    return false;
  }
  int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t;
  if (s < 0 || tcgetattr(s, &t) != 0) {
    int e = errno;
    if (s >= 0) ::close(s);
    ::close(m);
    errno = e;
    return false;
  }
  // The line discipline would echo the firmware's output back to it and
  // translate bytes; the tty driver does that itself, by its options.
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  *master = m;
  *slaveKeep = s;
  *slavePath = name;
  return true;
}

}  // namespace tty
