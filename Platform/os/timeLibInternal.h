#pragma once
// The clock's side of the calendar: the ticks so far count at the old
// rate, the coming ones at the new.
void timeLibClockRateChanging(int lOldRate, int lNewRate);
// mktime's view of local time: localtime_r, or a test's zone (null puts
// localtime_r back).
#include <ctime>
typedef struct tm* (*FUNCPTR_LOCALTIME)(const time_t* pt, struct tm* ptm);
void timeLibSetMktimeLocaltime(FUNCPTR_LOCALTIME pfn);
