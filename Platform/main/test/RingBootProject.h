#pragma once
// What the end-to-end tests of the motion objects share: the ring
// example's boot project (controller and Sercos master, so the motion
// cycle runs) with more connectors, or any one-program boot project, as
// files for a temporary card, and the bounded waits on the shell. Needs
// the app builder (talo4appbuild).

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "Talo4Process.h"

// A file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Connectors appended to the ring example: their desc lines, their names
// in the program's extended configuration (in the order of the desc) and
// the C definitions of the variables the desc names.
struct RingExtras {
  std::string desc;
  std::vector<std::string> names;
  std::string vars;
};

// A logical encoder (L_ENC 0x800D instance 0) as the extra connector, the
// parameters after its address given by desc lines and C definitions.
inline RingExtras RingLogicalEncoder(const std::string& params = {}, const std::string& vars = {}) {
  return {"connector LogEnc1 0x800D\n"
          "parameter LogEnc1 0x10000003 28 96 var=lenc_address\n" +
              params,
          {"LogEnc1"},
          "uint32_t lenc_address[3] = {0x800D, 0, 0};\n" + vars};
}

// A cam switch group beside the ring example: a virtual encoder turning
// at 360 units/s, a logical encoder over a period of 360 that the
// program's task couples to it, a group ("Interval" 1 ms, enabled,
// measured), a track on the logical encoder that switches output 3 of the
// board's output group "DigOutGroup", and one window switch 0 -> 180, all
// named. The application must be started for the coupling.
inline RingExtras RingCamGroup() {
  return {"connector VirtEnc1 0x800B\n"
          "parameter VirtEnc1 0x10000003 28 96 var=venc_address\n"
          "parameter VirtEnc1 1 14 32 var=f360\n"
          "parameter VirtEnc1 3 15 64 var=d360\n"
          "connector LogEnc1 0x800D\n"
          "parameter LogEnc1 0x10000003 28 96 var=lenc_address\n"
          "parameter LogEnc1 8 15 64 var=d360\n"
          "connector CamGrp 0x8033\n"
          "parameter CamGrp 0x10000003 28 96 var=grp_address\n"
          "parameter CamGrp 2 15 64 var=d1\n"
          "parameter CamGrp 1 0 8 value=1\n"
          "parameter CamGrp 8 0 8 value=1\n"
          "connector CamTrk 0x8034 parent=CamGrp\n"
          "parameter CamTrk 0x10000003 28 96 var=trk_address\n"
          "parameter CamTrk 4 16 512 var=trk_source\n"
          "parameter CamTrk 15 8 32 value=4\n"
          "parameter CamTrk 5 15 64 var=d360\n"
          "parameter CamTrk 6 16 512 var=trk_destination\n"
          "parameter CamTrk 7 11 16 value=3\n"
          "parameter CamTrk 1 0 8 value=1\n"
          "connector CamSwi 0x8035 parent=CamTrk\n"
          "parameter CamSwi 0x10000003 28 96 var=swi_address\n"
          "parameter CamSwi 3 15 64 var=d0\n"
          "parameter CamSwi 4 15 64 var=d180\n"
          "parameter CamSwi 1 0 8 value=1\n"
          "external SetMasterEncoder\n"
          "task CamTask kind=cyclic interval=10000 priority=5 body=cam_cycle\n",
          {"VirtEnc1", "LogEnc1", "CamGrp", "CamTrk", "CamSwi"},
          "uint32_t venc_address[3] = {0x800B, 0, 0};\n"
          "uint32_t lenc_address[3] = {0x800D, 0, 0};\n"
          "uint32_t grp_address[3] = {0x8033, 0, 0};\n"
          "uint32_t trk_address[3] = {0x8034, 0, 0};\n"
          "uint32_t swi_address[3] = {0x8035, 0, 0};\n"
          "char trk_source[64] = \"LogEnc1\";\n"
          "char trk_destination[64] = \"DigOutGroup\";\n"
          "float f360 = 360.0f;\n"
          "double d0 = 0.0, d1 = 1.0, d180 = 180.0, d360 = 360.0;\n"
          "TALO4_EXTERNAL(SetMasterEncoder);\n"
          "struct { uint32_t slave[3], master[3]; int32_t result; } cam_link;\n"
          "int32_t cam_linked = 99;\n"
          "/* Couples the logical encoder to the virtual one, once it can. */\n"
          "void cam_cycle(const TALO4_TASK_PARAMS* p) {\n"
          "  (void)p;\n"
          "  if (cam_linked == 0) return;\n"
          "  cam_link.slave[0] = 0x800D; cam_link.slave[1] = 0; cam_link.slave[2] = 0;\n"
          "  cam_link.master[0] = 0x800B; cam_link.master[1] = 0; cam_link.master[2] = 0;\n"
          "  cam_link.result = 99;\n"
          "  TALO4_CALL(SetMasterEncoder, &cam_link);\n"
          "  cam_linked = cam_link.result;\n"
          "}\n"};
}

namespace ringboot {

inline void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
}

inline std::string ToText(const appbuild::Bytes& b) { return std::string(b.begin(), b.end()); }

// The example's desc and source with the extras as its last connectors.
inline void Describe(const RingExtras& x, std::string* pDesc, std::string* pSrc) {
  const std::filesystem::path example = std::filesystem::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = ReadWholeFile(example / "sercosring.desc");
  std::string src = ReadWholeFile(example / "sercosring.c");
  int nConnectors = 0;
  for (size_t i = desc.find("\nconnector "); i != std::string::npos; i = desc.find("\nconnector ", i + 1)) nConnectors++;
  desc += x.desc;
  std::string names = "\"AnalogOut1\", \"AnalogOut2\"";
  for (const std::string& n : x.names) names += ", \"" + n + "\"";
  ReplaceAll(src, "\"AnalogOut1\", \"AnalogOut2\"}", names + "}");
  // The example's names map to its connectors after the first one; the
  // extra names map to the connectors appended behind the example's.
  ReplaceAll(src, "i == 0 ? 0 : i + 1",
             "i == 0 ? 0 : i >= RING_NAMES - EXTRA ? FIRST_EXTRA + i - (RING_NAMES - EXTRA) : i + 1");
  *pSrc = "#define FIRST_EXTRA " + std::to_string(nConnectors) + "\n#define EXTRA " + std::to_string(x.names.size()) +
          "\n#include \"talo4app.h\"\n" + x.vars + src;
  *pDesc = desc;
}

}  // namespace ringboot

// The boot project of a description whose one program, sSource, stands
// as sSourceFile beside it, built in a work folder of its own: its files
// for the card (.app and .crc), its name in *pName. Empty on a build
// failure, the reason in *pErr.
inline std::vector<CardFile> BootProjectFiles(const std::string& sDesc, const std::string& sSourceFile,
                                              const std::string& sSource, std::string* pName, std::string* pErr) {
  char tmpl[] = "/tmp/talo4-boot-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    *pErr = "no temporary folder";
    return {};
  }
  const std::filesystem::path work = tmpl;
  std::ofstream(work / sSourceFile) << sSource;
  appbuild::AppDesc desc;
  appbuild::Image img;
  const bool bOk = appbuild::ParseDesc(sDesc, work.string(), &desc, pErr) && appbuild::Build(desc, {}, &img, pErr);
  std::filesystem::remove_all(work);
  if (!bOk) return {};
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  *pName = desc.name;
  return {{desc.name + ".app", ringboot::ToText(app)},
          {desc.name + ".crc", ringboot::ToText(appbuild::CrcFile(app, desc.name))}};
}

// The ring example's boot project with the extras, as files for the card,
// and then the extra files; its name in *pName. Empty on a build failure,
// the reason in *pErr.
inline std::vector<CardFile> RingCardFiles(const RingExtras& x, const std::vector<CardFile>& extraFiles,
                                           std::string* pName, std::string* pErr) {
  std::string desc, src;
  ringboot::Describe(x, &desc, &src);
  std::vector<CardFile> files = BootProjectFiles(desc, "sercosring.c", src, pName, pErr);
  if (files.empty()) return {};
  files.insert(files.end(), extraFiles.begin(), extraFiles.end());
  return files;
}

// Asks until the answer or the output after *pAt holds one of the texts;
// the text found (*pAt then past the output seen) or empty once the time
// is up.
inline std::string AskUntil(Talo4Process& t, const std::string& sCmd, const std::vector<std::string>& vWant,
                            std::chrono::seconds d, size_t* pAt) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    const std::string sAnswer = t.shell(sCmd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string out = sAnswer + t.output().substr(*pAt);
    for (const std::string& s : vWant)
      if (out.find(s) != std::string::npos) {
        *pAt = t.output().size();
        return s;
      }
  }
  return {};
}

// Asks until the answer or the output since that ask holds the text.
inline bool AskUntil(Talo4Process& t, const std::string& sCmd, const std::string& sWant, std::chrono::seconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    const size_t at = t.output().size();
    const std::string sAnswer = t.shell(sCmd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if ((sAnswer + t.output().substr(at)).find(sWant) != std::string::npos) return true;
  }
  return false;
}

// Asks the shell until it answers the text; true once it did.
inline bool ShellUntil(Talo4Process& t, const std::string& sCmd, const std::string& sWant, std::chrono::seconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    if (t.shell(sCmd) == sWant) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// Waits (bounded by time) until the console shows the text after output
// position *pAt; moves *pAt past it.
inline bool WaitFor(Talo4Process& t, const std::string& s, size_t* pAt, std::chrono::seconds d) {
  return t.waitForOutputPast(s, pAt, static_cast<int>(d.count() * 1000));
}

// Asks the shell again, each answer given dEach to show, until the
// console shows the text after *pAt (see WaitFor) or dTotal is over;
// true once it did.
inline bool ShellUntilShown(Talo4Process& t, const std::string& sCmd, const std::string& sWant, size_t* pAt,
                            std::chrono::seconds dTotal, std::chrono::seconds dEach = std::chrono::seconds(2)) {
  const auto until = std::chrono::steady_clock::now() + dTotal;
  while (std::chrono::steady_clock::now() < until) {
    t.shell(sCmd);
    if (WaitFor(t, sWant, pAt, dEach)) return true;
  }
  return false;
}

// Saves the message log as <sName>.MEL on the card until it holds the
// text; the last log read, empty when none was saved in time.
inline std::string SavedLogUntil(Talo4Process& t, const std::string& sName, const std::string& sWant,
                                 std::chrono::seconds d) {
  const std::filesystem::path mel = std::filesystem::path(t.cardDir()) / (sName + ".MEL");
  std::string log;
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    if (t.shell("MsgLogSave \"" + sName + "\", 0") == "value = 0 = 0x0\n") {
      log = ReadWholeFile(mel);
      if (log.find(sWant) != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return log;
}
