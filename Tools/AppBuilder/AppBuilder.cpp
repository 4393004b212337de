// The builder's description, glue generator, compiler driver and ELF
// reader.
#include "AppBuilder.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#ifndef TALO4_APPBUILDER_RUNTIME
// Folder holding talo4rt.c and the header the glue includes; a compile definition can set it.
// Build uses it when its options name no runtime folder.
#define TALO4_APPBUILDER_RUNTIME ""
#endif
#ifndef TALO4_APPBUILDER_EXAMPLES
// Root folder that ExamplePath builds on; a compile definition can set it.
#define TALO4_APPBUILDER_EXAMPLES ""
#endif

namespace fs = std::filesystem;

namespace appbuild {

// ---- GUIDs ----
bool ParseGuid(const std::string& s, Guid* pGuid) {
  // Dashes and braces are dropped wherever they stand, so the count of 32 hex digits decides. On
  // failure pGuid stays untouched.
  std::string hex;
  for (char c : s)
    if (isxdigit(static_cast<unsigned char>(c))) hex += c;
    else if (c != '-' && c != '{' && c != '}') return false;
  if (hex.size() != 32) return false;
  // Text order of the usual form: the first three groups little-endian.
  static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // Text pair i goes to byte order[i]: a text starting 01020304-0506 fills b[0] to b[5] with 04 03
  // 02 01 06 05. From the fourth group on, text and byte order agree.
  for (int i = 0; i < 16; i++) pGuid->b[order[i]] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return true;
}

std::string GuidText(const Guid& g) {
  // The form takes 36 characters and the final zero. The index order below mirrors the table in
  // ParseGuid, so reading this text back gives the same GUID; change both together.
  char b[40];
  snprintf(b, sizeof b, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.b[3], g.b[2], g.b[1],
           g.b[0], g.b[5], g.b[4], g.b[7], g.b[6], g.b[8], g.b[9], g.b[10], g.b[11], g.b[12], g.b[13], g.b[14], g.b[15]);
  return b;
}

// Derives a GUID from the name alone, so rebuilding an application that states none gives it the
// same one again. The two halves are separate 64-bit hashes over the name's bytes, and the salt
// keeps the code GUID (1) and the data GUID (2) of one name apart. Changing a constant here
// changes the GUIDs of such applications.
static Guid NameGuid(const std::string& name, uint8_t salt) {
  Guid g;
  uint64_t h1 = 1469598103934665603ull ^ salt, h2 = 0x9E3779B97F4A7C15ull + salt;
  for (char c : name) {
    h1 = (h1 ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    h2 = (h2 ^ static_cast<uint8_t>(c)) * 0xBF58476D1CE4E5B9ull;
  }
  memcpy(g.b, &h1, 8);
  memcpy(g.b + 8, &h2, 8);
  return g;
}

// ---- Description ----
namespace {

// One IEC type a symbol may have: cls is the type class number written into the symbol node, size
// its bytes.
struct TypeInfo {
  const char* name;
  uint32_t cls, size;
};
const TypeInfo kTypes[] = {{"BOOL", 0, 1},  {"BYTE", 2, 1},   {"WORD", 3, 2},  {"DWORD", 4, 4}, {"LWORD", 5, 8},
                           {"SINT", 6, 1},  {"INT", 7, 2},    {"DINT", 8, 4},  {"LINT", 9, 8},  {"USINT", 10, 1},
                           {"UINT", 11, 2}, {"UDINT", 12, 4}, {"ULINT", 13, 8}, {"REAL", 14, 4}, {"LREAL", 15, 8},
                           {"TIME", 18, 4}};

// Ignores case, so "dint" finds DINT. The pointer leads into the constant table and stays valid,
// which lets SymNode keep it; null means an unknown type.
const TypeInfo* FindType(const std::string& t) {
  for (const TypeInfo& ti : kTypes)
    if (strcasecmp(ti.name, t.c_str()) == 0) return &ti;
  return nullptr;
}

// Words of a line; "text" keeps its blanks.
std::vector<std::string> Words(const std::string& line, bool* pOk) {
  std::vector<std::string> w;
  *pOk = true;
  size_t i = 0;
  while (i < line.size()) {
    if (isspace(static_cast<unsigned char>(line[i]))) {
      i++;
      continue;
    }
    // A comment starts only where a word would start: in "a#b" the # is part of the word.
    if (line[i] == '#') break;
    std::string cur;
    while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) {
      // Quotes may open in the middle of a word, and the pieces join: extevent="My Event" becomes
      // the one word extevent=My Event, which Options can still split at its equals sign.
      if (line[i] == '"') {
        size_t e = line.find('"', i + 1);
        if (e == std::string::npos) {
          *pOk = false;
          return w;
        }
        cur += line.substr(i + 1, e - i - 1);
        i = e + 1;
      } else {
        cur += line[i++];
      }
    }
    // An empty pair of quotes reaches this point too and counts as an empty word, so it holds its
    // position in the statement.
    w.push_back(cur);
  }
  return w;
}

// Takes decimal, 0x hexadecimal and 0 octal: "0x10" is 16 and "010" is 8. The whole word must be a
// number of at most 32 bits, and -1 fails since it wraps to a 64-bit value. On failure v keeps
// what it held, which lets callers test and store in one condition.
bool Num(const std::string& s, uint32_t* v) {
  if (s.empty()) return false;
  char* e = nullptr;
  unsigned long long x = strtoull(s.c_str(), &e, 0);
  if (*e != 0 || x > 0xFFFFFFFFull) return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

// Names that pass are pasted unquoted into the generated C and assembler, so they must be valid in
// both; letters, digits and underscores are allowed, with no digit first.
bool Ident(const std::string& s) {
  if (s.empty() || isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// key=value options after the positional words.
bool Options(const std::vector<std::string>& w, size_t from, std::map<std::string, std::string>* pOpt) {
  // The first equals sign splits the word, so a value may be empty or hold further equals signs. A
  // key given twice keeps its last value.
  for (size_t i = from; i < w.size(); i++) {
    size_t eq = w[i].find('=');
    if (eq == std::string::npos || eq == 0) return false;
    (*pOpt)[w[i].substr(0, eq)] = w[i].substr(eq + 1);
  }
  return true;
}

}  // namespace

// Reads one statement per line into d, which is emptied first and stays partly filled when a line
// fails. Checks that need the whole description run after the loop, so a channel may stand before
// its task or connector. pErr may be null.
bool ParseDesc(const std::string& text, const std::string& dir, AppDesc* d, std::string* pErr) {
  *d = AppDesc();
  // Remember whether each GUID was stated, so that NameGuid fills in just the missing ones at the
  // end.
  bool codeGuid = false, dataGuid = false;
  std::istringstream in(text);
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (pErr) *pErr = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  for (std::string line; std::getline(in, line);) {
    lineNo++;
    bool ok;
    std::vector<std::string> w = Words(line, &ok);
    if (!ok) return fail("unterminated text");
    if (w.empty()) continue;
    const std::string& k = w[0];
    std::map<std::string, std::string> opt;
    uint32_t a = 0, b = 0, c = 0;
    // The word count is part of each statement's condition: a known keyword with too few or too
    // many words falls through to "unknown statement" at the end of the chain.
    if (k == "application" && w.size() == 2) {
      d->name = w[1];
    } else if ((k == "codeguid" || k == "dataguid") && w.size() == 2) {
      if (!ParseGuid(w[1], k == "codeguid" ? &d->codeGuid : &d->dataGuid)) return fail("bad GUID");
      (k == "codeguid" ? codeGuid : dataGuid) = true;
    } else if (k == "area" && (w.size() == 3 || w.size() == 4)) {
      AreaDesc ar;
      // The index picks the area's link address and one of the ten address slots in the relocation
      // table Build writes, hence 0 to 9.
      if (!Num(w[1], &a) || a > 9) return fail("area index 0 to 9");
      ar.index = static_cast<int>(a);
      if (w[2] == "code") ar.type = kAreaCode;
      else if (w[2] == "data") ar.type = kAreaData;
      else if (w[2] == "retain") ar.type = kAreaRetain;
      else if (Num(w[2], &b) && b <= 0xFFFF) ar.type = static_cast<uint16_t>(b);
      else return fail("area type code, data, retain or a number");
      // Left out, the size stays at its default; a size of 0 lets Build derive one from the
      // content.
      if (w.size() == 4 && !Num(w[3], &ar.size)) return fail("bad area size");
      // Two areas of one index would share a link address, and areaOf in Build could not tell them
      // apart.
      for (const AreaDesc& o : d->areas)
        if (o.index == ar.index) return fail("area given twice");
      d->areas.push_back(ar);
    } else if (k == "source" && w.size() == 2) {
      // A relative source is taken from the description's own folder, not from the folder the
      // builder runs in.
      d->sources.push_back(fs::path(w[1]).is_absolute() ? w[1] : (fs::path(dir) / w[1]).string());
    } else if (k == "external" && w.size() >= 2 && w.size() <= 4) {
      ExternalDesc e;
      e.name = w[1];
      if (!Ident(e.name)) return fail("external name must be an identifier");
      if ((w.size() > 2 && !Num(w[2], &e.signature)) || (w.size() > 3 && !Num(w[3], &e.version)))
        return fail("bad signature or version");
      d->externals.push_back(e);
    } else if (k == "task" && w.size() >= 2) {
      TaskDesc t;
      t.name = w[1];
      if (!Options(w, 2, &opt)) return fail("task options are key=value");
      // The options come out of a map, so they are handled in key order, not in the order written.
      // A value that fails its check, such as priority=32, runs down the chain to "bad task
      // option".
      for (const auto& [key, val] : opt) {
        if (key == "kind") {
          if (val == "cyclic") t.kind = kCyclic;
          else if (val == "event") t.kind = kEvent;
          else if (val == "external") t.kind = kExternalEvent;
          else if (val == "freewheeling") t.kind = kFreewheeling;
          else return fail("unknown task kind " + val);
        } else if (key == "interval" && Num(val, &a)) t.interval = a;
        else if (key == "priority" && Num(val, &a) && a <= 31) t.priority = static_cast<int16_t>(a);
        else if (key == "watchdog" && Num(val, &a)) t.watchdog = a;
        else if (key == "sensitivity" && Num(val, &a)) t.sensitivity = a;
        else if (key == "body" && Ident(val)) t.body = val;
        else if (key == "event" && Ident(val)) t.eventCheck = val;
        else if (key == "extevent") t.externalEvent = val;
        else return fail("bad task option " + key);
      }
      if (t.body.empty()) return fail("task without body");
      // Checked after all options are read, because kind and event may come in either order. Other
      // kinds may name an event function too; the glue then writes its wrapper just the same.
      if (t.kind == kEvent && t.eventCheck.empty()) return fail("event task without event function");
      d->tasks.push_back(t);
    } else if ((k == "init" || k == "exit") && w.size() == 2 && Ident(w[1])) {
      (k == "init" ? d->init : d->exit) = w[1];
    } else if (k == "symbol" && (w.size() == 4 || w.size() == 5)) {
      // Writable unless the fifth word says ro. The type must be in kTypes, since SymbolTree
      // stores the result of FindType and takes a null type for a structure node.
      SymbolDesc s{w[1], w[2], w[3], true};
      if (!Ident(s.var) || !FindType(s.type)) return fail("symbol <path> <cvar> <type> [ro]");
      if (w.size() == 5) {
        if (w[4] != "ro") return fail("symbol flag is ro");
        s.writable = false;
      }
      d->symbols.push_back(s);
    } else if (k == "property" && w.size() == 4) {
      if (w[1] != "bool" && w[1] != "number" && w[1] != "text" && w[1] != "version")
        return fail("property kind bool, number, text or version");
      if (w[2].size() > 80 || w[3].size() > 80) return fail("property key or text longer than 80");
      // Only the count of four numbers matters here, which is why c can take two of them;
      // GlueSource reads the text again for the values.
      if (w[1] == "version" && sscanf(w[3].c_str(), "%u.%u.%u.%u", &a, &b, &c, &c) != 4)
        return fail("version a.b.c.d");
      d->properties.push_back({w[1], w[2], w[3]});
    } else if (k == "info" && w.size() == 3) {
      if (!Num(w[1], &a) || a < 1 || a > 6) return fail("info 1 to 6");
      if (a == 3 && !Num(w[2], &b)) return fail("info 3 is a number");
      // A later line with the same number replaces the earlier one.
      d->info[static_cast<int>(a)] = w[2];
    } else if (k == "segment" && (w.size() == 3 || w.size() == 4)) {
      SegmentDesc s;
      if (!Num(w[1], &a) || a > 0xFFFF || !Ident(w[2])) return fail("segment <id> <cvar> [size]");
      s.id = static_cast<uint16_t>(a);
      s.var = w[2];
      if (w.size() == 4 && !Num(w[3], &s.size)) return fail("bad segment size");
      d->segments.push_back(s);
    } else if (k == "connector" && w.size() >= 3) {
      ConnectorDesc cd;
      cd.name = w[1];
      if (!Num(w[2], &a) || a > 0xFFFF || !Options(w, 3, &opt))
        return fail("connector <name> <type> [parent=<name>] [flags=<n>]");
      cd.type = static_cast<uint16_t>(a);
      // Without the option this gives an empty name, which means a connector at the root. A named
      // parent may be declared further down, as parents are checked after the loop.
      cd.parent = opt["parent"];
      if (opt.count("flags") != 0 && !Num(opt["flags"], &cd.flags)) return fail("connector flags=<n>");
      d->connectors.push_back(cd);
    } else if (k == "parameter" && w.size() == 6) {
      // Searches the connectors read so far, so a parameter has to follow its connector; unlike a
      // channel, it cannot come first.
      auto it = std::find_if(d->connectors.begin(), d->connectors.end(),
                             [&](const ConnectorDesc& x) { return x.name == w[1]; });
      IoParamDesc p;
      if (it == d->connectors.end()) return fail("parameter of an unknown connector");
      if (!Num(w[2], &p.id) || !Num(w[3], &a) || !Num(w[4], &b) || a > 0xFFFF || b > 0xFFFF)
        return fail("parameter <connector> <id> <type> <bits> value=<n>|var=<cvar>");
      p.type = static_cast<uint16_t>(a);
      p.bits = static_cast<uint16_t>(b);
      // Num has already stored the number in p.value, so this branch has nothing left to do. An
      // empty p.var is what later marks the parameter as a constant.
      if (w[5].rfind("value=", 0) == 0 && Num(w[5].substr(6), &p.value)) {
      } else if (w[5].rfind("var=", 0) == 0 && Ident(w[5].substr(4))) {
        p.var = w[5].substr(4);
      } else {
        return fail("parameter value=<n> or var=<cvar>");
      }
      it->params.push_back(p);
    } else if (k == "channel" && w.size() >= 6 && w.size() <= 8) {
      // Task, connector and parameter are taken as plain names and numbers here and matched after
      // the loop.
      ChannelDesc ch;
      ch.task = w[1];
      ch.connector = w[2];
      ch.var = w[4];
      if (!Num(w[3], &ch.paramId) || !Ident(ch.var) || !Num(w[5], &a) || a > 0xFFFF)
        return fail("channel <task> <connector> <parameter id> <cvar> <bits> [bitoffset] [typeclass]");
      ch.bits = static_cast<uint16_t>(a);
      if (w.size() > 6) {
        if (!Num(w[6], &b) || b > 0xFFFF) return fail("bad bit offset");
        ch.bitOffset = static_cast<uint16_t>(b);
      }
      if (w.size() > 7) {
        if (!Num(w[7], &c) || c > 0xFFFF) return fail("bad type class");
        ch.typeClass = static_cast<uint16_t>(c);
      }
      d->channels.push_back(ch);
    } else if (k == "methodtable" && w.size() >= 4) {
      MethodTableDesc mt;
      mt.label = w[1];
      if (!Ident(mt.label) || !Num(w[2], &mt.itfOffset)) return fail("methodtable <label> <itf offset> <cfunc>...");
      for (size_t i = 3; i < w.size(); i++) {
        if (!Ident(w[i])) return fail("method names are identifiers");
        mt.methods.push_back(w[i]);
      }
      d->methodTables.push_back(mt);
    } else {
      return fail("unknown statement: " + line);
    }
  }
  lineNo = 0;
  if (d->name.empty() || d->name.size() > 80) return fail("application name missing or longer than 80");
  if (!codeGuid) d->codeGuid = NameGuid(d->name, 1);
  if (!dataGuid) d->dataGuid = NameGuid(d->name, 2);
  // With no area statement the program gets code in area 0 and data in area 1, both sized by
  // Build.
  if (d->areas.empty()) d->areas = {{0, kAreaCode, 0}, {1, kAreaData, 0}};
  auto has = [&](uint16_t bit) {
    return std::any_of(d->areas.begin(), d->areas.end(), [&](const AreaDesc& x) { return x.type & bit; });
  };
  if (!has(kAreaCode)) return fail("no code area");
  // The same test as in DataArea: neither the code nor the retain bit. Together with the check
  // above, it ensures that CodeArea and DataArea find an area for a parsed description.
  if (!std::any_of(d->areas.begin(), d->areas.end(),
                   [](const AreaDesc& x) { return !(x.type & (kAreaCode | kAreaRetain)); }))
    return fail("no data area");
  // GlueSource turns these names into table positions without checking again. A parameter that did
  // not exist would give an address behind the connector's last record.
  for (const ChannelDesc& ch : d->channels) {
    if (std::none_of(d->tasks.begin(), d->tasks.end(), [&](const TaskDesc& t) { return t.name == ch.task; }))
      return fail("channel of an unknown task " + ch.task);
    auto con = std::find_if(d->connectors.begin(), d->connectors.end(),
                            [&](const ConnectorDesc& x) { return x.name == ch.connector; });
    if (con == d->connectors.end()) return fail("channel of an unknown connector " + ch.connector);
    if (std::none_of(con->params.begin(), con->params.end(), [&](const IoParamDesc& p) { return p.id == ch.paramId; }))
      return fail("channel of an unknown parameter");
  }
  // GlueSource writes parent 0 for a name it cannot find, so without this check a misspelt parent
  // would quietly make the connector a root.
  for (const ConnectorDesc& cd : d->connectors)
    if (!cd.parent.empty() && std::none_of(d->connectors.begin(), d->connectors.end(),
                                           [&](const ConnectorDesc& x) { return x.name == cd.parent; }))
      return fail("connector " + cd.name + " has an unknown parent");
  return true;
}

// Each example sits in a folder of its own name: "demo" gives demo/demo.desc below the examples
// folder.
std::string ExamplePath(const std::string& name) {
  return std::string(TALO4_APPBUILDER_EXAMPLES) + "/" + name + "/" + name + ".desc";
}

bool LoadDesc(const std::string& path, AppDesc* pDesc, std::string* pErr) {
  std::ifstream f(path);
  if (!f) {
    if (pErr) *pErr = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  // Passes the description's folder along as the base for relative sources, and puts the path
  // before the parser's "line n:" message.
  if (!ParseDesc(ss.str(), fs::path(path).parent_path().string(), pDesc, pErr)) {
    if (pErr) *pErr = path + ": " + *pErr;
    return false;
  }
  return true;
}

// ---- Glue ----
namespace {

// Makes a literal that both C and the assembler's .asciz read alike. Bytes outside printable ASCII
// become exactly three octal digits, such as \303 for 0xC3, so that a digit following in the text
// is not taken into the escape. The loop runs over unsigned char, as a negative value would print
// wrongly.
std::string Quote(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char b[8];
      snprintf(b, sizeof b, "\\%03o", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}

bool HasIo(const AppDesc& d) { return !d.connectors.empty(); }

// The externals the glue calls itself, then the program's own.
std::vector<ExternalDesc> AllExternals(const AppDesc& d) {
  // Both GlueSource, which declares a cell for each entry, and Build, which looks the cells up,
  // use this list, so the two agree. A name already present is skipped: if the description repeats
  // one of the glue's externals, the glue's entry with signature and version 0 stays.
  std::vector<ExternalDesc> v;
  auto add = [&](const ExternalDesc& e) {
    if (std::none_of(v.begin(), v.end(), [&](const ExternalDesc& x) { return x.name == e.name; })) v.push_back(e);
  };
  if (!d.tasks.empty()) {
    add({"__sys__setup__tasks", 0, 0});
    add({"__sys__rts__cycle__2", 0, 0});
  }
  if (HasIo(d)) {
    add({"iomgrupdateconfiguration", 0, 0});
    add({"iomgrupdatemapping", 0, 0});
    if (!d.channels.empty()) {
      add({"iomgrreadinputs", 0, 0});
      add({"iomgrwriteoutputs", 0, 0});
    }
  }
  if (!d.symbols.empty()) {
    add({"iecvaraccregisterinstance3", 0, 0});
    add({"iecvaraccunregisterinstance", 0, 0});
  }
  for (const ExternalDesc& e : d.externals) add(e);
  return v;
}

// Tasks with channels, in task order: the index of each one's task map.
std::vector<std::string> IoTasks(const AppDesc& d) {
  // A task's position here is its number in talo4_taskmaps, which is not its number among all
  // tasks: if just the third task has channels, its map is number 0.
  std::vector<std::string> v;
  for (const TaskDesc& t : d.tasks)
    if (std::any_of(d.channels.begin(), d.channels.end(), [&](const ChannelDesc& c) { return c.task == t.name; }))
      v.push_back(t.name);
  return v;
}

// Gives -1 for an unknown name and for the empty parent of a root, since the parser's connector
// names are compared as they stand.
int ConnectorIndex(const AppDesc& d, const std::string& name) {
  for (size_t i = 0; i < d.connectors.size(); i++)
    if (d.connectors[i].name == name) return static_cast<int>(i);
  return -1;
}

// Node of the symbol tree. Links are positions in the vector plus one, so 0 can mean none; a null
// type marks a structure. lastChild serves to append siblings in order and is not written to the
// glue.
struct SymNode {
  std::string name, var;
  uint32_t parent = 0, firstChild = 0, next = 0, lastChild = 0;
  const TypeInfo* type = nullptr;
  bool writable = false;
};

// Splits each path at its dots and hangs it under the root, node 1, which bears the application's
// name. The paths GVL.a and GVL.b give GVL as node 2, a as 3 and b as 4; node 2 has first child 3,
// and node 3 has next 4.
std::vector<SymNode> SymbolTree(const AppDesc& d) {
  std::vector<SymNode> n(1);
  n[0].name = d.name;
  for (const SymbolDesc& s : d.symbols) {
    uint32_t at = 1;
    std::istringstream parts(s.path);
    std::vector<std::string> names;
    for (std::string p; std::getline(parts, p, '.');) names.push_back(p);
    for (size_t i = 0; i < names.size(); i++) {
      bool leaf = i + 1 == names.size();
      // Looks for a structure of this name among the children. A last path part never matches, so
      // each symbol gets a node of its own, and a variable is never taken for a structure.
      uint32_t c = n[at - 1].firstChild;
      while (c && !(n[c - 1].name == names[i] && !leaf && n[c - 1].type == nullptr)) c = n[c - 1].next;
      if (c == 0) {
        SymNode x;
        x.name = names[i];
        x.parent = at;
        if (leaf) {
          x.var = s.var;
          x.type = FindType(s.type);
          x.writable = s.writable;
        }
        n.push_back(x);
        c = static_cast<uint32_t>(n.size());
        // Fetched after the push_back, which may move the vector's elements; a reference taken
        // before it could dangle.
        SymNode& p = n[at - 1];
        if (p.lastChild) n[p.lastChild - 1].next = c;
        else p.firstChild = c;
        p.lastChild = c;
      }
      at = c;
    }
  }
  return n;
}

// The position in this list is the slot in the symbol interface's method table, so inserting or
// moving a name shifts what a caller by slot reaches. Each name needs a function talo4_sym_<name>
// to link.
const char* const kSymMethods[] = {"AppendVariable", "BeginVariableConfiguration", "BrowseDown", "BrowseGetNext",
                                   "BrowseGetRoot", "BrowseUp", "EndVariableConfiguration", "GetAccessRights",
                                   "GetAddress", "GetNode", "GetNodeFullPath", "GetNodeName", "GetNodeType",
                                   "GetSize", "GetSize2", "GetSwapSize", "GetTypeClass", "GetTypeDesc",
                                   "GetTypeNode", "GetValue", "RemoveVariable", "SetValue", "Swap", "Swap2"};

// Gathers assembler lines and returns them as one top-level asm statement of C.
class Asm {
 public:
  // The line becomes a C string literal, so its quotes and backslashes are escaped once more. Text
  // from Quote is thus escaped twice: the C compiler undoes one level and the assembler the other.
  void L(const std::string& s) { text_ += "  \"" + Escape(s) + "\\n\"\n"; }
  void Label(const std::string& s) {
    L(".globl " + s);
    L(s + ":");
  }
  std::string Text() const { return "__asm__(\n" + text_ + ");\n"; }

 private:
  static std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
      if (c == '"' || c == '\\') o += '\\';
      o += c;
    }
    return o;
  }
  std::string text_;
};

}  // namespace

// Writes the interface offset, then one address per method. Each address leads to a cell that
// holds the function's address, not to the function. For label t with methods f and g: t holds the
// offset, t_c1 and t_c2; t_c1 holds f and t_c2 holds g.
std::string MethodTableAsm(const std::string& label, uint32_t itfOffset, const std::vector<std::string>& methods) {
  std::string s = ".balign 4\n.globl " + label + "\n" + label + ":\n  .long " + std::to_string(itfOffset) + "\n";
  for (size_t i = 0; i < methods.size(); i++) s += "  .long " + label + "_c" + std::to_string(i + 1) + "\n";
  for (size_t i = 0; i < methods.size(); i++)
    s += label + "_c" + std::to_string(i + 1) + ":\n  .long " + methods[i] + "\n";
  return s;
}

// Builds two texts side by side, C in c and assembler in a, and joins them at the end. Tables with
// 32-bit addresses are assembler, because .long takes a symbol's address in four bytes, while a C
// pointer on x86-64 has eight. The record sizes used in address sums here must match the fields
// written.
std::string GlueSource(const AppDesc& d) {
  std::ostringstream c;
  Asm a;
  c << "/* Generated by talo4-appbuild for " << d.name << ". */\n#include \"talo4rt.h\"\n\n";
  // One cell per external, read again at each use because it is volatile. Build finds the cells by
  // this name prefix and reports their places in the image.
  for (const ExternalDesc& e : AllExternals(d)) c << "volatile uint32_t talo4_ext_" << e.name << ";\n";
  c << "uint16_t talo4_rts_version[4];\nuint32_t talo4_symcfg_handle;\n\n";

  // What the glue takes from the programs.
  std::set<std::string> funcs, vars;
  // The sets make sure a name is declared once, even when several tasks share a body or an event
  // function.
  for (const TaskDesc& t : d.tasks) {
    if (funcs.insert(t.body).second) c << "extern void " << t.body << "(const TALO4_TASK_PARAMS*);\n";
    if (!t.eventCheck.empty() && funcs.insert(t.eventCheck).second) c << "extern int " << t.eventCheck << "(void);\n";
  }
  for (const std::string& f : {d.init, d.exit})
    if (!f.empty() && funcs.insert(f).second) c << "extern void " << f << "(void);\n";
  auto var = [&](const std::string& v) {
    // Declared as a char array, whatever its real type, so that the bare name stands for its
    // address.
    if (!v.empty() && vars.insert(v).second) c << "extern char " << v << "[];\n";
  };
  for (const SymbolDesc& s : d.symbols) var(s.var);
  for (const ChannelDesc& ch : d.channels) var(ch.var);
  for (const ConnectorDesc& cd : d.connectors)
    for (const IoParamDesc& p : cd.params) var(p.var);
  for (const SegmentDesc& s : d.segments) var(s.var);
  c << "extern uint32_t talo4_task_infos[];\nextern uint8_t talo4_app_name[];\n"
       "extern TALO4_IO_CONNECTOR talo4_connectors[];\nextern TALO4_IO_TASK_MAP talo4_taskmaps[];\n"
       "extern uint32_t talo4_symcfg[];\n\n";

  // The matching .popsection gives the compiler back the section it was writing to. The tables go
  // to .data.
  a.L(".pushsection .data");
  a.L(".balign 4");
  a.Label("talo4_app_name");
  a.L(".asciz " + Quote(d.name));

  // Tasks: entries calling the slots around input and output copying.
  std::vector<std::string> ioTasks = IoTasks(d);
  if (!d.tasks.empty()) {
    // Helpers are written only when something calls them. This one needs the cell of
    // __sys__rts__cycle__2, which AllExternals adds under the same condition.
    c << "static void talo4_slot(int32_t lSlot, uint32_t hTask) {\n"
         "  struct { int32_t lFirst, lLast; uint32_t hTask; } r = {lSlot, lSlot, hTask};\n"
         "  TALO4_CALL(__sys__rts__cycle__2, &r);\n}\n";
    if (!ioTasks.empty())
      c << "static void talo4_io(uint32_t ulCell, TALO4_IO_TASK_MAP* pMap) {\n"
           "  struct { uint32_t pMap, ulResult; } r = {TALO4_A32(pMap), 0};\n  talo4_call(ulCell, &r);\n}\n";
  }
  for (size_t i = 0; i < d.tasks.size(); i++) {
    const TaskDesc& t = d.tasks[i];
    std::string n = std::to_string(i);
    auto io = std::find(ioTasks.begin(), ioTasks.end(), t.name);
    // Stays empty for a task without channels, and its entry then copies neither inputs nor
    // outputs.
    std::string map = io == ioTasks.end() ? "" : "&talo4_taskmaps[" + std::to_string(io - ioTasks.begin()) + "]";
    // The entry's order is fixed: inputs are copied before the body runs and outputs after it,
    // with a slot call before and after each step. Moving the output copy ahead of the body would
    // send out the values of the cycle before.
    c << "void talo4_task_" << n << "(TALO4_TASK_PARAMS* p) {\n  talo4_slot(50, p->hTask);\n";
    if (!map.empty()) c << "  talo4_io(talo4_ext_iomgrreadinputs, " << map << ");\n";
    c << "  talo4_slot(15000, p->hTask);\n  " << t.body << "(p);\n  talo4_slot(45000, p->hTask);\n";
    if (!map.empty()) c << "  talo4_io(talo4_ext_iomgrwriteoutputs, " << map << ");\n";
    c << "  talo4_slot(75000, p->hTask);\n}\n";
    // The wrapper turns the function's int into a single byte of 0 or 1, written to the start of
    // the parameter block.
    if (!t.eventCheck.empty())
      c << "void talo4_evchk_" << n << "(uint32_t* p) { *(uint8_t*)p = " << t.eventCheck << "() ? 1 : 0; }\n";
    a.L(".balign 4");
    a.Label("talo4_tn_" + n);
    a.L(".asciz " + Quote(t.name));
    if (!t.externalEvent.empty()) {
      a.Label("talo4_xe_" + n);
      a.L(".asciz " + Quote(t.externalEvent));
    }
    // The names above are strings of any length, so alignment has to be restored before the
    // four-byte cells.
    a.L(".balign 4");
    // The task record points to this cell, and the cell to the entry function; the event function
    // gets the same treatment.
    a.Label("talo4_cell_entry_" + n);
    a.L(".long talo4_task_" + n);
    if (!t.eventCheck.empty()) {
      a.Label("talo4_cell_event_" + n);
      a.L(".long talo4_evchk_" + n);
    }
    // A record of 88 bytes: 40 of fields and 48 of zeros. The fields are a 2 and the name,
    // priority and kind, the watchdog flag with padding, three addresses, then sensitivity,
    // interval and watchdog time. Absent event entries are 0.
    a.Label("talo4_task_info_" + n);
    a.L(".long 2, talo4_tn_" + n);
    a.L(".short " + std::to_string(t.priority) + ", " + std::to_string(t.kind));
    a.L(".byte " + std::string(t.watchdog ? "1" : "0") + ", 0, 0, 0");
    a.L(".long " + (t.eventCheck.empty() ? std::string("0") : "talo4_cell_event_" + n) + ", " +
        (t.externalEvent.empty() ? std::string("0") : "talo4_xe_" + n) + ", talo4_cell_entry_" + n);
    a.L(".long " + std::to_string(t.sensitivity) + ", " + std::to_string(t.interval) + ", " +
        std::to_string(t.watchdog));
    a.L(".zero 48");
  }
  a.L(".balign 4");
  a.Label("talo4_task_infos");
  for (size_t i = 0; i < d.tasks.size(); i++) a.L(".long talo4_task_info_" + std::to_string(i));
  // The list ends in a zero and is written even with no tasks.
  a.L(".long 0");

  // I/O tree and task maps.
  if (HasIo(d)) {
    for (size_t ci = 0; ci < d.connectors.size(); ci++) {
      const ConnectorDesc& cd = d.connectors[ci];
      // A connector without parameters gets no label here; its record below holds 0 instead.
      if (cd.params.empty()) continue;
      // Parameter records take 20 bytes, the step the channel maps use below. The second field is
      // either the constant itself or the variable's address, and the later 4 or 2 tells which.
      a.Label("talo4_params_" + std::to_string(ci));
      for (const IoParamDesc& p : cd.params)
        a.L(".long " + std::to_string(p.id) + ", " + (p.var.empty() ? std::to_string(p.value) : p.var) + "; .short " +
            std::to_string(p.type) + ", " + std::to_string(p.bits) + "; .long " + (p.var.empty() ? "4" : "2") +
            ", 0");
    }
    a.Label("talo4_connectors");
    for (size_t ci = 0; ci < d.connectors.size(); ci++) {
      const ConnectorDesc& cd = d.connectors[ci];
      int parent = ConnectorIndex(d, cd.parent);
      // A connector record takes 24 bytes, so the parent at index 2 is written as
      // talo4_connectors+48.
      a.L(".short " + std::to_string(cd.type) + ", 0; .long " + std::to_string(cd.flags) + ", 0, " +
          std::to_string(cd.params.size()) + ", " +
          (cd.params.empty() ? std::string("0") : "talo4_params_" + std::to_string(ci)) + ", " +
          (parent < 0 ? std::string("0") : "talo4_connectors+" + std::to_string(24 * parent)));
    }
    for (size_t ti = 0; ti < ioTasks.size(); ti++) {
      // The connectors this task uses, each once, in the order its channels first name them.
      std::vector<int> cons;
      for (const ChannelDesc& ch : d.channels)
        if (ch.task == ioTasks[ti]) {
          int ci = ConnectorIndex(d, ch.connector);
          if (std::find(cons.begin(), cons.end(), ci) == cons.end()) cons.push_back(ci);
        }
      std::string tn = std::to_string(ti);
      // Held back as text, because the connector maps of a task must lie in one unbroken array,
      // while the channel records they point to are being written in this loop.
      std::vector<std::string> conMaps;
      for (int ci : cons) {
        std::string lbl = "talo4_chmaps_" + tn + "_" + std::to_string(ci);
        a.Label(lbl);
        int nCh = 0;
        for (const ChannelDesc& ch : d.channels) {
          if (ch.task != ioTasks[ti] || ConnectorIndex(d, ch.connector) != ci) continue;
          const auto& ps = d.connectors[static_cast<size_t>(ci)].params;
          size_t pi = static_cast<size_t>(
              std::find_if(ps.begin(), ps.end(), [&](const IoParamDesc& p) { return p.id == ch.paramId; }) - ps.begin());
          // Refers to the parameter by its position in the connector's records, 20 bytes each: the
          // third parameter lies at +40.
          a.L(".long talo4_params_" + std::to_string(ci) + "+" + std::to_string(20 * pi) + ", " + ch.var + "; .short 0, " +
              std::to_string(ch.bitOffset) + ", " + std::to_string(ch.bits) + ", " + std::to_string(ch.typeClass) +
              "; .long 0");
          nCh++;
        }
        conMaps.push_back(".long talo4_connectors+" + std::to_string(24 * ci) + ", 0, " + std::to_string(nCh) + ", " + lbl);
      }
      a.Label("talo4_conmaps_" + tn);
      for (const std::string& m : conMaps) a.L(m);
    }
    a.Label("talo4_taskmaps");
    for (size_t ti = 0; ti < ioTasks.size(); ti++) {
      size_t nMaps = 0;
      // Counts distinct connectors, which must come to the same number as the records written
      // under talo4_conmaps for this task.
      std::set<std::string> seen;
      for (const ChannelDesc& ch : d.channels)
        if (ch.task == ioTasks[ti] && seen.insert(ch.connector).second) nMaps++;
      a.L(".long " + std::to_string(ti) + "; .short 0, " + std::to_string(nMaps) + "; .long talo4_conmaps_" +
          std::to_string(ti));
    }
  }

  // Symbol configuration: the node table and the instance with its table.
  std::vector<SymNode> tree = SymbolTree(d);
  // This table can be plain C. Its rows follow the tree's order, so the links keep counting from
  // 1: link 3 means row 2 here.
  c << "\nconst TALO4_SYM_NODE talo4_sym_nodes[] = {\n";
  for (const SymNode& n : tree) {
    bool v = n.type != nullptr;
    // Structures carry address 0, class 28 and size 0. The number after the size repeats it for
    // types wider than a byte and is 0 otherwise: DINT gives 8, 4, 4 and BOOL gives 0, 1, 0.
    c << "  {" << Quote(n.name) << ", " << (v ? n.var : "0") << ", " << n.parent << ", " << n.firstChild << ", "
      << n.next << ", " << (v ? "TALO4_NODE_VAR" : "TALO4_NODE_STRUCT") << ", " << (v ? n.type->cls : 28) << ", "
      << (v ? n.type->size : 0) << ", " << (v && n.type->size > 1 ? n.type->size : 0) << ", "
      << (v && n.writable ? "TALO4_RIGHT_READ | TALO4_RIGHT_WRITE" : "TALO4_RIGHT_READ") << "},\n";
  }
  c << "};\nconst uint32_t talo4_sym_count = " << tree.size() << ";\n";
  std::vector<std::string> methods;
  for (const char* m : kSymMethods) {
    methods.push_back(std::string("talo4_sym_") + m);
    c << "void talo4_sym_" << m << "(void*);\n";
  }
  a.L(".balign 4");
  a.Label("talo4_symcfg");
  // The instance is a single word, the address of its method table; it is what the init function
  // registers.
  a.L(".long talo4_symcfg_itf");
  std::istringstream mt(MethodTableAsm("talo4_symcfg_itf", 0, methods));
  for (std::string l; std::getline(mt, l);) a.L(l);

  // The programs' own method tables.
  for (const MethodTableDesc& mt : d.methodTables) {
    // Shares the set of functions with the tasks, so a method that is also a task body or init
    // function is not declared a second time with another parameter list.
    for (const std::string& m : mt.methods)
      if (funcs.insert(m).second) c << "extern void " << m << "(void*);\n";
    std::istringstream t(MethodTableAsm(mt.label, mt.itfOffset, mt.methods));
    for (std::string l; std::getline(t, l);) a.L(l);
  }

  // Segment table: entries filled by the builder after linking.
  if (!d.segments.empty()) {
    a.L(".balign 4");
    a.Label("talo4_segtab");
    // The count and the address of the entries. Each entry takes 16 bytes and stays zero here,
    // because areas and offsets are known only once the image is linked.
    a.L(".long " + std::to_string(d.segments.size()) + ", talo4_segtab_entries");
    a.Label("talo4_segtab_entries");
    a.L(".zero " + std::to_string(16 * d.segments.size()));
  }

  // Global init, exit and the last function.
  c << "\nvoid talo4_global_init(uint32_t* pulRetainInit) {\n  (void)pulRetainInit;\n";
  // Retain variables are cleared on request before anything else, so that the program's own init
  // function, called last, can set them and have its values stay.
  if (std::any_of(d.areas.begin(), d.areas.end(), [](const AreaDesc& x) { return x.type & kAreaRetain; }))
    c << "  extern uint8_t talo4_retain_begin[], talo4_retain_end[];\n"
         "  if (pulRetainInit && *pulRetainInit)\n"
         "    memset(talo4_retain_begin, 0, (size_t)(talo4_retain_end - talo4_retain_begin));\n";
  // The connectors are announced before the task maps, which point into them.
  if (HasIo(d))
    c << "  struct { uint32_t p, n, r; } io = {TALO4_A32(talo4_connectors), " << d.connectors.size()
      << ", 0};\n  TALO4_CALL(iomgrupdateconfiguration, &io);\n"
      << "  struct { uint32_t p, n, r; } map = {TALO4_A32(talo4_taskmaps), " << ioTasks.size()
      << ", 0};\n  TALO4_CALL(iomgrupdatemapping, &map);\n";
  if (!d.symbols.empty())
    c << "  struct { uint32_t itf, pResult, h; } s = {TALO4_A32(talo4_symcfg), 0, 0};\n"
         "  TALO4_CALL(iecvaraccregisterinstance3, &s);\n  talo4_symcfg_handle = s.h;\n";
  if (!d.init.empty()) c << "  " << d.init << "();\n";
  c << "}\n\nvoid talo4_global_exit(void* p) {\n  (void)p;\n";
  // Exit runs back to front: the program's function comes first, while symbols and I/O are still
  // registered, then the symbols go, and last an I/O configuration of zero connectors is set.
  if (!d.exit.empty()) c << "  " << d.exit << "();\n";
  if (!d.symbols.empty())
    c << "  if (talo4_symcfg_handle != 0) {\n    struct { uint32_t h, r; } u = {talo4_symcfg_handle, 0};\n"
         "    TALO4_CALL(iecvaraccunregisterinstance, &u);\n    talo4_symcfg_handle = 0;\n  }\n";
  if (HasIo(d)) c << "  struct { uint32_t p, n, r; } io = {0, 0, 0};\n  TALO4_CALL(iomgrupdateconfiguration, &io);\n";
  c << "}\n\nvoid talo4_last(void* p) {\n  (void)p;\n";
  // Hands the task records over to the runtime through the null-ended list. Without tasks the
  // function stays empty, as __sys__setup__tasks is then no external of the glue.
  if (!d.tasks.empty())
    c << "  struct { uint16_t usUnused; int16_t nTasks; uint32_t pszApp, ppInfos; } t = {0, " << d.tasks.size()
      << ", TALO4_A32(talo4_app_name), TALO4_A32(talo4_task_infos)};\n  TALO4_CALL(__sys__setup__tasks, &t);\n";
  c << "}\n";
  a.L(".balign 4");
  a.Label("talo4_cell_init");
  a.L(".long talo4_global_init");
  a.Label("talo4_cell_exit");
  a.L(".long talo4_global_exit");
  a.Label("talo4_cell_last");
  a.L(".long talo4_last");

  // Property functions, one per kind that has properties.
  for (const char* kind : {"bool", "number", "text", "version"}) {
    // The function's head is written at the first property of the kind. A kind without properties
    // gets neither function nor cell, and Build then leaves it out of the image's list.
    bool any = false;
    for (const PropertyDesc& p : d.properties) {
      if (p.kind != kind) continue;
      if (!any) c << "\nvoid talo4_prop_" << kind << "(uint8_t* r) {\n  const uint16_t* k = (const uint16_t*)r;\n";
      any = true;
      c << "  if (talo4_key_is(k, " << Quote(p.key) << ")) {\n";
      std::string k(kind);
      if (k == "bool") {
        // "1" and "true" in any case are true; other texts are false.
        bool on = p.value == "1" || strcasecmp(p.value.c_str(), "true") == 0;
        c << "    r[TALO4_PROP_VALUE] = " << (on ? 1 : 0) << ";\n";
      } else if (k == "number") {
        c << "    *(uint32_t*)(r + TALO4_PROP_VALUE + 2) = " << strtoul(p.value.c_str(), nullptr, 0) << "u;\n";
      } else if (k == "text") {
        c << "    talo4_wcopy((uint16_t*)(r + TALO4_PROP_VALUE), " << Quote(p.value) << ");\n";
      } else {
        unsigned v[4] = {};
        sscanf(p.value.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
        for (int i = 0; i < 4; i++) c << "    ((uint16_t*)(r + TALO4_PROP_VALUE))[" << i << "] = " << v[i] << ";\n";
      }
      // Returns at the first match, so of two properties with one kind and key the first counts.
      c << "    return;\n  }\n";
    }
    if (any) {
      c << "}\n";
      // The runtime takes a property function through a cell holding it.
      a.L(".balign 4");
      a.Label(std::string("talo4_cell_prop_") + kind);
      a.L(std::string(".long talo4_prop_") + kind);
    }
  }
  a.L(".popsection");
  c << "\n" << a.Text();
  return c.str();
}

// ---- Compiling, linking and reading the result ----
namespace {

// Areas are linked 16 MiB apart: area 2 starts at 0x12000000, and area 9 ends below 0x1A000000.
// All of it fits 32-bit addresses and the low 2 GiB that small-model code expects.
constexpr uint32_t kLinkBase = 0x10000000;
constexpr uint32_t kLinkStride = 0x01000000;   // each area may take up to 16 MiB
// First word of the relocation table.
constexpr uint32_t kRelocMagic = 0x4C523454;
// Kinds as stored in the low byte of a relocation entry, and therefore part of the table's format.
enum { kRelAbs32 = 1, kRelAbs64 = 2, kRelPc32 = 3 };

uint32_t LinkAddress(int area) { return kLinkBase + static_cast<uint32_t>(area) * kLinkStride; }

// Runs a tool; its output goes to a log that becomes the message on failure.
bool Run(const std::vector<std::string>& argv, const std::string& log, std::string* pErr) {
  pid_t pid = fork();
  if (pid < 0) {
    *pErr = "cannot start " + argv[0];
    return false;
  }
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      // Both streams go to one log, so compiler messages keep their order.
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    std::vector<char*> args;
    for (const std::string& s : argv) args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when the tool could not be started. _exit leaves without flushing the parent's
    // copied stdio buffers or running its exit handlers.
    _exit(127);
  }
  int status = 0;
  // A signal may interrupt the wait; giving up then would leave the child unreaped and its result
  // unknown.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool ended by a signal counts as failed as well. The log is read after the child has ended,
  // so it is complete.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::ifstream f(log);
  std::stringstream ss;
  ss << f.rdbuf();
  *pErr = argv[0] + " failed: " + ss.str();
  return false;
}

int CodeArea(const AppDesc& d) {
  for (const AreaDesc& a : d.areas)
    if (a.type & kAreaCode) return a.index;
  return -1;
}
int DataArea(const AppDesc& d) {
  for (const AreaDesc& a : d.areas)
    if (!(a.type & (kAreaCode | kAreaRetain))) return a.index;
  return -1;
}
bool Kept(const AppDesc& d, int index) {
  for (const AreaDesc& a : d.areas)
    if (a.index == index) return (a.type & kAreaKeep) != 0;
  return false;
}
// An area with the code bit does not serve for retain data. Falling back to the data area is also
// the sign for "no retain area", which LinkerScript and Build test by comparing the two.
int RetainArea(const AppDesc& d) {
  for (const AreaDesc& a : d.areas)
    if ((a.type & kAreaRetain) && !(a.type & kAreaCode)) return a.index;
  return DataArea(d);
}

// Puts code, data and retain at their areas' link addresses. The talo4_reloc_table label comes
// last in the code area, after .rodata, so Build can append the table there. With no retain area,
// .retain is placed 8 MiB into the data area, for data area 1 at 0x11800000, and Build refuses it
// if it holds anything.
std::string LinkerScript(const AppDesc& d) {
  char b[1024];
  snprintf(b, sizeof b,
           "ENTRY(talo4_relocate)\nSECTIONS {\n"
           "  . = 0x%x;\n"
           "  .text : { KEEP(*(.text.talo4_reloc)) *(.text .text.*) }\n"
           "  .rodata : { *(.rodata .rodata.*) }\n"
           "  . = ALIGN(8);\n  talo4_reloc_table = .;\n"
           "  . = 0x%x;\n"
           "  .data : { *(.data .data.*) }\n"
           "  .bss : { *(.bss .bss.* COMMON) }\n"
           "  . = 0x%x;\n"
           "  .retain : { talo4_retain_begin = .; *(.retain .retain.*) talo4_retain_end = .; }\n"
           "  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) }\n}\n",
           LinkAddress(CodeArea(d)), LinkAddress(DataArea(d)),
           RetainArea(d) == DataArea(d) ? LinkAddress(DataArea(d)) + kLinkStride / 2 : LinkAddress(RetainArea(d)));
  return b;
}

// Keeps the linked file in memory; eh and sh point into file, so they hold only while that buffer
// is neither changed nor replaced. Load checks the header and the section bounds once, and the
// accessors rely on it.
struct Elf {
  Bytes file;
  const Elf64_Ehdr* eh = nullptr;
  const Elf64_Shdr* sh = nullptr;
  bool Load(const std::string& path, std::string* pErr) {
    std::ifstream f(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr) || memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
      *pErr = path + ": not an ELF file";
      return false;
    }
    eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    if (eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_machine != EM_X86_64 || eh->e_shentsize != sizeof(Elf64_Shdr) ||
        eh->e_shoff + static_cast<uint64_t>(eh->e_shnum) * sizeof(Elf64_Shdr) > file.size()) {
      *pErr = path + ": not an x86-64 ELF file";
      return false;
    }
    sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    // Sections such as .bss have a size but no bytes in the file, so their range is not compared
    // with its length.
    for (int i = 0; i < eh->e_shnum; i++)
      if (sh[i].sh_type != SHT_NOBITS && sh[i].sh_offset + sh[i].sh_size > file.size()) {
        *pErr = path + ": section past the end";
        return false;
      }
    return true;
  }
  const char* Name(const Elf64_Shdr& s) const {
    return reinterpret_cast<const char*>(file.data() + sh[eh->e_shstrndx].sh_offset + s.sh_name);
  }
  template <class T>
  const T* At(const Elf64_Shdr& s) const {
    return reinterpret_cast<const T*>(file.data() + s.sh_offset);
  }
};

}  // namespace

// Writes glue and linker script, compiles, links with relocations kept, then reads the ELF file
// back, sorts its sections into areas and appends its own relocation table. pErr must not be null.
// img is reset after linking, so an earlier failure leaves it alone and a later one leaves it
// partly filled.
bool Build(const AppDesc& d, const BuildOptions& opt, Image* img, std::string* pErr) {
  std::string err;
  std::string rt = opt.runtimeDir.empty() ? TALO4_APPBUILDER_RUNTIME : opt.runtimeDir;
  std::string dir = opt.workDir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/talo4app.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      *pErr = "cannot create a work folder";
      return false;
    }
    dir = tmpl;
  } else {
    fs::create_directories(dir);
  }
  // Removes the temporary folder on each way out, failures included. For a work folder the caller
  // named, dir is empty and the files stay for inspection. The error_code form keeps remove_all
  // from throwing file system errors in a destructor.
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      if (!dir.empty()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
      }
    }
  } cleanup{opt.workDir.empty() ? dir : ""};
  auto fail = [&](const std::string& why) {
    *pErr = why;
    return false;
  };

  {
    // The stream is a temporary and closes at the end of the statement, so the compiler finds a
    // complete file.
    std::ofstream(dir + "/glue.c") << GlueSource(d);
    std::ofstream(dir + "/link.ld") << LinkerScript(d);
  }
  std::vector<std::string> srcs = {dir + "/glue.c", rt + "/talo4rt.c"};
  srcs.insert(srcs.end(), d.sources.begin(), d.sources.end());
  std::vector<std::string> objs;
  for (size_t i = 0; i < srcs.size(); i++) {
    std::string obj = dir + "/o" + std::to_string(i) + ".o";
    // The code runs without a C library and is moved by the table made below, so the flags rule
    // out what would need either: no stack protector, no unwind tables, and no loops turned into
    // memset or memcpy calls. Non-PIC code avoids references through a global offset table, whose
    // relocation types the loop below rejects.
    std::vector<std::string> cmd = {opt.cc, "-c", "-O2", "-std=gnu11", "-ffreestanding", "-fno-pic", "-fno-pie",
                                    "-fno-omit-frame-pointer", "-mcmodel=small", "-nostdlib",
                                    "-fno-stack-protector", "-fcf-protection=none", "-fno-asynchronous-unwind-tables",
                                    "-fno-unwind-tables", "-fno-jump-tables", "-fno-tree-loop-distribute-patterns",
                                    "-fno-common", "-mno-red-zone", "-Wall", "-I", rt};
    // The first two sources are the glue and the runtime; the program's own also see headers
    // beside them.
    if (i >= 2) cmd.insert(cmd.end(), {"-I", fs::path(srcs[i]).parent_path().string()});
    cmd.insert(cmd.end(), {"-o", obj, srcs[i]});
    if (!Run(cmd, dir + "/cc.log", &err)) return fail(err);
    objs.push_back(obj);
  }
  // Without --emit-relocs the linker would drop the relocations once applied, and the table below
  // would come out empty.
  std::vector<std::string> ldCmd = {opt.ld, "-static", "-nostdlib", "--emit-relocs", "-z", "noexecstack",
                                    "-T", dir + "/link.ld", "-o", dir + "/app.elf"};
  ldCmd.insert(ldCmd.end(), objs.begin(), objs.end());
  if (!Run(ldCmd, dir + "/ld.log", &err)) return fail(err);

  Elf elf;
  if (!elf.Load(dir + "/app.elf", &err)) return fail(err);

  *img = Image();
  img->name = d.name;
  img->codeGuid = d.codeGuid;
  img->dataGuid = d.dataGuid;
  // Finds the area by address range, and gives -1 for addresses outside the image, such as
  // absolute symbols.
  auto areaOf = [&](uint64_t addr) -> int {
    for (const AreaDesc& a : d.areas)
      if (addr >= LinkAddress(a.index) && addr < LinkAddress(a.index) + kLinkStride) return a.index;
    if (RetainArea(d) == DataArea(d) && addr >= LinkAddress(DataArea(d)) && addr < LinkAddress(DataArea(d)) + kLinkStride)
      return DataArea(d);
    return -1;
  };
  std::map<int, Bytes> content;

  // Section contents into their areas.
  for (int i = 0; i < elf.eh->e_shnum; i++) {
    const Elf64_Shdr& s = elf.sh[i];
    if (!(s.sh_flags & SHF_ALLOC) || s.sh_size == 0) continue;
    int ar = areaOf(s.sh_addr);
    // Tests the first and the last byte, so a section that grows past its area's 16 MiB is caught
    // and not split.
    if (ar < 0 || areaOf(s.sh_addr + s.sh_size - 1) != ar)
      return fail(std::string("section ") + elf.Name(s) + " lies in no area");
    if (RetainArea(d) == DataArea(d) && std::string(elf.Name(s)) == ".retain")
      return fail("retain variables need a retain area");
    Bytes& b = content[ar];
    uint64_t off = s.sh_addr - LinkAddress(ar);
    // Grows with zeros, which fills alignment gaps and is all that .bss needs; bytes are copied
    // just for sections that have some in the file.
    if (b.size() < off + s.sh_size) b.resize(off + s.sh_size, 0);
    if (s.sh_type != SHT_NOBITS) memcpy(b.data() + off, elf.file.data() + s.sh_offset, s.sh_size);
  }

  // Symbols.
  const Elf64_Shdr* symtab = nullptr;
  for (int i = 0; i < elf.eh->e_shnum; i++)
    if (elf.sh[i].sh_type == SHT_SYMTAB) symtab = &elf.sh[i];
  if (symtab == nullptr || symtab->sh_link >= elf.eh->e_shnum) return fail("linked image without symbols");
  const Elf64_Sym* syms = elf.At<Elf64_Sym>(*symtab);
  size_t nSyms = symtab->sh_size / sizeof(Elf64_Sym);
  const char* strs = elf.At<char>(elf.sh[symtab->sh_link]);
  // Entry 0 of an ELF symbol table is reserved. Section symbols and symbols outside the areas are
  // left out.
  for (size_t i = 1; i < nSyms; i++) {
    const Elf64_Sym& s = syms[i];
    int ar = areaOf(s.st_value);
    if (s.st_name == 0 || ar < 0 || ELF64_ST_TYPE(s.st_info) == STT_SECTION) continue;
    if (s.st_name >= elf.sh[symtab->sh_link].sh_size) return fail("symbol name outside the string table");
    std::string name = strs + s.st_name;
    if (img->symbols.count(name)) continue;
    img->symbols[name] = {static_cast<uint16_t>(ar), static_cast<uint32_t>(s.st_value - LinkAddress(ar))};
    img->symbolSizes[name] = static_cast<uint32_t>(s.st_size);
  }
  // An absent symbol gives an empty result, which is an error for required parts and simply "none"
  // for optional ones.
  auto sym = [&](const std::string& n) -> std::optional<Ref> {
    auto it = img->symbols.find(n);
    if (it == img->symbols.end()) return std::nullopt;
    return it->second;
  };
  auto reloc = sym("talo4_relocate");
  auto table = sym("talo4_reloc_table");
  if (!reloc || !table) return fail("relocation routine missing from the image");
  uint32_t relocEnd = reloc->offset + img->symbolSizes["talo4_relocate"];

  // Relocations into the builder's own table.
  Bytes entries, patches;
  uint32_t count = 0, patchCount = 0;
  for (int i = 0; i < elf.eh->e_shnum; i++) {
    const Elf64_Shdr& rs = elf.sh[i];
    // sh_info names the section the relocations apply to. Those of sections that are not loaded,
    // such as debug data, do not matter to the image.
    if (rs.sh_type != SHT_RELA || rs.sh_info >= elf.eh->e_shnum || !(elf.sh[rs.sh_info].sh_flags & SHF_ALLOC)) continue;
    const Elf64_Rela* r = elf.At<Elf64_Rela>(rs);
    for (size_t k = 0; k < rs.sh_size / sizeof(Elf64_Rela); k++) {
      uint32_t type = ELF64_R_TYPE(r[k].r_info);
      size_t si = ELF64_R_SYM(r[k].r_info);
      if (type == R_X86_64_NONE) continue;
      if (si >= nSyms) return fail("relocation with a bad symbol");
      // la is the area of the place to patch, ta the area of its target. Areas move separately at
      // load time, so the pair decides what must be added.
      int la = areaOf(r[k].r_offset), ta = areaOf(syms[si].st_value);
      if (la < 0) return fail("relocation outside every area");
      uint32_t off = static_cast<uint32_t>(r[k].r_offset - LinkAddress(la));
      int kind;
      if (type == R_X86_64_32 || type == R_X86_64_32S) kind = kRelAbs32;
      else if (type == R_X86_64_64) kind = kRelAbs64;
      else if (type == R_X86_64_PC32 || type == R_X86_64_PLT32) kind = kRelPc32;
      else return fail("unsupported relocation type " + std::to_string(type));
      if (ta < 0) {
        // The target stays put while the code moves, so the distance cannot be kept right by the
        // areas' moves as recorded here.
        if (kind == kRelPc32) return fail("relative reference to an address outside the image");
        continue;   // an absolute value: nothing moves it
      }
      // Both ends move together, so their distance stays as linked.
      if (kind == kRelPc32 && ta == la) continue;
      // The routine has to run before any address is corrected, so it must work as linked at any
      // place.
      if (la == reloc->area && off >= reloc->offset && off < relocEnd)
        return fail("the relocation routine itself needs relocating");
      // Kind in bits 0 to 7, patched area in 8 to 15, target area in 16 to 23; bit 24 of the entry
      // marks a kept area. A 32-bit address in area 1 that points to area 0 gives 0x00000101, or
      // 0x01000101 when area 1 is kept.
      uint32_t what = static_cast<uint32_t>(kind) | static_cast<uint32_t>(la) << 8 | static_cast<uint32_t>(ta) << 16;
      bool kept = Kept(d, la);
      PutU32(entries, off);
      PutU32(entries, what | (kept ? 1u << 24 : 0));
      count++;
      // A kept area's pointer into an area that an online change renews.
      if (kept && !Kept(d, ta) && kind != kRelPc32) {
        const Bytes& b = content[la];
        if (off + 4 > b.size()) return fail("relocation outside its area's content");
        uint32_t linked = 0;
        // The linker has already written the link-time address here. Four bytes hold it for 64-bit
        // pointers too, since all areas are linked below 4 GiB.
        memcpy(&linked, b.data() + off, 4);
        PutU32(patches, off);
        PutU32(patches, what);
        PutU32(patches, linked);
        patchCount++;
      }
    }
  }
  Bytes tab;
  // The header is 14 words: magic, entry count, ten link addresses, mode and patch count. Entries
  // of 8 bytes, patches of 12 and ten spare words follow. Three entries and one patch make 56 + 24
  // + 12 + 40 = 132 bytes.
  PutU32(tab, kRelocMagic);
  PutU32(tab, count);
  // One word for each possible index, 0 where the description has no such area, so the area
  // numbers in the entries index it directly.
  for (int i = 0; i < 10; i++) PutU32(tab, std::any_of(d.areas.begin(), d.areas.end(), [&](const AreaDesc& a) {
                                         return a.index == i;
                                       }) ? LinkAddress(i) : 0);
  PutU32(tab, 0);   // mode: a download
  PutU32(tab, patchCount);
  tab.insert(tab.end(), entries.begin(), entries.end());
  tab.insert(tab.end(), patches.begin(), patches.end());
  tab.resize(tab.size() + 4 * 10, 0);   // the distances an online change's copy uses
  Bytes& code = content[table->area];
  // Brings the content to exactly the label's offset before appending: if .rodata ends at 0x1003,
  // the label is at 0x1008 and five zeros fill the gap.
  code.resize(table->offset, 0);
  code.insert(code.end(), tab.begin(), tab.end());
  img->relocations = count;
  img->relocTable = *table;

  // The segment table's entries.
  if (!d.segments.empty()) {
    auto ents = sym("talo4_segtab_entries");
    if (!ents) return fail("segment table missing");
    Bytes& b = content[ents->area];
    for (size_t i = 0; i < d.segments.size(); i++) {
      const SegmentDesc& s = d.segments[i];
      auto v = sym(s.var);
      if (!v) return fail("segment variable " + s.var + " not found");
      Bytes e;
      PutU16(e, s.id);
      PutU16(e, v->area);
      PutU32(e, v->offset);
      // A size left at 0 takes the variable's own size from the symbol table.
      PutU32(e, s.size ? s.size : img->symbolSizes[s.var]);
      PutU32(e, 0);
      // The fields add up to the 16 bytes per entry that the glue reserved.
      memcpy(b.data() + ents->offset + 16 * i, e.data(), 16);
    }
    img->segmentTable = sym("talo4_segtab");
  }

  for (const AreaDesc& ad : d.areas) {
    Area a;
    a.index = ad.index;
    a.type = ad.type;
    a.link = LinkAddress(ad.index);
    a.bytes = content[ad.index];
    // Rounds up to whole pages of 4096 bytes and adds one more: 5000 bytes of content give 8192 +
    // 4096 = 12288, and an empty area gets 4096.
    uint32_t need = (static_cast<uint32_t>(a.bytes.size()) + 4095) / 4096 * 4096 + 4096;
    // A stated size is kept as it is, but must hold the content, relocation table included.
    if (ad.size && ad.size < a.bytes.size())
      return fail("area " + std::to_string(ad.index) + " needs " + std::to_string(a.bytes.size()) + " bytes");
    a.size = ad.size ? ad.size : need;
    img->areas.push_back(a);
  }
  img->relocate = *reloc;
  // The cell, not the function, is what the image refers to here, as for exit and last.
  img->globalInit = sym("talo4_cell_init");
  img->globalExit = sym("talo4_cell_exit");
  img->last = sym("talo4_cell_last");
  img->version = sym("talo4_rts_version");
  img->onlineChangeCopy = sym("talo4_oc_copy");
  // Pairs each external with its cell. The glue declared them from the same list, so a missing one
  // means the cell did not survive the link.
  for (const ExternalDesc& e : AllExternals(d)) {
    auto cell = sym("talo4_ext_" + e.name);
    if (!cell) return fail("cell of external " + e.name + " missing");
    img->externals.push_back({e, *cell});
  }
  for (const char* k : {"bool", "text", "number", "version"})
    if (auto f = sym(std::string("talo4_prop_") + k)) img->properties.push_back({std::string("talo4_prop_") + k, *f});
  img->info = d.info;
  return true;
}

}  // namespace appbuild
