#include "gen/ximoradio.h"

int ximoradio::start(SAProcSourcePin*, sdrdevice*, unsigned, const DemodSettings&) { return 0; }
void ximoradio::stop() {}
