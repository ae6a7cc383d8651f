#include "gui/forms/tfedbgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QCloseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "markers/recordtable.h"
#include "gui/forms/recordtablemodel.h"
#include "gui/widgets/screenfit.h"

TFedbgrid* Fedbgrid = nullptr;

namespace {

// The drop-down of a column with a pick list; typing stays possible. Its
// list opens on the user's click on the button (or Alt+Down), never by
// itself: the editor's data is set again on every change of the cell, and a
// list that opened there would come back after every Escape.
class PickListDelegate : public QStyledItemDelegate {
 public:
  PickListDelegate(std::vector<std::string> items, QObject* parent)
      : QStyledItemDelegate(parent), items_(std::move(items)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    for (const std::string& s : items_) box->addItem(QString::fromStdString(s));
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* box = static_cast<QComboBox*>(editor);
    box->setCurrentText(index.data(Qt::EditRole).toString());
    // As in a plain cell, a key that opens the editor replaces the value
    // instead of being added to it.
    if (box->lineEdit()) box->lineEdit()->selectAll();
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  std::vector<std::string> items_;
};

// Ends the edit of the cell whose editor is open: what was typed goes to
// the model (commit) or is dropped. A navigator click does not take the
// focus from the editor, and Return only commits once the events after it
// have run, so without this a Post right after typing would write the row
// without the typed value.
void endCellEdit(QTableView& grid, bool commit) {
  const QModelIndex cur = grid.currentIndex();
  QWidget* editor = cur.isValid() ? grid.indexWidget(cur) : nullptr;
  QAbstractItemDelegate* delegate = editor ? grid.itemDelegateForIndex(cur) : nullptr;
  if (!delegate) return;
  if (commit) delegate->setModelData(editor, grid.model(), cur);
  emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

}  // namespace

TFedbgrid::TFedbgrid(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("Fedbgrid");
  screenfit::openCentred(this);
  setWindowTitle("Table Editor");
  setMinimumSize(600, 180);
  resize(792, 391);
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  for (const char* name : {"first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel"}) {
    struct Look {
      const char* name;
      QString glyph, hint;
    };
    static const Look looks[] = {{"first", "|<", "First"},  {"prior", "<", "Prior"},   {"next", ">", "Next"},
                                 {"last", ">|", "Last"},    {"insert", "+", "Insert/Append"},
                                 {"delete", "-", "Delete"}, {"edit", "^", "Edit"},     {"post", "\u2713", "Post"},
                                 {"cancel", "x", "Cancel"}};
    auto* b = new QToolButton(this);
    for (const Look& l : looks)
      if (std::string(l.name) == name) {
        b->setText(l.glyph);
        b->setToolTip(l.hint);
      }
    b->setObjectName(QString("Nav_") + name);
    connect(b, &QToolButton::clicked, this, [this, n = std::string(name)] { navigate(n); });
    nav_.emplace_back(name, b);
    bar->addWidget(b);
  }
  CBAppend = new QCheckBox("Append", this);
  CBAppend->setObjectName("CBAppend");
  CBAppend->setChecked(true);
  bar->addWidget(CBAppend);
  CBSection = new QComboBox(this);
  CBSection->setObjectName("CBSection");
  CBSection->hide();
  bar->addWidget(CBSection);
  bar->addStretch(1);
  BDeleteAll = new QPushButton("Delete all", this);
  BDeleteAll->setObjectName("BDeleteAll");
  BMerge = new QPushButton("Merge", this);
  BMerge->setObjectName("BMerge");
  BMerge->hide();
  BLoad = new QPushButton("Import", this);
  BLoad->setObjectName("BLoad");
  BSave = new QPushButton("Export", this);
  BSave->setObjectName("BSave");
  bar->addWidget(BDeleteAll);
  bar->addWidget(BMerge);
  bar->addWidget(BLoad);
  bar->addWidget(BSave);
  lay->addLayout(bar);
  // Export writes what the user sees: a row being edited is posted first
  // (connected before the owner's export, so it runs first). A refused row
  // stays open with its reason under the grid.
  connect(BSave, &QPushButton::clicked, this, [this] { postOpenEdit(); });
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->viewport()->installEventFilter(this);
  lay->addWidget(DBGrid1, 1);
  auto* note = new QLabel(this);
  note->setObjectName("LRefusal");
  lay->addWidget(note);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  lay->addWidget(StatusBar1);
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(250);
  connect(refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
  connect(DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
    if (onDoubleClick) onDoubleClick(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
  });
}

TFedbgrid::~TFedbgrid() = default;

void TFedbgrid::bind(RecordTable& table, std::vector<Column> columns) {
  table_ = &table;
  std::vector<std::vector<std::string>> picks;
  for (const Column& c : columns) picks.push_back(c.pickList);
  std::vector<int> widths;
  for (const Column& c : columns) widths.push_back(c.width);
  model_ = new RecordTableModel(table, std::move(columns), this);
  DBGrid1->setModel(model_);
  for (size_t i = 0; i < picks.size(); ++i) {
    if (!picks[i].empty()) DBGrid1->setItemDelegateForColumn(int(i), new PickListDelegate(picks[i], DBGrid1));
    if (widths[i] > 0) DBGrid1->setColumnWidth(int(i), widths[i]);
  }
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur, const QModelIndex&) {
            if (!syncing_ && cur.isValid()) followGrid(cur.row());
          });
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
    if (auto* l = findChild<QLabel*>("LRefusal")) l->setText(QString::fromStdString(model_->lastRefusal));
  });
  refresh();
}

std::string TFedbgrid::lastRefusal() const { return model_ ? model_->lastRefusal : std::string(); }

QToolButton* TFedbgrid::navigatorButton(const std::string& name) const {
  for (const auto& [n, b] : nav_)
    if (n == name) return b;
  return nullptr;
}

void TFedbgrid::followGrid(int row) {
  if (!table_ || row == table_->recNo()) return;
  if (row < table_->recordCount()) {
    // Moving posts an open row first; a refused post keeps the cursor there.
    table_->moveTo(row);
  }
  refresh();
}

void TFedbgrid::navigate(const std::string& a) {
  if (!table_) return;
  RecordTable& t = *table_;
  endCellEdit(*DBGrid1, a != "cancel");
  if (a == "first") t.first();
  if (a == "prior") t.prior();
  if (a == "next") t.next();
  if (a == "last") t.last();
  // The table keeps records in the order they came: a new one always goes at the end.
  if (a == "insert") t.append();
  if (a == "delete") t.remove();
  if (a == "edit") t.edit();
  if (a == "post" && !t.post() && model_) model_->lastRefusal = t.lastError();
  if (a == "cancel") t.cancel();
  refresh();
  if (auto* l = findChild<QLabel*>("LRefusal")) l->setText(QString::fromStdString(lastRefusal()));
}

void TFedbgrid::postOpenEdit() {
  if (!table_) return;
  endCellEdit(*DBGrid1, true);
  if (table_->busy() && !table_->post() && model_) model_->lastRefusal = table_->lastError();
  refresh();
  if (auto* l = findChild<QLabel*>("LRefusal")) l->setText(QString::fromStdString(lastRefusal()));
}

void TFedbgrid::refresh() {
  if (!model_ || !table_) return;
  syncing_ = true;
  // The cell the user is typing into keeps its editor's text.
  const QModelIndex cur = DBGrid1->currentIndex();
  const bool typing = cur.isValid() && DBGrid1->indexWidget(cur) != nullptr;
  model_->refresh(typing ? cur.row() : -1);
  // Moving the grid's row would close the open editor: it follows later.
  const int row = table_->recNo();
  if (!typing && row >= 0 && row < model_->rowCount() && DBGrid1->currentIndex().row() != row) {
    const int col = std::max(0, DBGrid1->currentIndex().column());
    DBGrid1->setCurrentIndex(model_->index(row, col));
  }
  syncing_ = false;
}

bool TFedbgrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBGrid1->viewport()) {
    if (event->type() == QEvent::Wheel && table_) {
      // One notch, one record, whatever the system's scroll setting.
      const auto* w = static_cast<QWheelEvent*>(event);
      if (w->angleDelta().y() < 0)
        table_->next();
      else
        table_->prior();
      refresh();
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
      // The grid takes the press first, so that the owner's handler finds
      // the record under the pointer current.
      if (passMiddleButton) {
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
      }
      if (MMouseDown) MMouseDown();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFedbgrid::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
  refreshTimer_->start();
  if (onShow) onShow();
}

void TFedbgrid::hideEvent(QHideEvent* e) {
  refreshTimer_->stop();
  QWidget::hideEvent(e);
}

void TFedbgrid::closeEvent(QCloseEvent* e) {
  if (closeQuery && !closeQuery()) return e->ignore();
  QWidget::closeEvent(e);
}
