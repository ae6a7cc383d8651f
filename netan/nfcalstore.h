#pragma once
// Saved system calibrations of the noise-figure analyser. Each record holds
// the calibration powers of one marker band (type, frequency, IF, span) with
// a snapshot of the configuration it was made in, so that a later DUT
// measurement can start from it and the user can be told when it no longer
// fits. The list is kept in "nfcaldata.tbl": a magic number, a header, then
// fixed-size little-endian records.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One calibration and its configuration (the file record, field by field).
// The numbers in the comments are the parameter numbers the check reports
// and the dump prints.
struct NFCalRecord {
  static constexpr size_t kSize = 1664;
  static constexpr int kGainSlots = 6;

  int32_t type = 0;       // 0 manual, 1 automatic, 2 automatic adaptive
  double savedAt = 0;     // date-time value (days since 1899-12-30, local), #1
  int64_t freq = 0, ifFreq = 0, span = 0;  // the key, with type
  double maxDUTGain = 0;
  double minRXGain = 0, maxRXGain = 0;  // type 2 only
  std::array<double, kGainSlots> n1{}, n2{};  // mW; types 0 and 1 use entry 0

  // Spectrum analyser.
  int64_t saCenter = 0;        // #2
  int64_t saSpan = 0;          // #3
  int32_t fftSize = 0;         // #4
  int32_t rnVF = 0;            // #5
  int32_t vfType = 0;          // #44
  int32_t windowType = 0;      // #45
  double rxGain = 0;           // #8
  uint8_t removeLOImage = 0;   // #6
  uint8_t harmonicFilter = 0;  // #7
  // Generator (noise source interface 3).
  int64_t genFreq = 0;         // #9
  double genAtt = 0;           // #10
  double modToneHz = 0;        // #11
  double modAmpNPR = 0;        // #12
  int32_t typeomod = 0;        // #13
  uint8_t notchLeft = 0;       // #14
  uint8_t notchCenter = 0;     // #16
  uint8_t notchRight = 0;      // #15
  int32_t centerLevel = 0;     // #17
  // Analyser settings.
  std::string enrPath;         // #18, at most 259 characters
  int32_t nacqMan = 0;         // #19
  int32_t nacqAut = 0;         // #20
  int32_t nDrops = 0;          // #21
  int32_t timeDelay = 0;       // #46
  uint8_t adaptive = 0;        // #22
  int32_t nNxsys = 0;          // #23
  double tempK = 0;            // #24
  int32_t nsInterface = 0;     // #25
  // Devices and their corrections.
  std::string rxCorrFile;      // #35
  uint8_t rxCalibSA = 0;       // #28
  uint8_t saSubRXGain = 0;     // #29
  double rxLevOffset = 0;      // #30
  std::string txCorrFile;      // #39
  uint8_t txCalib = 0;         // #37
  double txLevOffset = 0;      // #38
  int32_t multdevices = 0;     // #26
  int32_t rxModel = 0;         // #31
  int32_t txModel = -1;        // #40
  int32_t rxTSCV = 0;          // #32
  int32_t txTSCV = -1;         // #41
  int64_t rxXO = 0;            // #33
  int64_t txXO = 0;            // #42
  int64_t rxConverter = 0;     // #34
  int64_t txConverter = 0;     // #43
  std::string rxId;            // #27, at most 255 characters
  std::string txId;            // #36

  std::array<uint8_t, kSize> encode() const;
  // Text fields end at their first NUL or at the end of their field.
  static NFCalRecord decode(const uint8_t* bytes);
};

// The calibration powers a record carries for the analyser.
struct NFCalValues {
  double maxDUTGain = 0;
  double minRXGain = 0, maxRXGain = 0;
  std::array<double, NFCalRecord::kGainSlots> n1{}, n2{};
  int nNxsys = 0;  // entries of n1/n2 in use for type 2
};

class NFCalStore {
 public:
  static constexpr int32_t kMagic = 872020;
  static constexpr size_t kHeaderSize = 276;  // magic, then 272 bytes
  static constexpr int kMaxAgeHours = 24;

  std::vector<NFCalRecord> nfCalList;
  bool nfCalChanged = false;
  std::string nfCalFileName;

  int findNFCalData(int type, int64_t span, int64_t ifFreq, int64_t freq) const;
  // config: the running configuration (its key and calibration fields are
  // ignored); the record of the key is created or updated and time-stamped.
  void storeNFCalData(int type, int64_t span, int64_t ifFreq, int64_t freq, const NFCalValues& values,
                      const NFCalRecord& config);
  // 0 and the record's calibration in values; -1 when none matches.
  // nNxsys: the present setting's count of gain settings (type 2).
  int useNFCalData(int type, int64_t span, int64_t ifFreq, int64_t freq, int nNxsys, NFCalValues& values) const;
  // -1 index out of range, 0 fits, 1 older than an hour, else the number of
  // the first parameter that differs from config.
  int checkNFCalData(int index, bool full, const NFCalRecord& config);
  // 0; -1 missing file (silently), wrong magic, a header that does not match
  // the file's size, or a read error (the list then stays as it was).
  int loadNFCalData();
  // 0; -1 when the file could not be written (the previous one stays).
  int saveNFCalData() const;
  void clearNFCalList() { nfCalList.clear(); }
  void dumpNFCalData(int index, int currentNSInterface) const;
  void listNFCalData() const;
  static std::string nfCalTypeName(int type);
  // A date-time value as the hints and the log show it.
  static std::string dateTimeText(double dateTime);
  // The name of a device model index, empty outside the model list (the
  // dump prints the models' names only when it is set).
  std::function<std::string(int)> modelName;

 private:
  // A full check found a difference and none has passed since.
  bool fullCheckPending_ = false;
};
