#pragma once
// The kernel shell: lines name [arg, ...] call a function found by name
// with integer and string arguments and print its value, as on the board.

namespace host {

using ShellOut = void (*)(const char* text, void* ctx);

// Runs one line; returns false when the line asked the shell to end
// ("exit", "logout", "quit").
bool shellExecute(const char* line, ShellOut out, void* ctx);

// Called when a console or a client asks talo4 to stop.
void shellSetExitHandler(void (*handler)());
// Asks talo4 to stop as the shell's "exit" does (nothing without a
// handler). The runtime calls it once it has exited: on the host the
// process ends then, while on the board the operating system runs on.
void shellRequestExit();

// The console shell: a task reading lines from stdin, with prompts on a
// terminal, as a script otherwise; its end of input stops talo4.
bool shellStartConsole();

// A shell server on addr:port (0 picks a free port); every connection
// gets a shell task. Returns the bound port or -1.
int shellStartTcp(const char* addr, int port);
void shellStopTcp();

}  // namespace host
