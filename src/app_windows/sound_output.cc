#include "app_windows/sound_output.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <mmsystem.h>

#include "download/notification_sound.h"

namespace quelvo {

void playEmbeddedSound(Sound sound) {
  // The arrays live as long as the program, as an asynchronous play from memory needs.
  const std::span<const unsigned char> wav =
      sound == Sound::kSaved ? notificationSound() : errorSound();
  PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr,
             SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace quelvo
