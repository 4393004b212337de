// Virtual encoders in a booted talo4: a boot project's I/O configuration
// names two V_ENC connectors through the program's extended configuration
// (the IEC system library's UpdateIoExtendedConfiguration); the registry
// creates both encoders and writes the configured values through their
// guarded write methods, reporting the one it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AppBuilder.h"
#include "RingBootProject.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

const char kDesc[] =
    "application VEnc\n"
    "source venc.c\n"
    "init venc_init\n"
    "external UpdateIoExtendedConfiguration\n"
    "connector Encoder1 0x800B\n"
    "connector Encoder2 0x800B\n"
    "parameter Encoder1 0x10000003 28 96 var=adr1\n"
    "parameter Encoder1 1 14 32 var=feed1\n"
    "parameter Encoder1 3 15 64 var=ref1\n"
    "parameter Encoder2 0x10000003 28 96 var=adr2\n"
    "parameter Encoder2 3 15 64 var=ref2\n";

const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(UpdateIoExtendedConfiguration);\n"
    "extern TALO4_IO_CONNECTOR talo4_connectors[];\n"
    "typedef struct { uint32_t type, instance, par; } LOGADR;\n"
    "LOGADR adr1 = {0x800B, 0, 0};\n"
    "LOGADR adr2 = {0x800B, 1, 0};\n"
    "float feed1 = 360.0f;\n"
    "double ref1 = 360.0;\n"
    "double ref2 = 1000000.0;\n"
    "typedef struct {\n"
    "  char name[81]; char name2[81]; uint16_t type; char vendor[81]; char version[81];\n"
    "  uint16_t reserved; uint32_t connector;\n"
    "} EXT;\n"
    "TALO4_STATIC_ASSERT(sizeof(EXT) == 332, \"extended configuration entry\");\n"
    "EXT ext[2];\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void venc_init(void) {\n"
    "  name(ext[0].name, \"Encoder1\");\n"
    "  name(ext[1].name, \"Encoder2\");\n"
    "  ext[0].type = ext[1].type = 0x800B;\n"
    "  ext[0].connector = TALO4_A32(&talo4_connectors[0]);\n"
    "  ext[1].connector = TALO4_A32(&talo4_connectors[1]);\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r = {TALO4_A32(ext), 2, 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n";

}  // namespace

TEST(VirtGebE2E, ConfiguredEncodersAreCreatedAndTheirValuesWrittenThroughTheGuards) {
  std::string name, err;
  const std::vector<CardFile> files = BootProjectFiles(kDesc, "venc.c", kSource, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // The registry's boot ends with the parameter file applied.
  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    out = t.shell("ShowPar 0x0B010003");
    if ((out + t.output()).find("Par content 360") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(std::string::npos, (out + t.output()).find("Par content 360")) << t.output();

  // The second encoder's reference velocity was refused: diagnosis 152
  // names its address in the message log (saved again until the message
  // has come: the refusal may follow the first encoder's parameters).
  const fs::path mel = fs::path(t.cardDir()) / "VENC.MEL";
  std::string log;
  const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until2) {
    t.shell("MsgLogSave \"VENC\", 0");
    log = ReadWholeFile(mel);
    if (log.find("L=0B020003") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(std::string::npos, log.find("L=0B020003")) << log << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
