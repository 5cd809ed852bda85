// Starts the tool: one window, processed until it is closed.

#include <windows.h>

#include "app_windows/main_window.h"
#include "app_windows/sound_output.h"
#include "download/partial_file.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  auto window =
      quelvo::MainWindow::create(quelvo::WindowServices::real(), quelvo::playEmbeddedSound,
                                 quelvo::CloseAction::kQuitMessageLoop);
  if (!window) return 1;
  window->show(showCommand);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The Tab key moves between the controls, as in a dialog.
    if (IsDialogMessageW(window->handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Downloads still running are not waited for; what they were writing is given up.
  quelvo::PartialFile::abandonAll();
  return static_cast<int>(message.wParam);
}
