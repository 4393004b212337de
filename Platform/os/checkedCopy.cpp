// The checked copies: a recovery point the fault handler jumps back to
// (excLib), so a copy costs no system call. Before the kernel's handler
// is installed the host's process_vm_readv copies and reports EFAULT.
#include "checkedCopy.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kernelCore.h"

namespace kern {
thread_local sigjmp_buf* t_copyJmp = nullptr;
}  // namespace kern

namespace {

constexpr size_t kPage = 4096;

bool copyByHost(void* pDst, const void* pSrc, size_t n) {
  struct iovec local = {pDst, n};
  struct iovec remote = {const_cast<void*>(pSrc), n};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

// The body runs in a function of its own: nothing of the caller's frame
// is kept in registers across the jump back.
template <class F>
bool recovered(F body) {
  sigjmp_buf jb;
  sigjmp_buf* volatile pPrev = kern::t_copyJmp;
  // The fault path restores the signal mask itself: no mask is saved here.
  if (sigsetjmp(jb, 0) != 0) {
    kern::t_copyJmp = pPrev;
    return false;
  }
  kern::t_copyJmp = &jb;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  body();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  kern::t_copyJmp = pPrev;
  return true;
}

}  // namespace

namespace host {

bool copyChecked(void* pDst, const void* pSrc, size_t n) {
  if (n == 0) return true;
  const bool ok = kern::faultsHandled() ? recovered([=] { std::memcpy(pDst, pSrc, n); }) : copyByHost(pDst, pSrc, n);
  if (!ok) errno = EFAULT;
  return ok;
}

ssize_t textChecked(char* pBuf, size_t cap, const char* pSrc) {
  if (cap == 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  size_t n = 0;
  bool ended = false;
  bool ok;
  if (kern::faultsHandled()) {
    ok = recovered([&] {
      for (; n + 1 < cap; ++n) {
        const char c = pSrc[n];
        pBuf[n] = c;
        if (c == '\0') {
          ended = true;
          return;
        }
      }
    });
  } else {
    // Page by page: the text may end just before an unreadable page.
    ok = true;
    while (ok && !ended && n + 1 < cap) {
      const uintptr_t at = reinterpret_cast<uintptr_t>(pSrc + n);
      size_t chunk = kPage - at % kPage;
      if (chunk > cap - 1 - n) chunk = cap - 1 - n;
      ok = copyByHost(pBuf + n, pSrc + n, chunk);
      const void* pZero = ok ? std::memchr(pBuf + n, '\0', chunk) : nullptr;
      if (pZero != nullptr) {
        n = static_cast<size_t>(static_cast<const char*>(pZero) - pBuf);
        ended = true;
      } else if (ok) {
        n += chunk;
      }
    }
  }
  if (!ok) {
    errno = EFAULT;
    return -1;
  }
  if (!ended) {
    pBuf[cap - 1] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

}  // namespace host
