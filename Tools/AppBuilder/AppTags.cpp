// The builder's binary tags, requests and boot project files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "AppBuilder.h"

namespace appbuild {

void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutStr(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
static void PutBytes(Bytes& b, const uint8_t* p, size_t n) { b.insert(b.end(), p, p + n); }

static int MbuiLen(uint32_t v) {
  int n = 1;
  while (v >>= 7) n++;
  return n;
}
// v in exactly n bytes, bit 7 on all but the last.
static void PutMbui(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; i++) {
    uint8_t c = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
    if (i + 1 < n) c |= 0x80;
    b.push_back(c);
  }
}

// Every tag starts 4-aligned; the length field is stretched so that the
// content starts at the wanted remainder.
static Bytes Tag(uint32_t id, int remainder, const Bytes& content) {
  int idLen = MbuiLen(id);
  int lenLen = MbuiLen(static_cast<uint32_t>(content.size()));
  while ((idLen + lenLen) % 4 != remainder) lenLen++;
  Bytes b;
  PutMbui(b, id, idLen);
  PutMbui(b, static_cast<uint32_t>(content.size()), lenLen);
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

Bytes DataTag(uint32_t id, int remainder, const Bytes& content) {
  Bytes c = content;
  while ((remainder + c.size()) % 4 != 0) c.push_back(0);
  return Tag(id, remainder, c);
}

Bytes Container(uint32_t id, const Bytes& tags) { return Tag(id, 0, tags); }

static void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes Frame(uint16_t group, uint16_t service, uint32_t session, const Bytes& content) {
  Bytes b;
  PutU16(b, kProtocolId);
  PutU16(b, 16);
  PutU16(b, group);
  PutU16(b, service);
  PutU32(b, session);
  PutU32(b, static_cast<uint32_t>(content.size()));
  PutU16(b, 0);
  PutU16(b, 0);
  Append(b, content);
  return b;
}

static Bytes StrTag(uint32_t id, int remainder, const std::string& s) {
  Bytes c;
  PutStr(c, s);
  return DataTag(id, remainder, c);
}

Bytes CreateContent(const std::string& app) {
  Bytes b = Container(0x81, StrTag(0x10, 2, app));
  Append(b, DataTag(0x11, 0, {}));
  return b;
}

Bytes LoginContent(const std::string& app) { return StrTag(1, 0, app); }

static Bytes RefContent(const Ref& r) {
  Bytes c;
  PutU16(c, r.area);
  PutU32(c, r.offset);
  return c;
}

static Bytes IdentityTag(const Image& img, uint32_t session, uint16_t flags) {
  Bytes c;
  PutU32(c, session);
  PutU16(c, flags);
  PutU16(c, 0);
  PutBytes(c, img.codeGuid.b, 16);
  PutBytes(c, img.dataGuid.b, 16);
  return DataTag(0, 0, c);
}

static Bytes AreaListTag(const Image& img) {
  Bytes c;
  PutU16(c, static_cast<uint16_t>(img.areas.size()));
  c.resize(c.size() + 10, 0);
  PutBytes(c, img.codeGuid.b, 16);
  PutBytes(c, img.dataGuid.b, 16);
  for (const Area& a : img.areas) {
    PutU32(c, a.size);
    PutU16(c, static_cast<uint16_t>(a.index));
    PutU16(c, a.type);
  }
  return DataTag(1, 0, c);
}

// One code block: destination and data in a 0xA0.
static Bytes CodeBlock(const Area& a, uint32_t offset, uint32_t n) {
  Bytes data;
  PutU32(data, n);
  data.insert(data.end(), a.bytes.begin() + offset, a.bytes.begin() + offset + n);
  Bytes blk = DataTag(0x21, 2, RefContent({static_cast<uint16_t>(a.index), offset}));
  Append(blk, DataTag(0x22, 0, data));
  return Container(0xA0, blk);
}

static Bytes ExternalsTag(const Image& img) {
  Bytes all;
  uint32_t id = 1;
  for (const LinkedExternal& e : img.externals) {
    Bytes loc = RefContent(e.cell);
    PutU32(loc, e.desc.signature);
    PutU32(loc, id++);
    PutU32(loc, e.desc.version);
    Bytes ref = DataTag(1, 2, loc);
    Append(ref, StrTag(2, 0, e.desc.name));
    Append(all, Container(0x80, ref));
  }
  return Container(0x85, all);
}

static const char* PropertyName(const std::string& fn) {
  if (fn == "talo4_prop_bool") return "GetBooleanProperty";
  if (fn == "talo4_prop_text") return "GetTextProperty";
  if (fn == "talo4_prop_number") return "GetNumberProperty";
  return "GetVersionProperty";
}

static Bytes PropertiesTag(const Image& img) {
  Bytes all;
  for (const auto& [fn, ref] : img.properties) {
    // The location names the cell that holds the function.
    auto cell = img.symbols.find("talo4_cell_" + fn.substr(strlen("talo4_")));
    Append(all, DataTag(1, 2, RefContent(cell != img.symbols.end() ? cell->second : ref)));
    Append(all, StrTag(2, 0, PropertyName(fn)));
  }
  return Container(0x88, all);
}

static Bytes InfoTag(const Image& img) {
  Bytes all;
  for (const auto& [n, text] : img.info) {
    if (n == 3) {
      Bytes c;
      PutU32(c, static_cast<uint32_t>(std::stoul(text, nullptr, 0)));
      Append(all, DataTag(3, 0, c));
    } else {
      Append(all, StrTag(static_cast<uint32_t>(n), 2, text));
    }
  }
  return Container(0x87, all);
}

// An online change's finish brings the copy function in place of the
// last function (the tasks stay as they are) and of the version.
static Bytes FinishTag(const Image& img, bool onlineChange) {
  Bytes all;
  auto ref = [&](uint32_t id, const std::optional<Ref>& r) {
    if (r) Append(all, DataTag(id, 2, RefContent(*r)));
  };
  ref(0x62, img.relocate);
  ref(0x61, img.globalInit);
  ref(0x65, img.globalExit);
  if (onlineChange) {
    ref(0x60, img.onlineChangeCopy);
  } else {
    ref(0x64, img.last);
    ref(0x63, img.version);
  }
  ref(0x6b, img.segmentTable);
  if (img.linkTable) {
    for (const Area& a : img.areas) {
      Bytes c;
      PutU32(c, a.link);
      PutU32(c, static_cast<uint32_t>(a.index));
      Append(all, DataTag(0x68, 0, c));
    }
  }
  return Container(0x86, all);
}

static std::vector<Bytes> Contents(const Image& img, uint32_t appSession, uint32_t maxBytes, uint16_t flags,
                                   bool onlineChange) {
  // Code blocks of at most a chunk each, then packed into requests.
  uint32_t chunk = maxBytes ? std::max<uint32_t>(256, maxBytes / 2) : 0xFFFFFFFF;
  std::vector<Bytes> blocks;
  for (Area a : img.areas) {
    if (a.type & kAreaRetain) continue;   // kept data: only global init clears it
    if (onlineChange && (a.type & kAreaKeep)) continue;   // the running data stays
    // The relocation of an online change leaves the kept areas alone.
    uint32_t mode = img.relocTable.offset + 4 * 12;
    if (onlineChange && a.index == img.relocTable.area && mode + 4 <= a.bytes.size()) a.bytes[mode] = 1;
    for (uint32_t off = 0; off < a.bytes.size(); off += chunk) {
      uint32_t n = std::min<uint32_t>(chunk, static_cast<uint32_t>(a.bytes.size()) - off);
      blocks.push_back(CodeBlock(a, off, n));
    }
  }
  std::vector<Bytes> out;
  Bytes cur = IdentityTag(img, appSession, flags);
  Append(cur, AreaListTag(img));
  Bytes code;
  for (const Bytes& blk : blocks) {
    if (maxBytes && !code.empty() && cur.size() + code.size() + blk.size() > maxBytes) {
      Append(cur, Container(0x82, code));
      out.push_back(cur);
      cur = IdentityTag(img, appSession, flags);
      code.clear();
    }
    Append(code, blk);
  }
  if (!code.empty()) Append(cur, Container(0x82, code));
  Append(cur, ExternalsTag(img));
  if (!img.properties.empty()) Append(cur, PropertiesTag(img));
  if (!img.info.empty()) Append(cur, InfoTag(img));
  Append(cur, FinishTag(img, onlineChange));
  out.push_back(cur);
  return out;
}

std::vector<Bytes> DownloadContents(const Image& img, uint32_t appSession, uint32_t maxBytes, uint16_t flags) {
  return Contents(img, appSession, maxBytes, flags, false);
}

std::vector<Bytes> OnlineChangeContents(const Image& img, uint32_t appSession, uint32_t maxBytes) {
  return Contents(img, appSession, maxBytes, 0, true);
}

Bytes BootProject(const Image& img, const BootOptions& opt) {
  Bytes hdr = StrTag(0x70, 0, img.name);
  Bytes guids;
  PutBytes(guids, img.codeGuid.b, 16);
  PutBytes(guids, img.dataGuid.b, 16);
  Append(hdr, DataTag(0x71, 0, guids));
  Bytes v;
  PutU32(v, opt.session);
  Append(hdr, DataTag(0x74, 0, v));
  v.clear();
  PutU32(v, opt.targetId);
  Append(hdr, DataTag(0x75, 0, v));
  Bytes file = Container(0x81, hdr);
  Append(file, Frame(kGroupApp, kSrvCreate, 0, CreateContent(img.name)));
  for (const Bytes& c : DownloadContents(img, opt.session, opt.maxBytes))
    Append(file, Frame(kGroupApp, kSrvDownload, 0, c));
  return file;
}

uint32_t Crc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t c : data) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

Bytes CrcFile(const Bytes& app, const std::string& name) {
  Bytes c;
  PutU32(c, Crc32(app));
  PutStr(c, name);
  return DataTag(0xD31, 0, c);
}

static std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return s;
}
static std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string RegisterBootProject(const std::string& settings, const std::string& app, bool start) {
  std::vector<std::string> lines;
  std::istringstream in(settings);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // The section's range, its highest Application.<n> and whether the name is there.
  bool found = false;
  size_t begin = 0, end = lines.size();
  for (size_t i = 0; i < lines.size(); i++) {
    std::string t = Lower(Trim(lines[i]));
    if (!found && t == "[cmpapp]") {
      found = true;
      begin = i + 1;
    } else if (found && end == lines.size() && !t.empty() && t[0] == '[') {
      end = i;
    }
  }
  if (!found) {
    lines.push_back("[CmpApp]");
    begin = end = lines.size();
  }
  int maxN = 0;
  bool present = false;
  size_t startLine = 0;
  std::string startKey = Lower(app) + ".start";
  for (size_t i = begin; i < end; i++) {
    std::string t = Trim(lines[i]);
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Lower(Trim(t.substr(0, eq))), val = Trim(t.substr(eq + 1));
    if (key.rfind("application.", 0) == 0) {
      maxN = std::max(maxN, atoi(key.c_str() + 12));
      if (Lower(val) == Lower(app)) present = true;
    }
    if (key == startKey) startLine = i + 1;
  }
  std::vector<std::string> add;
  if (!present) add.push_back("Application." + std::to_string(maxN + 1) + "=" + app);
  if (start) {
    if (startLine)
      lines[startLine - 1] = app + ".Start=1";
    else
      add.push_back(app + ".Start=1");
  }
  // After the section's last non-empty line.
  size_t at = end;
  while (at > begin && Trim(lines[at - 1]).empty()) at--;
  lines.insert(lines.begin() + static_cast<long>(at), add.begin(), add.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

static bool WriteFile(const std::string& path, const Bytes& b, std::string* pErr) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!f) {
    if (pErr) *pErr = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteBootProject(const Image& img, const BootOptions& opt, const std::string& dir, std::string* pErr) {
  Bytes app = BootProject(img, opt);
  return WriteFile(dir + "/" + img.name + ".app", app, pErr) &&
         WriteFile(dir + "/" + img.name + ".crc", CrcFile(app, img.name), pErr);
}

// ---- bpdump: a small reader of its own, bounded by what is left ----
namespace {

struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
};

bool ReadMbui(Cursor& c, uint32_t* v) {
  *v = 0;
  for (int i = 0; i < 10; i++) {
    if (c.p >= c.end) return false;
    uint8_t b = *c.p++;
    if (i < 5) *v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return true;
  }
  return false;
}

struct RawTag {
  uint32_t id;
  const uint8_t* data;
  uint32_t len;
};

bool NextTag(Cursor& c, RawTag* t) {
  if (!ReadMbui(c, &t->id) || !ReadMbui(c, &t->len)) return false;
  if (t->len > static_cast<size_t>(c.end - c.p)) return false;
  t->data = c.p;
  c.p += t->len;
  return true;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
std::string Str(const RawTag& t) {
  return std::string(reinterpret_cast<const char*>(t.data), strnlen(reinterpret_cast<const char*>(t.data), t.len));
}
std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%x", v);
  return b;
}
std::string RefText(const RawTag& t) {
  if (t.len < 6) return "(short)";
  return "area " + std::to_string(U16(t.data)) + " offset " + Hex(U32(t.data + 2));
}

void DumpDownload(Cursor c, std::ostringstream& o) {
  RawTag t;
  while (c.p < c.end) {
    if (!NextTag(c, &t)) {
      o << "    broken tag\n";
      return;
    }
    Cursor in{t.data, t.data + t.len};
    RawTag s;
    switch (t.id) {
      case 0:
        if (t.len >= 4) o << "    application session " << Hex(U32(t.data)) << "\n";
        break;
      case 1:
        if (t.len >= 44) {
          uint16_t n = U16(t.data);
          o << "    areas " << n << "\n";
          for (uint16_t i = 0; i < n && 44u + 8u * (i + 1u) <= t.len; i++) {
            const uint8_t* e = t.data + 44 + 8 * i;
            o << "      area " << U16(e + 4) << " type " << Hex(U16(e + 6)) << " size " << U32(e) << "\n";
          }
        }
        break;
      case 0x82: {
        uint32_t blocks = 0, bytes = 0;
        while (in.p < in.end && NextTag(in, &s)) {
          Cursor b{s.data, s.data + s.len};
          RawTag d;
          while (b.p < b.end && NextTag(b, &d))
            if (d.id == 0x22 && d.len >= 4) {
              blocks++;
              bytes += U32(d.data);
            }
        }
        o << "    code " << blocks << " blocks, " << bytes << " bytes\n";
        break;
      }
      case 0x85:
        while (in.p < in.end && NextTag(in, &s)) {
          Cursor r{s.data, s.data + s.len};
          RawTag d;
          std::string loc;
          while (r.p < r.end && NextTag(r, &d)) {
            if (d.id == 1) loc = RefText(d);
            if (d.id == 2) o << "    external " << Str(d) << " at " << loc << "\n";
            if (d.id == 3) o << "    application link " << Str(d) << " at " << loc << "\n";
          }
        }
        break;
      case 0x88: {
        std::string loc;
        while (in.p < in.end && NextTag(in, &s)) {
          if (s.id == 1) loc = RefText(s);
          if (s.id == 2) o << "    property function " << Str(s) << " at " << loc << "\n";
        }
        break;
      }
      case 0x87:
        while (in.p < in.end && NextTag(in, &s))
          o << "    information " << s.id << " " << (s.id == 3 && s.len >= 4 ? Hex(U32(s.data)) : Str(s)) << "\n";
        break;
      case 0x86:
        while (in.p < in.end && NextTag(in, &s)) {
          if (s.id == 0x68 && s.len >= 4)
            o << "    finish 0x68 link " << Hex(U32(s.data)) << (s.len >= 8 ? " index " + std::to_string(U32(s.data + 4)) : "") << "\n";
          else
            o << "    finish " << Hex(s.id) << " " << RefText(s) << "\n";
        }
        break;
      default:
        o << "    tag " << Hex(t.id) << " " << t.len << " bytes\n";
    }
  }
}

}  // namespace

bool LoginReply(const uint8_t* p, size_t n, uint16_t* pResult, uint32_t* pSession) {
  Cursor c{p, p + n};
  RawTag t, s;
  while (c.p < c.end && NextTag(c, &t)) {
    if (t.id == 0xFF7F && t.len >= 2) {
      // An error tag answering 0 is no login: no session came with it.
      *pResult = U16(t.data);
      return *pResult != 0;
    }
    if (t.id != 0x81) continue;
    Cursor in{t.data, t.data + t.len};
    while (in.p < in.end && NextTag(in, &s)) {
      if ((s.id != 0x10 && s.id != 0xFF7F) || s.len < 2) continue;
      *pResult = U16(s.data);
      if (*pResult == 0 && (s.id != 0x10 || s.len < 6)) return false;
      if (*pResult == 0) *pSession = U32(s.data + 2);
      return true;
    }
  }
  return false;
}

std::string DumpBootProject(const uint8_t* pApp, size_t nBytes) {
  std::ostringstream o;
  Cursor c{pApp, pApp + nBytes};
  RawTag t;
  if (!NextTag(c, &t) || t.id != 0x81) return "not a boot project: no header tag 0x81\n";
  o << "header\n";
  Cursor h{t.data, t.data + t.len};
  RawTag s;
  while (h.p < h.end && NextTag(h, &s)) {
    if (s.id == 0x70) o << "  name " << Str(s) << "\n";
    if (s.id == 0x71 && s.len >= 32) {
      Guid g1, g2;
      memcpy(g1.b, s.data, 16);
      memcpy(g2.b, s.data + 16, 16);
      o << "  code guid " << GuidText(g1) << "\n  data guid " << GuidText(g2) << "\n";
    }
    if (s.id == 0x74 && s.len >= 4) o << "  session " << Hex(U32(s.data)) << "\n";
    if (s.id == 0x75 && s.len >= 4) o << "  target id " << Hex(U32(s.data)) << "\n";
    if (s.id == 0x72) o << "  parent " << Str(s) << "\n";
  }
  int n = 0;
  while (c.p < c.end) {
    if (c.end - c.p < 16) {
      o << "broken record header\n";
      break;
    }
    uint16_t proto = U16(c.p), hsize = U16(c.p + 2), group = U16(c.p + 4), service = U16(c.p + 6);
    uint32_t size = U32(c.p + 12);
    if (proto != kProtocolId) break;
    size_t hdr = static_cast<size_t>(hsize) + 4;
    if (hdr < 16 || hdr > static_cast<size_t>(c.end - c.p) || size > static_cast<size_t>(c.end - c.p) - hdr) {
      o << "broken record " << n << "\n";
      break;
    }
    o << "record " << n++ << ": group " << group << " service " << service << ", " << size << " bytes\n";
    Cursor content{c.p + hdr, c.p + hdr + size};
    if (service == kSrvDownload) DumpDownload(content, o);
    if (service == kSrvCreate) {
      RawTag r;
      if (NextTag(content, &r) && r.id == 0x81) {
        Cursor in{r.data, r.data + r.len};
        RawTag x;
        while (in.p < in.end && NextTag(in, &x))
          if (x.id == 0x10) o << "    create " << Str(x) << "\n";
      }
    }
    c.p += hdr + size;
  }
  return o.str();
}

}  // namespace appbuild
