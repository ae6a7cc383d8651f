/*
 * Copies the receiver's settings one by one into a plain struct, so the demodulation code does not
 * depend on the settings classes. The result is a snapshot: DemodChain keeps its own copy, and a
 * later change of a setting reaches it only through a new call and a new chain. Nothing is checked
 * or converted here; limits such as a minimum of 1 for DMDFMSquelchIst are applied where the
 * values are used.
 */
#include "gen/demodconfig.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"

XimoradioConfig ximoradioConfig(const MainSettings& s) {
  // A field added to the struct needs its own line below, or it keeps its initial value whatever
  // the settings hold.
  XimoradioConfig c;
  c.MMbStacksize = s.gen().MMbStacksize;
  c.MMbstackths = s.gen().MMbstackths;
  c.DMDFMLimiter = s.gen().DMDFMLimiter;
  c.DMDAMGainMult = s.gen().DMDAMGainMult;
  c.DMDNFMGainMult = s.gen().DMDNFMGainMult;
  c.DMDWFMGainMult = s.gen().DMDWFMGainMult;
  c.DMDSampleRateBF = s.gen().DMDSampleRateBF;
  c.DMDFMSquelchIst = s.gen().DMDFMSquelchIst;
  c.DMDdefIFBwAMFM = s.gen().DMDdefIFBwAMFM;
  c.DMDdefIFBwWFM = s.gen().DMDdefIFBwWFM;
  c.DMDdefIFBwSSB = s.gen().DMDdefIFBwSSB;
  c.DMDminIFBw = s.gen().DMDminIFBw;
  c.DMDmaxIFBwSSB = s.gen().DMDmaxIFBwSSB;
  c.DMDfIF_1 = s.gen().DMDfIF_1;
  c.DMDfIF_2 = s.gen().DMDfIF_2;
  // This one is read from the settings object itself, not from gen() like the others.
  c.DMDfIF_3 = s.DMDfIF_3;
  c.DMDfIF_H = s.gen().DMDfIF_H;
  c.DMDvfIFSSB = s.gen().DMDvfIFSSB;
  c.DMDnumTapsBPPreselect = s.gen().DMDnumTapsBPPreselect;
  c.DMDnumTapsLPAntiAliasing = s.gen().DMDnumTapsLPAntiAliasing;
  c.DMDnumTapsBPIF = s.gen().DMDnumTapsBPIF;
  c.DMDnumTapsFIRSSB = s.gen().DMDnumTapsFIRSSB;
  c.DMDnumTapsLPBF = s.gen().DMDnumTapsLPBF;
  c.DMDgain0Reference = s.gen().DMDgain0Reference;
  c.DMDminSquelchdB = s.gen().DMDminSquelchdB;
  c.DMDIFProcThreadQueueSize = s.gen().DMDIFProcThreadQueueSize;
  c.DMDNFMFIRBPLow = s.gen().DMDNFMFIRBPLow;
  c.DMDNFMFIRBPHigh = s.gen().DMDNFMFIRBPHigh;
  c.DMDNFMFIRBPnTaps = s.gen().DMDNFMFIRBPnTaps;
  c.DMDSSBFIRBPIFLow = s.gen().DMDSSBFIRBPIFLow;
  c.DMDMINLOCarrierFrequency = s.gen().DMDMINLOCarrierFrequency;
  c.DMDSSBFIRBPIFnTaps = s.gen().DMDSSBFIRBPIFnTaps;
  c.DMDmaxIFBwNFN = s.gen().DMDmaxIFBwNFN;
  c.DMDantiBumpTHS = s.gen().DMDantiBumpTHS;
  c.DMDantiBumpAFGainRatio = s.gen().DMDantiBumpAFGainRatio;
  c.DMDMetering = s.gen().DMDMetering;
  c.DMDSampleRateBFFMBC = s.gen().DMDSampleRateBFFMBC;
  c.DMDsmoothAttackFMDev = s.gen().DMDsmoothAttackFMDev;
  return c;
}
