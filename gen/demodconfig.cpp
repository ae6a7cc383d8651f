#include "gen/demodconfig.h"

#include "app/mainsettings.h"

XimoradioConfig ximoradioConfig(const MainSettings& s) {
  XimoradioConfig c;
  c.MMbStacksize = s.MMbStacksize;
  c.MMbstackths = s.MMbstackths;
  c.DMDFMLimiter = s.DMDFMLimiter;
  c.DMDAMGainMult = s.DMDAMGainMult;
  c.DMDNFMGainMult = s.DMDNFMGainMult;
  c.DMDWFMGainMult = s.DMDWFMGainMult;
  c.DMDSampleRateBF = s.DMDSampleRateBF;
  c.DMDFMSquelchIst = s.DMDFMSquelchIst;
  c.DMDdefIFBwAMFM = s.DMDdefIFBwAMFM;
  c.DMDdefIFBwWFM = s.DMDdefIFBwWFM;
  c.DMDdefIFBwSSB = s.DMDdefIFBwSSB;
  c.DMDminIFBw = s.DMDminIFBw;
  c.DMDmaxIFBwSSB = s.DMDmaxIFBwSSB;
  c.DMDfIF_1 = s.DMDfIF_1;
  c.DMDfIF_2 = s.DMDfIF_2;
  c.DMDfIF_3 = s.DMDfIF_3;
  c.DMDfIF_H = s.DMDfIF_H;
  c.DMDvfIFSSB = s.DMDvfIFSSB;
  c.DMDnumTapsBPPreselect = s.DMDnumTapsBPPreselect;
  c.DMDnumTapsLPAntiAliasing = s.DMDnumTapsLPAntiAliasing;
  c.DMDnumTapsBPIF = s.DMDnumTapsBPIF;
  c.DMDnumTapsFIRSSB = s.DMDnumTapsFIRSSB;
  c.DMDnumTapsLPBF = s.DMDnumTapsLPBF;
  c.DMDgain0Reference = s.DMDgain0Reference;
  c.DMDminSquelchdB = s.DMDminSquelchdB;
  c.DMDIFProcThreadQueueSize = s.DMDIFProcThreadQueueSize;
  c.DMDNFMFIRBPLow = s.DMDNFMFIRBPLow;
  c.DMDNFMFIRBPHigh = s.DMDNFMFIRBPHigh;
  c.DMDNFMFIRBPnTaps = s.DMDNFMFIRBPnTaps;
  c.DMDSSBFIRBPIFLow = s.DMDSSBFIRBPIFLow;
  c.DMDMINLOCarrierFrequency = s.DMDMINLOCarrierFrequency;
  c.DMDSSBFIRBPIFnTaps = s.DMDSSBFIRBPIFnTaps;
  c.DMDmaxIFBwNFN = s.DMDmaxIFBwNFN;
  c.DMDantiBumpTHS = s.DMDantiBumpTHS;
  c.DMDantiBumpAFGainRatio = s.DMDantiBumpAFGainRatio;
  c.DMDMetering = s.DMDMetering;
  c.DMDSampleRateBFFMBC = s.DMDSampleRateBFFMBC;
  c.DMDsmoothAttackFMDev = s.DMDsmoothAttackFMDev;
  return c;
}
