#pragma once
// The boot project's part the tests of the drives' touch-probe inputs
// and digital I/O share: beside the ring example's master a supply
// ("PS1") and a servo drive's axis, one 0x8093 connector below the axis
// (kProbeDevices, with the variables of kProbeData), and a 10 ms task
// that arms the input on the axis once ("Probe.edge") and reads its
// "CaptureState" through the system library ("Probe.read", "Probe.state")
// (kProbeTask, kProbeCycle); the drive's own I/O (kDriveIODesc,
// kDriveIOData); the simulated supply and integrated drive on P1.

#include <string>

namespace sercosiotest {

inline constexpr char kProbeDevices[] =
    "connector Supply 0x8087 parent=SercosBus\n"
    "connector SupplyBus 0xC087 parent=Supply\n"
    "parameter Supply 0x10000000 4 32 value=0x87010000\n"
    "parameter Supply 0x10000001 16 648 var=probe_supply_type\n"
    "parameter Supply 0x10000003 28 96 var=probe_supply_address\n"
    "parameter Supply 0xBF 8 32 value=1\nparameter Supply 0xBE 8 32 value=2\nparameter Supply 0xB5 3 16 value=1\n"
    "connector ServoDrive 0x8084 parent=SercosBus\n"
    "connector ServoDriveBus 0xC084 parent=ServoDrive\n"
    "parameter ServoDrive 0x10000000 4 32 value=0x84010000\n"
    "parameter ServoDrive 0x10000001 16 648 var=probe_drive_type\n"
    "parameter ServoDrive 0x10000003 28 96 var=probe_drive_address\n"
    "parameter ServoDrive 0xBF 8 32 value=1\nparameter ServoDrive 0xBE 8 32 value=2\n"
    "parameter ServoDrive 0xB5 3 16 value=2\n"
    "parameter ServoDrive 0xCA 16 328 var=probe_drive_supply\n"
    "connector Probe 0x8093 parent=ServoDrive\n"
    "connector ProbeOwn 0xC093 parent=Probe\n"
    "parameter Probe 0x10000000 4 32 value=0x93010000\n"
    "parameter Probe 0x10000003 28 96 var=probe_address\n"
    "init probe_init\n"
    "external TPEdge\nexternal GetParameter\n";

inline constexpr char kProbeTask[] =
    "task ProbeTask kind=cyclic interval=10000 priority=5 body=probe_cycle\n"
    "symbol Probe.edge probe_edge DINT ro\n"
    "symbol Probe.read probe_read DINT ro\n"
    "symbol Probe.state probe_state DINT ro\n";

// The supply named "PS1" in the extended configuration, which the drive
// asks for.
inline constexpr char kNamesSource[] =
    "RING_DEVICE_NAME probe_names[RING_NAMES + 1];\n"
    "void probe_init(void) {\n"
    "  ring_init();\n"
    "  const char* from = (const char*)ring_device_names;\n"
    "  char* to = (char*)probe_names;\n"
    "  for (uint32_t i = 0; i < sizeof ring_device_names; i++) to[i] = from[i];\n"
    "  uint32_t s = 0;\n"
    "  while (talo4_connectors[s].wType != 0x8087) s++;\n"
    "  RING_DEVICE_NAME* e = &probe_names[RING_NAMES];\n"
    "  e->name[0] = 'P'; e->name[1] = 'S'; e->name[2] = '1'; e->name[3] = 0;\n"
    "  e->connector = TALO4_A32(&talo4_connectors[s]);\n"
    "  e->type = talo4_connectors[s].wType;\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r =\n"
    "      {TALO4_A32(probe_names), (int32_t)(RING_NAMES + 1), 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n";

inline constexpr char kProbeData[] =
    "char probe_supply_type[81] = \"TVR48PS\";\n"
    "uint32_t probe_supply_address[3] = {0x8087, 0, 0};\n"
    "char probe_drive_type[81] = \"TVR48DxS\";\n"
    "uint32_t probe_drive_address[3] = {0x8084, 0, 0};\n"
    "char probe_drive_supply[41] = \"PS1\";\n"
    "uint32_t probe_address[3] = {0x8093, 0, 0};\n"
    "TALO4_EXTERNAL(TPEdge);\n"
    "TALO4_EXTERNAL(GetParameter);\n"
    "typedef struct { uint32_t type, instance, parameter; } PROBE_ADDR;\n";

inline constexpr char kProbeCycle[] =
    "struct { PROBE_ADDR probe; PROBE_ADDR source; int32_t edge; uint8_t variant; double low; double high;\n"
    "         int32_t result; } probe_edge_call;\n"
    "struct { PROBE_ADDR adr; uint32_t buffer; int32_t size; int32_t result; } probe_read_call;\n"
    "int32_t probe_edge = 99, probe_read = 99, probe_state = -1, probe_value = -1;\n"
    "void probe_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  PROBE_ADDR probe = {0x8093, 0, 0}, axis = {0x8084, 0, 0}, state = {0x8093, 0, 5};\n"
    "  if (probe_edge == 99) {\n"
    "    probe_edge_call.probe = probe; probe_edge_call.source = axis; probe_edge_call.edge = 0;\n"
    "    probe_edge_call.variant = 1; probe_edge_call.low = -1000.0; probe_edge_call.high = 1000.0;\n"
    "    probe_edge_call.result = 99;\n"
    "    TALO4_CALL(TPEdge, &probe_edge_call);\n"
    "    probe_edge = probe_edge_call.result;\n"
    "  }\n"
    "  probe_read_call.adr = state; probe_read_call.buffer = TALO4_A32(&probe_value);\n"
    "  probe_read_call.size = 4; probe_read_call.result = 99;\n"
    "  TALO4_CALL(GetParameter, &probe_read_call);\n"
    "  probe_read = probe_read_call.result;\n"
    "  probe_state = probe_value;\n"
    "}\n";

// The probe's devices with its arming task.
inline std::string ProbeDesc() { return std::string(kProbeDevices) + kProbeTask; }
inline std::string ProbeSource() { return std::string(kProbeData) + kProbeCycle; }

// The drive's own I/O below the axis (0x808D): IO1 a touch probe in
// capture mode (the axis's one 0x8093 input, its slot 1), IO4 an output;
// an input group with the points of IO0 to IO2 (instances 0 to 2, bits 0
// to 2) and an output group with the point of IO4 (instance 0, bit 0).
// Each device connector has its own bus, below which its children hang.
inline constexpr char kDriveIODesc[] =
    "connector Dio 0x808D parent=ServoDrive\n"
    "connector DioOwn 0xC08D parent=Dio\n"
    "parameter Dio 0x10000003 28 96 var=dio_address\n"
    "parameter Dio 3 8 32 value=1\n"
    "parameter Dio 6 8 32 value=1\n"
    "connector DioIn 0x8090 parent=DioOwn\n"
    "connector DioInOwn 0xC090 parent=DioIn\n"
    "parameter DioIn 0x10000003 28 96 var=dio_in_address\n"
    "connector DioIn0 0x8092 parent=DioInOwn\n"
    "connector DioIn0Own 0xC092 parent=DioIn0\n"
    "parameter DioIn0 0x10000003 28 96 var=dio_in0_address\n"
    "connector DioIn1 0x8092 parent=DioInOwn\n"
    "connector DioIn1Own 0xC092 parent=DioIn1\n"
    "parameter DioIn1 0x10000003 28 96 var=dio_in1_address\n"
    "connector DioIn2 0x8092 parent=DioInOwn\n"
    "connector DioIn2Own 0xC092 parent=DioIn2\n"
    "parameter DioIn2 0x10000003 28 96 var=dio_in2_address\n"
    "connector DioOut 0x808F parent=DioOwn\n"
    "connector DioOutOwn 0xC08F parent=DioOut\n"
    "parameter DioOut 0x10000003 28 96 var=dio_out_address\n"
    "connector DioOut0 0x8091 parent=DioOutOwn\n"
    "connector DioOut0Own 0xC091 parent=DioOut0\n"
    "parameter DioOut0 0x10000003 28 96 var=dio_out0_address\n";

inline constexpr char kDriveIOData[] =
    "uint32_t dio_address[3] = {0x808D, 0, 0};\n"
    "uint32_t dio_in_address[3] = {0x8090, 0, 0};\n"
    "uint32_t dio_in0_address[3] = {0x8092, 0, 0};\n"
    "uint32_t dio_in1_address[3] = {0x8092, 1, 0};\n"
    "uint32_t dio_in2_address[3] = {0x8092, 2, 0};\n"
    "uint32_t dio_out_address[3] = {0x808F, 0, 0};\n"
    "uint32_t dio_out0_address[3] = {0x8091, 0, 0};\n";

inline constexpr char kProbeIni[] =
    "[Bus]\r\nTopology=LineP1\r\n[Supply1]\r\nAddress=1\r\nKind=Supply\r\n"
    "[Drive2]\r\nAddress=2\r\nKind=IntegratedDrive\r\nVendorDeviceId=TVR48DxS-0002\r\n"
    "Firmware=V01.34.00.01\r\n";

}  // namespace sercosiotest
