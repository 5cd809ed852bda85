/*
 * Exposes the two WAV byte arrays written at build time as read-only spans.
 */
#include "download/notification_sound.h"

#include "download/generated_sounds.h"

namespace quelvo {

std::span<const unsigned char> notificationSound() { return kNotificationWav; }

std::span<const unsigned char> errorSound() { return kErrorWav; }

}  // namespace quelvo
