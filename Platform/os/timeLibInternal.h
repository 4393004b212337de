#pragma once
// The clock's side of the calendar: the ticks so far count at the old
// rate, the coming ones at the new.
void timeLibClockRateChanging(int lOldRate, int lNewRate);
