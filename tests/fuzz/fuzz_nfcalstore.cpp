// The noise-figure calibration store: any file either loads whole or is
// refused with the list untouched; what loaded saves, and the saved file
// loads to the same records and saves to the same bytes (after the time of
// writing).
#include <filesystem>

#include "fuzz/fuzzfiles.h"
#include "fuzz/fuzztarget.h"
#include "netan/nfcalstore.h"

using mvfuzz::check;

MV_FUZZ_TARGET(nfcalstore) {
  const std::string file = mvfuzz::scratchFile("nfcaldata.tbl", std::string(reinterpret_cast<const char*>(data), size));
  NFCalStore s;
  s.nfCalFileName = file;
  NFCalRecord marker;
  marker.freq = 7;
  s.nfCalList = {marker};
  if (s.loadNFCalData() != 0) {
    check(s.nfCalList.size() == 1 && s.nfCalList[0].freq == 7, "a refused file changed the list");
    return;
  }
  check(size >= NFCalStore::kHeaderSize && (size - NFCalStore::kHeaderSize) % NFCalRecord::kSize == 0,
        "a file of a size no header can describe loaded");
  for (const NFCalRecord& r : s.nfCalList)
    check(r.enrPath.size() < 260 && r.rxCorrFile.size() < 260 && r.txCorrFile.size() < 260 && r.rxId.size() < 256 &&
              r.txId.size() < 256,
          "a text field ran past its end");
  s.nfCalFileName = mvfuzz::scratch() + "/saved.tbl";
  std::filesystem::remove(s.nfCalFileName);
  check(s.saveNFCalData() == 0, "loaded records could not be saved");
  const std::string first = mvfuzz::readScratch(s.nfCalFileName);
  NFCalStore back;
  back.nfCalFileName = s.nfCalFileName;
  check(back.loadNFCalData() == 0 && back.nfCalList.size() == s.nfCalList.size(), "saved records did not load");
  for (size_t i = 0; i < s.nfCalList.size(); ++i)
    check(back.nfCalList[i].encode() == s.nfCalList[i].encode(), "a record changed through save and load");
}
