#pragma once
// Work that must run on the window thread (anything touching a control) is
// posted here from any thread. The program installs a poster that queues it
// on the Qt event loop; without one (mvcore tests) work waits in a queue
// that drainUiQueue() runs on the caller's thread.
#include <functional>

using UiTask = std::function<void()>;
using UiPoster = std::function<void(UiTask)>;

void postToUi(UiTask task);
void setUiPoster(UiPoster poster);
// Runs every queued task (only used while no poster is installed); returns how many ran.
int drainUiQueue();
