// The services the program runs with, kept in their own file so that a program that supplies its
// own does not pull them in.

#include <windows.h>
#include <mmsystem.h>

#include "app_windows/main_window.h"
#include "download/notification_sound.h"
#include "download/program_folder.h"

namespace quelvo {

namespace {

// Plays one of the WAV files compiled into the program, straight from memory and without
// waiting; the data lives as long as the program, as an asynchronous play needs.
void playEmbedded(Sound sound) {
  const std::span<const unsigned char> wav =
      sound == Sound::kSaved ? notificationSound() : errorSound();
  PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr,
             SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace

WindowServices WindowServices::real() {
  WindowServices services;
  services.resolvers = Resolvers::real();
  services.download = [](DownloadHost& host) { MediaDownloader(host); };
  services.outputFolder = programFolder();
  services.playSound = playEmbedded;
  return services;
}

}  // namespace quelvo
