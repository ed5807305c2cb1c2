// Program entry: process-wide start-up, the main window and the message loop.
#include "ui/startup_win.h"

#include "dialogs/organise_commands_win.h"

#include <curl/curl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    prepare_process();
    install_organise_commands();
    open_main_window(show);
    run_message_loop();
    curl_global_cleanup();
    return 0;
}
