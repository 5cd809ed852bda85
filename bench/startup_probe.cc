// Starts the window exactly as the program does, says "shown" on its standard output when the
// window is first exposed on the screen, then idles until its standard input is closed. The
// start-up benchmark runs it as a child process, so that loading the libraries counts too.

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "app/main_window.h"
#include "http/http_client.h"

namespace {

// Waits for the first expose event and reports it once the window really is exposed.
class ExposeReporter : public QObject {
 public:
  explicit ExposeReporter(QWindow* window) : window_(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!told_ && watched == window_ && event->type() == QEvent::Expose) {
      // The filter runs before the window has handled the event; look again right after.
      QTimer::singleShot(0, this, [this] {
        if (!told_ && window_->isExposed()) {
          told_ = true;
          static constexpr char kShown[] = "shown\n";
          [[maybe_unused]] const ssize_t written =
              ::write(STDOUT_FILENO, kShown, sizeof kShown - 1);
        }
      });
    }
    return false;
  }

 private:
  QWindow* window_;
  bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication application(toolkitArgc, argv);

  quelvo::HttpClientConfig clientConfig;
  clientConfig.eventPump = [] { QCoreApplication::processEvents(); };
  const std::unique_ptr<quelvo::HttpClient> client =
      quelvo::HttpClient::create(std::move(clientConfig));
  quelvo::MainWindow window(quelvo::WindowServices::real(*client, quelvo::SaveSession::create()));
  // The native window exists from here on, so the reporter can watch it from the first event.
  window.winId();
  ExposeReporter reporter(window.windowHandle());
  window.show();

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    char byte = 0;
    if (::read(STDIN_FILENO, &byte, 1) <= 0) application.quit();
  });
  return application.exec();
}
