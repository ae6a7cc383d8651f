#include "gen/ximoradio.h"

int ximoradio::start(SAProcSourcePin*, sdrdevice*, unsigned, const DemodValues&) { return 0; }
void ximoradio::stop() {}
