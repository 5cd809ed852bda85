// Starts the tool: one window, processed until it is closed.

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>
#include <memory>
#include <utility>

#include "app/main_window.h"
#include "download/media_downloader.h"
#include "download/partial_file.h"
#include "http/http_client.h"

int main(int argc, char** argv) {
  // Watching other programs' copies needs the X11 clipboard; under a Wayland session the window
  // runs through XWayland for that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  // The tool reads no command line: the toolkit sees the program's name only.
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication application(toolkitArgc, argv);

  // The program's one network client. A fetch on this thread that waits for the network lets the
  // window handle its events. The client is never destroyed: downloads still running when the
  // window closes are not waited for and may still be using it.
  quelvo::HttpClientConfig clientConfig;
  clientConfig.eventPump = [] { QCoreApplication::processEvents(); };
  quelvo::HttpClient& client = *quelvo::HttpClient::create(std::move(clientConfig)).release();
  // The downloads' temporary files, shared with the workers, which may outlive this function.
  const std::shared_ptr<quelvo::SaveSession> session = quelvo::SaveSession::create();

  quelvo::MainWindow window(quelvo::WindowServices::real(client, session));
  window.show();
  const int status = application.exec();
  // Downloads still running are not waited for; what they were writing is given up.
  session->abandonAll();
  return status;
}
