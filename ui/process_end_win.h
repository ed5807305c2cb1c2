// The end of the program once its message loop is over. UI thread only, called once by wWinMain.
#pragma once

// The workers (mail checks, sends, wallet refreshes, the Skrit inbox) are detached threads that may
// still be inside libcurl or OpenSSL when the main window closes; running the runtime's and the
// libraries' teardown under them crashed the process. The state file's writer thread has ended,
// its last write done, before this is called (finish_state_saving). This waits up to 10 seconds for a worker that is writing the state or the wallet's files
// (they hold `state_mutex` or `wallet_mutex` while they write) and then ends the process at once
// with `code`, without any library teardown; every file write is a whole-file replace, so none is
// left half written.
[[noreturn]] void end_process(unsigned code);
