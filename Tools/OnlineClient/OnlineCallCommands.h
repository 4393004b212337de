#pragma once
// talo4-online's call of a controller function by name (base service 20):
// base-call PRIORITY NAME [DESC...], each DESC one descriptor of the
// request, the first for the function's result:
//   ret        the result kept, in a 4-byte entry (code 3, length 4)
//   noret      the result not kept (code 0)
//   v:NUMBER   a 32-bit value in (code 1)
//   in:HEX     bytes in, their address passed (code 2)
//   in:"text"  a text in with its zero byte (code 2)
//   out:LENGTH a buffer of LENGTH bytes out, its address passed (code 4)
//   vout:LENGTH a value out in LENGTH bytes (code 3)
// Each entry of the reply is printed with its code, length and bytes.

#include <string>
#include <vector>

#include "OnlineBaseCommands.h"

namespace talo4client {

// The request values: INT32 priority, the name, the list of descriptor
// structures; false with a reason on a bad priority or word.
bool ParseCallRequest(const std::string& priority, const std::string& name, const std::vector<std::string>& descs,
                      std::vector<BaseValue>* pValues, std::string* pError);
// The entries of a reply, one line each ("  code 3 length 4: 07 00 00
// 00"); false for a reply of another form.
bool FormatCallReply(const std::vector<BaseValue>& values, std::string* pText);

bool CallCommandArgs(const std::string& name, int* pMin, int* pMax);
int RunCallCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args);
const char* CallCommandUsage();

}  // namespace talo4client
