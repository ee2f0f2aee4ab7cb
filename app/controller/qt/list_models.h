#pragma once
// The window's list models: one QAbstractListModel per list property, roles named after the row
// record's fields. A model resets only when the new rows differ from the shown ones, so
// publishing the same list again leaves every delegate in place.
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "app/controller/qt/rows.h"

namespace vorn::app {

class RowModelBase : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY count_changed)

 public:
  using QAbstractListModel::QAbstractListModel;

  int count() const { return rowCount(); }
  // The row as a map of role name to value; empty outside the rows.
  Q_INVOKABLE QVariantMap get(int row) const;

 signals:
  void count_changed();
};

template <class Row>
class RowModel : public RowModelBase {
 public:
  using RowModelBase::RowModelBase;

  const QList<Row>& rows() const { return rows_; }

  // Returns whether the model was reset: false when `rows` equal the shown rows.
  bool set_rows(const QList<Row>& rows) {
    if (rows == rows_) return false;
    const bool count_differs = rows.size() != rows_.size();
    beginResetModel();
    rows_ = rows;
    rows_reset();
    endResetModel();
    if (count_differs) emit count_changed();
    return true;
  }

  // Replaces one row in place (dataChanged); false when the row is unchanged or out of range.
  bool set_row(int index, const Row& row) {
    if (index < 0 || index >= rows_.size() || rows_[index] == row) return false;
    rows_[index] = row;
    row_replaced(index);
    const QModelIndex at = this->index(index);
    emit dataChanged(at, at);
    return true;
  }

  void insert_row(int index, const Row& row) {
    index = std::clamp<int>(index, 0, static_cast<int>(rows_.size()));
    beginInsertRows({}, index, index);
    rows_.insert(index, row);
    row_inserted(index);
    endInsertRows();
    emit count_changed();
  }

  void remove_row(int index) {
    if (index < 0 || index >= rows_.size()) return;
    beginRemoveRows({}, index, index);
    rows_.removeAt(index);
    row_removed(index);
    endRemoveRows();
    emit count_changed();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const int field = role - Qt::UserRole;
    if (field < 0 || field >= static_cast<int>(Row::kRoles.size())) return {};
    return field_value(index.row(), field);
  }

  QHash<int, QByteArray> roleNames() const override {
    QHash<int, QByteArray> names;
    for (int i = 0; i < static_cast<int>(Row::kRoles.size()); ++i) {
      names.insert(Qt::UserRole + i, QByteArray(Row::kRoles[i]));
    }
    return names;
  }

 protected:
  virtual QVariant field_value(int row, int field) const {
    QVariant out;
    std::apply(
        [&](const auto&... values) {
          int i = 0;
          ((i++ == field ? (void)(out = QVariant::fromValue(values)) : void()), ...);
        },
        rows_[row].fields());
    return out;
  }
  // Hooks for models that keep something per row.
  virtual void rows_reset() {}
  virtual void row_replaced(int) {}
  virtual void row_inserted(int) {}
  virtual void row_removed(int) {}

  QList<Row> rows_;
};

class PageHitModel : public RowModel<PageHitData> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
};

// Each row's `pages` role is a child PageHitModel owned by this model; replacing a row gives it a
// new child.
class ResultRowModel : public RowModel<ResultRowData> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
  ~ResultRowModel() override;

 protected:
  QVariant field_value(int row, int field) const override;
  void rows_reset() override;
  void row_replaced(int row) override;
  void row_inserted(int row) override;
  void row_removed(int row) override;

 private:
  PageHitModel* make_child(int row);
  QList<PageHitModel*> children_;
};

class QueryChipModel : public RowModel<QueryChipData> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
};

// Besides whole lists of rows, shows a list whose rows are made one at a time when a view asks
// for them: a list without a limit (the favourites) then costs only the rows in view.
class LibraryRowModel : public RowModel<LibraryRowData> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
  using RowMaker = std::function<LibraryRowData(int)>;

  bool set_rows(const QList<LibraryRowData>& rows);
  // Shows `count` rows made by `make`; `revision` names the list, so publishing the same one
  // again leaves every delegate in place. Returns whether the model was reset.
  bool set_made_rows(int count, RowMaker make, std::uint64_t revision);
  // Every row, made or stored.
  QList<LibraryRowData> rows() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  RowMaker make_;
  int made_count_ = 0;
  std::optional<std::uint64_t> revision_;
};

class PinRowModel : public RowModel<PinnedRowData> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
};

class TocModel : public RowModel<TocRowData> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
};

class CandidateFolderModel : public RowModel<CandidateFolder> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
};

class SkippedFileModel : public RowModel<SkippedFileItem> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
};

class ClipModel : public RowModel<ClipItem> {
  Q_OBJECT
 public:
  using RowModel::RowModel;
};

}  // namespace vorn::app
