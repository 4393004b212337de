// The extractor's listings: the extract mode's short and verbose member
// lists (-l, -v), the time-stamp mode (-T) and the information mode with
// its formats. Nothing here writes to the card except -T, which sets the
// archive's own time. Every line goes whole through the run's message
// callback.
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

#include "InfoZip.h"
#include "Unzip.h"
#include "card.h"
#include "timeLib.h"

namespace unzip {

namespace {

// Indexed by month minus one. The callers test for 1 to 12 first, because the four-bit MS-DOS
// month field can also hold 0 and 13 to 15.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The index is the member's compression method number, so the order is fixed. A '#' marks the
// place where list_files puts the deflate level letter; names without one are printed as they
// stand.
const char* const kListMethods[] = {"Stored", "Shrunk", "Reduce1", "Reduce2", "Reduce3", "Reduce4", "Implode",
                                    "Token",  "Defl:#", "Def64#",  "ImplDCL", "PKres11", "BZip2"};
// Same order as kListMethods, but each name is four characters wide to keep the columns of the
// information listing straight. ZiMethod fills the '#' places by position, so the layout of these
// strings matters to it.
const char* const kZiMethods[] = {"stor", "shrk", "re:1", "re:2", "re:3", "re:4", "i#:#",
                                  "tokn", "def#", "d64#", "dcli", "u011", "bzp2"};
// Indexed by bits 1 and 2 of the member's flags: 0 gives N, 1 X, 2 F and 3 S.
const char kLevels[] = {'N', 'X', 'F', 'S'};
const char* const kHosts[] = {"fat", "ami", "vms", "unx", "cms", "atr", "hpf", "mac", "zzz", "cpm", "t20",
                              "ntf", "qds", "aco", "vft", "mvs", "be ", "nsk", "ths", "osx", "???", "???",
                              "???", "???", "???", "???", "???", "???", "???", "???", "ath", "???"};

// A line built in pieces and given to the callback at once.
struct Line {
  // Grows by appending until Send clears it, so several Add and Name calls can share one message.
  std::string s;
  // One piece can hold at most 511 characters; longer text is cut. vsnprintf returns the length
  // the full text would have had, hence the cap before appending. The attribute counts the hidden
  // object argument, which makes the format argument 2 and the first value argument 3.
  void Add(const char* pcFmt, ...) __attribute__((format(printf, 2, 3))) {
    char ac[512];
    va_list ap;
    va_start(ap, pcFmt);
    const int n = vsnprintf(ac, sizeof ac, pcFmt, ap);
    va_end(ap);
    if (n > 0) s.append(ac, std::min(static_cast<size_t>(n), sizeof ac - 1));
  }
  // The name with its control characters escaped, and the line's end.
  void Name(const std::string& sName) {
    // The newline is added after the filter has run, so it stays a real line end and is not
    // treated as part of the name.
    s += fnfilter(sName);
    s += '\n';
  }
  // Whole to the console; a copy to the debug trace, which keeps it only
  // while debugging is on.
  void Send(UzGlobals& G) {
    // An empty line sends nothing. After a send the text is cleared and the object can be filled
    // again.
    if (s.empty()) return;
    G.Out(s.data(), s.size(), false);
    dprintfExternC(s.c_str());
    s.clear();
  }
};

// One formatted listing line, sent whole.
void Say(UzGlobals& G, const char* pcFmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so one call carries at most 1023 characters. Text of unbounded
// length, such as archive comments, goes through Line::Name instead. The separate declaration
// above carries the format attribute that lets the compiler check the arguments.
void Say(UzGlobals& G, const char* pcFmt, ...) {
  char ac[1024];
  va_list ap;
  va_start(ap, pcFmt);
  const int n = vsnprintf(ac, sizeof ac, pcFmt, ap);
  va_end(ap);
  if (n <= 0) return;
  Line l;
  l.s.assign(ac, std::min(static_cast<size_t>(n), sizeof ac - 1));
  l.Send(G);
}

// The layer's local time, or the one a test put in.
struct tm* LocalTime(const time_t* pt, struct tm* ptm) {
  // The replacement is looked up on every call, so it can be put in or taken out between calls.
  // The result is passed through, and callers test it for null before they use the broken-down
  // time.
  return (g_pfnLocaltime != nullptr ? g_pfnLocaltime : &vx::localtime_r)(pt, ptm);
}

// Only exactly one is singular, so an empty selection reads "0 files".
const char* Plural(unsigned long ul) { return ul == 1 ? "" : "s"; }

// Walks the central directory; fn(member) for every selected entry.
// The directory's end is checked afterwards; a result code.
template <typename Fn>
int ForEachSelected(UzGlobals& G, Fn fn) {
  // Recorded offsets count from the archive's own start, so the bytes that precede it are added.
  // With a recorded offset of 1000 and 200 extra bytes the walk starts at 1200.
  long lPos = static_cast<long>(G.ecrec.ulCdirOffset) + G.extra_bytes;
  unsigned long ulEntries = 0;
  int error = PK_OK;
  for (;;) {
    G.CheckStop();
    MemberInfo m;
    // A negative result abandons the walk at once with PK_BADERR, without the checks after the
    // loop. Zero is the normal end. Otherwise the position passed by pointer serves the next
    // round.
    const int r = get_cdir_ent(G, &lPos, &m);
    if (r < 0) return PK_BADERR;
    if (r == 0) break;
    // Counted before the selection test, because CheckDirEnd is given the number of entries read,
    // not the number chosen. The callback gets the same number, so a verbose report shows a
    // member's place in the directory even when earlier members were skipped.
    ++ulEntries;
    if (!Selected(G, m.sName, true)) continue;
    // Bit 0 of the flags marks encryption and bit 3 an extended local header. Both must be set
    // before the callback runs, since DataSize, VerboseEntry and the listing columns read them.
    m.bEncrypted = (m.usFlags & 1) != 0;
    m.bExtHeader = (m.usFlags & 8) != 0;
    ++G.ulSelected;
    fn(m, ulEntries);
  }
  // The larger code is kept as the worse one, and ReportUnmatched gets it to form the final
  // result.
  error = std::max(error, CheckDirEnd(G, ulEntries, lPos));
  return ReportUnmatched(G, error);
}

// The member's calendar time: the extra field's in local time when it
// has one, else its MS-DOS fields as they stand.
struct MemberTime {
  // Calendar values as printed: a full year, months from 1, and a 24-hour clock. The month and day
  // may be out of range when they come from the MS-DOS fields, so users must check before indexing
  // with them.
  unsigned uYear, uMonth, uDay, uHour, uMin, uSec;
};
// member_mtime takes no member argument, so the member is handed over through G.pInfo for the
// length of the call.
MemberTime TimeOf(UzGlobals& G, MemberInfo& m) {
  G.pInfo = &m;
  time_t tA;
  bool bIds, bExtra = false;
  long lUid, lGid;
  const time_t t = member_mtime(G, &tA, &bIds, &lUid, &lGid, &bExtra);
  // The member is a local of the walk's loop; the pointer is taken back so that it does not
  // outlive it.
  G.pInfo = nullptr;
  struct tm tmv {};
  // Falls through to the MS-DOS fields both when no extra-field time was found and when the
  // conversion to local time fails.
  if (bExtra && LocalTime(&t, &tmv) != nullptr)
    return {static_cast<unsigned>(tmv.tm_year + 1900), static_cast<unsigned>(tmv.tm_mon + 1),
            static_cast<unsigned>(tmv.tm_mday), static_cast<unsigned>(tmv.tm_hour),
            static_cast<unsigned>(tmv.tm_min), static_cast<unsigned>(tmv.tm_sec)};
  // The date packs seven bits of years since 1980, four of month and five of day; the time packs
  // five bits of hours, six of minutes and five of two-second steps. Date 0x5345 gives 2021, 10
  // and 5; time 0x6CB5 gives 13:37 and 21 * 2 = 42 seconds. Odd seconds cannot be stored.
  return {1980u + (static_cast<unsigned>(m.usDosDate) >> 9), (m.usDosDate >> 5) & 0x0Fu, m.usDosDate & 0x1Fu, static_cast<unsigned>(m.usDosTime) >> 11,
          (m.usDosTime >> 5) & 0x3Fu, (m.usDosTime & 0x1Fu) * 2};
}

// The compressed size the ratio is taken from: an encrypted member's
// twelve header bytes are not data.
uint32_t DataSize(const MemberInfo& m) {
  // The test against 12 keeps the unsigned subtraction from wrapping: an encrypted member of 112
  // bytes counts as 100, while a damaged one of 5 bytes stays 5.
  return m.bEncrypted && m.ulCsize >= 12 ? m.ulCsize - 12 : m.ulCsize;
}

// A ratio in whole percent, four characters: " 75%", "-20%", "100%".
std::string RatioText(int iTenths) {
  // Takes tenths of a percent, as ratio returns them, and rounds half away from zero: 754 becomes
  // " 75%" and -200 becomes "-20%".
  char ac[16];
  // Widened before the sign is changed, so that even the smallest int can be negated without
  // overflow.
  const long long llAbs = iTenths < 0 ? -static_cast<long long>(iTenths) : iTenths;
  if (llAbs >= 1000 && iTenths > 0)
    snprintf(ac, sizeof ac, "100%%");
  else
    snprintf(ac, sizeof ac, "%c%lld%%", iTenths < 0 ? '-' : ' ', (llAbs + 5) / 10);
  return ac;
}

// A trailing slash marks a directory. A trailing backslash counts too, but only for host number 0
// and when the name has no slash at all: "DIR\" qualifies, "a/b\" does not. The empty name is
// sorted out first because back() needs at least one character.
bool IsDirectory(const MemberInfo& m) {
  if (m.sName.empty()) return false;
  if (m.sName.back() == '/') return true;
  return m.uHostNum == 0 && m.sName.find('/') == std::string::npos && m.sName.back() == '\\';
}

}  // namespace

// Returns the space saved in tenths of a percent, rounded, and negative when the data grew. Sizes
// 1000 and 250 give 750, that is 75.0%; sizes 100 and 120 give -200.
int ratio(uint32_t ulUc, uint32_t ulC) {
  // An empty member has nothing to save; returning here also keeps zero out of the divisions
  // below.
  if (ulUc == 0) return 0;
  const uint64_t ullUc = ulUc, ullC = ulC;
  // Above 2,000,000 bytes the denominator is cut to thousandths instead of scaling the numerator
  // up. For 4,000,000 and 1,000,000 it is 4000, and (3,000,000 + 2000) / 4000 gives 750, the same
  // scale as for small members.
  const uint64_t ullDenom = ulUc > 2000000u ? (ullUc + 500) / 1000 : ullUc;
  const uint64_t ullScale = ulUc > 2000000u ? 1 : 1000;
  if (ullUc >= ullC) return static_cast<int>((ullScale * (ullUc - ullC) + ullDenom / 2) / ullDenom);
  // Growth has no natural bound: one byte stored as four billion would pass the range of int. The
  // value is clamped before the cast, so that the negation is always defined.
  return -static_cast<int>(std::min<uint64_t>((ullScale * (ullC - ullUc) + ullDenom / 2) / ullDenom, INT32_MAX));
}

// Prints the heading, one line for each selected member and the totals, all sized by vflag. The
// quiet level works in steps: member comments need 0, heading and totals need less than 2, and the
// member lines are printed at any level.
int list_files(UzGlobals& G) {
  const bool bVerbose = G.vflag > 1;
  const char* pcH1 = bVerbose ? " Length   Method    Size  Ratio   Date   Time   CRC-32    Name"
                              : "  Length     Date   Time    Name";
  const char* pcH2 = bVerbose ? "--------  ------  ------- -----   ----   ----   ------    ----"
                              : " --------    ----   ----    ----";
  if (G.qflag < 2) {
    if (G.L_flag)
      Say(G, "%s (\"^\" ==> case\n%s   conversion)\n", pcH1, pcH2);
    else
      Say(G, "%s\n%s\n", pcH1, pcH2);
  }
  uint64_t ullUc = 0, ullC = 0;
  unsigned long ulMembers = 0;
  // The callback prints and adds up in the same pass, so the totals cover exactly the members
  // shown.
  const int error = ForEachSelected(G, [&](MemberInfo& m, unsigned long) {
    const MemberTime t = TimeOf(G, m);
    const uint32_t ulC = DataSize(m);
    const char cCase = m.bLcflag ? '^' : ' ';
    Line l;
    if (bVerbose) {
      std::string sMethod;
      // Method numbers come from the archive and may lie beyond the table; those are shown by
      // number, so 99 gives "Unk:099".
      if (m.usMethod < sizeof kListMethods / sizeof kListMethods[0]) {
        sMethod = kListMethods[m.usMethod];
        const size_t ulHash = sMethod.find('#');
        // Flags of 4 shift down to 2, which turns "Defl:#" into "Defl:F".
        if (ulHash != std::string::npos) sMethod[ulHash] = kLevels[(m.usFlags >> 1) & 3];
      } else {
        char ac[16];
        snprintf(ac, sizeof ac, "Unk:%03u", m.usMethod);
        sMethod = ac;
      }
      l.Add("%8lu  %-7s%8lu %4s  %02u%c%02u%c%02u %02u:%02u  %08lx %c", static_cast<unsigned long>(m.ulUcsize),
            sMethod.c_str(), static_cast<unsigned long>(ulC), RatioText(ratio(m.ulUcsize, ulC)).c_str(), t.uMonth,
            '-', t.uDay, '-', t.uYear % 100, t.uHour, t.uMin, static_cast<unsigned long>(m.ulCrc), cCase);
    } else {
      l.Add("%9lu  %02u%c%02u%c%02u %02u:%02u  %c", static_cast<unsigned long>(m.ulUcsize), t.uMonth, '-', t.uDay,
            '-', t.uYear % 100, t.uHour, t.uMin, cCase);
    }
    l.Name(m.sName);
    // Put in the same Line as the name, so the comment follows as a line of its own within one
    // message.
    if (!G.qflag && !m.sComment.empty()) l.Name(m.sComment);
    l.Send(G);
    ullUc += m.ulUcsize;
    ullC += ulC;
    ++ulMembers;
  });
  if (G.qflag < 2) {
    // ratio takes 32-bit sizes, so the sums are clamped rather than left to wrap in the cast. The
    // byte totals printed beside the percentage keep their full 64 bits.
    const uint32_t ulUc32 = static_cast<uint32_t>(std::min<uint64_t>(ullUc, UINT32_MAX));
    const uint32_t ulC32 = static_cast<uint32_t>(std::min<uint64_t>(ullC, UINT32_MAX));
    if (bVerbose)
      Say(G,
             "--------          -------  ---                            -------\n"
             "%8llu         %8llu %4s                            %lu file%s\n",
             static_cast<unsigned long long>(ullUc), static_cast<unsigned long long>(ullC),
             RatioText(ratio(ulUc32, ulC32)).c_str(), ulMembers, Plural(ulMembers));
    else
      Say(G, " --------                   -------\n%9llu                   %lu file%s\n",
             static_cast<unsigned long long>(ullUc), ulMembers, Plural(ulMembers));
  }
  // An empty selection is reported as PK_FIND only in place of success or a warning; a graver code
  // from the walk is kept.
  if (ulMembers == 0 && error <= PK_WARN) return PK_FIND;
  return error;
}

// Finds the newest modification time among the selected members that are not directories. It keeps
// the raw time_t instead of using TimeOf, because the result is meant for utime. With no such
// member both outputs stay 0, so the caller must look at the count before using the time.
int get_time_stamp(UzGlobals& G, time_t* ptLast, unsigned long* pulCount) {
  *ptLast = 0;
  *pulCount = 0;
  return ForEachSelected(G, [&](MemberInfo& m, unsigned long) {
    if (IsDirectory(m)) return;
    G.pInfo = &m;
    time_t tA;
    bool bIds;
    long lUid, lGid;
    const time_t t = member_mtime(G, &tA, &bIds, &lUid, &lGid);
    G.pInfo = nullptr;
    // The first member sets the time whatever its value; otherwise one dated before 1970, with a
    // negative time, would lose against the initial 0.
    if (*pulCount == 0 || t > *ptLast) *ptLast = t;
    ++*pulCount;
  });
}

// Gives the archive the time of its newest member, as access and modification time alike.
int TimeStampMode(UzGlobals& G) {
  time_t t = 0;
  unsigned long ulCount = 0;
  int error = get_time_stamp(G, &t, &ulCount);
  // Without a counted member there is no time to set, so the archive is left untouched and the
  // result is at least PK_FIND.
  if (ulCount == 0) return std::max(error, PK_FIND);
  struct utimbuf ut {};
  ut.actime = ut.modtime = t;
  // A failed change ranks as a warning. The quiet level can hide the message, but the result code
  // still shows it.
  if (vx::utime(G.sZipfn.c_str(), &ut) != 0) {
    if (G.qflag < 3) G.Info(true, "warning:  cannot set time for %s\n", G.sZipfn.c_str());
    error = std::max(error, PK_WARN);
  }
  return error;
}

// ---------------------------------------------------------------------
// The information mode.

namespace {

// Used as a format string: its two %s places are filled by zi_usage, and a literal percent sign
// added here would have to be doubled.
const char kZiUsage[] =
    "ZipInfo 3.00 of 20 April 2009, the archive information mode of the extractor.\n"
    "\n"
    "List name, date/time, attribute, size, compression method, etc., about files\n"
    "in list (excluding those in xlist) contained in the specified .zip archive(s).\n"
    "\"file[.zip]\" may be a wildcard name containing * or ? (a name containing\n"
    "[ ] must be quoted).\n"
    "\n"
    "   usage:  zipinfo [-12smlvChMtTz] file[.zip] [list...] [-x xlist...]\n"
    "      or:  unzip %s-Z%s [-12smlvChMtTz] file[.zip] [list...] [-x xlist...]\n"
    "\n"
    "main listing-format options:             -s  short Unix \"ls -l\" format (def.)\n"
    "  -1  filenames ONLY, one per line       -m  medium Unix \"ls -l\" format\n"
    "  -2  just filenames but allow -h/-t/-z  -l  long Unix \"ls -l\" format\n"
    "                                         -v  verbose, multi-page format\n"
    "miscellaneous options:\n"
    "  -h  print header line       -t  print totals for listed files or for all\n"
    "  -z  print zipfile comment   -T  print file times in sortable decimal format\n"
    "  -C  be case-insensitive     -x  exclude filenames that follow from listing\n"
    "  -M  page output through built-in \"more\"\n";

// Serves both a plain request for help and a bad option. The flag decides how the text is sent and
// whether the result is PK_OK or PK_PARAM.
int zi_usage(UzGlobals& G, int error) {
  G.Info(error != 0, kZiUsage, "", "");
  return error ? PK_PARAM : PK_OK;
}

// The ten characters of the member's attributes.
std::string Attributes(const MemberInfo& m) {
  // The upper 16 bits hold the Unix mode and the low byte the MS-DOS bits. A member from a
  // Unix-like host whose mode is zero is shown by its MS-DOS bits.
  const unsigned uMode = m.ulExtAttr >> 16;
  const bool bUnixHost = m.uHostNum == 3 || m.uHostNum == 16 || m.uHostNum == 19 || m.uHostNum == 30;
  std::string s(10, '-');
  if ((bUnixHost || m.uHostNum == 5) && uMode != 0) {
    // The top four mode bits form one file-type value, not separate flags, so they are compared as
    // a whole. A regular file keeps the dash.
    switch (uMode & 0170000) {
      case 0040000: s[0] = 'd'; break;
      case 0120000: s[0] = 'l'; break;
      case 0020000: s[0] = 'c'; break;
      case 0060000: s[0] = 'b'; break;
      case 0010000: s[0] = 'p'; break;
      case 0140000: s[0] = 's'; break;
      default: break;
    }
    static const char kRwx[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
      if (uMode & (0400u >> i)) s[1 + i] = kRwx[i];
    // These bits share a column with the execute bits, so they must come after the loop has set
    // those. Lower case means that execute is set as well: 04755 gives "rwsr-xr-x" and 04644 gives
    // "rwSr--r--".
    if (uMode & 04000) s[3] = s[3] == 'x' ? 's' : 'S';
    if (uMode & 02000) s[6] = s[6] == 'x' ? 's' : 'S';
    if (uMode & 01000) s[9] = s[9] == 'x' ? 't' : 'T';
    return s;
  }
  // The MS-DOS attribute bits: directory, read, write, execute (by the
  // name's suffix), archive, hidden, system; three blanks fill the field.
  const unsigned uDos = m.ulExtAttr & 0xFF;
  // Reading is taken as allowed; the write letter appears when the read-only bit is clear.
  // "RUN.EXE" with bits 0x21 gives "-r-xa--" and three blanks.
  s = "-r--------";
  if (uDos & 0x10) s[0] = 'd';
  if (!(uDos & 0x01)) s[2] = 'w';
  const size_t ulDot = m.sName.rfind('.');
  if (ulDot != std::string::npos) {
    std::string sExt = m.sName.substr(ulDot + 1);
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 can have.
    for (char& c : sExt) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (sExt == "exe" || sExt == "com" || sExt == "bat" || sExt == "cmd" || sExt == "btm") s[3] = 'x';
  }
  if (uDos & 0x20) s[4] = 'a';
  if (uDos & 0x02) s[5] = 'h';
  if (uDos & 0x04) s[6] = 's';
  s[7] = s[8] = s[9] = ' ';
  return s;
}

// Returns four characters for any method, so the columns after it stay in line.
std::string ZiMethod(const MemberInfo& m) {
  char ac[16];
  if (m.usMethod >= sizeof kZiMethods / sizeof kZiMethods[0]) {
    // The remainder keeps three digits: method 99 gives "u099" and 1234 gives "u234".
    snprintf(ac, sizeof ac, "u%03u", m.usMethod % 1000u);
    return ac;
  }
  std::string s = kZiMethods[m.usMethod];
  // For imploded members bit 1 of the flags tells an 8K dictionary from a 4K one, and bit 2 three
  // trees from two. Flags of 6 give "i8:3", flags of 0 "i4:2".
  if (m.usMethod == 6) {
    s[1] = (m.usFlags & 2) ? '8' : '4';
    s[3] = (m.usFlags & 4) ? '3' : '2';
  } else if (m.usMethod == 8 || m.usMethod == 9) {
    s[3] = kLevels[(m.usFlags >> 1) & 3];
  }
  return s;
}

// With T_flag set the fields run from year to second with leading zeros, so plain text order is
// time order: "20211005.133742". Otherwise the month is a name, or a three-digit number of the
// same width when it is out of range.
std::string ZiTime(UzGlobals& G, MemberInfo& m) {
  const MemberTime t = TimeOf(G, m);
  char ac[40];
  if (G.T_flag) {
    snprintf(ac, sizeof ac, "%04u%02u%02u.%02u%02u%02u", t.uYear, t.uMonth, t.uDay, t.uHour, t.uMin, t.uSec);
  } else if (t.uMonth >= 1 && t.uMonth <= 12) {
    snprintf(ac, sizeof ac, "%2u-%s-%02u %02u:%02u", t.uDay, kMonths[t.uMonth - 1], t.uYear % 100, t.uHour, t.uMin);
  } else {
    snprintf(ac, sizeof ac, "%2u-%03u-%02u %02u:%02u", t.uDay, t.uMonth, t.uYear % 100, t.uHour, t.uMin);
  }
  return ac;
}

// The archive's comment, escaped; false when the archive ends inside it.
bool ReadComment(UzGlobals& G, std::string* ps) {
  // The comment follows the fixed 22 bytes of the end record. With the record at 950 in an archive
  // of 1000 bytes, 28 bytes are available; a recorded length of 40 is then cut to 28 and the
  // function returns false.
  const long lComment = G.real_ecrec_offset + 22;
  const long lAvail = std::max(0L, G.ziplen - lComment);
  const size_t ulLen = static_cast<size_t>(std::min<long>(G.ecrec.usCommentLen, lAvail));
  ps->assign(ulLen, '\0');
  if (ulLen && !ReadAt(G, lComment, ps->data(), ulLen)) ps->clear();
  *ps = fnfilter(*ps);
  return ulLen == G.ecrec.usCommentLen;
}


// Covers host numbers 0 to 19 in order; HostName treats 30 separately, so the table needs no
// filler entries.
const char* const kHostNames[] = {"MS-DOS, OS/2 or NT FAT", "Amiga", "VMS", "Unix", "VM/CMS", "Atari ST",
                                  "OS/2 or NT HPFS", "Macintosh HFS", "Z-System", "CP/M", "TOPS-20", "NTFS",
                                  "SMS/QDOS", "Acorn RISC OS", "Win32 VFAT", "MVS", "BeOS", "Tandem NSK", "Theos",
                                  "Mac OS/X (Darwin)"};
// Runs parallel to kListMethods and kZiMethods; a method added to one table needs its place in the
// others.
const char* const kMethodWords[] = {"none (stored)", "shrunk", "reduced (factor 1)", "reduced (factor 2)",
                                    "reduced (factor 3)", "reduced (factor 4)", "imploded", "tokenized",
                                    "deflated", "deflated (enhanced-64k)", "imploded (PK DCL)",
                                    "unkn. #11 (PK reserved)", "bzipped"};
// Selected by the same two flag bits as kLevels.
const char* const kDeflateKinds[] = {"normal", "maximum", "fast", "superfast"};

std::string HostName(unsigned uHost) {
  if (uHost < sizeof kHostNames / sizeof kHostNames[0]) return kHostNames[uHost];
  if (uHost == 30) return "AtheOS";
  return "unknown (" + std::to_string(uHost) + ")";
}

// Searches the table in turn, so its order is free. The result points to static text and must not
// be freed.
const char* BlockName(unsigned uId) {
  static const struct {
    unsigned uId;
    const char* pcName;
  } kNames[] = {{0x0001, "PKWARE 64-bit sizes"}, {0x0007, "PKWARE AV"}, {0x0009, "OS/2"},
                {0x000A, "PKWARE Win32"}, {0x000C, "PKWARE VMS"}, {0x000D, "PKWARE Unix"},
                {0x2605, "ZipIt Macintosh"}, {0x2705, "ZipIt Macintosh (short)"}, {0x4154, "Tandem NSK"},
                {0x4341, "Acorn SparkFS"}, {0x4453, "Security Descriptor"}, {0x4704, "VM/CMS"},
                {0x470F, "MVS"}, {0x4C41, "OS/2 ACL"}, {0x4D63, "SmartZip Macintosh"}, {0x5356, "AOS/VS"},
                {0x5455, "universal time"}, {0x6542, "BeOS"}, {0x6854, "Theos"}, {0x7441, "AtheOS"},
                {0x756E, "ASi Unix"}, {0x7855, "Unix UID/GID"}, {0xFB4A, "SMS/QDOS"},
                {0x07C8, "Info-ZIP Macintosh (old)"}, {0x334D, "Info-ZIP Macintosh (new)"},
                {0x4D49, "Info-ZIP VMS"}, {0x5855, "old Info-ZIP Unix/OS2/NT"}, {0x4B46, "FWKCS MD5"}};
  for (const auto& n : kNames)
    if (n.uId == uId) return n.pcName;
  return "unknown";
}

// One labelled line of the verbose report: the label padded to 52.
void Label(UzGlobals& G, const char* pcLabel, const std::string& sValue) {
  // The width is a minimum, not a limit: two blanks and 50 columns make 52, and a longer label
  // pushes its value to the right. The value is joined as a string, so the buffer's size does not
  // bound it.
  char ac[64];
  snprintf(ac, sizeof ac, "  %-50s", pcLabel);
  Line l;
  l.s = ac + sValue + "\n";
  l.Send(G);
}

std::string Fmt(const char* pcFmt, ...) __attribute__((format(printf, 1, 2)));
// Returns an owned string of at most 255 characters, so the result stays valid after the call; a
// formatting error gives an empty string.
std::string Fmt(const char* pcFmt, ...) {
  char ac[256];
  va_list ap;
  va_start(ap, pcFmt);
  const int n = vsnprintf(ac, sizeof ac, pcFmt, ap);
  va_end(ap);
  return n > 0 ? std::string(ac, std::min(static_cast<size_t>(n), sizeof ac - 1)) : std::string();
}

// Tests the month before using it as an index; an invalid one is printed as three digits, so the
// damaged value remains visible.
std::string VerboseTime(const MemberTime& t) {
  if (t.uMonth < 1 || t.uMonth > 12) return Fmt("%u %03u %u %02u:%02u:%02u", t.uYear, t.uMonth, t.uDay, t.uHour,
                                                t.uMin, t.uSec);
  return Fmt("%u %s %u %02u:%02u:%02u", t.uYear, kMonths[t.uMonth - 1], t.uDay, t.uHour, t.uMin, t.uSec);
}

// The end-of-central-directory report; PK_WARN when the comment is cut.
int zi_end_central_verbose(UzGlobals& G) {
  // The end record should follow the directory directly: a directory of 200 bytes at 1000 puts it
  // at 1200. Printing this beside the actual offset lets the reader see a shift.
  const long lExpected = static_cast<long>(G.ecrec.ulCdirOffset) + static_cast<long>(G.ecrec.ulCdirSize);
  const char* pcEntries = G.ecrec.usTotalEntries == 1 ? "entry" : "entries";
  Say(G, "\nEnd-of-central-directory record:\n-------------------------------\n\n");
  Say(G,
      "  Actual offset of end-of-central-dir record:   %9ld (%.8lXh)\n"
      "  Expected offset of end-of-central-dir record: %9ld (%.8lXh)\n"
      "  (based on the length of the central directory and its expected offset)\n\n",
      G.real_ecrec_offset, static_cast<unsigned long>(G.real_ecrec_offset), lExpected,
      static_cast<unsigned long>(lExpected));
  // Disk numbers are stored from zero, so disk 0 is taken as a single-part archive, and the other
  // branch adds one to the numbers it prints.
  if (G.ecrec.usThisDisk == 0) {
    Say(G,
        "  This zipfile constitutes the sole disk of a single-part archive; its\n"
        "  central directory contains %u %s.  The central directory is %lu\n"
        "  (%.8lXh) bytes long, and its (expected) offset in bytes from the\n",
        G.ecrec.usTotalEntries, pcEntries, static_cast<unsigned long>(G.ecrec.ulCdirSize),
        static_cast<unsigned long>(G.ecrec.ulCdirSize));
    Say(G, "  beginning of the zipfile is %lu (%.8lXh).\n\n", static_cast<unsigned long>(G.ecrec.ulCdirOffset),
        static_cast<unsigned long>(G.ecrec.ulCdirOffset));
  } else {
    Say(G,
        "  This zipfile constitutes disk %u of a multi-part archive.  The central\n"
        "  directory starts on disk %u; %u of its entries %s contained within\n"
        "  this zipfile, out of a total of %u %s.  The entire central\n"
        "  directory is %lu (%.8lXh) bytes long, and its offset in bytes from\n",
        G.ecrec.usThisDisk + 1u, G.ecrec.usDiskStartCdir + 1u, G.ecrec.usEntriesThisDisk,
        G.ecrec.usEntriesThisDisk == 1 ? "is" : "are", G.ecrec.usTotalEntries, pcEntries,
        static_cast<unsigned long>(G.ecrec.ulCdirSize), static_cast<unsigned long>(G.ecrec.ulCdirSize));
    Say(G, "  the beginning of the zipfile in which it begins is %lu (%.8lXh).\n\n",
        static_cast<unsigned long>(G.ecrec.ulCdirOffset), static_cast<unsigned long>(G.ecrec.ulCdirOffset));
  }
  int error = PK_OK;
  if (G.ecrec.usCommentLen == 0) {
    Say(G, "  There is no zipfile comment.\n");
  } else {
    std::string s;
    const bool bWhole = ReadComment(G, &s);
    Say(G, "  The zipfile comment is %u bytes long and contains the following text:\n\n", G.ecrec.usCommentLen);
    Say(G, "======================== zipfile comment begins ==========================\n");
    // Sent through a Line because the recorded length can reach 65,535 bytes, far more than Say
    // can carry.
    Line l;
    l.Name(s);
    l.Send(G);
    Say(G, "========================= zipfile comment ends ===========================\n");
    if (!bWhole) {
      Say(G, "\n  The zipfile comment is truncated.\n");
      error = PK_WARN;
    }
  }
  if (G.extra_bytes > 0) Say(G, "  There are an extra %ld bytes preceding this file.\n\n", G.extra_bytes);
  return error;
}

void ExtraFieldReport(UzGlobals& G, const MemberInfo& m) {
  if (m.extra.empty()) return;
  Say(G, "\n  The central-directory extra field contains:");
  const std::vector<uint8_t>& ef = m.extra;
  size_t i = 0;
  // Each block starts with a two-byte ID and a two-byte length, low byte first: bytes 55 54 read
  // as 0x5455. Fewer than four bytes at the end cannot form a header and are passed over.
  while (i + 4 <= ef.size()) {
    const unsigned uId = ef[i] | (ef[i + 1] << 8);
    unsigned uLen = ef[i + 2] | (ef[i + 3] << 8);
    i += 4;
    Say(G, "\n  - A subfield with ID 0x%04x (%s) and %u data bytes", uId, BlockName(uId), uLen);
    const size_t ulLeft = ef.size() - i;
    // A block may claim more than is left. Cutting its length keeps the reads below within the
    // field and makes the final step land exactly on its end, which stops the loop.
    if (uLen > ulLeft) {
      Say(G,
          "\n  error: EF data block (type 0x%04x) size %u exceeds remaining extra field\n"
          "         space %u; block length has been truncated.\n",
          uId, uLen, static_cast<unsigned>(ulLeft));
      uLen = static_cast<unsigned>(ulLeft);
    }
    const uint8_t* p = &ef[i];
    // The first data byte holds flags, so at least one byte must be there. A value of 3 prints
    // "modification/access times", 1 prints "modification time".
    if (uId == 0x5455 && uLen >= 1) {
      Say(G, ".  The local extra field has UTC/GMT %s%s%s time%s", (p[0] & 1) ? "modification" : "",
          (p[0] & 3) == 3 ? "/" : "", (p[0] & 2) ? "access" : "", (p[0] & 3) == 3 ? "s" : "");
    } else if (uId == 0x7855 || uId == 0x5855 || uId == 0x4B46 || uId == 0x0001) {
      Say(G, ".");
    } else if (uLen > 0) {
      Line l;
      l.s = ":\n    ";
      // Other blocks are dumped in hex, at most 20 bytes, with dots to show that more follows.
      const unsigned uShow = std::min(uLen, 20u);
      for (unsigned k = 0; k < uShow; ++k) l.Add("%02x", p[k]);
      if (uShow < uLen) l.s += " ...";
      l.Send(G);
    }
    i += uLen;
  }
  Say(G, "\n");
}

// Reports one member field by field. ulNum is the member's place in the whole directory, not among
// the selected ones.
void VerboseEntry(UzGlobals& G, MemberInfo& m, unsigned long ulNum) {
  Say(G, "\nCentral directory entry #%lu:\n---------------------------\n\n", ulNum);
  Line l;
  l.Name(m.sName);
  // Name has already ended the line, so this adds the indent in front and a blank line behind.
  l.s = "  " + l.s + "\n";
  l.Send(G);
  Label(G, "offset of local header from start of archive:",
        Fmt("%lu (%.8lXh) bytes", static_cast<unsigned long>(m.ulOffset), static_cast<unsigned long>(m.ulOffset)));
  Label(G, "file system or operating system of origin:", HostName(m.usVersionMadeBy >> 8));
  // Versions are stored as ten times the number: 30 prints as "3.0". The needed version below
  // packs a host in its high byte and such a number in its low byte.
  Label(G, "version of encoding software:", Fmt("%u.%u", m.uHostVer / 10, m.uHostVer % 10));
  const unsigned uNeedHost = m.usVersionNeeded >> 8, uNeed = m.usVersionNeeded & 0xFF;
  Label(G, "minimum file system compatibility required:", HostName(uNeedHost));
  Label(G, "minimum software version required to extract:", Fmt("%u.%u", uNeed / 10, uNeed % 10));
  Label(G, "compression method:",
        m.usMethod < sizeof kMethodWords / sizeof kMethodWords[0] ? std::string(kMethodWords[m.usMethod])
                                                                  : Fmt("unknown (%u)", m.usMethod));
  if (m.usMethod == 6) {
    Label(G, "size of sliding dictionary (implosion):", (m.usFlags & 2) ? "8K" : "4K");
    Label(G, "number of Shannon-Fano trees (implosion):", (m.usFlags & 4) ? "3" : "2");
  } else if (m.usMethod == 8 || m.usMethod == 9) {
    Label(G, "compression sub-type (deflation):", kDeflateKinds[(m.usFlags >> 1) & 3]);
  }
  Label(G, "file security status:", m.bEncrypted ? "encrypted" : "not encrypted");
  Label(G, "extended local header:", m.bExtHeader ? "yes" : "no");
  // Decoded here rather than through TimeOf, which would prefer the extra field; the report shows
  // the two times on separate lines.
  const MemberTime tDos{1980u + (static_cast<unsigned>(m.usDosDate) >> 9), (m.usDosDate >> 5) & 0x0Fu,
                        m.usDosDate & 0x1Fu, static_cast<unsigned>(m.usDosTime) >> 11, (m.usDosTime >> 5) & 0x3Fu,
                        (m.usDosTime & 0x1Fu) * 2};
  Label(G, "file last modified on (DOS date/time):", VerboseTime(tDos));
  G.pInfo = &m;
  time_t tA;
  bool bIds, bExtra = false;
  long lUid, lGid;
  const time_t t = member_mtime(G, &tA, &bIds, &lUid, &lGid, &bExtra);
  G.pInfo = nullptr;
  if (bExtra) {
    struct tm tmv {};
    // When the conversion fails, question marks keep the line in the report, so the reader still
    // learns that the extra field holds a time.
    if (LocalTime(&t, &tmv) != nullptr)
      Label(G, "file last modified on (UT extra field modtime):",
            VerboseTime({static_cast<unsigned>(tmv.tm_year + 1900), static_cast<unsigned>(tmv.tm_mon + 1),
                         static_cast<unsigned>(tmv.tm_mday), static_cast<unsigned>(tmv.tm_hour),
                         static_cast<unsigned>(tmv.tm_min), static_cast<unsigned>(tmv.tm_sec)}) +
                " local");
    else
      Label(G, "file last modified on (UT extra field modtime):", "???? ??? ?? ??:??:??");
  }
  Label(G, "32-bit CRC value (hex):", Fmt("%.8lx", static_cast<unsigned long>(m.ulCrc)));
  Label(G, "compressed size:", Fmt("%lu bytes", static_cast<unsigned long>(m.ulCsize)));
  Label(G, "uncompressed size:", Fmt("%lu bytes", static_cast<unsigned long>(m.ulUcsize)));
  // Measures the raw name from the directory, which can differ in length from the name shown
  // above.
  Label(G, "length of filename:", Fmt("%u characters", static_cast<unsigned>(m.sRawName.size())));
  Label(G, "length of extra field:", Fmt("%u bytes", static_cast<unsigned>(m.extra.size())));
  Label(G, "length of file comment:", Fmt("%u characters", static_cast<unsigned>(m.sComment.size())));
  Label(G, "disk number on which file begins:", Fmt("disk %u", m.usDiskStart + 1u));
  Label(G, "apparent file type:", (m.usIntAttr & 1) ? "text" : "binary");
  const unsigned uMode = m.ulExtAttr >> 16;
  const unsigned uHost = m.usVersionMadeBy >> 8;
  // A host of this group with mode zero matches none of the following tests and ends in the last
  // branch, where the raw attribute is printed in hex.
  if ((uHost == 3 || uHost == 16 || uHost == 19 || uHost == 30 || uHost == 5) && uMode != 0) {
    Label(G, Fmt("Unix file attributes (%06o octal):", uMode).c_str(), Attributes(m));
  } else if (uHost == 2) {
    Label(G, Fmt("VMS file attributes (%06o octal):", uMode).c_str(), Attributes(m));
  } else if (uHost == 1) {
    Label(G, Fmt("Amiga file attributes (%06o octal):", uMode).c_str(), Attributes(m));
  } else if (uHost == 18) {
    Label(G, Fmt("Theos file attributes (%04X hex):", uMode).c_str(), Attributes(m));
  } else if (uHost == 0 || uHost == 6 || uHost == 11 || uHost == 14) {
    const unsigned uDos = m.ulExtAttr & 0xFF;
    std::string sWords;
    static const struct {
      unsigned uBit;
      const char* pcWord;
    } kBits[] = {{0x01, "read-only"}, {0x02, "hidden"}, {0x04, "system"}, {0x08, "label"}, {0x10, "subdir"},
                 {0x20, "archive"}};
    // Joins the words with single blanks: 0x21 gives "read-only archive". No known bit set gives
    // "none".
    for (const auto& b : kBits)
      if (uDos & b.uBit) sWords += std::string(sWords.empty() ? "" : " ") + b.pcWord;
    Label(G, Fmt("MS-DOS file attributes (%02X hex):", uDos).c_str(), sWords.empty() ? "none" : sWords);
  } else {
    Label(G, "non-MSDOS external file attributes:", Fmt("%06lX hex", static_cast<unsigned long>(m.ulExtAttr >> 8)));
  }
  ExtraFieldReport(G, m);
  if (m.sComment.empty()) {
    Say(G, "\n  There is no file comment.\n");
  } else {
    Say(G, "\n------------------------- file comment begins ----------------------------\n");
    Line c;
    c.Name(m.sComment);
    c.Send(G);
    Say(G, "-------------------------- file comment ends -----------------------------\n");
  }
}
}  // namespace

// Reads the option letters and leaves pargc and pargv at the archive name, with any member
// patterns behind it. When the usage text was shown instead, the count is set to -1, which tells
// the caller that there is nothing to list.
int zi_opts(UzGlobals& G, int* pargc, char*** pargv) {
  int argc = *pargc;
  char** argv = *pargv;
  int error = 0;
  // Until the options are settled, -1 means no format was named, -2 that one was switched off, and
  // 0 that just a header or totals were asked for.
  G.lflag = -1;
  // Looks one argument ahead, so argv stays on the last option taken. For "zipinfo -l a.zip" the
  // count goes 3, 2, 1 and the loop stops before the archive name, which the step after it then
  // reaches.
  while (--argc > 0 && argv[1] != nullptr && argv[1][0] == '-') {
    ++argv;
    // Set back for each argument, and also by each letter that uses it, so a minus inside a group
    // touches only the next such letter: in "-l-t" it clears t and leaves l.
    int negative = 0;
    for (const char* s = *argv + 1; *s != '\0'; ++s) {
      const char c = *s;
      switch (c) {
        case '-':
          ++negative;
          break;
        case '1':
        case '2':
        case 's':
        case 'm':
        case 'l':
        case 'v':
          if (negative) {
            G.lflag = -2;
            negative = 0;
          } else {
            // The last format letter wins, as each one overwrites the value.
            G.lflag = c == '1' ? 1 : c == '2' ? 2 : c == 's' ? 3 : c == 'm' ? 4 : c == 'l' ? 5 : 10;
          }
          break;
        case 'h':
        case 't': {
          int& flag = c == 'h' ? G.hflag_zi : G.tflag_zi;
          flag = negative ? 0 : 1;
          negative = 0;
          // With no format named so far, a header or totals option suppresses the member lines. A
          // later format letter, or member patterns after the archive name, brings them back.
          if (G.lflag == -1) G.lflag = 0;
          break;
        }
        case 'z':
        case 'T':
        case 'C':
        case 'M': {
          // Plain switches: set by the letter, cleared by it after a '-'.
          int& flag = c == 'z' ? G.zflag : c == 'T' ? G.T_flag : c == 'C' ? G.C_flag : G.M_flag;
          flag = negative ? 0 : 1;
          negative = 0;
          break;
        }
        case 'Z':
          break;
        default:
          // Reading goes on after an unknown letter; the usage text is shown once, after the loop.
          error = 1;
          break;
      }
    }
  }
  // Paging makes sense only on a terminal, so the switch is dropped elsewhere.
  if (G.M_flag && !G.cb.bTerminal) G.M_flag = 0;
  // A missing archive name alone leaves error at 0, so the text counts as help and the result is
  // PK_OK.
  if (argc <= 0 || error) {
    *pargc = -1;
    return zi_usage(G, error);
  }
  ++argv;
  // The count now includes the archive name, so anything above one means member patterns.
  const bool bPatterns = argc > 1;
  if (G.lflag < 0) G.lflag = 3;
  if (G.lflag == 0 && bPatterns) G.lflag = 3;
  // Fills in a default only where the flag is still negative, so an explicit setting or clearing
  // by the user is kept.
  auto decide = [&](int* pFlag, bool bDefault) {
    if (*pFlag < 0) *pFlag = bDefault ? 1 : 0;
  };
  switch (G.lflag) {
    // Bare names leave no room for other text: header, totals and comment are turned off even if
    // they were asked for.
    case 1:
      G.hflag_zi = G.tflag_zi = 0;
      G.zflag = 0;
      break;
    case 0:
    case 2:
      decide(&G.hflag_zi, false);
      decide(&G.tflag_zi, false);
      break;
    case 10:
      decide(&G.hflag_zi, true);
      decide(&G.tflag_zi, false);
      break;
    default:
      // Header and totals describe a whole archive, so by default they are left out once patterns
      // narrow the list.
      decide(&G.hflag_zi, !bPatterns);
      decide(&G.tflag_zi, !bPatterns);
      break;
  }
  *pargc = argc;
  *pargv = argv;
  return PK_OK;
}

// Runs after zi_opts has settled the format and flags. The order of output is header, end record
// or comment, members, then totals, and the worst code met on the way is returned.
int zipinfo(UzGlobals& G) {
  int error = PK_OK;
  if (G.ecrec.usTotalEntries == 0 && G.ecrec.ulCdirSize == 0) {
    // The header line, when on, leads the note.
    Say(G, "%sEmpty zipfile.\n", G.hflag_zi > 0 ? (G.sZipfn + ":  ").c_str() : "");
    return PK_WARN;
  }
  if (G.hflag_zi > 0) {
    const unsigned uEntries = G.ecrec.usTotalEntries;
    // Names of 39 characters or more leave out the unit words to save width.
    if (G.sZipfn.size() >= 39)
      Say(G, "Archive:  %s   %ld   %u\n", G.sZipfn.c_str(), G.ziplen, uEntries);
    else
      Say(G, "Archive:  %s   %ld bytes   %u file%s\n", G.sZipfn.c_str(), G.ziplen, uEntries,
             Plural(uEntries));
  }
  // The verbose report prints the archive comment itself, so the separate comment option is not
  // looked at in that format.
  if (G.lflag == 10) {
    error = zi_end_central_verbose(G);
  } else if (G.zflag) {
    std::string s;
    const bool bWhole = ReadComment(G, &s);
    if (!s.empty()) {
      Line l;
      l.Name(s);
      l.Send(G);
    }
    if (!bWhole) {
      G.Info(true, "\ncaution:  zipfile comment truncated\n");
      error = PK_WARN;
    }
  }
  uint64_t ullUc = 0, ullC = 0;
  unsigned long ulMembers = 0;
  const int lflag = G.lflag;
  error = std::max(error, ForEachSelected(G, [&](MemberInfo& m, unsigned long ulEntry) {
                     ++ulMembers;
                     // The sums are taken before the format is examined, so a request for totals
                     // alone still gets complete figures.
                     ullUc += m.ulUcsize;
                     ullC += DataSize(m);
                     if (lflag == 0) return;
                     if (lflag == 10) {
                       VerboseEntry(G, m, ulEntry);
                       return;
                     }
                     Line l;
                     if (lflag == 1 || lflag == 2) {
                       l.Name(m.sName);
                       l.Send(G);
                       return;
                     }
                     const char cText = (m.usIntAttr & 1) ? 't' : 'b';
                     // Tells two facts in one letter: x for an extra field, l for an extended
                     // local header, X for both and a dash for neither. The letter before it turns
                     // to upper case when the member is encrypted.
                     const char cExtra = !m.extra.empty() ? (m.bExtHeader ? 'X' : 'x') : (m.bExtHeader ? 'l' : '-');
                     l.Add("%s %s %8lu %c%c", Attributes(m).c_str(), kHosts[m.uHostNum & 31],
                           static_cast<unsigned long>(m.ulUcsize),
                           m.bEncrypted ? static_cast<char>(toupper(cText)) : cText, cExtra);
                     if (lflag == 4) {
                       const int r = ratio(m.ulUcsize, DataSize(m));
                       const long long ll = r;
                       // Rounds tenths to whole percent away from zero on either side: 754 prints
                       // 75 and -205 prints -21.
                       l.Add(" %3lld%%", (ll < 0 ? ll - 5 : ll + 5) / 10);
                     } else if (lflag == 5) {
                       l.Add(" %8lu", static_cast<unsigned long>(DataSize(m)));
                     }
                     l.Add(" %s %s ", ZiMethod(m).c_str(), ZiTime(G, m).c_str());
                     l.Name(m.sName);
                     l.Send(G);
                   }));
  if (G.tflag_zi > 0) {
    const uint32_t ulUc32 = static_cast<uint32_t>(std::min<uint64_t>(ullUc, UINT32_MAX));
    const uint32_t ulC32 = static_cast<uint32_t>(std::min<uint64_t>(ullC, UINT32_MAX));
    const int r = ratio(ulUc32, ulC32);
    // The sign is printed separately because integer division would lose it for small losses: -5
    // has to read "-0.5%", yet -5 / 10 is 0. Negating is defined here since ratio does not go
    // below -INT32_MAX.
    const int iAbs = r < 0 ? -r : r;
    Say(G, "%lu file%s, %llu bytes uncompressed, %llu bytes compressed:  %s%d.%d%%\n", ulMembers,
           Plural(ulMembers), static_cast<unsigned long long>(ullUc), static_cast<unsigned long long>(ullC),
           r < 0 ? "-" : "", iAbs / 10, iAbs % 10);
  }
  return error;
}

}  // namespace unzip
