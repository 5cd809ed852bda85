#pragma once

// How a long fetch lets the window go on handling its events. The window installs a pump (a
// call that processes the events waiting for it, and returns); a fetch that wants the window
// to stay alive calls pumpEvents at its fixed points. The pump only ever runs on the thread that
// installed it: a fetch on any other thread (a download worker) calls nothing. Without a pump,
// pumpEvents does nothing, which is what the core and its tests see.

#include <functional>

namespace quelvo {

// Installs the pump for the calling thread; an empty function removes it.
void setEventPump(std::function<void()> pump);

// Runs the pump when one is installed and the caller is the thread that installed it.
void pumpEvents();

}  // namespace quelvo
