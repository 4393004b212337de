// The user generator's operations until its motion is built: every start
// is refused, so the state machine never runs a generator that writes no
// reference; the rest change nothing.
#include "SgUser.h"

int32_t CL_SgUser::Cycle() { return 0; }
int32_t CL_SgUser::Initialize() { return 0; }
int32_t CL_SgUser::Start(const S_MJobUserRefGeneratorStart*) { return kSgNotStarted; }
int32_t CL_SgUser::Remove() { return 0; }
