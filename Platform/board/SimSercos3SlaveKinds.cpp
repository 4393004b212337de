// The kinds' parameter tables of the simulated Sercos III slave: what a
// freshly delivered device of each kind holds, read by the slave when it
// is made and by table tests through description().
#include "SimSercos3Slave.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <span>

// The parameters a master reads or writes while it runs the bus up, with
// the values of a freshly delivered device. Timing and layout parameters
// are written in CP2 only (protected in CP3 and CP4). The MAC address
// (S-0-1019) and the Sercos address (S-0-1040) are each slave's own.
namespace {

using Entry = SimSercos3Slave::IdnEntry;
using Sl = SimSercos3Slave;
// The short names below keep each parameter on one table row. A row's attribute is one size,
// Length2 to Length8 for a single value or List1 to List8 for a list, or'ed with optional flags.
// The size says how wide the raw value is, so it has to agree with the value given: 24000 for the
// control supply voltage fits two bytes, while the cycle time of 1000000 needs kAttrLength4.
constexpr uint32_t kAttrLength2 = Sl::kAttrLength2;
// Four-byte values hold plain numbers, raw words or, inside a list, the bit pattern of a float.
// The same IDN may have another width in another kind: P(1017) has four bytes in the drive's table
// and two in the supply's, so the width belongs to the row that ends up in the description and not
// to the IDN.
constexpr uint32_t kAttrLength4 = Sl::kAttrLength4;
// Eight-byte rows carry either a time, as in S(1305, 0, 128), or the bit pattern of a double, as
// in P(1043, 0, 2). The attribute is the same in both cases, so a reader has to know from the IDN
// which of the two it gets.
constexpr uint32_t kAttrLength8 = Sl::kAttrLength8;
// For lists, itemCount counts elements while listMax counts bytes. With one-byte elements the two
// agree, as in the IP address with four items and a listMax of 4; with wider elements they don't.
constexpr uint32_t kAttrList1 = Sl::kAttrList1;
// Two-byte elements make listMax twice the number of elements that fit. The drive's SCP classes
// show it: three items and a listMax of 6, so the list is full. The station's list has two items
// and a listMax of 4.
constexpr uint32_t kAttrList2 = Sl::kAttrList2;
// Four-byte elements hold numbers or whole IDNs. A configuration list with a listMax of 21 * 4 =
// 84 bytes takes 21 IDNs. The maximum connection length of 2 + 21 * 8 = 170 bytes goes with it:
// the two-byte connection control word and 21 values of up to eight bytes. If one of the two
// limits changes, the other has to follow.
constexpr uint32_t kAttrList4 = Sl::kAttrList4;
// Marks a parameter as a procedure command, which a master starts and watches through the value
// and not just sets. In these tables the flag goes with kAttrLength2 in every row that has it, for
// example S(127) and S(128), the checks before CP3 and CP4.
constexpr uint32_t kAttrCommand = Sl::kAttrCommand;
// Signed rows still store their value as an unsigned bit pattern of the parameter's own width. The
// two-byte S(46) holds -9 as 0xFFF7, and the four-byte P(38) holds -125000 as 0xFFFE17B8. Writing
// a two-byte value sign-extended to four bytes would put bits outside the parameter's width.
constexpr uint32_t kAttrSigned = Sl::kAttrSigned;
// Two protection bits together, so that the row can still be written in CP2. A new row that shapes
// the telegrams or their timing needs it, because master and slave must agree on the layout before
// cyclic data starts in CP3. It is separate from the readOnly field: the maximum connection length
// is readOnly and goes without these bits, while the current length has them and is the master's
// to write.
constexpr uint32_t kCp2Only = Sl::kAttrProtCp3 | Sl::kAttrProtCp4;
// A text is a list of one-byte characters with the text flag added, so its listMax is the longest
// string in characters, 64 for the device name and 80 for the type plate version. Text rows fill
// the text field and leave items and itemCount out.
constexpr uint32_t kText = Sl::kAttrList1 | Sl::kAttrText;
// Builds the IDN of a standard parameter. The result packs the instance into the top byte, the
// element into the byte below and the number into the low 16 bits, so S(1050, 3, 6) is 0x0306041A:
// connection 3, element 6, number 1050. The filters in description() take IDNs apart by these
// positions. It has to be constexpr because the tables are.
constexpr uint32_t S(uint32_t n, uint32_t instance = 0, uint32_t element = 0) { return Sl::S(n, instance, element); }
// The same for the manufacturer's parameters, which bit 15 of the IDN sets apart. S(1002) and
// P(1002) are therefore two parameters, the cycle time and the output data, and both stand in the
// common table. P(1050) is 0x841A in its low 16 bits and S(1050) is 0x041A, so a search for the
// connection rows doesn't pick up the energy measurement enable of the same number.
constexpr uint32_t P(uint32_t n, uint32_t instance = 0, uint32_t element = 0) { return Sl::P(n, instance, element); }

// What every kind has.
constexpr Entry kCommon[] = {
    {.idn = S(1002), .attribute = kAttrLength4 | kCp2Only, .name = "Communication cycle time (tScyc)", .value = 1000000, .limits = true, .min = 31250, .max = 65000000},
    {.idn = S(1003), .attribute = kAttrLength4 | kCp2Only, .name = "Allowed MST losses", .value = 1},
    {.idn = S(1005), .attribute = kAttrLength4, .name = "Minimum feedback processing time (t5)", .value = 20000, .readOnly = true},
    {.idn = S(1006), .attribute = kAttrLength4 | kCp2Only, .name = "AT transmission starting time (t1)", .limits = true, .min = 0, .max = 65000000},
    {.idn = S(1007), .attribute = kAttrLength4 | kCp2Only, .name = "Feedback acquisition capture point (t4)"},
    {.idn = S(1008), .attribute = kAttrLength4 | kCp2Only, .name = "Command value valid time (t3)"},
    {.idn = S(1009), .attribute = kAttrLength2 | kCp2Only, .name = "Device control offset in MDT"},
    {.idn = S(1010), .attribute = kAttrList2 | kCp2Only, .name = "Lengths of MDTs", .listMax = 8},
    {.idn = S(1011), .attribute = kAttrLength2 | kCp2Only, .name = "Device status offset in AT"},
    {.idn = S(1012), .attribute = kAttrList2 | kCp2Only, .name = "Lengths of ATs", .listMax = 8},
    {.idn = S(1013), .attribute = kAttrLength2 | kCp2Only, .name = "SVC offset in MDT"},
    {.idn = S(1014), .attribute = kAttrLength2 | kCp2Only, .name = "SVC offset in AT"},
    {.idn = S(1015), .attribute = kAttrLength4 | kCp2Only, .name = "Ring delay"},
    {.idn = S(1017), .attribute = kAttrList4 | kCp2Only, .name = "NRT transmission time", .listMax = 8},
    {.idn = S(1019), .attribute = kAttrList1, .name = "MAC address", .listMax = 6, .readOnly = true},
    // The IP settings are written and read as lists of four bytes, in
    // network order.
    {.idn = S(1020), .attribute = kAttrList1, .name = "IP address", .items = {0, 0, 0, 0}, .itemCount = 4, .listMax = 4},
    {.idn = S(1021), .attribute = kAttrList1, .name = "Subnet mask", .items = {0, 0, 0, 0}, .itemCount = 4, .listMax = 4},
    {.idn = S(1022), .attribute = kAttrList1, .name = "Gateway address", .items = {0, 0, 0, 0}, .itemCount = 4, .listMax = 4},
    {.idn = S(1023), .attribute = kAttrLength4 | kCp2Only, .name = "SYNC jitter"},
    {.idn = S(1024), .attribute = kAttrLength2 | kAttrCommand, .name = "SYNC delay measuring procedure command"},
    {.idn = S(1027, 0, 1), .attribute = kAttrLength2, .name = "Requested MTU", .value = 1500},
    {.idn = S(1040), .attribute = kAttrLength2, .name = "Sercos address", .limits = true, .min = 1, .max = 511},
    {.idn = S(1300, 0, 3), .attribute = kAttrLength2, .name = "Vendor code", .value = 0x0042, .readOnly = true},
    {.idn = S(1300, 0, 8), .attribute = kText, .name = "Hardware revision", .text = "HW01", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 9), .attribute = kText, .name = "Software revision", .text = "FW01.02", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 10), .attribute = kText, .name = "Firmware loader revision", .text = "BL01", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 12), .attribute = kText, .name = "Serial number", .text = "0000001", .listMax = 64, .readOnly = true},
    {.idn = P(1031), .attribute = kAttrLength4, .name = "Device option word"},
    {.idn = S(21), .attribute = kAttrList4, .name = "IDN list of invalid operation data for CP2", .listMax = 64, .readOnly = true},
    {.idn = S(11), .attribute = kAttrLength2, .name = "Class 1 diagnostic", .readOnly = true},
    {.idn = S(12), .attribute = kAttrLength2, .name = "Class 2 diagnostic", .readOnly = true},
    {.idn = S(99), .attribute = kAttrLength2 | kAttrCommand, .name = "Reset class 1 diagnostic"},
    {.idn = S(127), .attribute = kAttrLength2 | kAttrCommand, .name = "CP3 transition check"},
    {.idn = S(128), .attribute = kAttrLength2 | kAttrCommand, .name = "CP4 transition check"},
    {.idn = P(262), .attribute = kAttrLength2 | kAttrCommand, .name = "Load defaults procedure command"},
    {.idn = P(504), .attribute = kAttrLength4, .name = "Device configuration word"},
    {.idn = P(1002), .attribute = kAttrLength2, .name = "Output data"},
    {.idn = P(1003), .attribute = kAttrLength2, .name = "Input data"},
    {.idn = P(665), .attribute = kAttrLength4, .name = "Module configuration"},
    {.idn = P(670), .attribute = kAttrLength4, .name = "Module status", .readOnly = true},
    {.idn = S(134), .attribute = kAttrLength2, .name = "Drive control"},
    {.idn = S(135), .attribute = kAttrLength2, .name = "Drive status", .readOnly = true},
    {.idn = S(47), .attribute = kAttrLength4 | kAttrSigned, .name = "Position command value", .unit = "Deg"},
    {.idn = S(51), .attribute = kAttrLength4 | kAttrSigned, .name = "Position feedback value 1", .readOnly = true, .unit = "Deg"},
};

// A drive: communication profiles (type in the high byte, version 1 in
// the low one) variable configuration, synchronisation and the IP
// channel; up to four connections.
constexpr Entry kDrive[] = {
    {.idn = S(1000), .attribute = kAttrList2, .name = "SCP classes", .items = {0x0201, 0x0301, 0x0A01}, .itemCount = 3, .listMax = 6, .readOnly = true},
    {.idn = S(1051), .attribute = kAttrList2, .name = "Image of connection setups", .items = {1, 2, 3, 4}, .itemCount = 4, .listMax = 8, .readOnly = true},
    {.idn = S(1050, 1, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup"},
    {.idn = S(1050, 1, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 1, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 1, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = 2 + 21 * 8, .readOnly = true},
    {.idn = S(1050, 1, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 2},
    {.idn = S(1050, 1, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .listMax = 21 * 4},
    {.idn = S(1050, 1, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 1, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1050, 2, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup"},
    {.idn = S(1050, 2, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 2, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 2, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = 2 + 21 * 8, .readOnly = true},
    {.idn = S(1050, 2, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 2},
    {.idn = S(1050, 2, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .listMax = 21 * 4},
    {.idn = S(1050, 2, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 2, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1050, 3, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup"},
    {.idn = S(1050, 3, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 3, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 3, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = 2 + 21 * 8, .readOnly = true},
    {.idn = S(1050, 3, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 2},
    {.idn = S(1050, 3, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .listMax = 21 * 4},
    {.idn = S(1050, 3, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 3, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1050, 4, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup"},
    {.idn = S(1050, 4, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 4, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 4, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = 2 + 21 * 8, .readOnly = true},
    {.idn = S(1050, 4, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 2},
    {.idn = S(1050, 4, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .listMax = 21 * 4},
    {.idn = S(1050, 4, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 4, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1300, 0, 4), .attribute = kText, .name = "Device name", .text = "SIM DRIVE", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 5), .attribute = kText, .name = "Vendor device ID", .text = "SD-100", .listMax = 64, .readOnly = true},
    {.idn = S(1302, 0, 3), .attribute = kAttrLength2, .name = "FSP type", .value = 0x0002, .readOnly = true},
    // The diagnostic words a drive of another maker reports: class 3 and
    // its own detail of class 1, set from the test side.
    {.idn = S(13), .attribute = kAttrLength2, .name = "Class 3 diagnostic", .readOnly = true},
    {.idn = S(129), .attribute = kAttrLength2, .name = "Manufacturer class 1 diagnostic", .readOnly = true},
    // What a drive of another maker is given in CP2.
    {.idn = S(15), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram type"},
    {.idn = S(32), .attribute = kAttrLength2 | kCp2Only, .name = "Primary operation mode"},
    // The control-loop settings and options the drive object writes.
    {.idn = P(1), .attribute = kAttrLength4, .name = "Tracking deviation limit"},
    {.idn = P(2), .attribute = kAttrLength4, .name = "Position loop gain"},
    {.idn = P(8), .attribute = kAttrLength4, .name = "Current loop P gain"},
    {.idn = P(10), .attribute = kAttrLength4, .name = "Current loop I gain"},
    {.idn = P(12), .attribute = kAttrLength2, .name = "Current feed-forward", .value = 1},
    {.idn = P(13), .attribute = kAttrLength4, .name = "Velocity filter"},
    {.idn = P(14), .attribute = kAttrLength4, .name = "Current reference filter"},
    {.idn = P(19), .attribute = kAttrList4, .name = "Velocity loop load", .items = {0, 0, 0}, .itemCount = 3, .listMax = 12},
    {.idn = P(27), .attribute = kAttrLength4 | kAttrSigned, .name = "Static friction"},
    {.idn = P(28), .attribute = kAttrLength4 | kAttrSigned, .name = "Viscous friction"},
    {.idn = P(606), .attribute = kAttrLength2, .name = "Phase check"},
    {.idn = P(616), .attribute = kAttrLength4, .name = "Test switch"},
    {.idn = P(621), .attribute = kAttrLength2, .name = "Brake disconnection time"},
    {.idn = P(622), .attribute = kAttrLength2, .name = "Brake coupling time"},
    {.idn = P(626), .attribute = kAttrLength2, .name = "Stop time limit", .value = 400},
    {.idn = P(627), .attribute = kAttrLength4, .name = "Test switch 1"},
    {.idn = P(628), .attribute = kAttrLength4, .name = "Test switch 2"},
    {.idn = P(1017), .attribute = kAttrLength4, .name = "Logger mask"},
    {.idn = P(1021), .attribute = kAttrLength2, .name = "Mains voltage mode", .value = 2},
    {.idn = P(1023), .attribute = kAttrLength2, .name = "Motor temperature monitoring", .value = 2},
    {.idn = P(1050), .attribute = kAttrLength2, .name = "Energy measurement enable", .value = 1},
    {.idn = P(1057), .attribute = kAttrLength2, .name = "Motor connection test", .value = 1},
    {.idn = P(1068), .attribute = kAttrLength2, .name = "Voltage feed-forward mode", .value = 1},
    {.idn = P(1078, 0, 1), .attribute = kAttrLength2, .name = "Motor commutation control"},
    // What the drive functions of IEC programs write and read.
    {.idn = P(18), .attribute = kAttrLength2 | kAttrSigned, .name = "Overload torque limit"},
    {.idn = P(30), .attribute = kAttrLength2, .name = "Overload time"},
    {.idn = P(122), .attribute = kAttrLength4, .name = "Drive encoder set position"},
    {.idn = P(123), .attribute = kAttrLength2, .name = "Drive encoder position state"},
    {.idn = P(1040), .attribute = kAttrLength2, .name = "Power stage frequency"},
    {.idn = P(623), .attribute = kAttrLength2, .name = "Motorless operation"},
};

// An I/O device: fixed configuration and the IP channel; its two
// connections are fixed, outputs consumed and inputs produced.
constexpr Entry kIo[] = {
    {.idn = S(1000), .attribute = kAttrList2, .name = "SCP classes", .items = {0x0101, 0x0A01}, .itemCount = 2, .listMax = 4, .readOnly = true},
    {.idn = S(1051), .attribute = kAttrList2, .name = "Image of connection setups", .items = {1, 2}, .itemCount = 2, .listMax = 4, .readOnly = true},
    {.idn = S(1050, 1, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup", .value = 0x8000},
    {.idn = S(1050, 1, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 1, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 1, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = 2 + 21 * 8, .readOnly = true},
    {.idn = S(1050, 1, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 4},
    {.idn = S(1050, 1, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .items = {P(1002)}, .itemCount = 1, .listMax = 21 * 4},
    {.idn = S(1050, 1, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 1, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1050, 2, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup", .value = 0xC000},
    {.idn = S(1050, 2, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 2, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 2, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = 2 + 21 * 8, .readOnly = true},
    {.idn = S(1050, 2, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 4},
    {.idn = S(1050, 2, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .items = {P(1003)}, .itemCount = 1, .listMax = 21 * 4},
    {.idn = S(1050, 2, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 2, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1300, 0, 4), .attribute = kText, .name = "Device name", .text = "SIM IO", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 5), .attribute = kText, .name = "Vendor device ID", .text = "SIO-16", .listMax = 64, .readOnly = true},
    {.idn = S(1302, 0, 3), .attribute = kAttrLength2, .name = "FSP type", .value = 0x0001, .readOnly = true},
};

// An I/O station: a bus coupler of variable configuration with the IP
// channel; its two I/O connections carry no configuration list (set-up bit
// 4): the MDT holds its I/O control word and output bytes, the AT its I/O
// status word and input bytes, behind each connection's control word. The
// station produces first: its connection 1 is the AT, 2 the MDT; 3 and 4
// take the cross communication with a safety controller. The current
// lengths (until the master writes them), the type-code list and the
// modules' parameters follow the plugged modules (setStation). The
// coupler is the maker's own.
constexpr uint32_t kStationMax = 4 + Sl::kMaxStationBytes;
// Both connections start with a length of 4, the connection control word and the I/O control or
// status word, which is what remains with no module plugged. kStationMax adds the largest module
// data to the same 4 bytes. The set-up values 0xC010 and 0x8010 share bit 4 and differ in bit 14,
// which is set for the connection the station produces, just as in the I/O device's 0xC000.
// Connections 3 and 4 are listed in S(1051) but have no rows here; description() adds them from
// the drive's table.
constexpr Entry kIoStation[] = {
    {.idn = S(1000), .attribute = kAttrList2, .name = "SCP classes", .items = {0x0201, 0x0A01}, .itemCount = 2, .listMax = 4, .readOnly = true},
    {.idn = S(1051), .attribute = kAttrList2, .name = "Image of connection setups", .items = {1, 2, 3, 4}, .itemCount = 4, .listMax = 8, .readOnly = true},
    {.idn = S(1050, 1, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup", .value = 0xC010},
    {.idn = S(1050, 1, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 1, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 1, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = kStationMax, .readOnly = true},
    {.idn = S(1050, 1, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 4},
    {.idn = S(1050, 1, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .listMax = 21 * 4},
    {.idn = S(1050, 1, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 1, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1050, 2, 1), .attribute = kAttrLength2 | kCp2Only, .name = "Connection setup", .value = 0x8010},
    {.idn = S(1050, 2, 2), .attribute = kAttrLength2 | kCp2Only, .name = "Connection number"},
    {.idn = S(1050, 2, 3), .attribute = kAttrLength2 | kCp2Only, .name = "Telegram assignment"},
    {.idn = S(1050, 2, 4), .attribute = kAttrLength2, .name = "Max. length of connection", .value = kStationMax, .readOnly = true},
    {.idn = S(1050, 2, 5), .attribute = kAttrLength2 | kCp2Only, .name = "Current length of connection", .value = 4},
    {.idn = S(1050, 2, 6), .attribute = kAttrList4 | kCp2Only, .name = "Configuration list", .listMax = 21 * 4},
    {.idn = S(1050, 2, 10), .attribute = kAttrLength4 | kCp2Only, .name = "Producer cycle time"},
    {.idn = S(1050, 2, 11), .attribute = kAttrLength2 | kCp2Only, .name = "Allowed data losses", .value = 1},
    {.idn = S(1300, 0, 3), .attribute = kAttrLength2, .name = "Vendor code", .value = 0x0001, .readOnly = true},
    {.idn = S(1300, 0, 4), .attribute = kText, .name = "Device name", .text = "SIM IO STATION", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 5), .attribute = kText, .name = "Vendor device ID", .text = "S3IO-COUPLER", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 9), .attribute = kText, .name = "Software revision", .text = "0.55", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 11), .attribute = kText, .name = "Part number", .text = "S3IO-0001", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 20), .attribute = kAttrLength4, .name = "Operating hours", .value = 42, .readOnly = true},
    {.idn = S(1302, 0, 3), .attribute = kAttrLength2, .name = "FSP type", .value = 0x0001, .readOnly = true},
    {.idn = S(390), .attribute = kAttrLength4, .name = "Diagnostic number", .readOnly = true},
    // The plugged modules' type codes, the coupler's own first where its
    // firmware lists it.
    {.idn = S(1500, 0, 3), .attribute = Sl::kAttrList8, .name = "Module type codes", .listMax = 8 * Sl::kMaxStationModules, .readOnly = true},
    {.idn = S(1500, 0, 12), .attribute = kAttrLength2 | kAttrCommand, .name = "Module configuration command"},
    {.idn = S(1305, 0, 128), .attribute = kAttrLength8, .name = "Start time CP2"},
    {.idn = S(1305, 0, 129), .attribute = kAttrLength8, .name = "Start time CP3"},
    // Where the safety controller's logbook telegrams go.
    {.idn = P(1500, 0, 7), .attribute = kAttrLength4, .name = "Logbook enable"},
    {.idn = P(1500, 0, 8), .attribute = kAttrLength4, .name = "Logbook address"},
    {.idn = P(1500, 0, 9), .attribute = kAttrLength4, .name = "Logbook tag"},
};

// A safety controller: variable configuration with a drive's four
// connections (its I/O data both ways and the cross communication with
// the stations of its safe nodes), the maker's own, its safe data sizes
// (set from the description) and where its logbook entries go; its safe
// channels S-0-1507.k.130 to .132 are made with it.
constexpr Entry kSafety[] = {
    {.idn = S(1000), .attribute = kAttrList2, .name = "SCP classes", .items = {0x0201, 0x0A01}, .itemCount = 2, .listMax = 4, .readOnly = true},
    {.idn = S(1300, 0, 3), .attribute = kAttrLength2, .name = "Vendor code", .value = 0x0001, .readOnly = true},
    {.idn = S(1300, 0, 4), .attribute = kText, .name = "Device name", .text = "SIM SAFETY CONTROLLER", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 5), .attribute = kText, .name = "Vendor device ID", .text = "WTQ100", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 9), .attribute = kText, .name = "Software revision", .text = "0.71", .listMax = 64, .readOnly = true},
    {.idn = S(1500, 0, 130), .attribute = kAttrLength2, .name = "Safe output data size", .readOnly = true},
    {.idn = S(1500, 0, 131), .attribute = kAttrLength2, .name = "Safe input data size", .readOnly = true},
    {.idn = P(1500, 0, 7), .attribute = kAttrLength4, .name = "Logbook enable"},
    {.idn = P(1500, 0, 8), .attribute = kAttrLength4, .name = "Logbook address"},
    {.idn = P(1500, 0, 9), .attribute = kAttrLength4, .name = "Logbook tag"},
};

// A power supply: a drive's connections and profiles, and these in place
// of or beside the drive's rows. Its firmware is new enough for every
// parameter here.
constexpr uint64_t kEnergyDissipated = std::bit_cast<uint64_t>(12.5);
// Energies are reported as doubles in an eight-byte parameter, so the table needs the bits of the
// number and not its integer value: 1000.0 becomes 0x408F400000000000. The cast works at compile
// time, which the constexpr table below requires.
constexpr uint64_t kEnergyFedBack = std::bit_cast<uint64_t>(1000.0);
// The bleeder values are single floats in a list of four-byte elements. 0.75f becomes 0x3F400000,
// whereas an ordinary conversion to uint32_t would cut it to 0. The f suffix is needed, since
// bit_cast accepts only types of equal size and a double has eight bytes.
constexpr uint32_t kBleederResistance = std::bit_cast<uint32_t>(0.75f);
// 120.0f is stored as 0x42F00000. The integer 120 in its place would compile without complaint,
// but read back as a float it would be a number close to zero.
constexpr uint32_t kBleederCapacity = std::bit_cast<uint32_t>(120.0f);
// 150.0f is stored as 0x43160000. The order of the three constants inside P(676) is resistance,
// capacity, maximum temperature, and a reader of the list can tell them apart by position alone.
constexpr uint32_t kBleederMaxTemperature = std::bit_cast<uint32_t>(150.0f);
// These rows are laid over the common and the drive's rows, and a row that meets the same IDN
// replaces it whole. P(1017) thus shrinks from four bytes to two, and the software revision of the
// common table gives way to this one. Designated initialisers must keep the order in which the
// fields are declared, so unit comes after readOnly and listMax before it. itemCount is written by
// hand and must match items, as the 3 in P(676) does, with 3 * 4 = 12 bytes as listMax.
constexpr Entry kSupply[] = {
    {.idn = S(1300, 0, 4), .attribute = kText, .name = "Device name", .text = "SIM SUPPLY", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 5), .attribute = kText, .name = "Vendor device ID", .text = "TVR48PS", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 9), .attribute = kText, .name = "Software revision", .text = "V01.34.00.00", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 11), .attribute = kText, .name = "Part number", .text = "SPS-48-0001", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 20), .attribute = kAttrLength4, .name = "Operating hours", .value = 1234, .readOnly = true},
    {.idn = P(1008), .attribute = kAttrLength2, .name = "Supply control word"},
    {.idn = P(1009), .attribute = kAttrLength2, .name = "Supply status word", .readOnly = true},
    {.idn = S(380), .attribute = kAttrLength2 | kAttrSigned, .name = "DC bus voltage", .readOnly = true, .unit = "V"},
    {.idn = P(639), .attribute = kAttrLength2 | kAttrSigned, .name = "DC bus current", .readOnly = true, .unit = "A"},
    {.idn = P(1025), .attribute = kText, .name = "Type plate version", .text = "TP-02", .listMax = 80, .readOnly = true},
    {.idn = P(1024), .attribute = kAttrLength2 | kAttrSigned, .name = "Supply overload", .value = 17, .readOnly = true},
    {.idn = P(640), .attribute = kAttrLength2 | kAttrSigned, .name = "Control board temperature", .value = 35, .readOnly = true},
    {.idn = P(1022), .attribute = kAttrLength2 | kAttrSigned, .name = "Rectifier temperature", .value = 41, .readOnly = true},
    {.idn = P(615), .attribute = kAttrLength2, .name = "Internal device state", .value = 2, .readOnly = true},
    {.idn = P(602), .attribute = kAttrLength2, .name = "Bleeder load", .value = 3, .readOnly = true},
    {.idn = P(232), .attribute = kAttrLength2, .name = "Control supply current", .value = 250, .readOnly = true},
    {.idn = S(387), .attribute = kAttrLength2, .name = "DC bus overload", .value = 5, .readOnly = true},
    {.idn = P(1043, 0, 2), .attribute = kAttrLength8, .name = "Dissipated energy", .value = kEnergyDissipated, .readOnly = true},
    {.idn = P(1033, 0, 2), .attribute = kAttrLength8, .name = "Energy fed back", .value = kEnergyFedBack, .readOnly = true},
    {.idn = P(638), .attribute = kAttrLength2, .name = "Phase check mode", .value = 2},
    {.idn = P(1021), .attribute = kAttrLength2, .name = "Mains voltage mode", .value = 2},
    {.idn = P(1017), .attribute = kAttrLength2, .name = "Logger mask"},
    {.idn = P(1001), .attribute = kAttrLength2, .name = "Automatic discharge", .value = 1},
    {.idn = P(1050), .attribute = kAttrLength2, .name = "Energy measurement enable", .value = 1},
    {.idn = P(605), .attribute = kAttrLength2, .name = "DC bus low check", .value = 1},
    {.idn = P(616), .attribute = kAttrLength4, .name = "Test switch"},
    {.idn = P(627), .attribute = kAttrLength4, .name = "Test switch 1"},
    {.idn = P(628), .attribute = kAttrLength4, .name = "Test switch 2"},
    {.idn = P(609), .attribute = kAttrLength2, .name = "Signal buffer 1"},
    {.idn = P(610), .attribute = kAttrLength2, .name = "Signal buffer 2"},
    {.idn = P(613), .attribute = kAttrLength2, .name = "Measuring tacts", .value = 1},
    {.idn = P(624), .attribute = kAttrLength2, .name = "Ready option"},
    // The telegram-error counters and the diagnosis trace (no entries).
    {.idn = P(655), .attribute = kAttrLength2, .name = "Diagnosis trace command"},
    {.idn = P(656), .attribute = kAttrLength2, .name = "Diagnosis trace entries", .readOnly = true},
    {.idn = P(659), .attribute = kAttrLength2, .name = "RDIST counter", .value = 3, .readOnly = true},
    {.idn = P(660), .attribute = kAttrLength2, .name = "FIBBR counter", .value = 4, .readOnly = true},
    {.idn = P(661), .attribute = kAttrLength2, .name = "MST early counter", .value = 5, .readOnly = true},
    {.idn = P(662), .attribute = kAttrLength2, .name = "MST late counter", .value = 6, .readOnly = true},
    {.idn = P(663), .attribute = kAttrLength2, .name = "RERR counter", .value = 7, .readOnly = true},
    // The drive system's supply: its diagnosis words, fan, bleeder and
    // DC-bus discharge; the discharge state follows its enable each cycle.
    {.idn = P(501), .attribute = kAttrLength4, .name = "Class 1 diagnosis word", .readOnly = true},
    {.idn = P(502), .attribute = kAttrLength4, .name = "Class 2 diagnosis word", .readOnly = true},
    {.idn = P(503), .attribute = kAttrLength4, .name = "Class 3 diagnosis word", .readOnly = true},
    {.idn = P(666), .attribute = kAttrLength4, .name = "Phase-up counter", .value = 12, .readOnly = true},
    {.idn = P(667), .attribute = kAttrList2, .name = "Fan temperature", .items = {75, 65}, .itemCount = 2, .listMax = 4},
    {.idn = P(671), .attribute = kAttrLength2, .name = "Control supply voltage", .value = 24000, .readOnly = true, .unit = "mV"},
    {.idn = P(676), .attribute = kAttrList4, .name = "Bleeder thermal parameters", .items = {kBleederResistance, kBleederCapacity, kBleederMaxTemperature}, .itemCount = 3, .listMax = 12, .readOnly = true},
    {.idn = P(680), .attribute = kAttrLength8, .name = "Phase 3 start time", .unit = "ms"},
    {.idn = P(1063), .attribute = kAttrLength2, .name = "DC bus discharge"},
    {.idn = P(1067), .attribute = kAttrLength2, .name = "DC bus discharge state", .readOnly = true},
};


// An integrated drive: a drive's connections and settings, and these in
// place of or beside the drive's rows: its identity (vendor code 1), the
// drive data its run-up reads with the drive's raw defaults, the values
// its run-up and its family write, and its cyclic words.
constexpr Entry kIntegrated[] = {
    {.idn = S(1300, 0, 3), .attribute = kAttrLength2, .name = "Vendor code", .value = 0x0001, .readOnly = true},
    {.idn = S(1300, 0, 4), .attribute = kText, .name = "Device name", .text = "SIM INTEGRATED DRIVE", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 5), .attribute = kText, .name = "Vendor device ID", .text = "KMR48", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 9), .attribute = kText, .name = "Software revision", .text = "V01.34.00.00", .listMax = 64, .readOnly = true},
    {.idn = S(1300, 0, 11), .attribute = kText, .name = "Part number", .text = "CPN-1300-11", .listMax = 64, .readOnly = true},
    // Scaling and drive data.
    {.idn = S(44), .attribute = kAttrLength2, .name = "Velocity data scaling type", .value = 10, .readOnly = true},
    {.idn = S(45), .attribute = kAttrLength2, .name = "Velocity data scaling factor", .value = 27940, .readOnly = true},
    {.idn = S(46), .attribute = kAttrLength2 | kAttrSigned, .name = "Velocity data scaling exponent", .value = 0xFFF7, .readOnly = true},
    {.idn = P(4), .attribute = kAttrLength2, .name = "Max. velocity control P gain", .value = 2000, .readOnly = true},
    {.idn = P(6), .attribute = kAttrLength2, .name = "Max. velocity control I gain", .value = 1000, .readOnly = true},
    {.idn = P(9), .attribute = kAttrLength4, .name = "Max. current control P gain", .value = 8400, .readOnly = true},
    {.idn = P(11), .attribute = kAttrLength4, .name = "Max. current control I gain", .value = 1800, .readOnly = true},
    {.idn = P(40), .attribute = kAttrLength4, .name = "Velocity control cycle time", .value = 125000, .readOnly = true},
    {.idn = P(41), .attribute = kAttrLength4, .name = "Current control cycle time", .value = 62500, .readOnly = true},
    {.idn = P(42), .attribute = kAttrLength4, .name = "Filter conversion factor", .value = 0x40000000, .readOnly = true},
    {.idn = P(101), .attribute = kText, .name = "Motor type", .text = "MOTOR-TYPE-A", .listMax = 64, .readOnly = true},
    {.idn = P(102), .attribute = kText, .name = "Motor serial number", .text = "MSN-4711", .listMax = 64, .readOnly = true},
    {.idn = P(103), .attribute = kText, .name = "Motor part number", .text = "MPN-0103", .listMax = 64, .readOnly = true},
    {.idn = P(109), .attribute = kAttrLength2, .name = "Nominal speed", .value = 3000, .readOnly = true},
    {.idn = P(1041), .attribute = kAttrLength2, .name = "Max. speed", .value = 4000, .readOnly = true},
    {.idn = P(110), .attribute = kAttrLength2, .name = "Torque constant", .value = 800, .readOnly = true},
    {.idn = P(111), .attribute = kAttrLength4, .name = "Motor inertia", .value = 250, .readOnly = true},
    {.idn = P(121), .attribute = kAttrLength4, .name = "Feedback resolution", .value = 524288, .readOnly = true},
    {.idn = P(129), .attribute = kAttrLength4, .name = "Encoder position mask", .value = 0xFFFFF, .readOnly = true},
    {.idn = P(206), .attribute = kAttrLength2, .name = "Max. drive peak current", .value = 1000, .readOnly = true},
    {.idn = P(209), .attribute = kAttrLength2, .name = "Drive peak current digit", .value = 1381, .readOnly = true},
    {.idn = P(1052), .attribute = kAttrLength2, .name = "Effective current conversion factor", .value = 1390, .readOnly = true},
    {.idn = P(1025), .attribute = kText, .name = "Type plate version", .text = "EEPROM-V3", .listMax = 80, .readOnly = true},
    {.idn = P(1034), .attribute = kText, .name = "Motor type plate version", .text = "TYPEPLATE-V2", .listMax = 80, .readOnly = true},
    // The drive's own diagnosis words of classes 1 to 3.
    {.idn = P(501), .attribute = kAttrLength4, .name = "Class 1 diagnosis word", .readOnly = true},
    {.idn = P(502), .attribute = kAttrLength4, .name = "Class 2 diagnosis word", .readOnly = true},
    {.idn = P(503), .attribute = kAttrLength4, .name = "Class 3 diagnosis word", .readOnly = true},
    {.idn = P(629), .attribute = kAttrLength2 | kAttrSigned, .name = "Encoder type", .value = 42, .readOnly = true},
    {.idn = P(1011), .attribute = kAttrLength2, .name = "Acceleration conversion factor", .value = 4681, .readOnly = true},
    {.idn = P(1071), .attribute = kAttrLength2, .name = "Jerk conversion factor", .value = 4681, .readOnly = true},
    {.idn = P(1026), .attribute = kAttrLength2, .name = "Brake integrated", .value = 1, .readOnly = true},
    {.idn = P(1027), .attribute = kAttrLength2, .name = "Motor peak torque", .value = 16, .readOnly = true},
    {.idn = P(1029), .attribute = kAttrLength2, .name = "Motor peak current", .value = 1000, .readOnly = true},
    {.idn = P(1046), .attribute = kAttrLength2, .name = "Motor continuous stall current", .value = 100, .readOnly = true},
    {.idn = P(37), .attribute = kAttrLength4 | kAttrSigned, .name = "Position delay", .value = 250000, .readOnly = true},
    {.idn = P(38), .attribute = kAttrLength4 | kAttrSigned, .name = "Reference position delay", .value = 0xFFFE17B8, .readOnly = true},
    // What the run-up and the family write.
    {.idn = P(680), .attribute = kAttrLength8, .name = "Controller start time"},
    {.idn = P(207), .attribute = kAttrLength2, .name = "User drive peak current"},
    {.idn = P(210), .attribute = kAttrLength2, .name = "Motor nominal current factor"},
    {.idn = P(1040), .attribute = kAttrLength2, .name = "Power stage frequency"},
    {.idn = P(1064, 0, 1), .attribute = kAttrLength4, .name = "Stop deceleration"},
    {.idn = P(1064, 0, 2), .attribute = kAttrLength4, .name = "Stop jerk"},
    {.idn = P(240), .attribute = kAttrLength2, .name = "Inverter enable", .value = 1},
    {.idn = P(617), .attribute = kAttrLength2, .name = "Brake release"},
    {.idn = P(630), .attribute = kAttrLength2, .name = "Real-time data type"},
    {.idn = P(667), .attribute = kAttrList2, .name = "Fan temperature", .items = {75, 65}, .itemCount = 2, .listMax = 4},
    {.idn = P(505), .attribute = kAttrLength2, .name = "Module error", .readOnly = true},
    {.idn = P(506), .attribute = kAttrLength2, .name = "Wiring error", .readOnly = true},
    // Its own digital I/O and its 8-channel module.
    {.idn = P(701), .attribute = kAttrLength2, .name = "I/O configuration"},
    {.idn = P(702), .attribute = kAttrLength2, .name = "I/O port configuration"},
    {.idn = P(703), .attribute = kAttrLength2, .name = "I/O module version", .readOnly = true},
    {.idn = P(704), .attribute = kAttrLength2, .name = "I/O input filter"},
    {.idn = P(705), .attribute = kAttrLength2, .name = "I/O diagnostic masks"},
    // Cyclic words.
    {.idn = P(409), .attribute = kAttrLength2, .name = "ORIM control word"},
    {.idn = P(410), .attribute = kAttrLength2, .name = "ORIM status word", .readOnly = true},
    {.idn = P(411), .attribute = kAttrLength2, .name = "TP/PC control word"},
    {.idn = P(412), .attribute = kAttrLength2, .name = "TP0", .readOnly = true},
    {.idn = P(413), .attribute = kAttrLength2, .name = "TP1", .readOnly = true},
    {.idn = P(414), .attribute = kAttrLength2, .name = "PC0", .readOnly = true},
    {.idn = P(415), .attribute = kAttrLength2, .name = "PC1", .readOnly = true},
    {.idn = P(416), .attribute = kAttrLength2, .name = "Acceleration word"},
    {.idn = P(603), .attribute = kAttrLength2, .name = "Real-time drive datum", .readOnly = true},
    {.idn = P(208), .attribute = kAttrLength2, .name = "User current limit"},
    {.idn = P(1069), .attribute = kAttrLength2, .name = "Torque set value"},
    {.idn = P(684, 0, 10), .attribute = kAttrList1, .name = "Trace block", .listMax = 128, .readOnly = true},
};
}  // namespace

namespace {

// The connection rows of a drive that pick selects (by IDN).
template <class F>
std::vector<Entry> driveConnections(F pick) {
  // The rows are copied, so the caller gets a vector of its own and the constexpr table stays as
  // it is. A filter that matches nothing gives an empty vector, and laying that over a description
  // changes nothing.
  std::vector<Entry> v;
  // The filter sees only the IDN, and the rows keep their order from the drive's table. Taking
  // them from there means that a change to a drive's connection row also changes the safety
  // controller and connections 3 and 4 of the I/O station.
  std::copy_if(std::begin(kDrive), std::end(kDrive), std::back_inserter(v), [&](const Entry& e) { return pick(e.idn); });
  return v;
}

}  // namespace

// Builds the parameter set of a kind in layers: the common rows first, then a base table or none,
// then the rows that replace or extend what is there. The order of the layers decides which value
// wins, the last one laid over. The result must hold each IDN once, because a search by IDN stops
// at its first match and would never reach a second row. Only the overlay step checks for this;
// the plain inserts rely on the tables having no IDN in common.
std::vector<SimSercos3Slave::IdnEntry> SimSercos3Slave::description(Kind kind) {
  // A copy of the common rows is the start for every kind, so a change to that table reaches all
  // of them unless a kind has its own row for the IDN. The vendor code is such a case: a drive
  // keeps the common 0x0042, while an integrated drive ends up with 0x0001.
  std::vector<IdnEntry> v(std::begin(kCommon), std::end(kCommon));
  // A kind's own rows replace the rows of the same IDN and add the others.
  const auto overlay = [&v](std::span<const Entry> extra) {
    // The rows of extra are read from a table or from a temporary vector and not from v, so the
    // reference e stays valid when v grows. A temporary passed in the call lives until the call is
    // over, and by then its rows have been copied. Should extra name an IDN twice, the later row
    // wins, since the search finds the one just added.
    for (const IdnEntry& e : extra) {
      // The whole IDN is compared, instance and element included, so S(1050, 1, 5) replaces the
      // current length of connection 1 and leaves that of connection 2 alone. The search runs anew
      // for each row and covers rows added earlier in the same pass, which a position remembered
      // across push_back could not do, as growth may move the elements.
      auto it = std::find_if(v.begin(), v.end(), [&](const IdnEntry& x) { return x.idn == e.idn; });
      // A match is overwritten in place, so the row keeps its position in the description. The
      // whole entry is assigned and fields are not merged: what the new row leaves out falls back
      // to the entry's default and does not keep the old row's value.
      if (it != v.end()) {
        *it = e;
      } else {
        // An IDN not met so far goes to the end. For the supply this is the case with P(1008), its
        // control word, which neither the common nor the drive's table has.
        v.push_back(e);
      }
    }
  };
  // There is no default branch, so a kind without a case of its own would come back with nothing
  // but the common rows. A new kind needs its case here as well as its table.
  switch (kind) {
    // A plain insert does for a drive because its table shares no IDN with the common one. S(1040)
    // and P(1040) only look alike, being the Sercos address and the power stage frequency. A row
    // added to both tables would appear twice in the description, so a drive's own version of a
    // common row would call for the overlay instead.
    case Kind::Drive: v.insert(v.end(), std::begin(kDrive), std::end(kDrive)); break;
    // The supply and the integrated drive are both built on a complete drive and differ only in
    // the table laid over it. They therefore also carry drive rows that their own tables don't
    // mention, such as the position loop gain P(2).
    case Kind::Supply:
    case Kind::IntegratedDrive:
      // The drive's rows have to be in place before the overlay runs. Added afterwards, they would
      // bring a second device name S(1300, 0, 4) and a second P(1021) into the description of a
      // supply.
      v.insert(v.end(), std::begin(kDrive), std::end(kDrive));
      // The two tables are arrays of different length and so of different types, which a
      // conditional expression can't bring together by itself. Turning both arms into a span gives
      // them one type, and it carries the length along.
      overlay(kind == Kind::Supply ? std::span<const Entry>(kSupply) : std::span<const Entry>(kIntegrated));
      break;
    // The station starts from the common rows alone, since its connections are unlike both the
    // drive's and the fixed ones of an I/O device: they have no configuration list in use, and the
    // first one is produced by the station.
    case Kind::IoStation:
      // An overlay and not an insert, because the station's table has two IDNs in common with the
      // first layer: the vendor code changes from 0x0042 to 0x0001 and the software revision from
      // FW01.02 to 0.55. The step after it takes only instances 3 and up from the drive, 16 rows
      // of eight per connection. With instances 1 and 2 included, the drive's rows would wipe out
      // the station's set-up values and its length of 4.
      overlay(kIoStation);
      // Connections 3 and 4 as a drive's.
      overlay(driveConnections([](uint32_t idn) { return (idn & 0xFFFF) == 1050 && idn >> 24 >= 3; }));
      break;
    // The I/O table shares no IDN with the common rows, so it can be inserted as it is. Its
    // connections are complete from the start: each configuration list names one two-byte
    // parameter, P(1002) or P(1003), and with the two bytes of the control word this gives the
    // current length of 4.
    case Kind::Io: v.insert(v.end(), std::begin(kIo), std::end(kIo)); break;
    // A safety controller is put together from three layers on top of the common rows: the I/O
    // device, the drive's connections and its own table. What remains of the I/O device in the end
    // is the FSP type S(1302, 0, 3), as the other rows are replaced by the two layers that follow.
    case Kind::Safety:
      // This comes first so that the next step finds rows to replace. Connections 1 and 2 then
      // lose their fixed set-up values and configuration lists and start like a drive's, with a
      // length of 2 and an empty list. S(1051) grows from two entries to four, and the 16 rows of
      // connections 3 and 4 are added. Inserted after that step, the fixed rows would be
      // duplicates.
      v.insert(v.end(), std::begin(kIo), std::end(kIo));
      // The drive's connection rows in place of the fixed ones.
      overlay(driveConnections([](uint32_t idn) { return idn == S(1051) || (idn & 0xFFFF) == 1050; }));
      // Replaces the I/O device's identity and its SCP classes, where 0x0101 for fixed
      // configuration becomes 0x0201 for variable configuration, matching the connections just
      // exchanged. The two data sizes and the logbook parameters are new rows. This table holds no
      // connection rows, so it doesn't disturb the previous step.
      overlay(kSafety);
      break;
  }
  // The caller owns the result and may change values in it without touching the tables, so one
  // slave's settings don't show up in the next description. Rows stand in the order of the layers
  // and not sorted by IDN, so a reader has to search and can't rely on a position.
  return v;
}
