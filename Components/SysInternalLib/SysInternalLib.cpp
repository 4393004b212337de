// The IEC operator library: operators, conversions, TIME() and its lock.
#include "SysInternalLib.h"

#include <cmath>
#include <cstring>
#include <new>

#include "SysExcept.h"
#include "SysTime.h"

CMP_CM_STATICS

#define SYSINTERNALLIB_IMPORTS(I) I(SysExcept) I(SysTime)
CMP_IMPORT_POINTERS(SYSINTERNALLIB_IMPORTS)

static RTS_UI32 s_ulLockTick = 0;
// Added to the clock while a set time is in force, modulo 2^32. Zero means that no offset is
// active.
static RTS_UI32 s_ulLockDiff = 0;
// Time limit in milliseconds, counted from s_ulLockStartTime. The lock and the offset share this
// one pair, so whichever of SysTimeLock and SysTimeSet is called later decides the limit for both.
static RTS_UI32 s_ulTimeout = 0;
static RTS_UI32 s_ulLockStartTime = 0;

// The direct call serves while the import pointer is null, for example before ImportFunctions has
// run.
static RTS_UI32 ClockMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : SysTimeGetMs(); }

/* ----- TIME() lock and offset ----- */

RTS_RESULT SysTimeLock(RTS_UI32 ulTick, RTS_UI32 ulTimeout) {
  // From here on IecTime returns ulTick unchanged until more than ulTimeout milliseconds have
  // passed. Zero is the mark for "not locked", so a tick of 0 freezes nothing.
  s_ulLockStartTime = ClockMs();
  s_ulTimeout = ulTimeout;
  s_ulLockTick = ulTick;
  return ERR_OK;
}

RTS_RESULT SysTimeUnlock(void) {
  // The start and timeout are cleared with the tick. An offset made by SysTimeSet depends on the
  // same two values.
  s_ulLockTick = s_ulTimeout = s_ulLockStartTime = 0;
  return ERR_OK;
}

RTS_RESULT SysTimeSet(RTS_UI32 ulTime, RTS_UI32 ulTimeout) {
  RTS_UI32 ulNow = ClockMs();
  s_ulLockStartTime = ulNow;
  s_ulTimeout = ulTimeout;
  // Unlike the lock, the time keeps running from ulTime. Setting 500 at clock 2000 stores 500 -
  // 2000 modulo 2^32; at clock 2010 the sum wraps back to 510. If ulTime equals the clock, the
  // difference is 0, which means no offset, and the plain clock gives the same reading.
  s_ulLockDiff = ulTime - ulNow;
  return ERR_OK;
}

RTS_RESULT SysTimeUnSet(void) {
  // Leaves s_ulLockTick alone but clears the start and timeout that a lock is measured by.
  s_ulLockDiff = s_ulTimeout = s_ulLockStartTime = 0;
  return ERR_OK;
}

// Indexed directly by type class. The length 39 is repeated as the bound in SysGetTypeSize, and
// the two must change together.
static const RTS_UI8 s_TypeSizes[39] = {1, 0, 1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 1, 2, 4, 4,
                                        4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0};

// A class past the table gives 0, the same answer as a class whose entry is 0.
RTS_UI32 SysGetTypeSize(RTS_UI32 ulTypeClass) { return ulTypeClass < 39 ? s_TypeSizes[ulTypeClass] : 0; }

// Unsigned differences stay right across the clock's wrap.
static RTS_UI32 IecTime(void) {
  // The clock is read once, so the limit check and the returned value use the same instant.
  RTS_UI32 ulNow = ClockMs();
  if (s_ulLockTick != 0) {
    // The limit is inclusive: locked at 1000 with a timeout of 50, the tick is returned up to
    // 1050, and the read at 1051 ends the lock. Across the wrap, start 0xFFFFFFF0 and now 0x10
    // still give an elapsed time of 32.
    if (ulNow - s_ulLockStartTime <= s_ulTimeout) return s_ulLockTick;
    // Expiry is noticed only here, when somebody reads the time; no timer clears the lock.
    s_ulLockTick = s_ulTimeout = s_ulLockStartTime = 0;
  }
  // Tested after the tick, so a lock hides an offset while both are set.
  if (s_ulLockDiff != 0) {
    if (ulNow - s_ulLockStartTime <= s_ulTimeout) return ulNow + s_ulLockDiff;
    s_ulLockDiff = s_ulTimeout = s_ulLockStartTime = 0;
  }
  return ulNow;
}

/* ----- exceptions ----- */

// Suspends the calling IEC task inside the operator; the result field
// stays unwritten.
static void Raise(RTS_UI32 ulCode) {
  // Without SysExcept nothing is raised and the operator simply returns, leaving in the result
  // field whatever the caller had there.
  if (pISysExcept == nullptr) return;
  ExceptionCode code = {ulCode, 0};
  RegContext ctx = {0, 0, 0};
  pISysExcept->ISysExceptGenerateException2(SYSEXCEPT_CURRENT_TASK, code, ctx, 1);
}

/* ----- records ----- */

template <class T, class R = T>
struct Bin {
  // Operands and result lie in one record that the caller fills. Member order and natural
  // alignment are the calling interface: with float operands and a byte result the result sits at
  // offset 8, with double operands at 16.
  T in1;
  T in2;
  R result;
};
// One operand. R differs from T where the operator also converts, as in trunc with a 32-bit
// integer result.
template <class T, class R = T>
struct Un {
  T in;
  R result;
};
template <class T>
struct Lim {
  // The input stands between the two bounds, in the order LimitOf takes them.
  T mn;
  T in;
  T mx;
  T result;
};
template <class T, class N>
struct Shift {
  T in;
  // The count is 16 bits wide in both uses, unsigned for 64-bit operands and signed for 32-bit
  // ones. The operators treat negative counts on the 32-bit side themselves.
  N n;
  T result;
};
template <class T, class R>
struct Conv {
  T in;
  // A type class code. It names the target type in the operators that convert to any32 and the
  // source type in those that convert from any32 or any64.
  RTS_UI32 cls;
  R result;
};
// These checks pin the padding the records rely on; a compiler setting that packs or realigns them
// stops the build instead of shifting the results.
static_assert(offsetof(Bin<double>, result) == 16, "LREAL record");
using Shift64 = Shift<RTS_UI64, RTS_UI16>;
using Shift32 = Shift<RTS_UI32, RTS_I16>;
using ConvLreal = Conv<double, RTS_UI32>;
using ConvLint = Conv<RTS_UI64, double>;
// The count ends at byte 10, and the 8-byte result is aligned up to 16.
static_assert(offsetof(Shift64, result) == 16, "64-bit shift record");
// The count ends at byte 6, and the 4-byte result is aligned up to 8.
static_assert(offsetof(Shift32, result) == 8, "32-bit shift record");
// Here the 4-byte result follows the class code directly: 8 + 4 = 12.
static_assert(offsetof(ConvLreal, result) == 12, "conversion record");
// The class code ends at 12, and the 8-byte result moves up to 16.
static_assert(offsetof(ConvLint, result) == 16, "conversion record");

// A comparison with NaN is false, so when either operand is NaN the second one is returned:
// MinOf(NaN, 1) is 1, MinOf(1, NaN) is NaN. Swapping the operands would change that.
template <class T>
static T MinOf(T a, T b) { return b > a ? a : b; }
// Written so that NaN in either place again returns b, as in MinOf.
template <class T>
static T MaxOf(T a, T b) { return a > b ? a : b; }
template <class T>
static T LimitOf(T mn, T in, T mx) {
  // The lower bound is applied first and the upper bound last, so with crossed bounds the upper
  // one wins: mn 10, in 5, mx 3 gives 10, then 3. A NaN input fails the comparison and becomes mn.
  T v = in > mn ? in : mn;
  return v > mx ? mx : v;
}

// Strips the parentheses around the record type. They are needed because the comma in a type such
// as Bin<T, RTS_UI8> would otherwise split the macro argument.
#define OP_UNPAREN(...) __VA_ARGS__
// Defines an operator that takes an untyped pointer to its record, the one signature the table
// needs. The expression is pasted as a statement, so it may hold an if/else, a block or a return.
// A comma in it must stand inside parentheses; braces do not shield it from the preprocessor.
#define OP(name, Rec, expr)                                   \
  static void name(void* pv) {                                \
    using RecT = OP_UNPAREN Rec;                              \
    RecT* p = static_cast<RecT*>(pv);                         \
    (void)p;                                                  \
    expr;                                                     \
  }

/* REAL and LREAL */
OP(real32__add, (Bin<float>), p->result = p->in1 + p->in2)
OP(real32__sub, (Bin<float>), p->result = p->in1 - p->in2)
OP(real32__mul, (Bin<float>), p->result = p->in1 * p->in2)
OP(real32__div, (Bin<float>), if (p->in2 == 0.0f) Raise(RTSEXCPT_FPU_DIVIDEBYZERO); else p->result = p->in1 / p->in2)
OP(real64__add, (Bin<double>), p->result = p->in1 + p->in2)
OP(real64__sub, (Bin<double>), p->result = p->in1 - p->in2)
OP(real64__mul, (Bin<double>), p->result = p->in1 * p->in2)
OP(real64__div, (Bin<double>), if (p->in2 == 0.0) Raise(RTSEXCPT_FPU_DIVIDEBYZERO); else p->result = p->in1 / p->in2)

#define CMP6(pre, T)                                                     \
  OP(pre##__eq, (Bin<T, RTS_UI8>), p->result = p->in1 == p->in2)          \
  OP(pre##__ne, (Bin<T, RTS_UI8>), p->result = !(p->in1 == p->in2))       \
  OP(pre##__lt, (Bin<T, RTS_UI8>), p->result = p->in1 < p->in2)           \
  OP(pre##__le, (Bin<T, RTS_UI8>), p->result = p->in1 <= p->in2)          \
  OP(pre##__gt, (Bin<T, RTS_UI8>), p->result = p->in1 > p->in2)           \
  OP(pre##__ge, (Bin<T, RTS_UI8>), p->result = p->in1 >= p->in2)

#define SEL3(pre, T)                                                      \
  OP(pre##__min, (Bin<T>), p->result = MinOf(p->in1, p->in2))               \
  OP(pre##__max, (Bin<T>), p->result = MaxOf(p->in1, p->in2))               \
  OP(pre##__limit, (Lim<T>), p->result = LimitOf(p->mn, p->in, p->mx))

CMP6(real32, float)
CMP6(real64, double)
SEL3(real32, float)
SEL3(real64, double)
CMP6(int64, RTS_I64)
CMP6(uint64, RTS_UI64)
SEL3(int64, RTS_I64)
SEL3(uint64, RTS_UI64)

static RTS_I32 TruncToDint(double d) {
  // The bounds are open because the fraction is cut off afterwards: -2147483648.9 still becomes
  // -2147483648, while 2147483648.0 no longer fits. The test is written in the positive and then
  // negated so that NaN fails it too. Without it the cast would be undefined for such values.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<RTS_I32>(d);
}

// The float variants of trunc widen to double without loss, so one range check serves both widths.
OP(real32__abs, (Un<float>), p->result = std::fabs(p->in))
OP(real64__abs, (Un<double>), p->result = std::fabs(p->in))
OP(real32__trunc, (Un<float, RTS_I32>), p->result = TruncToDint(p->in))
OP(real64__trunc, (Un<double, RTS_I32>), p->result = TruncToDint(p->in))

#define MATH1(fn, cfn)                                                                 \
  OP(real32__##fn, (Un<float>), p->result = static_cast<float>(cfn(static_cast<double>(p->in)))) \
  OP(real64__##fn, (Un<double>), p->result = cfn(p->in))
MATH1(sqrt, std::sqrt)
MATH1(exp, std::exp)
MATH1(log, std::log10)
MATH1(ln, std::log)
MATH1(sin, std::sin)
MATH1(cos, std::cos)
MATH1(tan, std::tan)
MATH1(asin, std::asin)
MATH1(acos, std::acos)
MATH1(atan, std::atan)
OP(real32__expt, (Bin<float>), p->result = static_cast<float>(std::pow(static_cast<double>(p->in1), static_cast<double>(p->in2))))
OP(real64__expt, (Bin<double>), p->result = std::pow(p->in1, p->in2))

/* 64-bit integers: wrapping two's complement */
static RTS_I64 Wrap64(RTS_UI64 u) { return static_cast<RTS_I64>(u); }
// The sum is formed unsigned because signed overflow is undefined: 9223372036854775807 + 1 becomes
// -9223372036854775808. In this group a division by zero raises an exception, while a remainder by
// zero quietly gives 0. The remainder by -1 is answered with 0 without dividing, since the
// smallest value would overflow there.
OP(int64__add, (Bin<RTS_I64>), p->result = Wrap64(static_cast<RTS_UI64>(p->in1) + static_cast<RTS_UI64>(p->in2)))
OP(int64__sub, (Bin<RTS_I64>), p->result = Wrap64(static_cast<RTS_UI64>(p->in1) - static_cast<RTS_UI64>(p->in2)))
OP(int64__mul, (Bin<RTS_I64>), p->result = Wrap64(static_cast<RTS_UI64>(p->in1) * static_cast<RTS_UI64>(p->in2)))
// The quotient of the smallest value by -1 wraps instead of trapping.
OP(int64__div, (Bin<RTS_I64>),
   if (p->in2 == 0) Raise(RTSEXCPT_DIVIDEBYZERO);
   else p->result = p->in2 == -1 ? Wrap64(0 - static_cast<RTS_UI64>(p->in1)) : p->in1 / p->in2)
OP(int64__mod, (Bin<RTS_I64>), p->result = (p->in2 == 0 || p->in2 == -1) ? 0 : p->in1 % p->in2)
OP(int64__abs, (Un<RTS_I64>), p->result = p->in < 0 ? Wrap64(0 - static_cast<RTS_UI64>(p->in)) : p->in)
OP(uint64__add, (Bin<RTS_UI64>), p->result = p->in1 + p->in2)
OP(uint64__sub, (Bin<RTS_UI64>), p->result = p->in1 - p->in2)
OP(uint64__mul, (Bin<RTS_UI64>), p->result = p->in1 * p->in2)
OP(uint64__div, (Bin<RTS_UI64>), if (p->in2 == 0) Raise(RTSEXCPT_DIVIDEBYZERO); else p->result = p->in1 / p->in2)
OP(uint64__mod, (Bin<RTS_UI64>), p->result = p->in2 == 0 ? 0 : p->in1 % p->in2)
OP(uint64__and, (Bin<RTS_UI64>), p->result = p->in1 & p->in2)
OP(uint64__or, (Bin<RTS_UI64>), p->result = p->in1 | p->in2)
OP(uint64__xor, (Bin<RTS_UI64>), p->result = p->in1 ^ p->in2)
OP(uint64__not, (Un<RTS_UI64>), p->result = ~p->in)
OP(uint64__shl, (Shift<RTS_UI64, RTS_UI16>), p->result = p->n > 63 ? 0 : p->in << p->n)
OP(uint64__shr, (Shift<RTS_UI64, RTS_UI16>), p->result = p->n > 63 ? 0 : p->in >> p->n)
OP(int64__shr, (Shift<RTS_UI64, RTS_UI16>),
   p->result = static_cast<RTS_UI64>(static_cast<RTS_I64>(p->in) >> (p->n > 62 ? 63 : p->n)))
static RTS_UI64 Rol64(RTS_UI64 v, unsigned n) { n &= 63; return n == 0 ? v : (v << n) | (v >> (64 - n)); }
// Only the remainder by 64 counts, so 65 rotates by 1. The right rotation is a left one by 64 - n;
// its second remainder turns the 64 that comes from n = 0 back into 0.
OP(uint64__rol, (Shift<RTS_UI64, RTS_UI16>), p->result = Rol64(p->in, p->n % 64))
OP(uint64__ror, (Shift<RTS_UI64, RTS_UI16>), p->result = Rol64(p->in, (64 - p->n % 64) % 64))

/* 32-bit integers */
OP(int32__mul, (Bin<RTS_I32>), p->result = static_cast<RTS_I32>(static_cast<RTS_UI32>(p->in1) * static_cast<RTS_UI32>(p->in2)))
OP(uint32__mul, (Bin<RTS_UI32>), p->result = p->in1 * p->in2)
OP(int32__div, (Bin<RTS_I32>),
   if (p->in2 == 0) Raise(RTSEXCPT_DIVIDEBYZERO);
   else p->result = p->in2 == -1 ? static_cast<RTS_I32>(0u - static_cast<RTS_UI32>(p->in1)) : p->in1 / p->in2)
OP(uint32__div, (Bin<RTS_UI32>), if (p->in2 == 0) Raise(RTSEXCPT_DIVIDEBYZERO); else p->result = p->in1 / p->in2)
OP(int32__mod, (Bin<RTS_I32>), p->result = (p->in2 == 0 || p->in2 == -1) ? 0 : p->in1 % p->in2)
OP(uint32__mod, (Bin<RTS_UI32>), p->result = p->in2 == 0 ? 0 : p->in1 % p->in2)
OP(int32__abs, (Un<RTS_I32>), p->result = p->in < 0 ? static_cast<RTS_I32>(0u - static_cast<RTS_UI32>(p->in)) : p->in)
OP(int32__limit, (Lim<RTS_I32>), p->result = LimitOf(p->mn, p->in, p->mx))
OP(uint32__limit, (Lim<RTS_UI32>), p->result = LimitOf(p->mn, p->in, p->mx))
OP(uint32__shl, (Shift<RTS_UI32, RTS_I16>), p->result = p->n > 31 ? 0 : p->in << (p->n & 31))
OP(uint32__shr, (Shift<RTS_UI32, RTS_I16>), p->result = p->n > 31 ? 0 : p->in >> (p->n & 31))
OP(int32__shr, (Shift<RTS_UI32, RTS_I16>),
   p->result = p->n < 0 ? p->in
                        : static_cast<RTS_UI32>(static_cast<RTS_I32>(p->in) >> (p->n > 30 ? 31 : p->n)))
static RTS_UI32 Rol32(RTS_UI32 v, unsigned n) { n &= 31; return n == 0 ? v : (v << n) | (v >> (32 - n)); }
// The signed remainder: a negative count rotates nothing.
OP(uint32__rol, (Shift<RTS_UI32, RTS_I16>), { int r = p->n % 32; p->result = r < 0 ? p->in : Rol32(p->in, static_cast<unsigned>(r)); })
OP(uint32__ror, (Shift<RTS_UI32, RTS_I16>), { int r = p->n % 32; p->result = r < 0 ? p->in : Rol32(p->in, static_cast<unsigned>(32 - r)); })

/* conversions */
static RTS_UI32 Cast32(RTS_UI32 v, RTS_UI32 cls) {
  // Narrows to the class and leaves the value in 32 bits, sign-extended for the signed classes.
  // Only 32 bits arrive here, so int64__to__any32 decides BOOL before it calls: 0x100000000 is not
  // zero, but its low half is.
  switch (cls) {
    case TYPE3_BOOL: return v != 0 ? 1 : 0;
    case TYPE3_BYTE: case TYPE3_USINT: return v & 0xFF;
    case TYPE3_WORD: case TYPE3_UINT: return v & 0xFFFF;
    // Keep 8 bits, read them as signed, widen again: 0x1FF becomes 0xFF, then -1, stored as
    // 0xFFFFFFFF.
    case TYPE3_SINT: return static_cast<RTS_UI32>(static_cast<RTS_I32>(static_cast<RTS_I8>(v & 0xFF)));
    case TYPE3_INT: return static_cast<RTS_UI32>(static_cast<RTS_I32>(static_cast<RTS_I16>(v & 0xFFFF)));
    case TYPE3_DWORD: case TYPE3_DINT: case TYPE3_UDINT: case TYPE3_TIME: case TYPE3_DATE:
    case TYPE3_DATEANDTIME: return v;
    // Brought into the range 0 to 86399999 by remainder: 90000000 becomes 3600000.
    case TYPE3_TIMEOFDAY: return v % 86400000u;
    // A class not listed, the 64-bit ones included, gives 0.
    default: return 0;
  }
}

// Rounds half away from zero to 32 bits.
static RTS_UI32 RealToAny32(double d, RTS_UI32 cls) {
  // Decided before rounding, since 0.3 would round to 0 but must count as true.
  if (cls == TYPE3_BOOL) return d != 0.0 ? 1 : 0;  // NaN counts as not 0
  RTS_UI32 v;
  if (d < 0) {
    // The cast cuts toward zero, so moving by a half first rounds: -2.5 becomes -3.0 and then -3.
    // Values below the 32-bit range stop at the smallest one.
    double x = d - 0.5;
    v = x < -2147483648.0 ? 0x80000000u : static_cast<RTS_UI32>(static_cast<RTS_I32>(x));
  } else {
    double x = d + 0.5;
    // Goes through 64 bits so that the upper half of the unsigned range survives: 3000000000.0
    // stays 3000000000. Larger values keep their low 32 bits, and from 2^63 on, where the cast
    // would be undefined, the result is 0. NaN arrives in this branch because d < 0 is false for
    // it.
    v = (std::isnan(x) || x >= 9223372036854775808.0) ? 0 : static_cast<RTS_UI32>(static_cast<RTS_I64>(x));
  }
  // Narrowing follows rounding and wraps instead of stopping at the limit: 300.0 to USINT gives
  // 44, -1.0 gives 255.
  return Cast32(v, cls);
}

// Takes no class: a negative input gives the two's complement bits, so -1.0 yields all bits set,
// and the same 64 bits serve signed and unsigned targets.
static RTS_UI64 RealToAny64(double d) {
  if (d < 0) {
    double x = d - 0.5;
    // Below the signed range the result stops at INT64_MIN; exactly -2^63 can still be cast.
    return static_cast<RTS_UI64>(x < -9223372036854775808.0 ? INT64_MIN : static_cast<RTS_I64>(x));
  }
  double x = d + 0.5;
  if (std::isnan(x)) return 0;
  // Positive values may use the whole unsigned range and stop at UINT64_MAX. The comparison
  // includes 2^64 itself, the first value the cast cannot take.
  return x >= 18446744073709551616.0 ? UINT64_MAX : static_cast<RTS_UI64>(x);
}

// Together with UnsignedClass32 this decides how Any32To reads its input. A class in neither list
// converts to 0.
static bool SignedClass32(RTS_UI32 cls) { return cls == TYPE3_SINT || cls == TYPE3_INT || cls == TYPE3_DINT; }
static bool UnsignedClass32(RTS_UI32 cls) {
  switch (cls) {
    case TYPE3_BOOL: case TYPE3_BYTE: case TYPE3_WORD: case TYPE3_DWORD: case TYPE3_USINT: case TYPE3_UINT:
    case TYPE3_UDINT: case TYPE3_TIME: case TYPE3_DATE: case TYPE3_DATEANDTIME: case TYPE3_TIMEOFDAY:
      return true;
    default:
      return false;
  }
}
template <class R>
static R Any32To(RTS_UI32 in, RTS_UI32 cls) {
  // The same bits give different numbers: 0xFFFFFFFF is -1 as DINT and 4294967295 as UDINT.
  // Nothing is narrowed here, so a SINT or INT must arrive sign-extended to 32 bits, the form
  // Cast32 produces.
  if (SignedClass32(cls)) return static_cast<R>(static_cast<RTS_I32>(in));
  if (UnsignedClass32(cls)) return static_cast<R>(in);
  return static_cast<R>(0);
}
template <class R>
static R Any64To(RTS_UI64 in, RTS_UI32 cls) {
  // LINT is read as signed, ULINT and LWORD as unsigned. Other classes, the 32-bit ones among
  // them, give 0.
  if (cls == TYPE3_LINT) return static_cast<R>(static_cast<RTS_I64>(in));
  if (cls == TYPE3_ULINT || cls == TYPE3_LWORD) return static_cast<R>(in);
  return static_cast<R>(0);
}

// Here cls selects the target type, and float input is widened to double so that both widths round
// alike.
OP(real32__to__any32, (Conv<float, RTS_UI32>), p->result = RealToAny32(p->in, p->cls))
OP(real64__to__any32, (Conv<double, RTS_UI32>), p->result = RealToAny32(p->in, p->cls))
OP(int64__to__any32, (Conv<RTS_I64, RTS_UI32>),
   p->result = p->cls == TYPE3_BOOL ? (p->in != 0 ? 1 : 0) : Cast32(static_cast<RTS_UI32>(p->in), p->cls))
OP(real32__to__any64, (Conv<float, RTS_UI64>), p->result = RealToAny64(p->in))
OP(real64__to__any64, (Conv<double, RTS_UI64>), p->result = RealToAny64(p->in))
OP(any32__to__real32, (Conv<RTS_UI32, float>), p->result = Any32To<float>(p->in, p->cls))
OP(any32__to__real64, (Conv<RTS_UI32, double>), p->result = Any32To<double>(p->in, p->cls))
OP(any32__to__int64, (Conv<RTS_UI32, RTS_I64>), p->result = Any32To<RTS_I64>(p->in, p->cls))
OP(any64__to__real32, (Conv<RTS_UI64, float>), p->result = Any64To<float>(p->in, p->cls))
OP(any64__to__real64, (Conv<RTS_UI64, double>), p->result = Any64To<double>(p->in, p->cls))
OP(real64__to__real32, (Un<double, float>), p->result = static_cast<float>(p->in))
OP(real32__to__real64, (Un<float, double>), p->result = static_cast<double>(p->in))

/* time */
struct TimeRec {
  RTS_UI32 result;
};
struct LTimeRec {
  RTS_UI64 result;
};
// TIME goes through IecTime and so obeys the lock and the offset. LTIME below reads the nanosecond
// clock directly, so the two can disagree while either is active.
OP(get__time, (TimeRec), p->result = IecTime())
OP(get__ltime, (LTimeRec), {
  RTS_UI64 t = 0;
  if (pISysTime != nullptr) pISysTime->ISysTimeGetNs(&t); else SysTimeGetNs(&t);
  p->result = t;
})
struct TimeSetRec {
  // The frozen value for systimelock, the new start value for systimeset.
  RTS_UI32 ulTime;
  RTS_UI32 ulTimeout;
  RTS_RESULT result;
};
// For the two calls without inputs: the result is then the first and only field.
struct ResultRec {
  RTS_RESULT result;
};
// These four share the OP form but stay out of s_Operators, because ExportFunctions registers them
// with a signature and a version.
OP(systimelock, (TimeSetRec), p->result = SysTimeLock(p->ulTime, p->ulTimeout))
OP(systimeunlock, (ResultRec), p->result = SysTimeUnlock())
OP(systimeset, (TimeSetRec), p->result = SysTimeSet(p->ulTime, p->ulTimeout))
OP(systimeunset, (ResultRec), p->result = SysTimeUnSet())

/* the sample external function block */
struct FubExternInstance {
  // Neither block function reads or writes this word; it only holds the place in front of the
  // data.
  RTS_UI32 ulHeader;
  RTS_I16 a, b, c;
  RTS_UI8 out1, out2, out3;
  RTS_I32 v1, v2, v3;
};
// 4 header bytes, 6 for the three 16-bit inputs and 3 for the outputs make 13; padding brings the
// 32-bit values to 16.
static_assert(offsetof(FubExternInstance, v1) == 16, "sample block instance");
struct FubInitRec {
  // Unlike the main record, the init record has a word before the instance pointer, so the two
  // cannot be exchanged.
  RTS_UI32 ulUnused;
  Ptr32<FubExternInstance> pInst;
};
struct FubMainRec {
  Ptr32<FubExternInstance> pInst;
};
// A null instance is ignored in both functions. With the inputs set here, main computes 111 < 222,
// 222 < 111 and 333 < 111, so the outputs change from 0, 1, 0 to 1, 0, 0.
OP(fubextern__init, (FubInitRec), {
  FubExternInstance* f = p->pInst.get();
  if (f == nullptr) return;
  f->a = 111; f->b = 222; f->c = 333;
  f->out1 = 0; f->out2 = 1; f->out3 = 0;
  f->v1 = 444; f->v2 = 555; f->v3 = 666;
})
OP(fubextern__main, (FubMainRec), {
  FubExternInstance* f = p->pInst.get();
  if (f == nullptr) return;
  f->v1 = 199; f->v2 = 222; f->v3 = 333;
  f->out1 = f->a < f->b; f->out2 = f->b < f->a; f->out3 = f->c < f->a;
})
static void empty_fun(void*) {}

/* ----- the table ----- */

#define ENTRY(n) {#n, n},
// ENTRY makes the exported name from the function's own name, so renaming a function changes what
// IEC code has to link against.
static const SysInternalLibOperator s_Operators[] = {
    ENTRY(real32__add) ENTRY(real32__sub) ENTRY(real32__mul) ENTRY(real32__div)
    ENTRY(real64__add) ENTRY(real64__sub) ENTRY(real64__mul) ENTRY(real64__div)
    ENTRY(real32__eq) ENTRY(real32__ne) ENTRY(real32__lt) ENTRY(real32__le) ENTRY(real32__gt) ENTRY(real32__ge)
    ENTRY(real64__eq) ENTRY(real64__ne) ENTRY(real64__lt) ENTRY(real64__le) ENTRY(real64__gt) ENTRY(real64__ge)
    ENTRY(real32__min) ENTRY(real32__max) ENTRY(real32__limit) ENTRY(real64__min) ENTRY(real64__max) ENTRY(real64__limit)
    ENTRY(real32__abs) ENTRY(real32__trunc) ENTRY(real64__abs) ENTRY(real64__trunc)
    ENTRY(real32__sqrt) ENTRY(real32__exp) ENTRY(real32__log) ENTRY(real32__ln) ENTRY(real32__sin) ENTRY(real32__cos)
    ENTRY(real32__tan) ENTRY(real32__asin) ENTRY(real32__acos) ENTRY(real32__atan) ENTRY(real32__expt)
    ENTRY(real64__sqrt) ENTRY(real64__exp) ENTRY(real64__log) ENTRY(real64__ln) ENTRY(real64__sin) ENTRY(real64__cos)
    ENTRY(real64__tan) ENTRY(real64__asin) ENTRY(real64__acos) ENTRY(real64__atan) ENTRY(real64__expt)
    ENTRY(int64__add) ENTRY(int64__sub) ENTRY(int64__mul) ENTRY(int64__div) ENTRY(int64__mod) ENTRY(int64__abs)
    ENTRY(uint64__add) ENTRY(uint64__sub) ENTRY(uint64__mul) ENTRY(uint64__div) ENTRY(uint64__mod)
    ENTRY(int64__min) ENTRY(int64__max) ENTRY(int64__limit) ENTRY(uint64__min) ENTRY(uint64__max) ENTRY(uint64__limit)
    ENTRY(int64__eq) ENTRY(int64__ne) ENTRY(int64__lt) ENTRY(int64__le) ENTRY(int64__gt) ENTRY(int64__ge)
    ENTRY(uint64__eq) ENTRY(uint64__ne) ENTRY(uint64__lt) ENTRY(uint64__le) ENTRY(uint64__gt) ENTRY(uint64__ge)
    ENTRY(uint64__and) ENTRY(uint64__or) ENTRY(uint64__xor) ENTRY(uint64__not)
    ENTRY(uint64__shl) ENTRY(uint64__shr) ENTRY(int64__shr) ENTRY(uint64__rol) ENTRY(uint64__ror)
    ENTRY(int32__mul) ENTRY(uint32__mul) ENTRY(int32__div) ENTRY(uint32__div) ENTRY(int32__mod) ENTRY(uint32__mod)
    ENTRY(int32__abs) ENTRY(int32__limit) ENTRY(uint32__limit)
    ENTRY(uint32__shl) ENTRY(uint32__shr) ENTRY(int32__shr) ENTRY(uint32__rol) ENTRY(uint32__ror)
    ENTRY(real32__to__any32) ENTRY(real64__to__any32) ENTRY(int64__to__any32) ENTRY(real32__to__any64)
    ENTRY(real64__to__any64) ENTRY(any32__to__real32) ENTRY(any32__to__real64) ENTRY(any32__to__int64)
    ENTRY(any64__to__real32) ENTRY(any64__to__real64) ENTRY(real64__to__real32) ENTRY(real32__to__real64)
    ENTRY(get__time) ENTRY(get__ltime)
    ENTRY(fubextern__init) ENTRY(fubextern__main) ENTRY(empty_fun)
};
// Adding or removing an entry means changing this number as well.
static_assert(sizeof(s_Operators) / sizeof(s_Operators[0]) == 121, "121 operators besides the time lock");

// Gives out the static table itself, not a copy; the count is optional.
const SysInternalLibOperator* SysInternalLibOperators(int* piCount) {
  if (piCount != nullptr) *piCount = static_cast<int>(sizeof(s_Operators) / sizeof(s_Operators[0]));
  return s_Operators;
}

static RTS_RESULT ExportFunctions(void) {
  // Without the registration function nothing can be exported, and that counts as a failure.
  if (s_pfCMRegisterAPI2 == nullptr) return ERR_FAILED;
  // Registered with signature and version 0. The first refusal ends the export; names registered
  // up to then are not taken back.
  for (const SysInternalLibOperator& o : s_Operators)
    if (s_pfCMRegisterAPI2(o.pszName, reinterpret_cast<RTS_VOID_FCTPTR>(o.pf), 1, 0, 0) != ERR_OK) return ERR_FAILED;
  static const struct {
    const char* pszName;
    PF_IEC_OPERATOR pf;
    RTS_UI32 ulSig, ulVer;
  } s_Time[] = {{"systimeset", systimeset, 0xED35B558, 0x3030400},
                {"systimeunset", systimeunset, 0xB274556B, 0x3030400},
                {"systimelock", systimelock, 0x9F97092C, 0x3030000},
                {"systimeunlock", systimeunlock, 0x46CB8107, 0x3030000}};
  // Runs only after the whole operator table was accepted.
  for (const auto& t : s_Time)
    if (s_pfCMRegisterAPI2(t.pszName, reinterpret_cast<RTS_VOID_FCTPTR>(t.pf), 1, t.ulSig, t.ulVer) != ERR_OK)
      return ERR_FAILED;
  return ERR_OK;
}

/* ----- component ----- */

class CSysInternalLib final : public ISysInternalLib {
 public:
  // The object is a thin front: its methods call the free functions, and the lock state lies in
  // the file's statics, so it is shared with the IEC operators.
  CSysInternalLib() : m_hInstance(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysInternalLib, ITFID_ISysInternalLib)
  RTS_UI16 ISysTimeUnlock(void) override { return static_cast<RTS_UI16>(SysTimeUnlock()); }
  // Cutting the result to 16 bits loses nothing, since SysTimeLock returns ERR_OK in every case.
  RTS_UI16 ISysTimeLock(RTS_UI32 ulTick, RTS_UI32 ulTimeout) override {
    return static_cast<RTS_UI16>(SysTimeLock(ulTick, ulTimeout));
  }
  RTS_UI16 ISysTimeUnSet(void) override { return static_cast<RTS_UI16>(SysTimeUnSet()); }
  RTS_UI16 ISysTimeSet(RTS_UI32 ulTime, RTS_UI32 ulTimeout) override {
    return static_cast<RTS_UI16>(SysTimeSet(ulTime, ulTimeout));
  }
  RTS_UI32 ISysGetTypeSize(RTS_UI32 ulTypeClass) override { return SysGetTypeSize(ulTypeClass); }
  RTS_HANDLE m_hInstance;
};

// Nothing depends on the start-up phases, so each hook is accepted without work.
static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

// Succeeds even if an import stays null: ClockMs then calls the clock directly, and Raise returns
// without effect.
static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(SYSINTERNALLIB_IMPORTS);
  return ERR_OK;
}

// Drops a lock or offset left from before, so IecTime starts with the plain clock, and clears the
// import pointers until ImportFunctions fills them again.
static void EntryInit(void) {
  s_ulLockTick = s_ulLockDiff = s_ulTimeout = s_ulLockStartTime = 0;
  CMP_IMPORT_RESET(SYSINTERNALLIB_IMPORTS);
}

CMP_SINGLETON(CSysInternalLib, ISysInternalLib, CLASSID_CSysInternalLib)
CMP_VERSION(CMP_VERSION_SysInternalLib)
CMP_ENTRY_WITH(SysInternalLib, CMPID_SysInternalLib, CLASSID_CSysInternalLib, EntryInit)
