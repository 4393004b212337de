#pragma once
// Doubles of the settings, exception, time-base and event-manager
// interfaces for the timer and task tests, served through the small test
// component manager. Test binaries only.

#include <map>
#include <string>
#include <vector>

#include "CmpStd.h"
#include "SysExcept.h"

namespace sysdbl {

// Settings by "<Section>/<Key>"; a missing key gives the default and 1.
struct SettingsState {
  std::map<std::string, std::string> strings;
  std::map<std::string, RTS_I32> ints;
};
SettingsState& Settings();

// Handlers registered with the exception component, in order; removed
// ones are taken out.
std::vector<PF_EXCPT_HANDLER>& ExceptHandlers();

// Time base: ticks of the system clock plus an offset the test moves.
struct TimeState {
  bool bUse = true;       // false: the class is not served
  RTS_I64 llOffsetUs = 0;  // added to the tick time
};
TimeState& Time();
RTS_UI64 TimeNowUs();

// Events created, deleted and posted through the event manager.
struct PostedEvent {
  RTS_UI32 ulEventId;
  RTS_UI32 ulProvider;
  RTS_UI16 usParamId;
  RTS_UI16 usVersion;
  RTS_HANDLE hTask;  // the record's first field
};
struct EventState {
  bool bUse = true;
  std::vector<RTS_UI32> created;
  std::vector<RTS_UI32> deleted;
  std::vector<PostedEvent> posted;
};
EventState& Events();

// Clears every state and adds the classes of the doubles (settings 28,
// exceptions 259, and time 277 and the event manager 45 when in use).
void AddDoubles();

}  // namespace sysdbl
