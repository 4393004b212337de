#pragma once
// The kernel shell: lines name [arg, ...] call a function found by name
// with integer and string arguments and print its value, as on the board;
// "name" shows a variable, "name = number" sets one of 1, 2 or 4 bytes.

#include <cstdint>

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

// What standard input gives the console: a terminal (prompts), a script
// (a pipe, a file, a socket) whose end stops talo4, or nothing (/dev/null
// or another device that is no terminal, an input not open for reading):
// then there is no console and talo4 runs until it is stopped, as a
// service manager, nohup or "talo4 &" in a script start it.
enum class ConsoleInput { Terminal, Script, None };
ConsoleInput shellConsoleInput(int fd);

// The console shell: a task reading lines from stdin, with prompts on a
// terminal, as a script otherwise; its end of input stops talo4.
bool shellStartConsole(ConsoleInput input);

// A shell server on addr:port (0 picks a free port); every connection
// gets a shell task. Returns the bound port, or -1 with errno telling why.
int shellStartTcp(const char* addr, int port);
void shellStopTcp();
// The port the shell server listens on; -1 while there is none.
int shellTcpPort();

// The input of the shell the calling task runs a line for (the console
// or a remote session): up to n bytes of what follows the line, waiting
// for them; 0 at the input's end, -1 when the task runs no shell line.
int shellInputRead(char* buf, int n);
// Drops what that input holds already; false when the task runs no
// shell line.
bool shellInputFlush();

// The memory display: units of width bytes (1, 2, 4 or 8; others count
// as 2) from address, 16 bytes a line with their characters; units 0
// shows 128 bytes, at most 64 KiB a call. Bytes are read through the
// kernel: an unreadable line ends the dump with a note and -1; else 0.
int shellMemDump(uintptr_t address, long units, long width, ShellOut out, void* ctx);

}  // namespace host

// Shell: "d address, units, width" prints shellMemDump to the console.
extern "C" int d(long address, long units, long width);
