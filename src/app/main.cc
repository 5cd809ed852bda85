// Starts the tool: one window, processed until it is closed.

#include <QApplication>
#include <QtGlobal>
#include <memory>

#include "app/main_window.h"
#include "download/media_downloader.h"
#include "download/partial_file.h"
#include "download/program_folder.h"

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

  // The downloads' temporary files, shared with the workers, which may outlive this function.
  const std::shared_ptr<quelvo::SaveSession> session = quelvo::SaveSession::create();
  quelvo::WindowServices services = quelvo::WindowServices::real();
  services.download = [session](quelvo::DownloadHost& host) {
    quelvo::MediaDownloader(host, session);
  };
  services.outputFolder = quelvo::chooseOutputFolder();
  quelvo::MainWindow window(std::move(services));
  window.show();
  const int status = application.exec();
  // Downloads still running are not waited for; what they were writing is given up.
  session->abandonAll();
  return status;
}
