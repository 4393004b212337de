// The archive side of the extractor: finding the archives of a command,
// the end-of-central-directory record and the directory, selecting the
// members, decrypting and decompressing them (stored and deflated, the
// latter through zlib's raw inflate) and checking their CRC. Every length
// read from the archive is checked against what is left before use.
#include "Unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstring>
#include <new>

#include "card.h"
#include "crc32Lib.h"
#include "iosLib.h"

namespace unzip {

namespace {

// The signatures are written as makelong() returns them, low byte first: a central header begins
// with the bytes 50 4B 01 02 in the file and reads back as 0x02014B50.
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kEndSig = 0x06054B50;
// These are the sizes of the fixed parts; the name, extra field and comment follow at lengths
// stated inside them. The last field of a central header is the four-byte offset at 42, which
// makes 46, and that of the end record is the comment length at 20, which makes 22.
constexpr size_t kCentralHdr = 46;
constexpr size_t kLocalHdr = 30;
constexpr size_t kEndHdr = 22;
constexpr unsigned kHostVms = 2;

// Indexed by the method number, so the order matters. There are eleven entries, 0 to 10, and
// store_info() tests for at most 10 before it looks a name up here.
const char* const kMethodNames[] = {"store",   "shrink",   "reduce",   "reduce",    "reduce",     "reduce",
                                    "implode", "tokenize", "deflate",  "deflate64", "DCL implode"};

const char kTransferNote[] =
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled UnZip properly)\n";

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of p: 34 12 gives 0x1234. The caller must have checked that two bytes are there.
uint16_t makeword(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The casts come before the shifts; without them a top byte of 0x80 or more would be shifted into
// the sign bit of an int.
uint32_t makelong(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Reads exactly n bytes at the archive position; false at its end. A read
// the card refuses ends the run.
bool ReadAt(UzGlobals& G, long lOffset, void* p, size_t n) {
  // The archive has one descriptor and one file position, shared with MemberInput, so each reader
  // seeks before it reads. A negative offset, which a negative extra_bytes can produce in the
  // callers, is answered with false like a read past the end.
  if (lOffset < 0 || vx::lseek(G.zipfd, lOffset, SEEK_SET) != lOffset) return false;
  size_t ulGot = 0;
  // A single read may deliver less than was asked for, so the loop goes on until n bytes are there
  // or a read gives none. With n of 0 it reads nothing and succeeds.
  while (ulGot < n) {
    const ssize_t r = vx::read(G.zipfd, static_cast<uint8_t*>(p) + ulGot, n - ulGot);
    if (r < 0) {
      G.Info(true, "error:  zipfile read error\n");
      throw UzAbort{PK_BADERR};
    }
    if (r == 0) return false;
    ulGot += static_cast<size_t>(r);
  }
  return true;
}

// An empty include list selects every name, and an exclude pattern overrides an include. With
// bMark the loops run through all patterns, so that each one that matches is marked for
// ReportUnmatched(); without it they stop at the first hit and leave the marks alone. Exclude
// patterns are tried only on names already included, so one that fits nothing else counts as
// unmatched.
bool Selected(UzGlobals& G, const std::string& sName, bool bMark) {
  bool bIn = G.pfnames.empty();
  for (Pattern& p : G.pfnames) {
    if (match(sName.c_str(), p.sText.c_str(), G.C_flag != 0)) {
      bIn = true;
      if (!bMark) break;
      p.bMatched = true;
    }
  }
  if (!bIn) return false;
  bool bOut = false;
  for (Pattern& p : G.pxnames) {
    if (match(sName.c_str(), p.sText.c_str(), G.C_flag != 0)) {
      bOut = true;
      if (!bMark) break;
      p.bMatched = true;
    }
  }
  return !bOut;
}

namespace {

// One character of the pattern at p against c; p is advanced past it.
// -1 for a broken bracket expression.
int MatchOne(const uint8_t*& p, unsigned c, bool bIc) {
  // Folds the ASCII letters alone; bytes from 128 up must be equal even when case is ignored.
  auto low = [bIc](unsigned x) { return bIc && x >= 'A' && x <= 'Z' ? x + 32 : x; };
  const unsigned pc = *p++;
  if (pc == '?') return 1;
  if (pc == '[') {
    const bool bNeg = *p == '!' || *p == '^';
    if (bNeg) ++p;
    const uint8_t* q = p;
    bool bHit = false;
    // A ']' directly after the bracket or its negation is an ordinary member and does not close
    // the set: "[]a]" matches ']' or 'a'. The zero test keeps an unclosed set from running past
    // the end of the pattern.
    for (; *q != 0 && (*q != ']' || q == p); ++q) {
      unsigned a = *q;
      if (a == '\\' && q[1] != 0) a = *++q;
      // A '-' makes a range only when something other than ']' follows it, so "[a-]" matches 'a'
      // or '-'. After a range q stands on its upper bound and the loop's own step moves past it.
      if (q[1] == '-' && q[2] != 0 && q[2] != ']') {
        // Both bounds are folded along with the character: with case ignored, "[A-F]" becomes 'a'
        // to 'f' and accepts 'c' as well as 'C'.
        if (low(a) <= low(c) && low(c) <= low(q[2])) bHit = true;
        q += 2;
      } else if (low(a) == low(c)) {
        bHit = true;
      }
    }
    if (*q != ']') return -1;
    p = q + 1;
    return bHit != bNeg ? 1 : 0;
  }
  unsigned lit = pc;
  // A backslash makes the next character literal, so "\*" matches a star. As the last character of
  // the pattern it stands for itself.
  if (pc == '\\' && *p != 0) lit = *p++;
  return low(lit) == low(c) ? 1 : 0;
}

// Globbing with the one-star backtrack: a mismatch goes back to the last
// "*" and lets it take one more character, so the work stays bounded by
// the product of the two lengths whatever the pattern.
bool recmatch(const uint8_t* p, const uint8_t* s, bool bIc) {
  // pStar is the pattern just after the last star, sStar the text position up to which that star
  // has swallowed. For "*ab" against "aab" the first try matches 'a' and fails on the second 'a';
  // sStar moves to 1, the pattern restarts at "ab", and both run out together.
  const uint8_t* pStar = nullptr;
  const uint8_t* sStar = nullptr;
  for (;;) {
    if (*p == '*') {
      while (*p == '*') ++p;
      // A star at the end of the pattern takes the whole rest. A slash gets no special treatment
      // in the matcher, so a star also runs across directory separators.
      if (*p == 0) return true;
      pStar = p;
      sStar = s;
      continue;
    }
    // Stars were skipped above before this test, which is why "a*" still matches "a". With the
    // text used up, a pattern that has characters left cannot match.
    if (*s == 0) return *p == 0;
    // MatchOne() moves its pointer even when the character does not fit, so it works on a copy and
    // p advances only on a match.
    const uint8_t* pNext = p;
    // A used-up pattern with text left counts as a mismatch, not as the end, so that an earlier
    // star can take more: "*a" against "aba" first ends at the first 'a' and succeeds only after
    // going back.
    const int r = *p == 0 ? 0 : MatchOne(pNext, *s, bIc);
    if (r < 0) return false;
    if (r == 1) {
      p = pNext;
      ++s;
      continue;
    }
    if (pStar == nullptr) return false;
    p = pStar;
    s = ++sStar;
  }
}

// Together with the limit on the text this caps the product that bounds recmatch(). Longer input
// is not cut but simply fails to match.
constexpr size_t kPatternMax = 1024;

}  // namespace

bool match(const char* pcString, const char* pcPattern, bool bIgnoreCase) {
  if (pcString == nullptr || pcPattern == nullptr) return false;
  if (strlen(pcPattern) > kPatternMax || strlen(pcString) > kPathMax + 1) return false;
  return recmatch(reinterpret_cast<const uint8_t*>(pcPattern), reinterpret_cast<const uint8_t*>(pcString),
                  bIgnoreCase);
}

// Tells whether a pattern needs a directory scan in do_wild(). An escaped wildcard does not count:
// "a\*" is a plain name here, while "a\*?" is wild because of its last character.
bool iswild(const char* pcPattern) {
  for (const char* p = pcPattern; *p != '\0'; ++p) {
    if (*p == '\\' && p[1] != '\0') {
      ++p;
      continue;
    }
    if (*p == '?' || *p == '*' || *p == '[') return true;
  }
  return false;
}

// The register is kept inverted between calls, and inverting on entry and on exit lets calls be
// chained: start with 0 and pass each result to the next piece, as flush() does. A null pointer
// gives back 0, the starting value. Inside this namespace the function hides zlib's function of
// the same name.
uint32_t crc32(uint32_t ulCrc, const uint8_t* p, size_t n) {
  if (p == nullptr) return 0;
  return ~host::crc32Register(~ulCrc, p, n);
}

// Makes names and comments fit for the console: a control byte becomes '^' and the character 64
// higher, so a newline (10) shows as "^J". The result can be twice as long as the input. It is
// meant for display; names used to open files do not go through it.
std::string fnfilter(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c < 32) {
      o.push_back('^');
      o.push_back(static_cast<char>(c + 64));
    } else {
      o.push_back(static_cast<char>(c));
    }
  }
  return o;
}

namespace {

// Code page 850 to ISO 8859-1 for the bytes 128 to 255 of names from
// MS-DOS and OS/2 hosts; the box-drawing and block characters, which
// Latin-1 lacks, become '+', '-', '|' and '_'.
const uint8_t kOem2Iso[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x66,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x5F, 0x5F, 0x5F, 0x7C, 0x2B, 0xC1, 0xC2, 0xC0, 0xA9, 0x2B, 0x7C, 0x2B, 0x2B, 0xA2, 0xA5, 0x2B,
    0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0xE3, 0xC3, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE, 0xCF, 0x2B, 0x2B, 0x5F, 0x5F, 0xA6, 0xCC, 0x5F,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x5F, 0xA0,
};

}  // namespace

// The name of a host that stores it in code page 850, in Latin-1.
void oem2iso(std::string* ps) {
  // One byte is replaced by one byte, so the length stays the same, and the bytes below 128 are
  // equal in both sets.
  for (char& c : *ps) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 128) c = static_cast<char>(kOem2Iso[u - 128]);
  }
}

// Latin-1 text in code page 850: the second try of a password.
std::string str2oem(const std::string& s) {
  std::string o = s;
  for (char& c : o) {
    const auto u = static_cast<unsigned char>(c);
    // Besides being equal in both sets, the low bytes must be left out of the search: the table
    // maps many box characters to '+', '-' or '_', and a plain '+' in a password would otherwise
    // turn into one of those.
    if (u < 128) continue;
    // The table is searched backwards, from value to index, and the first hit at index i gives the
    // byte 128 + i. A byte that the table does not hold stays as it is.
    for (unsigned i = 0; i < 128; ++i)
      if (kOem2Iso[i] == u) {
        c = static_cast<char>(128 + i);
        break;
      }
  }
  return o;
}

namespace {

// The traditional encryption's key schedule.
void update_keys(UzGlobals& G, uint8_t c) {
  // The order is fixed: the second key uses the new first key, and the third uses the top byte of
  // the new second key. c must be the plain byte, not the encrypted one. The CRC register is used
  // raw here, without the inversions of crc32().
  G.keys[0] = host::crc32Register(G.keys[0], &c, 1);
  G.keys[1] = (G.keys[1] + (G.keys[0] & 0xFF)) * 134775813u + 1;
  const uint8_t b = static_cast<uint8_t>(G.keys[1] >> 24);
  G.keys[2] = host::crc32Register(G.keys[2], &b, 1);
}
uint8_t decrypt_byte(const UzGlobals& G) {
  // This only reads the keys; the stream moves on in update_keys(), so the two are called in turn
  // for each byte. t is at most 65535, and 65535 * 65534 still fits in 32 unsigned bits.
  const unsigned t = (G.keys[2] & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}
void init_keys(UzGlobals& G, const std::string& sPwd) {
  // The keys start from the same three values for each password, so a failed try leaves nothing
  // behind for the next one.
  G.keys[0] = 305419896u;
  G.keys[1] = 591751049u;
  G.keys[2] = 878082192u;
  for (unsigned char c : sPwd) update_keys(G, c);
}
// True when the password fits the header; the keys are then ready for the
// member's data.
bool testp(UzGlobals& G, const std::string& sPwd, const uint8_t* pHeader, const MemberInfo& m) {
  init_keys(G, sPwd);
  uint8_t b = 0;
  // The twelve bytes go through the keys like member data. That is what leaves the keys in the
  // right state for the first data byte, so nothing may touch them between a successful test and
  // the first MemberInput::Read().
  for (int i = 0; i < 12; ++i) {
    b = static_cast<uint8_t>(pHeader[i] ^ decrypt_byte(G));
    update_keys(G, b);
  }
  // The last header byte is the check: the top byte of the CRC (0x12 for 0x12345678), or of the
  // DOS time when flag bit 3 says that the CRC was written after the data. One byte lets about one
  // wrong password in 256 through; such a member then fails on its data or its CRC.
  const uint8_t want = m.bExtHeader ? static_cast<uint8_t>(m.usDosTime >> 8) : static_cast<uint8_t>(m.ulCrc >> 24);
  return b == want;
}

// Member input: up to n bytes of the member's remaining compressed data,
// decrypted when the member is.
class MemberInput {
 public:
  // lStart and lSize describe the data alone; for an encrypted member the caller has already taken
  // off the 12-byte header. The keys live in G, not here, so only one encrypted member can be read
  // at a time.
  MemberInput(UzGlobals& G, long lStart, long lSize, bool bDecrypt)
      : m_G(G), m_lPos(lStart), m_lLeft(lSize), m_bDecrypt(bDecrypt) {}
  size_t Read(uint8_t* p, size_t n) {
    // Limited to what the member still has, so a decoder that asks for a full buffer does not get
    // bytes of the next header. A result of 0 is the end of input for the callers.
    const size_t ulWant = static_cast<size_t>(std::min<long>(m_lLeft, static_cast<long>(n)));
    if (ulWant == 0) return 0;
    if (vx::lseek(m_G.zipfd, m_lPos, SEEK_SET) != m_lPos) return 0;
    const ssize_t r = vx::read(m_G.zipfd, p, ulWant);
    if (r < 0) {
      m_G.Info(true, "error:  zipfile read error\n");
      throw UzAbort{PK_BADERR};
    }
    const size_t ulGot = static_cast<size_t>(r);
    m_lPos += static_cast<long>(ulGot);
    m_lLeft -= static_cast<long>(ulGot);
    // Fewer bytes than asked for means that the file itself gave out. The extractor uses this to
    // tell a truncated archive from damaged data.
    if (ulGot < ulWant) m_bShort = true;
    if (m_bDecrypt)
      for (size_t i = 0; i < ulGot; ++i) {
        // Decrypted in place, and the keys are fed with the plain byte just produced. The stream
        // cannot be rewound, so the data must be read once and in file order.
        p[i] = static_cast<uint8_t>(p[i] ^ decrypt_byte(m_G));
        update_keys(m_G, p[i]);
      }
    return ulGot;
  }
  long Left() const { return m_lLeft; }
  bool Short() const { return m_bShort; }

 private:
  UzGlobals& m_G;
  long m_lPos;
  long m_lLeft;
  bool m_bDecrypt;
  bool m_bShort = false;
};

// The full verb for messages of the form "invalid compressed data to inflate"; Verb() below gives
// the stem for the progress line.
const char* DecoderName(const MemberInfo& m) {
  if (m.usMethod == 1) return "unshrink";
  if (m.usMethod == 6) return "explode";
  return m.usMethod == 8 || m.usMethod == 9 ? "inflate" : "extract";
}

// A stem to which the format "%8sing" adds its ending: "inflat" becomes "inflating" and "explod"
// becomes "exploding".
const char* Verb(const UzGlobals& G, const MemberInfo& m) {
  if (G.tflag) return "test";
  if (m.usMethod == 1) return "unshrink";
  if (m.usMethod == 6) return "explod";
  return m.usMethod == 8 || m.usMethod == 9 ? "inflat" : "extract";
}

// The compressed blocks of a member's extra field that a test checks:
// OS/2 extended attributes, access lists, NT security descriptors and the
// BeOS and AtheOS attributes. Each holds its uncompressed size, then
// (after a version or flag byte for some) the method, the CRC and the
// data. A result code; the message follows the member's progress line.
constexpr uint32_t kEaMax = 16u << 20;  // what one block may decode to

int TestExtraField(UzGlobals& G, const MemberInfo& m) {
  const std::vector<uint8_t>& ef = m.extra;
  // In quiet mode no progress line has named the member, so each message has to begin with the
  // name.
  auto lead = [&] {
    if (G.qflag) G.Info(false, "%-22s ", fnfilter(m.sName).c_str());
  };
  size_t i = 0;
  // Each block has a two-byte id, a two-byte length and its data. One to three bytes left over at
  // the end cannot hold a block header and are ignored.
  while (i + 4 <= ef.size()) {
    const unsigned uId = makeword(&ef[i]), uLen = makeword(&ef[i + 2]);
    const size_t ulLeft = ef.size() - i - 4;
    if (uLen > ulLeft) {
      lead();
      G.Info(false, "bad extra-field entry:\n      EF block length (%u bytes) exceeds remaining EF data (%u bytes)\n",
             uLen, static_cast<unsigned>(ulLeft));
      return PK_ERR;
    }
    const uint8_t* p = &ef[i + 4];
    // i is moved to the next block before the switch, so that a "continue" there skips this one: a
    // block of 20 bytes at 0 leaves i at 24. p still points to the current data.
    i += 4 + uLen;
    // Where the method field begins: behind the four-byte size, or at 5 when a version or flag
    // byte comes between.
    size_t ulOff = 0;
    switch (uId) {
      case 0x0009:  // OS/2 extended attributes
      case 0x4C41:  // access list
        ulOff = 4;
        break;
      case 0x4453:  // NT security descriptor, with its version
        if (uLen >= 5 && p[4] != 0) {
          lead();
          G.Info(false, " unsupported NTSD EAs version %d\n", p[4]);
          return PK_WARN;
        }
        ulOff = 5;
        break;
      case 0x6542:  // BeOS
      case 0x7441:  // AtheOS: flag 1 marks the data as stored plainly
        // Plainly stored data whose size fills the rest of the block carries no method or CRC to
        // test, so the block is passed over.
        if (uLen >= 5 && (p[4] & 1) && makelong(p) == uLen - 5u) continue;
        ulOff = 5;
        break;
      default:
        continue;
    }
    // Behind ulOff there must be two bytes of method and four of CRC; with an offset of 5 the
    // block needs at least 11 bytes. The reads below rely on this, and so does the subtraction for
    // ulData, which would wrap around otherwise.
    if (uLen < ulOff + 6) {
      lead();
      G.Info(false, " compressed EA data missing (%d bytes)%s", static_cast<int>(uLen) - static_cast<int>(ulOff), "\n");
      return PK_ERR;
    }
    const uint32_t ulSize = makelong(p);
    const unsigned uMethod = makeword(p + ulOff);
    const uint32_t ulWantCrc = makelong(p + ulOff + 2);
    const uint8_t* pData = p + ulOff + 6;
    const size_t ulData = uLen - ulOff - 6;
    // The size comes from the archive and can claim up to 4 GiB, so it is held to 16 MiB before
    // the buffer is allocated.
    if (ulSize > kEaMax) {
      lead();
      G.Info(false, " out of memory while inflating EAs\n");
      return PK_MEM;
    }
    std::vector<uint8_t> out(ulSize);
    bool bOk = false;
    if (uMethod == 0) {
      // Equal sizes are what keeps the copy inside both buffers. A block of size 0 skips memcpy,
      // as an empty vector may have no buffer to point to.
      bOk = ulData == ulSize;
      if (bOk && ulSize) memcpy(out.data(), pData, ulSize);
    } else if (uMethod == 8) {
      z_stream zs{};
      // The negative window size tells zlib that the stream has no header or checksum of its own,
      // which is why the CRC is compared separately below.
      if (inflateInit2(&zs, -15) != Z_OK) {
        lead();
        G.Info(false, " out of memory while inflating EAs\n");
        return PK_MEM;
      }
      zs.next_in = const_cast<Bytef*>(pData);
      zs.avail_in = static_cast<uInt>(ulData);
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(ulSize);
      // The whole input and an output buffer of the declared size are there at once, so one call
      // must finish the stream. Data that decodes to more than ulSize does not reach the stream
      // end, and data that decodes to less fails on total_out.
      const int zr = inflate(&zs, Z_FINISH);
      bOk = zr == Z_STREAM_END && zs.total_out == ulSize;
      inflateEnd(&zs);
    } else {
      lead();
      G.Info(false, " unknown compression method for EAs (%u)\n", uMethod);
      return PK_ERR;
    }
    if (!bOk) {
      lead();
      G.Info(false, " invalid compressed data for EAs\n");
      return PK_ERR;
    }
    if (crc32(0, out.data(), out.size()) != ulWantCrc) {
      lead();
      G.Info(false, " bad CRC for extended attributes\n");
      return PK_ERR;
    }
  }
  return PK_OK;
}

// Decompresses the member into flush; the member's result.
int extract_or_test_member(UzGlobals& G, MemberInfo& m, MemberInput& in) {
  // When a file is written the message shows the name on disk, which mapping or a rename may have
  // changed; a test or console output shows the member's own name.
  const std::string sShown = fnfilter(G.tflag || G.cflag ? m.sName : G.sFilename);
  if (G.qflag == 0) {
    const char* pcMark = "";
    if (G.aflag && !G.tflag && !G.cflag) pcMark = m.ulUcsize == 0 ? "[empty] " : m.bTextfile ? "[text]  " : "[binary]";
    G.Info(false, "%8sing: %-22s  %s%s", Verb(G, m), sShown.c_str(), pcMark, "");
  }
  // flush() adds to these fields from call to call, so they must be cleared before a member's
  // first byte. A CRC or CR state left from the previous member would spoil this one.
  G.ulCrc32val = 0;
  G.ullOutWritten = 0;
  G.bSizeExceeded = false;
  G.bLastCR = false;
  G.bDiskFull = false;
  int error = PK_OK;
  bool bBadData = false;
  if (m.usMethod == 0) {
    for (;;) {
      G.CheckStop();
      const size_t n = in.Read(G.inbuf.data(), kInBufSize);
      if (n == 0) break;
      if (flush(G, G.inbuf.data(), n, false) != PK_OK) break;
    }
    // Input left over although the output did not stop the loop means that the archive ended
    // early. This is only a warning, but the CRC test below still applies to what was read.
    if (in.Left() > 0 && !G.bDiskFull && !G.bSizeExceeded) {
      G.Info(true, "warning:  %s is probably truncated\n", sShown.c_str());
      error = PK_WARN;
    }
  } else if (m.usMethod == 9 || m.usMethod == 1 || m.usMethod == 6) {
    // These decoders get their input through a function and a context pointer, so the limit on
    // length and the decryption in MemberInput::Read() hold for them as well.
    const DecoderInput di{[](void* pCtx, uint8_t* p, size_t n) { return static_cast<MemberInput*>(pCtx)->Read(p, n); },
                          &in};
    const int r = m.usMethod == 9   ? inflate64(G, di)
                  : m.usMethod == 1 ? unshrink(G, di, m.ulUcsize)
                                    : explode(G, di, m.usFlags, m.ulUcsize);
    if (r == PK_MEM) {
      if (G.qflag == 0 && !G.bSol) G.Info(false, "\n");
      G.Info(true, "  error:  %s%s %s\n", "not enough memory to ", DecoderName(m),
             sShown.c_str());
      return PK_MEM;
    }
    if (r != PK_OK) {
      if (in.Short()) {
        if (G.qflag == 0 && !G.bSol) G.Info(false, "\n");
        G.Info(true, "warning:  %s is probably truncated\n", sShown.c_str());
      }
      bBadData = true;
    }
  } else {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
      G.Info(true, "  error:  %s%s %s\n", "not enough memory to ", "inflate", sShown.c_str());
      return PK_MEM;
    }
    int zr = Z_OK;
    bool bEnd = false;
    while (!bEnd) {
      G.CheckStop();
      // The buffer is refilled only when zlib has used all of it, since next_in points into it and
      // a refill would overwrite bytes not yet decoded.
      if (zs.avail_in == 0) {
        const size_t n = in.Read(G.inbuf.data(), kInBufSize);
        zs.next_in = G.inbuf.data();
        zs.avail_in = static_cast<uInt>(n);
        if (n == 0) {
          // The member's data ended inside the stream; before its size, the
          // archive itself ends early.
          if (in.Short()) {
            if (G.qflag == 0 && !G.bSol) G.Info(false, "\n");
            G.Info(true, "warning:  %s is probably truncated\n", sShown.c_str());
          }
          bBadData = true;
          break;
        }
      }
      // The full output buffer is offered in each round, so whatever a round produced must be
      // flushed before the next. The amount is the buffer size less what zlib left free.
      zs.next_out = G.outbuf.data();
      zs.avail_out = static_cast<uInt>(kOutBufSize);
      zr = inflate(&zs, Z_NO_FLUSH);
      if (zr == Z_MEM_ERROR) {
        inflateEnd(&zs);
        if (G.qflag == 0 && !G.bSol) G.Info(false, "\n");
        G.Info(true, "  error:  %s%s %s\n", "not enough memory to ", "inflate", sShown.c_str());
        return PK_MEM;
      }
      // Z_BUF_ERROR only says that no progress was possible, and the next round supplies more
      // input. If there is none, the empty read above ends the loop.
      if (zr != Z_OK && zr != Z_STREAM_END && zr != Z_BUF_ERROR) {
        bBadData = true;
        break;
      }
      const size_t ulOut = kOutBufSize - zs.avail_out;
      // A failing flush() just leaves the loop; it has set bDiskFull or bSizeExceeded, and these
      // decide the result below, after inflateEnd() has released zlib's state.
      if (ulOut > 0 && flush(G, G.outbuf.data(), ulOut, false) != PK_OK) break;
      if (zr == Z_STREAM_END) bEnd = true;
    }
    inflateEnd(&zs);
  }
  // Tested before the bad-data cases: a decoder stopped by a full disk also returns an error, and
  // the member would otherwise be reported as corrupt.
  if (G.bDiskFull) return PK_DISK;
  if (bBadData || G.bSizeExceeded) {
    if (G.qflag == 0 && !G.bSol) G.Info(false, "\n");
    G.Info(true, "  error:  %s%s %s\n", "invalid compressed data to ", DecoderName(m),
           sShown.c_str());
    return PK_ERR;
  }
  // flush() stops counting at the declared size, so a difference here means too little output.
  // Stored members are left out because their shortfall was already reported as truncation.
  if (G.ullOutWritten != m.ulUcsize && m.usMethod != 0) {
    // A stream that ends short of the declared size is bad data too.
    if (G.qflag == 0 && !G.bSol) G.Info(false, "\n");
    G.Info(true, "  error:  %s%s %s\n", "invalid compressed data to ", DecoderName(m), sShown.c_str());
    return PK_ERR;
  }
  if (G.ulCrc32val != m.ulCrc) {
    if (G.qflag == 0 || G.tflag) {
      if (G.qflag) G.Info(true, "%-22s ", sShown.c_str());
      G.Info(true, " bad CRC %08lx  (should be %08lx)\n", static_cast<unsigned long>(G.ulCrc32val),
             static_cast<unsigned long>(m.ulCrc));
    }
    if (m.bEncrypted) G.Info(true, "    (may instead be incorrect password)\n");
    return PK_ERR;
  }
  if (G.tflag) {
    const int r = TestExtraField(G, m);
    if (r != PK_OK) return std::max(error, r);
    if (G.qflag == 0) G.Info(false, " OK\n");
  }
  return error;
}

// Whether this member can be processed; fills the derived flags.
bool store_info(UzGlobals& G, MemberInfo& m) {
  // The low byte holds the version times ten, so 21 is 2.1 and 42 is 4.2, the limits that the
  // message prints. The high byte is masked off.
  const unsigned uNeed = m.usVersionNeeded & 0xFF;
  const bool bVms = m.uHostNum == kHostVms;
  if (uNeed > (bVms ? 42u : 21u)) {
    if (!G.qflag)
      G.Info(true, "   skipping: %-22s  need %s compat. v%u.%u (can do v%u.%u)\n", fnfilter(m.sName).c_str(),
             bVms ? "VMS" : "PK", uNeed / 10, uNeed % 10, bVms ? 4u : 2u, bVms ? 2u : 1u);
    return false;
  }
  // This list must match the branches of extract_or_test_member(). There, everything that is not
  // 0, 1, 6 or 9 goes to zlib's inflate, so a method added here alone would be decoded as deflate.
  if (m.usMethod != 0 && m.usMethod != 1 && m.usMethod != 6 && m.usMethod != 8 && m.usMethod != 9) {
    if (!G.qflag) {
      if (m.usMethod <= 10)
        G.Info(true, "   skipping: %-22s  `%s' method not supported\n", fnfilter(m.sName).c_str(),
               kMethodNames[m.usMethod]);
      else
        G.Info(true, "   skipping: %-22s  unsupported compression method %u\n", fnfilter(m.sName).c_str(),
               m.usMethod);
    }
    return false;
  }
  // The question is skipped in a test and when everything is to be overwritten. No input, or an
  // answer that does not begin with y, makes the caller count the member as skipped.
  if (bVms && !G.tflag && G.overwrite_mode != UzGlobals::kAlways) {
    G.Info(false, "\n%s:  stored in VMS format.  Extract anyway? (y/n) ", fnfilter(m.sName).c_str());
    char ac[10];
    if (!G.Input(ac, sizeof ac) || (ac[0] != 'y' && ac[0] != 'Y')) return false;
  }
  // ProcessMember() and testp() rely on these flags, so this function must have accepted the
  // member before they run. With aflag 1 a member is text when bit 0 of its internal attributes
  // says so; with 2 each member is.
  m.bEncrypted = (m.usFlags & 1) != 0;
  m.bExtHeader = (m.usFlags & 8) != 0;
  m.bTextfile = G.aflag == 2 || (G.aflag == 1 && (m.usIntAttr & 1) != 0);
  return true;
}

}  // namespace

// Reads the entry at *plPos. 1 means that it was read and *plPos moved to the next; 0 that no
// central header begins there, the normal end of the directory; -1 that the entry is damaged. The
// position moves only on success, so CheckDirEnd() can look for the end record exactly where the
// walk stopped. bReport is off for a first pass, so that its warnings do not appear twice.
int get_cdir_ent(UzGlobals& G, long* plPos, MemberInfo* pm, bool bReport) {
  uint8_t h[kCentralHdr];
  if (!ReadAt(G, *plPos, h, sizeof h) || makelong(h) != kCentralSig) return 0;
  MemberInfo& m = *pm;
  m.usVersionMadeBy = makeword(h + 4);
  m.usVersionNeeded = makeword(h + 6);
  m.usFlags = makeword(h + 8);
  m.usMethod = makeword(h + 10);
  m.usDosTime = makeword(h + 12);
  m.usDosDate = makeword(h + 14);
  m.ulCrc = makelong(h + 16);
  m.ulCsize = makelong(h + 20);
  m.ulUcsize = makelong(h + 24);
  const uint16_t usNameLen = makeword(h + 28), usExtraLen = makeword(h + 30), usCommentLen = makeword(h + 32);
  m.usDiskStart = makeword(h + 34);
  m.usIntAttr = makeword(h + 36);
  m.ulExtAttr = makelong(h + 38);
  m.ulOffset = makelong(h + 42);
  // The high byte names the host system and the low byte the version: 0x031E is host 3, version
  // 30. Host numbers above 31 are all taken as 31.
  m.uHostNum = std::min<unsigned>(m.usVersionMadeBy >> 8, 31u);
  m.uHostVer = m.usVersionMadeBy & 0xFF;
  // Unix hosts keep the file mode in the upper 16 bits of the attributes; zero there is taken as
  // having none.
  m.bHasUnixAttr = (m.ulExtAttr >> 16) != 0;
  // A volume label of an MS-DOS or FAT host.
  m.bVolLabel = (m.uHostNum == 0 || m.uHostNum == 14) && (m.ulExtAttr & 0x08) != 0;
  long lPos = *plPos + static_cast<long>(kCentralHdr);
  const long lEnd = G.ziplen;
  // The name must lie inside the file before a string of that length is filled. The extra field
  // and the comment are tested in the same way further down.
  if (lPos + usNameLen > lEnd) {
    if (bReport) G.Info(true, "%s:  bad filename length (%s)\n", "error", "central");
    return -1;
  }
  std::string sName(usNameLen, '\0');
  if (!ReadAt(G, lPos, sName.data(), usNameLen)) return -1;
  // Moves by the length in the header, not by that of the name kept: the name may be cut below,
  // but the extra field still begins after the full one.
  lPos += usNameLen;
  if (sName.size() > kPathMax) {
    if (bReport) G.Info(true, "warning:  filename too long--truncating.\n");
    sName.resize(kPathMax);
    // This flag is set here but not cleared, so a caller that looks at it must pass a fresh
    // MemberInfo for each entry. Extraction refuses members that carry it.
    m.bNameTooLong = true;
  }
  // A name holds no zero byte: what follows one is not part of it.
  sName.resize(strnlen(sName.c_str(), sName.size()));
  // Kept before the conversion and the lowering, because ProcessMember() compares it with the name
  // in the local header, which has been through neither.
  m.sRawName = sName;
  const bool bUnixZip = m.bHasUnixAttr && (m.uHostVer == 25 || m.uHostVer == 26 || m.uHostVer == 40);
  if ((m.uHostNum == 0 && !bUnixZip) || m.uHostNum == 6 || (m.uHostNum == 11 && m.uHostVer == 50)) oem2iso(&sName);
  // -L lowers the names of the hosts that store them in one case, -LL
  // every name.
  constexpr unsigned kMonocase[] = {0, 2, 4, 9, 10, 15, 17};
  m.bLcflag = G.L_flag > 1 || (G.L_flag == 1 && std::find(std::begin(kMonocase), std::end(kMonocase), m.uHostNum) !=
                                                     std::end(kMonocase));
  if (m.bLcflag)
    for (char& c : sName) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // A label whose ninth character is a dot loses it.
  if (m.bVolLabel && sName.size() > 8 && sName[8] == '.') sName.erase(8, 1);
  m.sName = std::move(sName);
  m.extra.clear();
  if (lPos + usExtraLen > lEnd) {
    if (bReport) G.Info(true, "warning:  extra field too long (%d).  Ignoring...\n", usExtraLen);
  } else {
    m.extra.resize(usExtraLen);
    if (usExtraLen && !ReadAt(G, lPos, m.extra.data(), usExtraLen)) return -1;
  }
  lPos += usExtraLen;
  if (lPos + usCommentLen > lEnd) {
    if (bReport) G.Info(true, "%s:  bad file comment length\n", "central");
    return -1;
  }
  m.sComment.assign(usCommentLen, '\0');
  if (usCommentLen && !ReadAt(G, lPos, m.sComment.data(), usCommentLen)) return -1;
  *plPos = lPos + usCommentLen;
  return 1;
}

namespace {

// The space the selected members need against the free space where they
// go: a card too small for the archive is refused before a byte is
// written.
int CheckFreeSpace(UzGlobals& G, long lCdir) {
  // Summed in 64 bits, since a few members with 32-bit sizes can pass 4 GiB together.
  uint64_t ullNeed = 0;
  long lPos = lCdir;
  MemberInfo m;
  // Walks the directory once before the extraction does. The count is bounded at 1,048,576
  // entries, and a damaged entry just ends the sum; the real pass reports it.
  for (unsigned long ul = 0; ul < 65536u * 16; ++ul) {
    const int r = get_cdir_ent(G, &lPos, &m, false);
    if (r <= 0) break;
    // Directories need no data space. Patterns are not marked here, which leaves the marks to the
    // extraction pass. Files that would be overwritten are not set off against the sum.
    if (!m.sName.empty() && m.sName.back() != '/' && Selected(G, m.sName, false)) ullNeed += m.ulUcsize;
  }
  const char* pcDir = G.bExdirSet ? G.sExdir.c_str() : ".";
  const int fd = vx::open(pcDir, O_RDONLY, 0);
  if (fd < 0) return PK_OK;  // a missing directory is made later; its volume is asked then
  unsigned long ulFree = 0;
  const int r = vx::ioctl(fd, FIONFREE, reinterpret_cast<intptr_t>(&ulFree));
  vx::close(fd);
  // If the volume cannot tell its free space the extraction goes ahead; the check refuses only on
  // a known shortage.
  if (r != 0 || ullNeed <= ulFree) return PK_OK;
  G.Info(true, "error:  %s needs %llu bytes, only %lu bytes free\n", G.sZipfn.c_str(),
         static_cast<unsigned long long>(ullNeed), ulFree);
  return PK_DISK;
}

// One selected member: local header, password, name, output and data.
int ProcessMember(UzGlobals& G, MemberInfo& m, unsigned long ulFileNum, int* piErrorSoFar) {
  // flush() takes the size limit and the text flag from pInfo, so it must be set before any data
  // flows. It points into the caller's block and is valid no longer than that block.
  G.pInfo = &m;
  G.CheckStop();
  uint8_t h[kLocalHdr];
  // Offsets in the directory count from where the archive originally began. With 512 bytes put in
  // front of it, extra_bytes is 512 and a member at offset 0 is looked for at 512.
  long lLocal = static_cast<long>(m.ulOffset) + G.extra_bytes;
  if (lLocal < 0) {
    G.Info(true, "error [%s]:  attempt to seek before beginning of zipfile\n%s", G.sZipfn.c_str(), kTransferNote);
    return PK_BADERR;
  }
  bool bSig = ReadAt(G, lLocal, h, sizeof h) && makelong(h) == kLocalSig;
  if (!bSig) {
    G.Info(true, "file #%lu:  bad zipfile offset (%s):  %ld\n", ulFileNum, "local header sig",
           static_cast<long>(m.ulOffset));
    // A first member that is not where the correction says: try without
    // it, and a later one with the correction put back.
    bool bRetry = false;
    if (ulFileNum == 1 && G.extra_bytes != 0) {
      G.old_extra_bytes = G.extra_bytes;
      G.extra_bytes = 0;
      bRetry = true;
    } else if (G.extra_bytes == 0 && G.old_extra_bytes != 0) {
      G.extra_bytes = G.old_extra_bytes;
      G.old_extra_bytes = 0;
      bRetry = true;
    }
    if (!bRetry) return PK_ERR;
    G.Info(true, "  (attempting to re-compensate)\n");
    lLocal = static_cast<long>(m.ulOffset) + G.extra_bytes;
    bSig = ReadAt(G, lLocal, h, sizeof h) && makelong(h) == kLocalSig;
    if (!bSig) {
      G.Info(true, "file #%lu:  bad zipfile offset (%s):  %ld\n", ulFileNum, "local header sig",
             static_cast<long>(m.ulOffset));
      return PK_BADERR;
    }
  }
  const uint16_t usNameLen = makeword(h + 26), usExtraLen = makeword(h + 28);
  long lPos = lLocal + static_cast<long>(kLocalHdr);
  if (lPos + usNameLen + usExtraLen > G.ziplen) {
    G.Info(true, "file #%lu:  bad local header\n", ulFileNum);
    return PK_ERR;
  }
  int error = PK_OK;
  std::string sLocal(usNameLen, '\0');
  if (!ReadAt(G, lPos, sLocal.data(), usNameLen)) {
    G.Info(true, "file #%lu:  bad local header\n", ulFileNum);
    return PK_ERR;
  }
  if (sLocal.size() > kPathMax) sLocal.resize(kPathMax);
  sLocal.resize(strnlen(sLocal.c_str(), sLocal.size()));
  lPos += usNameLen;
  // The two copies of a name should agree. Where they differ the central one is used, since
  // selection and the checks on the name were made with it.
  if (sLocal != m.sRawName) {
    G.Info(true, "%s:  mismatching \"local\" filename (%s),\n         continuing with \"central\" filename version\n",
           fnfilter(m.sName).c_str(), fnfilter(sLocal).c_str());
    error = PK_WARN;
  }
  std::vector<uint8_t> localExtra(usExtraLen);
  if (usExtraLen && !ReadAt(G, lPos, localExtra.data(), usExtraLen)) return PK_ERR;
  // The local extra field replaces the central one when it is not empty; this is then what
  // TestExtraField() checks.
  if (!localExtra.empty()) m.extra = std::move(localExtra);
  lPos += usExtraLen;
  // Stored data takes as many bytes as the file, plus 12 for the encryption header: 100 bytes make
  // a compressed size of 112. On a mismatch the compressed size wins, and ulUcsize is rewritten
  // because flush() uses it as the output limit.
  if (m.usMethod == 0 && m.ulCsize != m.ulUcsize + (m.bEncrypted ? 12u : 0u)) {
    G.Info(true, "%s:  ucsize %lu <> csize %lu for STORED entry\n         continuing with \"compressed\" size value\n",
           fnfilter(m.sName).c_str(), static_cast<unsigned long>(m.ulUcsize), static_cast<unsigned long>(m.ulCsize));
    m.ulUcsize = m.ulCsize - (m.bEncrypted && m.ulCsize >= 12 ? 12u : 0u);
  }

  long lData = lPos;
  long lCsize = static_cast<long>(m.ulCsize);
  if (m.bEncrypted) {
    uint8_t hdr[12];
    if (lCsize < 12 || !ReadAt(G, lData, hdr, sizeof hdr)) {
      G.Info(true, "   skipping: %-22s  unable to get password\n", fnfilter(m.sName).c_str());
      return PK_ERR;
    }
    bool bOk = false;
    // A password is tried as given and then in code page 850.
    auto fits = [&](const std::string& sPwd) {
      // The second form is tried only when it differs. testp() starts the keys afresh each time
      // and the first success ends the expression, so the keys left behind belong to the password
      // that fitted.
      const std::string sOem = str2oem(sPwd);
      return testp(G, sPwd, hdr, m) || (sOem != sPwd && testp(G, sOem, hdr, m));
    };
    // A password from the command is the only one tried and nothing is asked. Otherwise the one
    // remembered from an earlier member comes first, then up to three prompts.
    if (G.bPwdArgSet) {
      bOk = fits(G.sPwdArg);
    } else if (!G.bNoPwdMore) {
      if (G.bHaveKey) bOk = fits(G.sKey);
      for (int iTry = 0; !bOk && iTry < 3; ++iTry) {
        char acPrompt[kPathMax * 2 + 40];
        if (iTry == 0)
          snprintf(acPrompt, sizeof acPrompt, "[%s] %s password: ", G.sZipfn.c_str(), fnfilter(m.sName).c_str());
        else
          snprintf(acPrompt, sizeof acPrompt, "password incorrect--reenter: ");
        char acPwd[kPwdMax + 1];
        if (G.cb.pfnPassword == nullptr || !G.cb.pfnPassword(G.cb.pCtx, acPrompt, acPwd, sizeof acPwd)) {
          G.Info(true, "   skipping: %-22s  unable to get password\n", fnfilter(m.sName).c_str());
          return PK_NOPWD;
        }
        // An empty answer gives up on encrypted members: while bNoPwdMore is set, later ones
        // neither prompt nor try the remembered password. do_seekable() forgets that password for
        // a new archive but leaves this flag set.
        if (acPwd[0] == '\0') {
          G.bNoPwdMore = true;
          break;
        }
        G.sKey = acPwd;
        G.bHaveKey = true;
        bOk = fits(G.sKey);
      }
    }
    if (!bOk) {
      G.Info(true, "   skipping: %-22s  incorrect password\n", fnfilter(m.sName).c_str());
      ++G.ulNumBadPwd;
      return std::max(error, PK_WARN);
    }
    // The header is part of the compressed size: data at 1000 with a size of 112 becomes data at
    // 1012 with a size of 100.
    lData += 12;
    lCsize -= 12;
  }

  G.bRenamed = false;
  // A working copy that the steps below and mapname() may change; m.sName stays as it was for the
  // messages.
  G.sFilename = m.sName;
  if (G.extract_flag) {
    // A cut name would be written under another name than the member's.
    if (m.bNameTooLong) {
      G.Info(true, "   skipping: %-22s  filename too long\n", fnfilter(m.sName.substr(0, 60)).c_str());
      return std::max(error, PK_WARN);
    }
    // Backslashes become separators only for host 0 and only if the name has no slash at all; with
    // a slash present they are taken as part of the name. The warning comes once per archive, the
    // raised result with each such member.
    if (m.uHostNum == 0 && G.sFilename.find('/') == std::string::npos &&
        G.sFilename.find('\\') != std::string::npos) {
      std::replace(G.sFilename.begin(), G.sFilename.end(), '\\', '/');
      if (!G.bDidBackslashWarn) {
        G.Info(true, "warning:  %s appears to use backslashes as path separators\n", G.sZipfn.c_str());
        G.bDidBackslashWarn = true;
      }
      error = std::max(error, PK_WARN);
    }
    if (!G.sFilename.empty() && (G.sFilename[0] == '/' || G.sFilename[0] == '\\')) {
      G.Info(true, "warning:  stripped absolute path spec from %s\n", fnfilter(G.sFilename).c_str());
      // All leading separators go, so "//a/b" becomes "a/b"; a name made of nothing else becomes
      // empty. This comes after the backslash conversion, so a converted leading backslash is
      // caught too.
      G.sFilename.erase(0, G.sFilename.find_first_not_of("/\\"));
      error = std::max(error, PK_WARN);
    }
    if (m.bVolLabel) {
      if (!G.qflag) G.Info(true, "   skipping: %-22s  %svolume label\n", fnfilter(m.sName).c_str(), "");
      return error;
    }
    // Runs again after a rename, since the new name has to pass mapname() and the check for an
    // existing file just like the first one.
    for (;;) {
      const int r = mapname(G, G.bRenamed);
      // The result carries two values: a warning level in the low byte, which always counts, and
      // under MPN_MASK the code that decides whether to go on.
      const int iWarn = r & 0xFF;
      const int iCode = r & MPN_MASK;
      error = std::max(error, iWarn);
      if (iCode == MPN_CREATED_DIR || iCode == MPN_INF_SKIP || iCode == MPN_VOL_LABEL) {
        if (iCode == MPN_VOL_LABEL && !G.qflag)
          G.Info(true, "   skipping: %-22s  %svolume label\n", fnfilter(m.sName).c_str(), "");
        return error;
      }
      if (iCode == MPN_NOMEM) return std::max(error, PK_MEM);
      if (iCode == MPN_ERR_SKIP || iCode == MPN_ERR_TOOLONG) return std::max(error, PK_ERR);
      // A negative result leads past the overwrite rules: the member is written unless fflag is
      // set. With 1, uflag and fflag both skip it. What remains is settled by overwrite_mode.
      // After a rename, uflag and fflag no longer apply.
      const int iNewer = check_for_newer(G, G.sFilename.c_str());
      bool bWrite = true;
      bool bAgain = false;
      if (iNewer < 0) {
        if (G.fflag && !G.bRenamed) bWrite = false;
      } else if (iNewer == 1 && (G.uflag || G.fflag) && !G.bRenamed) {
        bWrite = false;
      } else if (G.overwrite_mode == UzGlobals::kNever) {
        bWrite = false;
      } else if (G.overwrite_mode == UzGlobals::kAsk) {
        for (;;) {
          G.Info(false, "replace %s? [y]es, [n]o, [A]ll, [N]one, [r]ename: ", fnfilter(G.sFilename).c_str());
          char acAns[10];
          // Without input nobody can answer, so the rest is treated as [N]one; otherwise each
          // further member would ask in vain.
          if (!G.Input(acAns, sizeof acAns)) {
            G.Info(false, " NULL\n(assuming [N]one)\n");
            G.overwrite_mode = UzGlobals::kNever;
            bWrite = false;
            error = std::max(error, PK_WARN);
            break;
          }
          const char c = acAns[0];
          if (c == 'y' || c == 'Y') break;
          // Case matters here: 'A' and 'N' change overwrite_mode for the members that follow, and
          // for later archives too, as process_zipfiles() sets it just once. 'n' skips this member
          // alone, and 'a' is refused and asked again.
          if (c == 'A') {
            G.overwrite_mode = UzGlobals::kAlways;
            break;
          }
          if (c == 'n') {
            bWrite = false;
            break;
          }
          if (c == 'N') {
            G.overwrite_mode = UzGlobals::kNever;
            bWrite = false;
            break;
          }
          if (c == 'r' || c == 'R') {
            G.Info(false, "new name: ");
            char acName[kPathMax + 1];
            if (!G.Input(acName, sizeof acName) || acName[0] == '\0') {
              bWrite = false;
              break;
            }
            G.sFilename = acName;
            G.bRenamed = true;
            bAgain = true;
            break;
          }
          G.Info(false, "error:  invalid response [%c]\n", c);
        }
      }
      if (bAgain) continue;
      if (!bWrite) return error;
      break;
    }
    if (open_outfile(G) != PK_OK) return std::max(error, PK_ERR);
  }
  MemberInput in(G, lData, lCsize, m.bEncrypted);
  int r = extract_or_test_member(G, m, in);
  if (G.extract_flag) {
    // The output is closed whatever the decoder returned, and a failure at closing can still raise
    // the result.
    const int rc = close_outfile(G);
    r = std::max(r, rc);
  } else if (G.cflag && G.qflag == 0 && !G.bSol) {
    G.Info(false, "\n");
  }
  if (r == PK_DISK) {
    G.Info(false, "%s:  write error (disk full?).  Continue? (y/n/^C) ", fnfilter(G.sFilename).c_str());
    char acAns[10];
    // Only a lower-case y goes on to the next member. Otherwise the exception ends the run,
    // carrying the worst result so far; piErrorSoFar points to the caller's running value, so
    // earlier errors are not lost.
    if (!G.Input(acAns, sizeof acAns) || acAns[0] != 'y') {
      if (G.qflag == 0) G.Info(false, "\n");
      *piErrorSoFar = std::max(*piErrorSoFar, PK_DISK);
      throw UzAbort{std::max(*piErrorSoFar, error)};
    }
  }
  // Counts the members that reached the decoder, those with bad data included; the early returns
  // above do not count.
  ++G.ulFilesTested;
  return std::max(error, r);
}

}  // namespace

int CheckDirEnd(UzGlobals& G, unsigned long ulEntries, long lPos) {
  int error = PK_OK;
  uint8_t sig[4];
  // The record holds the number of entries in 16 bits, so the count is compared modulo 65536:
  // 70000 entries are recorded as 4464.
  if (ulEntries % 65536u != G.ecrec.usTotalEntries) {
    G.Info(true, "error:  expected central file header signature not found (file #%lu).\n%s", ulEntries + 1,
           kTransferNote);
    error = std::max(error, PK_BADERR);
  } else if (!ReadAt(G, lPos, sig, 4) || makelong(sig) != kEndSig) {
    G.Info(true, "\nnote:  didn't find end-of-central-dir signature at end of central dir.\n");
    error = std::max(error, PK_WARN);
  }
  return error;
}

int ReportUnmatched(UzGlobals& G, int error) {
  for (const Pattern& p : G.pfnames)
    if (!p.bMatched) {
      G.Info(true, "caution: filename not matched:  %s\n", p.sText.c_str());
      // An unmatched include pattern changes the result only while nothing worse than a warning
      // has happened; an unmatched exclude pattern is reported but leaves it alone. The marks come
      // from Selected() with bMark set, so this must follow the full walk.
      if (error <= PK_WARN) error = PK_FIND;
    }
  for (const Pattern& p : G.pxnames)
    if (!p.bMatched) G.Info(true, "caution: excluded filename not matched:  %s\n", p.sText.c_str());
  return error;
}

namespace {

int extract_or_test_files(UzGlobals& G) {
  int error = PK_OK;
  const long lCdir = static_cast<long>(G.ecrec.ulCdirOffset) + G.extra_bytes;
  if (G.extract_flag && !G.cflag) {
    const int r = CheckFreeSpace(G, lCdir);
    if (r != PK_OK) return r;
  }
  long lPos = lCdir;
  unsigned long ulEntries = 0;
  bool bEndReached = false;
  while (!bEndReached) {
    // The directory is read in blocks of kDirBlock entries, each processed before the next is
    // read, so a large directory is never held in memory whole. Member reads move the file
    // position, but lPos is kept apart and get_cdir_ent() seeks to it.
    std::vector<MemberInfo> block;
    block.reserve(kDirBlock);
    while (block.size() < kDirBlock) {
      MemberInfo m;
      const int r = get_cdir_ent(G, &lPos, &m);
      // A damaged entry ends the archive here. Members of the earlier blocks have been processed;
      // those gathered in this block have not.
      if (r < 0) return std::max(error, PK_BADERR);
      if (r == 0) {
        bEndReached = true;
        break;
      }
      ++ulEntries;
      block.push_back(std::move(m));
    }
    for (MemberInfo& m : block) {
      const bool bIn = Selected(G, m.sName, true);
      if (!bIn) {
        G.bSelectedAll = false;
        m.bSkip = true;
        continue;
      }
      ++G.ulSelected;
      if (!store_info(G, m)) {
        ++G.ulNumSkipped;
        m.bSkip = true;
      }
    }
    for (size_t i = 0; i < block.size(); ++i) {
      MemberInfo& m = block[i];
      if (m.bSkip) continue;
      // The number of the member in the directory, counted from 1. With 70 entries read and 6 of
      // them in this block, the first of the block is number 65.
      const unsigned long ulNum = ulEntries - block.size() + i + 1;
      error = std::max(error, ProcessMember(G, m, ulNum, &error));
    }
  }
  error = std::max(error, CheckDirEnd(G, ulEntries, lPos));
  error = ReportUnmatched(G, error);
  if (G.extract_flag) error = std::max(error, set_direc_attribs(G));

  if (G.tflag && G.qflag < 2) {
    // An unmatched pattern is no fault of the archive, so PK_FIND goes on to the lines about the
    // tested files.
    if (error > PK_WARN && error != PK_FIND) {
      G.Info(false, "At least one %serror was detected in %s.\n", "", G.sZipfn.c_str());
    } else if (error == PK_WARN) {
      G.Info(false, "At least one %serror was detected in %s.\n", "warning-", G.sZipfn.c_str());
    } else if (G.ulFilesTested == 0) {
      G.Info(false, "Caution:  zero files tested in %s.\n", G.sZipfn.c_str());
    } else if (G.bSelectedAll && G.ulNumSkipped == 0 && G.ulNumBadPwd == 0) {
      G.Info(false, "No errors detected in compressed data of %s.\n", G.sZipfn.c_str());
    } else {
      G.Info(false, "No errors detected in %s for the %lu file%s tested.\n", G.sZipfn.c_str(), G.ulFilesTested,
             G.ulFilesTested == 1 ? "" : "s");
    }
    if (G.ulNumSkipped)
      G.Info(false, "%lu file%s skipped because of unsupported compression or encoding.\n", G.ulNumSkipped,
             G.ulNumSkipped == 1 ? "" : "s");
    if (G.ulNumBadPwd)
      G.Info(false, "%lu file%s skipped because of incorrect password.\n", G.ulNumBadPwd,
             G.ulNumBadPwd == 1 ? "" : "s");
  }
  // With nothing worse than a warning, the result says instead why members were left out. Of 5
  // selected and 2 skipped, 3 were processed: if all 3 had a wrong password the result is
  // IZ_BADPWD, otherwise IZ_UNSUP for the skipped ones.
  if (error <= PK_WARN) {
    const unsigned long ulProcessed = G.ulSelected - G.ulNumSkipped;
    if (ulProcessed == 0)
      error = G.ulNumSkipped ? IZ_UNSUP : PK_FIND;
    else if (G.ulNumBadPwd == ulProcessed)
      error = IZ_BADPWD;
    else if (G.ulNumSkipped)
      error = IZ_UNSUP;
  }
  return error;
}

// The end-of-central-directory record in the last kEcRecSearch bytes.
int find_ecrec(UzGlobals& G, long lSearch) {
  const long lLen = std::min(lSearch, G.ziplen);
  if (lLen < static_cast<long>(kEndHdr)) return PK_ERR;
  std::vector<uint8_t> tail(static_cast<size_t>(lLen));
  if (!ReadAt(G, G.ziplen - lLen, tail.data(), tail.size())) return PK_EOF;
  // Searched from the end towards the front, so the last signature in the file wins. The first
  // place tried is 22 bytes before the end, where a record without a comment lies: 978 in a file
  // of 1000 bytes.
  for (long i = lLen - static_cast<long>(kEndHdr); i >= 0; --i) {
    const uint8_t* p = tail.data() + i;
    if (makelong(p) != kEndSig) continue;
    G.real_ecrec_offset = G.ziplen - lLen + i;
    G.ecrec.usThisDisk = makeword(p + 4);
    G.ecrec.usDiskStartCdir = makeword(p + 6);
    G.ecrec.usEntriesThisDisk = makeword(p + 8);
    G.ecrec.usTotalEntries = makeword(p + 10);
    G.ecrec.ulCdirSize = makelong(p + 12);
    G.ecrec.ulCdirOffset = makelong(p + 16);
    G.ecrec.usCommentLen = makeword(p + 20);
    return PK_OK;
  }
  return PK_ERR;
}

// Opens one archive and runs the member loop on it.
int do_seekable(UzGlobals& G, bool bLastChance, bool* pbNoDir) {
  struct stat st {};
  const bool bExists = vx::stat(G.sZipfn.c_str(), &st) == 0;
  if (!bExists || S_ISDIR(st.st_mode)) {
    // Without bLastChance a missing archive is passed over in silence, so that process_zipfiles()
    // can try other endings first. *pbNoDir, set when an earlier candidate had no end record,
    // picks the longer message.
    if (bLastChance && G.qflag < 3) {
      if (*pbNoDir)
        G.Info(true, "%s:  cannot find zipfile directory in one of %s or\n        %s%s.zip, and cannot find %s, period.\n",
               "unzip", G.sZipArg.c_str(), G.sZipArg.c_str(), "", (G.sZipArg + ".ZIP").c_str());
      else
        G.Info(true, "%s:  cannot find or open %s, %s.zip or %s.\n", "unzip", G.sZipArg.c_str(), G.sZipArg.c_str(),
               (G.sZipArg + ".ZIP").c_str());
    }
    return bExists ? IZ_DIR : PK_NOZIP;
  }
  G.zipfd = vx::open(G.sZipfn.c_str(), O_RDONLY, 0);
  if (G.zipfd < 0) {
    G.Info(true, "error:  cannot open zipfile [ %s ]\n        %s\n", G.sZipfn.c_str(), strerror(errno));
    return PK_NOZIP;
  }
  // Closes the archive on each return below and also when UzAbort passes through, so the
  // descriptor cannot leak between archives.
  struct CloseZip {
    UzGlobals& G;
    ~CloseZip() {
      vx::close(G.zipfd);
      G.zipfd = -1;
    }
  } closer{G};
  // State that belongs to one archive is reset here; a correction or password from the previous
  // archive must not reach this one.
  G.ziplen = static_cast<long>(st.st_size);
  G.extra_bytes = G.old_extra_bytes = 0;
  G.bHaveKey = false;
  G.sKey.clear();
  G.bDidBackslashWarn = false;

  if (G.extract_flag && G.bExdirSet) {
    const int r = root_setup(G);
    if (r != PK_OK) return r;
  }
  if ((G.extract_flag || G.tflag) && !G.qflag && !G.T_flag) G.Info(false, "Archive:  %s\n", G.sZipfn.c_str());

  const int rf = find_ecrec(G, kEcRecSearch);
  if (rf == PK_EOF) return PK_EOF;
  if (rf != PK_OK) {
    if (G.qflag) G.Info(true, "[%s]\n", G.sZipfn.c_str());
    G.Info(true,
           "  End-of-central-directory signature not found.  Either this file is not\n"
           "  a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
           "  latter case the central directory and zipfile comment will be found on\n"
           "  the last disk(s) of this archive.\n");
    *pbNoDir = true;
    return bLastChance ? PK_ERR : PK_NOZIP;
  }
  int error = PK_OK;
  // The comment.
  if (!G.zipinfo_mode && (G.zflag || (!G.T_flag && !G.qflag))) {
    const long lComment = G.real_ecrec_offset + static_cast<long>(kEndHdr);
    const long lAvail = std::max(0L, G.ziplen - lComment);
    // The recorded length may reach past the end of the file: with 100 recorded and 60 left, 60
    // bytes are shown and a warning follows.
    const size_t ulLen = static_cast<size_t>(std::min<long>(G.ecrec.usCommentLen, lAvail));
    if (ulLen > 0) {
      std::string s(ulLen, '\0');
      if (ReadAt(G, lComment, s.data(), ulLen)) {
        s = fnfilter(s);
        s.push_back('\n');
        G.Out(s.data(), s.size(), false);
      }
    }
    if (ulLen < G.ecrec.usCommentLen) {
      G.Info(true, "\ncaution:  zipfile comment truncated\n");
      error = PK_WARN;
    }
    if (G.zflag) return error;
  }
  if (G.ecrec.usThisDisk != 0) {
    G.Info(true,
           "warning [%s]:  zipfile claims to be last disk of a multi-part archive;\n"
           "  attempting to process anyway, assuming all parts have been concatenated\n"
           "  together in order.  Expect \"errors\" and warnings...true multi-part support\n"
           "  doesn't exist yet (coming soon).\n",
           G.sZipfn.c_str());
    error = std::max(error, PK_WARN);
  }
  const long lExpected = static_cast<long>(G.ecrec.ulCdirOffset) + static_cast<long>(G.ecrec.ulCdirSize);
  // The directory should end where the end record begins. With offset 9000, size 500 and the
  // record found at 10012, 512 bytes were added; a negative result means that bytes are missing.
  G.extra_bytes = G.real_ecrec_offset - lExpected;
  if (G.extra_bytes < 0) {
    G.Info(true, "error [%s]:  missing %ld bytes in zipfile\n  (attempting to process anyway)\n", G.sZipfn.c_str(),
           -G.extra_bytes);
    error = std::max(error, PK_ERR);
  } else if (G.extra_bytes > 0) {
    if (G.ecrec.ulCdirOffset == 0 && G.ecrec.ulCdirSize != 0) {
      G.Info(true, "error [%s]:  NULL central directory offset\n  (attempting to process anyway)\n",
             G.sZipfn.c_str());
      // With no offset recorded, the directory is placed by counting back from the end record: a
      // record at 10000 and a size of 500 give 9500. The offset is now absolute, so the correction
      // goes back to 0.
      G.ecrec.ulCdirOffset = static_cast<uint32_t>(G.real_ecrec_offset - static_cast<long>(G.ecrec.ulCdirSize));
      G.extra_bytes = 0;
      error = std::max(error, PK_ERR);
    } else {
      G.Info(true, "warning [%s]:  %ld extra byte%s at beginning or within zipfile\n  (attempting to process anyway)\n",
             G.sZipfn.c_str(), G.extra_bytes, G.extra_bytes == 1 ? "" : "s");
      error = std::max(error, PK_WARN);
    }
  }
  if (G.ecrec.usTotalEntries == 0 && G.ecrec.ulCdirSize == 0) {
    if (G.zipinfo_mode) return std::max(error, zipinfo(G));
    G.Info(true, "warning [%s]:  zipfile is empty\n", G.sZipfn.c_str());
    return std::max(error, PK_WARN);
  }
  uint8_t sig[4];
  const long lCdir = static_cast<long>(G.ecrec.ulCdirOffset) + G.extra_bytes;
  if (!ReadAt(G, lCdir, sig, 4) || makelong(sig) != kCentralSig) {
    const long lPlain = static_cast<long>(G.ecrec.ulCdirOffset);
    // If no directory is found at the corrected place, the offset is tried as recorded. A hit
    // there shows that the correction was wrong, and clearing extra_bytes also takes it off the
    // member offsets.
    if (G.extra_bytes != 0 && ReadAt(G, lPlain, sig, 4) && makelong(sig) == kCentralSig) {
      G.Info(true, "error [%s]:  reported length of central directory is\n  %ld bytes too long (Atari STZip zipfile?  J.H.Holm ZIPSPLIT 1.1\n  zipfile?).  Compensating...\n",
             G.sZipfn.c_str(), -G.extra_bytes);
      G.extra_bytes = 0;
      error = std::max(error, PK_ERR);
    } else {
      G.Info(true, "error [%s]:  start of central directory not found;\n  zipfile corrupt.\n%s", G.sZipfn.c_str(),
             kTransferNote);
      return PK_BADERR;
    }
  }
  // The first mode that applies wins, and tflag takes a test past the time-stamp and listing
  // modes. Errors found so far are merged into each mode's result.
  if (G.zipinfo_mode) return std::max(error, zipinfo(G));
  if (G.T_flag && !G.tflag) return std::max(error, TimeStampMode(G));
  if (G.vflag && !G.tflag) return std::max(error, list_files(G));
  return std::max(error, extract_or_test_files(G));
}

// The archive names a pattern stands for, in directory order; the
// pattern itself when nothing matches.
std::vector<std::string> do_wild(UzGlobals& G, const std::string& sPattern) {
  std::vector<std::string> names;
  if (!iswild(sPattern.c_str())) {
    names.push_back(sPattern.substr(0, kPathMax));
    return names;
  }
  // Only the last part of the path is matched. The part before it, with its separator, is opened
  // as written and put in front of each hit, so wildcards in a directory name are not expanded.
  const size_t ulSlash = sPattern.find_last_of("/\\:");
  const std::string sDir = ulSlash == std::string::npos ? "" : sPattern.substr(0, ulSlash + 1);
  const std::string sWild = ulSlash == std::string::npos ? sPattern : sPattern.substr(ulSlash + 1);
  DIR* d = vx::opendir(sDir.empty() ? "." : sDir.c_str());
  if (d != nullptr) {
    while (struct dirent* e = vx::readdir(d)) {
      const char* pc = e->d_name;
      if (strcmp(pc, ".") == 0 || strcmp(pc, "..") == 0) continue;
      // A name that begins with a dot is found only when the pattern begins with one too.
      if (pc[0] == '.' && sWild[0] != '.') continue;
      if (match(pc, sWild.c_str(), false)) names.push_back(sDir + pc);
      if (names.size() >= 4096) break;  // a bounded list, whatever the folder holds
    }
    vx::closedir(d);
  }
  (void)G;
  if (names.empty()) names.push_back(sPattern);
  return names;
}

}  // namespace

int process_zipfiles(UzGlobals& G) {
  try {
    G.inbuf.resize(kInBufSize + 4);
    G.outbuf.resize(kOutBufSize + 1);
  } catch (const std::bad_alloc&) {
    G.Info(true, "error:  cannot allocate unzip buffers\n");
    return PK_MEM;
  }
  // noflag has priority over overwrite_all, so with both set nothing existing is replaced.
  G.overwrite_mode = G.noflag ? UzGlobals::kNever : G.overwrite_all ? UzGlobals::kAlways : UzGlobals::kAsk;
  const bool bWild = iswild(G.sZipArg.c_str());
  int iOk = 0, iWarn = 0, iNoDir = 0, iDirs = 0, iErr = 0;
  int error = PK_OK;
  std::string sLastFailed;
  int iLastFailedCode = 0;
  bool bNoDir = false;
  bool bFirst = true;
  for (const std::string& sName : do_wild(G, G.sZipArg)) {
    if (!bFirst && G.qflag < 3 && iLastFailedCode == 0) G.Info(false, "\n");
    bFirst = false;
    G.sZipfn = sName;
    const int r = do_seekable(G, false, &bNoDir);
    iLastFailedCode = 0;
    if (r == PK_OK) {
      ++iOk;
    } else if (r == PK_WARN) {
      ++iWarn;
    } else if (r == PK_NOZIP) {
      ++iNoDir;
      sLastFailed = sName;
      iLastFailedCode = r;
    } else if (r == IZ_DIR) {
      ++iDirs;
      sLastFailed = sName;
      iLastFailedCode = r;
    } else {
      ++iErr;
    }
    // A directory among the names is counted but does not affect the result of the run.
    if (r != IZ_DIR) error = std::max(error, r);
    if (r == IZ_CTRLC) break;
  }
  // The other endings are tried only when the whole run came to one missing archive or directory.
  // ".zip" is tried quietly, then ".ZIP" as the last chance, which prints the error for both.
  if (iOk == 0 && iWarn == 0 && iErr == 0 && iNoDir + iDirs == 1) {
    // "a" may stand for "a.zip" or "a.ZIP".
    G.sZipfn = sLastFailed + ".zip";
    int r = do_seekable(G, false, &bNoDir);
    if (r == PK_NOZIP || r == IZ_DIR) {
      G.sZipfn = sLastFailed + ".ZIP";
      r = do_seekable(G, true, &bNoDir);
    }
    // The retry's result replaces the earlier one rather than being merged with it; otherwise the
    // first PK_NOZIP would outlast a success.
    error = r == IZ_DIR ? PK_NOZIP : r;
    if (r == PK_OK) iOk = 1, iNoDir = iDirs = 0;
  }
  if (bWild && G.qflag < 3) {
    if (iOk > 1 || (iOk == 1 && (iWarn || iErr || iNoDir || iDirs)))
      G.Info(false, "%d archive%s successfully processed.\n", iOk, iOk == 1 ? "" : "s");
    if (iWarn) G.Info(false, "%d archive%s had warnings but no fatal errors.\n", iWarn, iWarn == 1 ? "" : "s");
    if (iErr) G.Info(false, "%d archive%s had fatal errors.\n", iErr, iErr == 1 ? "" : "s");
    if (iNoDir) G.Info(false, "%d file%s had no zipfile directory.\n", iNoDir, iNoDir == 1 ? "" : "s");
    if (iDirs == 1)
      G.Info(false, "1 \"zipfile\" was a directory.\n");
    else if (iDirs > 1)
      G.Info(false, "%d \"zipfiles\" were directories.\n", iDirs);
    if (iOk + iWarn + iErr == 0) G.Info(false, "No zipfiles found.\n");
  }
  return error;
}

// The end of the path for stored and inflated data: limit, CRC, text conversion, then output. A
// result other than PK_OK makes the loops in extract_or_test_member() stop. The last parameter is
// not used.
int flush(UzGlobals& G, const uint8_t* p, size_t n, bool) {
  if (n == 0) return PK_OK;
  // A member that decodes to more than it declared is bad data: what
  // lies beyond its size is never written.
  const uint64_t ullLimit = G.pInfo != nullptr ? G.pInfo->ulUcsize : 0;
  if (G.ullOutWritten + n > ullLimit) {
    // What still fits is kept: with a limit of 100, 90 written and 20 coming, 10 bytes go through
    // and the error is returned afterwards. The min() keeps the unsigned subtraction from wrapping
    // below zero.
    n = static_cast<size_t>(ullLimit - std::min(ullLimit, G.ullOutWritten));
    G.bSizeExceeded = true;
  }
  // Taken before the text conversion, because the CRC in the archive is that of the original
  // bytes. ullOutWritten likewise counts unconverted bytes.
  G.ulCrc32val = crc32(G.ulCrc32val, p, n);
  G.ullOutWritten += n;
  if (G.tflag || n == 0) return G.bSizeExceeded ? PK_ERR : PK_OK;
  const bool bText = G.pInfo != nullptr && G.pInfo->bTextfile;
  std::string sConv;
  const uint8_t* pOut = p;
  size_t ulOut = n;
  if (bText) {
    sConv.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = p[i];
      // A CR is written as a newline at once and remembered, and an LF right after it is dropped:
      // "a\r\nb" becomes "a\nb", and a lone CR still ends its line. The memory is in G because a
      // pair can be split between two calls.
      if (c == '\r') {
        sConv.push_back('\n');
        G.bLastCR = true;
        continue;
      }
      const bool bAfterCR = G.bLastCR;
      G.bLastCR = false;
      if (c == '\n' && bAfterCR) continue;
      if (c == 0x1A) continue;
      sConv.push_back(static_cast<char>(c));
    }
    pOut = reinterpret_cast<const uint8_t*>(sConv.data());
    ulOut = sConv.size();
  }
  if (G.cflag) {
    if (ulOut) G.cb.pfnMessage(G.cb.pCtx, reinterpret_cast<const char*>(pOut), ulOut, false);
  } else if (G.outfile != nullptr && ulOut > 0) {
    // A short write is taken as a full disk. bDiskFull carries this past the decoder to
    // ProcessMember(), which asks whether to go on.
    if (fwrite(pOut, 1, ulOut, G.outfile) != ulOut) {
      G.bDiskFull = true;
      return PK_DISK;
    }
  }
  return G.bSizeExceeded ? PK_ERR : PK_OK;
}

}  // namespace unzip
