/*
 * Turns a fatal signal into a Lua reproducer on stderr before the process dies. The handler writes
 * one line naming the timeout or signal, switches to the crash arena and asks the calling thread's
 * driver to describe its call. It then passes SIGSEGV and SIGBUS on to the handlers found at
 * installation, and finally raises the signal again with its default action. A thread that has no
 * driver set gets no description but dies the same way.
 */
#include "tests/fuzz/crash_report.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/heap_watch.h"

namespace vantor::fuzz {

namespace {

thread_local const Driver* crash_driver = nullptr;
long crash_call_timeout = 0;
// Guards the description: a different fatal signal raised while it is being written skips straight
// to the dying part.
volatile std::sig_atomic_t handling = 0;

void write_text(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// The sanitizer's handlers of SIGSEGV and SIGBUS, which report the fault with its stack.
struct sigaction previous_segv {};
struct sigaction previous_bus {};

void call_previous(const struct sigaction& previous, int signal_number, siginfo_t* info,
                   void* context) {
    // SA_SIGINFO tells which of the two handler fields is valid; they may share storage.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal_number, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
               previous.sa_handler != nullptr) {
        previous.sa_handler(signal_number);
    }
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
    if (handling == 0 && crash_driver != nullptr) {
        handling = 1;
        char line[160];
        if (signal_number == SIGALRM) {
            std::snprintf(line, sizeof line, "\nvantor_fuzz: a call took longer than %ld seconds\n",
                          crash_call_timeout);
        } else {
            std::snprintf(line, sizeof line, "\nvantor_fuzz: fatal signal %d (%s)\n", signal_number,
                          strsignal(signal_number));
        }
        write_text(line);
        use_crash_arena();
        crash_driver->describe_current_call_for_crash();
    }
    // Written first: a fault that smashed the stack can make the sanitizer's own report die.
    if (signal_number == SIGSEGV) call_previous(previous_segv, signal_number, info, context);
    if (signal_number == SIGBUS) call_previous(previous_bus, signal_number, info, context);
    // A timeout ends as an abort, not as a plain alarm.
    if (signal_number == SIGALRM) signal_number = SIGABRT;
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_crash_handlers(const Driver* driver, long call_timeout) {
    crash_driver = driver;
    crash_call_timeout = call_timeout;
    // Its own stack, for faults that leave the stack unusable.
    static char alternate_stack[1 << 18];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND makes the same signal fatal the second time, and SA_NODEFER lets it arrive
    // while the handler still runs.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigaction(SIGABRT, &action, nullptr);
    sigaction(SIGALRM, &action, nullptr);
    sigaction(SIGSEGV, &action, &previous_segv);
    sigaction(SIGBUS, &action, &previous_bus);
    for (const int signal_number : {SIGFPE, SIGILL}) sigaction(signal_number, &action, nullptr);
}

void set_crash_driver(const Driver* driver) {
    crash_driver = driver;
}

void crash_handlers_done() {
    crash_driver = nullptr;
}

}  // namespace vantor::fuzz
