#pragma once
// The board's additions to the start: the application start hook and the
// boot-line flag search.

extern "C" {
// The operating system's last start step: loads the optional module and
// spawns the firmware's boot task.
void usrAppInit(void);
// 1 when flag begins one of the ";"-separated pieces (after the first) of
// the boot line's other field.
int bootlineSearchOther(const char* flag);
void LoadOptModule(int fd);
}
