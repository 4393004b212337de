#pragma once
// Copies of a caller's bytes that never fault. The layer reads and writes
// what a caller hands it (a name, a block, a result cell) through these
// wherever it holds a lock of its own: a processor fault there would stop
// the task with the lock still held, and every task after it that wants
// the lock would stand still in the host. A bad address (unmapped, the
// guard below a stack, read-only for a write) ends the copy with false
// and errno EFAULT instead.

#include <cstddef>
#include <sys/types.h>

namespace host {

// n bytes from pSrc to pDst; false when either side cannot be read or
// written (pDst may then hold part of the bytes).
bool copyChecked(void* pDst, const void* pSrc, size_t n);

// A caller's zero-terminated text into pBuf (cap bytes with its zero):
// its length. -1 with errno EFAULT when it cannot be read, ENAMETOOLONG
// when no zero comes within cap - 1 bytes (pBuf then holds those bytes
// and a zero).
ssize_t textChecked(char* pBuf, size_t cap, const char* pSrc);

}  // namespace host
