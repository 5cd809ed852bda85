#pragma once

// The sounds after a save, played by the system's sound output.

#include "download/media_downloader.h"

namespace quelvo {

// Plays one of the WAV files compiled into the program straight from memory and returns at
// once; a sound started while another plays replaces it.
void playEmbeddedSound(Sound sound);

}  // namespace quelvo
