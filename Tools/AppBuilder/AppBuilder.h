#pragma once
// The stand-in for the outside programming system's code side: from a
// small description and programs written in C it builds a real x86-64
// application for talo4 and writes it the way the programming system
// hands it over: the online requests of service group 2 (create, log in,
// download) and a boot project (<app>.app, <app>.crc, the settings lines
// that register it). Nothing of the firmware's codec is shared.
//
// Description (one statement a line, '#' starts a comment, names and
// numbers separated by blanks, numbers decimal or 0x-hex, text in
// double quotes):
//   application <name>
//   codeguid <guid>  /  dataguid <guid>      default: derived from the name
//   area <index> code|data|retain|<type> [size]   default: area 0 code, area 1 data;
//                                            size default: what the image needs
//   source <file.c>                          relative to the description
//   external <name> [signature] [version]    a cell talo4_ext_<name> (TALO4_EXTERNAL)
//   task <name> [kind=cyclic|event|external|freewheeling] [interval=<us>]
//        [priority=<0..31>] [watchdog=<us>] [sensitivity=<n>] body=<cfunc>
//        [event=<cfunc>] [extevent=<name>]
//        body: void f(const TALO4_TASK_PARAMS*); event: int f(void), nonzero fires
//   init <cfunc>  /  exit <cfunc>            void f(void), run by global init / exit
//   symbol <path> <cvar> <type> [ro]         type: BOOL BYTE WORD DWORD LWORD SINT INT
//                                            DINT LINT USINT UINT UDINT ULINT REAL LREAL TIME
//   property bool|number|text|version <key> <value>   version value a.b.c.d
//   info <1..6> <value>                      application information (3 is a number)
//   segment <id> <cvar> [size]               an entry of the segment table
//   connector <name> <moduletype> [parent=<name>] [flags=<n>]   flags: the connector's flags
//                                            word (bit 0: a fieldbus connector enabled)
//   parameter <connector> <id> <type> <bits> value=<n>|var=<cvar>
//   channel <task> <connector> <parameter id> <cvar> <bits> [bitoffset] [typeclass]
//   methodtable <label> <itf offset> <cfunc>...   a function block's method table
//        (word 0 the offset, then a cell per method in the order given); the
//        program puts the address of <label> into its instance's interface word
//
// The generated image: code (.text, .rodata) in the code area, data in
// the data area, `.retain` sections in the retain area (no code blocks
// are sent for it: its variables start at zero when the runtime asks
// global init to initialise retain data). Each area is linked at its own
// address and moved by the application's own relocation routine (finish
// reference 0x62) through the table the builder appends to the code. The
// finish carries the link table (0x68), so the routine gets ten signed
// 32-bit differences; without it (the relocation array is then the area
// array itself) it reads ten 32-bit area pointers. Areas must start
// 16-byte aligned: compiled code may load its data with aligned vector
// instructions.
// Global init (0x61) hands the I/O tree to iomgrupdateconfiguration and
// iomgrupdatemapping, registers the symbol configuration
// (iecvaraccregisterinstance3) and runs `init`; the last function (0x64)
// calls __sys__setup__tasks; global exit (0x65) undoes the
// registrations. Each task entry calls __sys__rts__cycle__2 at slots 50,
// 15000, 45000 and 75000 around its input and output copying (the I/O
// manager's iomgrreadinputs and iomgrwriteoutputs with its task map).
//
// Use: LoadDesc(ExamplePath("counter"), &desc, &err); Build(desc, {},
// &img, &err); then Frame(kGroupApp, kSrvCreate, ...), the login, and
// DownloadContents(img, <session from the login reply>) for an online
// download, or WriteBootProject(img, {}, <card folder>) plus
// RegisterBootProject for a boot project; LoginReply reads the session
// out of the login's reply. Programs include talo4app.h.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace appbuild {

using Bytes = std::vector<uint8_t>;

struct Guid {
  uint8_t b[16] = {};
};
bool ParseGuid(const std::string& s, Guid* pGuid);
std::string GuidText(const Guid& g);

struct AreaDesc {
  int index = 0;
  uint16_t type = 0;
  uint32_t size = 0;   // 0: what the image needs
};
// Area types of the programming system that this builder uses.
constexpr uint16_t kAreaData = 0x0001;
constexpr uint16_t kAreaRetain = 0x0020;
constexpr uint16_t kAreaCode = 0x0040;
constexpr uint16_t kAreaKeep = 0x0100;   // kept in place, with its content, across downloads

enum TaskKind : int16_t { kCyclic = 0, kEvent = 1, kExternalEvent = 2, kFreewheeling = 3 };

struct TaskDesc {
  std::string name;
  int16_t kind = kCyclic;
  uint32_t interval = 10000;
  int16_t priority = 1;
  uint32_t watchdog = 0;   // 0: no watchdog
  uint32_t sensitivity = 1;
  std::string body, eventCheck, externalEvent;
};

struct SymbolDesc {
  std::string path, var, type;
  bool writable = true;
};

struct PropertyDesc {
  std::string kind;   // bool number text version
  std::string key, value;
};

struct ExternalDesc {
  std::string name;
  uint32_t signature = 0, version = 0;
};

struct IoParamDesc {
  uint32_t id = 0;
  uint16_t type = 0, bits = 0;
  uint32_t value = 0;
  std::string var;   // set: the value field points to it
};
struct ConnectorDesc {
  std::string name, parent;
  uint16_t type = 0;
  uint32_t flags = 0;
  std::vector<IoParamDesc> params;
};
struct ChannelDesc {
  std::string task, connector, var;
  uint32_t paramId = 0;
  uint16_t bits = 0, bitOffset = 0, typeClass = 0;
};

struct SegmentDesc {
  uint16_t id = 0;
  std::string var;
  uint32_t size = 0;   // 0: the variable's size
};

struct MethodTableDesc {
  std::string label;
  uint32_t itfOffset = 0;
  std::vector<std::string> methods;   // void f(void* pParams)
};

struct AppDesc {
  std::string name;
  Guid codeGuid, dataGuid;
  std::vector<AreaDesc> areas;
  std::vector<std::string> sources;   // absolute paths
  std::vector<ExternalDesc> externals;
  std::vector<TaskDesc> tasks;
  std::string init, exit;
  std::vector<SymbolDesc> symbols;
  std::vector<PropertyDesc> properties;
  std::map<int, std::string> info;
  std::vector<SegmentDesc> segments;
  std::vector<ConnectorDesc> connectors;
  std::vector<ChannelDesc> channels;
  std::vector<MethodTableDesc> methodTables;
};

// dir: where relative source names are found. False with a message
// naming the line on a fault.
// The example applications kept with the builder: counter, twotasks,
// event, io, watchdog, fault.
std::string ExamplePath(const std::string& name);
bool ParseDesc(const std::string& text, const std::string& dir, AppDesc* pDesc, std::string* pErr);
bool LoadDesc(const std::string& path, AppDesc* pDesc, std::string* pErr);

// A place in the application's memory: area index and offset.
struct Ref {
  uint16_t area = 0;
  uint32_t offset = 0;
};

struct Area {
  int index = 0;
  uint16_t type = 0;
  uint32_t link = 0;   // address the area was linked for
  uint32_t size = 0;   // allocated size, at least bytes.size()
  Bytes bytes;         // initial content (code, data, zeros)
};

struct LinkedExternal {
  ExternalDesc desc;
  Ref cell;
};

struct Image {
  std::string name;
  Guid codeGuid, dataGuid;
  std::vector<Area> areas;
  Ref relocate;
  std::optional<Ref> globalInit, globalExit, last, version, segmentTable;
  std::vector<LinkedExternal> externals;
  std::vector<std::pair<std::string, Ref>> properties;   // function name, code (tag 0x88 names
                                                         // its cell talo4_cell_prop_<kind>)
  std::map<int, std::string> info;
  std::map<std::string, Ref> symbols;   // every linked symbol, for tests
  std::map<std::string, uint32_t> symbolSizes;
  bool linkTable = true;   // finish carries 0x68: the relocation gets differences
  uint32_t relocations = 0;
  Ref relocTable;                         // the relocation table behind the code
  std::optional<Ref> onlineChangeCopy;    // talo4_oc_copy
};

struct BuildOptions {
  std::string workDir;      // empty: a fresh temporary folder, removed afterwards
  std::string runtimeDir;   // empty: the runtime folder of this source tree
  std::string cc = "gcc";
  std::string ld = "ld";
};
bool Build(const AppDesc& desc, const BuildOptions& opt, Image* pImage, std::string* pErr);

// The generated glue of an application, for inspection.
std::string GlueSource(const AppDesc& desc);
// A function-block method table in assembler: word 0 the interface
// reference's offset in the instance, then one cell per method (in the
// order given) holding the method's entry. Serves every IEC interface.
std::string MethodTableAsm(const std::string& label, uint32_t itfOffset,
                           const std::vector<std::string>& methods);

// ---- What the programming system sends ----
constexpr uint16_t kProtocolId = 0xCD55;
constexpr uint16_t kGroupApp = 2;
constexpr uint16_t kSrvLogin = 1;
constexpr uint16_t kSrvCreate = 3;
constexpr uint16_t kSrvDownload = 5;
constexpr uint16_t kSrvOnlineChange = 6;
constexpr uint32_t kDefaultTargetId = 0x10030082;

// The 20-byte service header in front of content.
Bytes Frame(uint16_t group, uint16_t service, uint32_t session, const Bytes& content);
Bytes CreateContent(const std::string& app);
Bytes LoginContent(const std::string& app);
// The login's reply content: its result word and, for result 0, the
// application session id that the download requests carry. False when
// the reply holds no login answer.
bool LoginReply(const uint8_t* p, size_t n, uint16_t* pResult, uint32_t* pSession);
inline bool LoginReply(const Bytes& content, uint16_t* pResult, uint32_t* pSession) {
  return LoginReply(content.data(), content.size(), pResult, pSession);
}
// The download requests' contents; each begins with tag 0 carrying the
// application session id. maxBytes > 0 splits the code blocks over
// several requests of about that size; the last one finishes.
std::vector<Bytes> DownloadContents(const Image& img, uint32_t appSession, uint32_t maxBytes = 0,
                                    uint16_t flags = 0);
// The online change (service 6) to a changed build of a running
// application, split as DownloadContents. The kept areas (type 0x100: the
// data, in the same layout in both builds) are neither sent nor relocated
// again; the code goes to an area the running build does not use (say
// area 2 when it runs from area 0), and the finish's copy function points
// the kept data at it while the tasks are held off. The tasks themselves
// are not set up again.
std::vector<Bytes> OnlineChangeContents(const Image& img, uint32_t appSession, uint32_t maxBytes = 0);

struct BootOptions {
  uint32_t session = 0x4B4F4F42;   // the application session of the recorded download
  uint32_t targetId = kDefaultTargetId;
  uint32_t maxBytes = 0;
};
Bytes BootProject(const Image& img, const BootOptions& opt);
uint32_t Crc32(const Bytes& data);
Bytes CrcFile(const Bytes& app, const std::string& name);
// Settings text with the boot project registered in section "CmpApp":
// Application.<n>=<name> (kept when present) and <name>.Start=1 when asked.
std::string RegisterBootProject(const std::string& settings, const std::string& app, bool start);
// Writes <dir>/<name>.app and <dir>/<name>.crc.
bool WriteBootProject(const Image& img, const BootOptions& opt, const std::string& dir, std::string* pErr);
// A boot project in text: header, records, their download tags and the
// names of the externals; a fault stops the listing with a line saying so.
std::string DumpBootProject(const uint8_t* p, size_t n);
inline std::string DumpBootProject(const Bytes& app) { return DumpBootProject(app.data(), app.size()); }

// ---- The binary tags, written here independently of the firmware ----
Bytes DataTag(uint32_t id, int remainder, const Bytes& content);
Bytes Container(uint32_t id, const Bytes& tags);
void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
void PutStr(Bytes& b, const std::string& s);   // with its zero

}  // namespace appbuild
