// Starts the tool: one window, processed until it is closed.

#include <windows.h>

#include <memory>
#include <utility>

#include "app_windows/main_window.h"
#include "app_windows/sound_output.h"
#include "download/media_downloader.h"
#include "download/partial_file.h"
#include "http/http_client.h"

namespace {

// Handles the window's pending messages and returns; a request to quit is left for the main loop.
void handlePendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  // The program's one network client. A fetch on the window's thread that waits for the network
  // lets the window handle its messages. The client is never destroyed: downloads still running
  // when the window closes are not waited for and may still be using it.
  quelvo::HttpClientConfig clientConfig;
  clientConfig.eventPump = handlePendingMessages;
  quelvo::HttpClient& client = *quelvo::HttpClient::create(std::move(clientConfig)).release();
  // The downloads' temporary files, shared with the workers, which may outlive this function.
  const std::shared_ptr<quelvo::SaveSession> session = quelvo::SaveSession::create();

  auto window =
      quelvo::MainWindow::create(quelvo::WindowServices::real(client, session),
                                 quelvo::playEmbeddedSound, quelvo::CloseAction::kQuitMessageLoop);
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
  session->abandonAll();
  return static_cast<int>(message.wParam);
}
