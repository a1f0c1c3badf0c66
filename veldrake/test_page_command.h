// veldrake --test-page FILE.def [--printer [QUEUE]]: the definition's test page, written to
// standard output or sent to a print queue.
#pragma once

namespace veldrake {

// The whole command, from the program's arguments (the options may come in any order): the
// exit code, with a one-line message on standard error for every failure.
int TestPageCommand(int argc, char** argv);

}  // namespace veldrake
