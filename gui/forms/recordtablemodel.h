#pragma once
// A Qt table model over a record table: one row per record, the columns its
// owner chose. Reading never moves the table's cursor (a cursor of its own
// reads the posted rows; the row being edited shows its edit buffer). Typing
// into a cell moves the table to that row and opens an edit there, as a data
// grid does, so the table stays busy until the row is posted or cancelled.
#include <QAbstractTableModel>
#include <memory>

#include "gui/forms/tfedbgrid.h"

class RecordTableModel : public QAbstractTableModel {
 public:
  RecordTableModel(RecordTable& table, std::vector<TFedbgrid::Column> columns, QObject* parent);
  ~RecordTableModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  const TFedbgrid::Column& column(int c) const { return columns_[size_t(c)]; }
  // The rows the grid shows: the records, plus one while a new one is open.
  int shownRows() const;
  // Brings the shown rows in line with the table: a changed row count
  // resets the model; otherwise only rows whose texts changed are announced.
  // The row open for editing (in the table, or heldRow, where the grid has
  // an editor open) is left alone, so a refresh never rewrites what the
  // user is typing; a row count change waits until that edit ends.
  void refresh(int heldRow = -1);
  std::string lastRefusal;

 private:
  // What the grid shows of one row (display texts of every column).
  std::vector<QString> rowTexts(int row) const;

  RecordTable& table_;
  std::unique_ptr<RecordTable> reader_;
  std::vector<TFedbgrid::Column> columns_;
  int rows_ = 0;
  std::vector<std::vector<QString>> shown_;
};
