#pragma once
#include <QStringList>
#include <QWidget>

struct GpsReading;
class Led;
class QLabel;
class QPlainTextEdit;

// GPS window: created once at start, then only shown and hidden. The
// periodic GPS reading fills it while it shows: the lamp LedDataA, the
// label LGPSAvailable and the lines of the last fix in Memo1.
class TFGPSpanel : public QWidget {
  Q_OBJECT
 public:
  explicit TFGPSpanel(QWidget* parent = nullptr);

  // A valid fix: green lamp, "Data available" and the fix's lines.
  void showData(const QStringList& lines);
  // No valid fix: red lamp, "Data not available"; the last lines stay.
  void showNoData();
  // One periodic reading: its fix's lines, or no data.
  void showReading(const GpsReading& r);
  // Closing turns the lamp red.
  void FormClose();

  QPlainTextEdit* Memo1 = nullptr;
  Led* LedDataA = nullptr;
  QLabel* LGPSAvailable = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
};

extern TFGPSpanel* FGPSpanel;
