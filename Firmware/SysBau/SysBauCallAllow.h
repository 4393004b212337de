#pragma once
// Which firmware functions an outside party may call by name: only those
// the card's settings list in section [CmpOrim], one a key, counted from
// 1 without a gap:
//   ExternCall.Allow.1=sysClkRateGet
//   ExternCall.Allow.2=MsgLogSave
// The list is read once, at the first question. The default card lists
// none, so every such call is refused until the owner lists one. Every
// caller by name from outside (the base service's function call, the
// batch job's) asks here and nowhere else.

#include <cstddef>

// True when the exact name is listed. A name not listed is refused, and
// the console and the runtime log say so.
bool SysBauCallAllowed(const char* pcName);
// The code address of a listed function from the system symbol table;
// null for a name not listed, without a symbol or whose symbol is not
// code (data called as a function would crash the caller).
void* SysBauCallFunction(const char* pcName);

// Keys read at most: a longer list ends there.
constexpr int kSysBauCallAllowMax = 256;
// The list is read again at the next question (tests).
void SysBauCallAllowForget();
