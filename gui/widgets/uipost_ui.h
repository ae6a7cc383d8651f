#pragma once
// Installs the poster that runs postToUi() work on the Qt event loop.
void installQtUiPoster();
