// Signal handling for the backends that change a terminal's modes: a fatal
// signal, a stop from outside or a continue puts the terminal back as the
// shell had it before the signal takes its course.  Internal to the
// platform layer.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

// Set by SIGWINCH, and by a continue after a stop (with signals_continued):
// the backend takes over the new size, or takes the terminal back.
extern volatile sig_atomic_t g_winch;
extern volatile sig_atomic_t g_continued;

// Writes all of `s` to `fd` unless the write fails.  Async-signal-safe.
void tty_write_all(int fd, const char* s, size_t n);

// Remembers the actions in force, so that they come back at the end and take
// a re-raised signal.  Call before a library installs its own.
void signals_save();
// Installs the handlers: every fatal signal runs `cleanup` (async-signal-
// safe), puts the terminal back and goes on to the action found before.
// With `job_control`, SIGTSTP from outside puts the terminal back and stops,
// SIGCONT and SIGWINCH set the flags above and wake a poll on
// signals_wake_fd().
void signals_install(void (*cleanup)(), bool job_control);
// The actions found by signals_save; the wake pipe is closed.
void signals_restore();

// What a handler puts back: `reset` is written to `fd`, then `modes` are set
// and pending input is dropped.  Until armed (and after disarming) the
// handlers leave the terminal alone.
void signals_arm(int fd, const termios& modes, const std::string& reset);
void signals_disarm();

// The read end of the pipe SIGWINCH writes to, or -1; drained by
// signals_drain_wake.
int signals_wake_fd();
void signals_drain_wake();
