// The services the program runs with, kept in their own file so that a program that supplies its
// own does not pull them in.

#include "app/main_window.h"
#include "download/notification_sound.h"
#include "download/program_folder.h"

namespace quelvo {

namespace {

Bytes soundBytes(std::span<const unsigned char> wav) { return Bytes(wav.data(), wav.size()); }

}  // namespace

WindowServices WindowServices::real(HttpClient& client) {
  WindowServices services;
  services.resolvers = Resolvers::real(client);
  services.download = [&client](DownloadHost& host) { MediaDownloader(host, client); };
  services.outputFolder = programFolder();
  services.savedSound = soundBytes(notificationSound());
  services.failedSound = soundBytes(errorSound());
  return services;
}

}  // namespace quelvo
