// Program entry: process-wide start-up, the main window and the message loop.
#include "ui/process_end_win.h"
#include "ui/startup_win.h"
#include "ui/state_saving_win.h"

#include "dialogs/organise_commands_win.h"
#include "dialogs/settings_commands_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    install_settings_commands();
    prepare_process();
    install_organise_commands();
    open_main_window(show);
    run_message_loop();
    finish_state_saving();  // the window is gone: the last write runs while nothing is shown
    end_process(0);
}
