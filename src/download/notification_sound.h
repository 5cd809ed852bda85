#pragma once

// The two short sounds that the program carries inside itself, as whole WAV files (RIFF/WAVE,
// PCM, 2 channels, 48,000 samples per second, 16 bits). They are synthesised when the program is
// built.

#include <span>

namespace quelvo {

// The chime after a save: 1.2 s, 230,400 bytes of samples.
std::span<const unsigned char> notificationSound();

// The short falling tone after a save that failed.
std::span<const unsigned char> errorSound();

}  // namespace quelvo
