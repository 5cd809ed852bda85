/*
 * Connects the window to the link dispatcher and the downloads. The dispatcher reads and writes
 * the box through WindowControls; downloads reach the controls through a WindowLink made on the
 * window's thread, which the destructor closes.
 */
#include "app/window_handlers.h"

#include <thread>
#include <utility>

#include "app/window_link.h"
#include "download/program_folder.h"

namespace quelvo {

WindowServices WindowServices::real(HttpClient& client, std::shared_ptr<SaveSession> session) {
  WindowServices services;
  services.resolvers = Resolvers::real(client);
  // The lambda holds its own copy of the session pointer, so running downloads keep the session
  // alive.
  services.download = [&client, session = std::move(session)](DownloadHost& host) {
    MediaDownloader(host, client, session);
  };
  services.outputFolder = chooseOutputFolder();
  return services;
}

WindowHandlers::WindowHandlers(WindowControls& window, WindowServices services)
    : window_(window),
      services_(std::move(services)),
      link_(WindowLink::create(window, services_.outputFolder)) {}

// Questions from workers still waiting, and any later ones, are answered with nothing.
WindowHandlers::~WindowHandlers() { link_->close(); }

void WindowHandlers::boxChanged() { LinkDispatcher(*this, services_.resolvers); }

// On the window's thread the link answers by plain calls, not posts.
void WindowHandlers::downloadClicked() { services_.download(*link_); }

Text WindowHandlers::boxText() { return window_.boxText(); }

void WindowHandlers::writeBox(const Text& text) { window_.writeBox(text); }

bool WindowHandlers::autoDownload() { return window_.autoDownload(); }

// The thread copies the link pointer and the download function, so both stay valid after the
// handlers are gone.
void WindowHandlers::startDownload() {
  // One thread per resolution, never joined or counted: it reads the box when it gets there.
  std::thread([link = link_, download = services_.download] { download(*link); }).detach();
}

}  // namespace quelvo
