#pragma once
// The receiver's fixed configuration: read from the settings store at
// start-up (only DMDMetering is ever written back).
struct MainSettings;

struct XimoradioConfig {
  int MMbStacksize = 10;       // audio queue capacity, blocks
  int MMbstackths = 4;         // queued blocks that start the output
  double DMDFMLimiter = 0.1;   // FM slew limit per output sample
  double DMDAMGainMult = 1.0;  // AM and SSB output multiplier
  double DMDNFMGainMult = 600;
  double DMDWFMGainMult = 300;
  int DMDSampleRateBF = 44100;  // audio rate A, Hz
  int DMDFMSquelchIst = 1000;   // squelch averaging length
  int DMDdefIFBwAMFM = 12000;
  int DMDdefIFBwWFM = 150000;
  int DMDdefIFBwSSB = 2800;
  int DMDminIFBw = 2000;
  int DMDmaxIFBwSSB = 8000;
  int DMDfIF_1 = 50000;
  int DMDfIF_2 = 100000;
  int DMDfIF_3 = 150000;
  int DMDfIF_H = 250000;
  int DMDvfIFSSB = 20000;  // virtual IF that sets the SSB decimation
  int DMDnumTapsBPPreselect = 64;
  int DMDnumTapsLPAntiAliasing = 32;
  int DMDnumTapsBPIF = 64;
  int DMDnumTapsFIRSSB = 511;
  int DMDnumTapsLPBF = 64;
  int DMDgain0Reference = -126;
  int DMDminSquelchdB = -100;
  int DMDIFProcThreadQueueSize = 127;
  int DMDNFMFIRBPLow = 200;
  int DMDNFMFIRBPHigh = 4200;
  int DMDNFMFIRBPnTaps = 512;
  int DMDSSBFIRBPIFLow = 200;
  int DMDMINLOCarrierFrequency = 25;  // mixer quantum and smallest mixer frequency, Hz
  int DMDSSBFIRBPIFnTaps = 512;
  int DMDmaxIFBwNFN = 16000;
  int DMDantiBumpTHS = 4;
  int DMDantiBumpAFGainRatio = 10;
  bool DMDMetering = false;
  int DMDSampleRateBFFMBC = 200000;  // FM discriminator rate with the highest IF
  double DMDsmoothAttackFMDev = 30;
};

XimoradioConfig ximoradioConfig(const MainSettings& s);
