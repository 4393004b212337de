#pragma once
// A boot project of the builder whose I/O configuration holds the
// controller, two analog inputs and two analog outputs below its bus (by
// default the second output configured to "Value" 1000); the program names
// them all through the extended configuration.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppBuilder.h"

namespace analogtest {

// The description of application sName: the controller, two analog inputs
// and two analog outputs below its bus, the outputs' configuration lines
// sOut1 and sOut2 after their address parameters.
inline std::string Desc(const std::string& sName, const std::string& sOut1, const std::string& sOut2) {
  return "application " + sName + "\n" +
         "source analog.c\n"
         "init analog_init\n"
         "external UpdateIoExtendedConfiguration\n"
         "connector Controller 0x1000\n"
         "connector ControllerBus 0xC082 parent=Controller\n"
         "connector AnalogIn1 0x8009 parent=ControllerBus\n"
         "parameter AnalogIn1 0x10000003 28 96 var=ain1_address\n"
         "connector AnalogIn2 0x8009 parent=ControllerBus\n"
         "parameter AnalogIn2 0x10000003 28 96 var=ain2_address\n"
         "connector AnalogOut1 0x8052 parent=ControllerBus\n"
         "parameter AnalogOut1 0x10000003 28 96 var=aout1_address\n" +
         sOut1 +
         "connector AnalogOut2 0x8052 parent=ControllerBus\n"
         "parameter AnalogOut2 0x10000003 28 96 var=aout2_address\n" +
         sOut2;
}

// The analog boot project: the second output configured to "Value" 1000.
inline std::string Desc() { return Desc("Analog", "", "parameter AnalogOut2 1 8 32 value=1000\n"); }

inline const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(UpdateIoExtendedConfiguration);\n"
    "extern TALO4_IO_CONNECTOR talo4_connectors[];\n"
    "uint32_t ain1_address[3] = {0x8009, 0, 0};\n"
    "uint32_t ain2_address[3] = {0x8009, 1, 0};\n"
    "uint32_t aout1_address[3] = {0x8052, 0, 0};\n"
    "uint32_t aout2_address[3] = {0x8052, 1, 0};\n"
    "typedef struct {\n"
    "  char name[81]; char name2[81]; uint16_t type; char vendor[81]; char version[81];\n"
    "  uint16_t reserved; uint32_t connector;\n"
    "} EXT;\n"
    "TALO4_STATIC_ASSERT(sizeof(EXT) == 332, \"extended configuration entry\");\n"
    "static const char names[][16] = {\"Controller\", \"AnalogIn1\", \"AnalogIn2\", \"AnalogOut1\", \"AnalogOut2\"};\n"
    "EXT ext[5];\n"
    "void analog_init(void) {\n"
    "  for (int i = 0; i < 5; i++) {\n"
    "    int k = 0;\n"
    "    for (; names[i][k] != 0; k++) ext[i].name[k] = names[i][k];\n"
    "    ext[i].name[k] = 0;\n"
    "    ext[i].connector = TALO4_A32(&talo4_connectors[i == 0 ? 0 : i + 1]);\n"
    "    ext[i].type = talo4_connectors[i == 0 ? 0 : i + 1].wType;\n"
    "  }\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r = {TALO4_A32(ext), 5, 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n";

// Builds the project of sDesc with the program in a work folder of its
// own; false with the reason.
inline bool Build(appbuild::AppDesc* pDesc, appbuild::Image* pImg, std::string* pErr,
                  const std::string& sDesc = Desc()) {
  char tmpl[] = "/tmp/talo4-analog-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    *pErr = "no work folder";
    return false;
  }
  const std::string sWork = tmpl;
  {
    std::ofstream(sWork + "/analog.c") << kSource;
  }
  const bool bOk = appbuild::ParseDesc(sDesc, sWork, pDesc, pErr) && appbuild::Build(*pDesc, {}, pImg, pErr);
  std::filesystem::remove_all(sWork);
  return bOk;
}

}  // namespace analogtest
