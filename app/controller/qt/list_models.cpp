#include "app/controller/qt/list_models.h"

#include <string_view>

namespace vorn::app {

QVariantMap RowModelBase::get(int row) const {
  QVariantMap out;
  if (row < 0 || row >= rowCount()) return out;
  const QModelIndex at = index(row);
  const auto names = roleNames();
  for (auto it = names.cbegin(); it != names.cend(); ++it) {
    out.insert(QString::fromUtf8(it.value()), data(at, it.key()));
  }
  return out;
}

bool LibraryRowModel::set_rows(const QList<LibraryRowData>& rows) {
  if (!make_) return RowModel::set_rows(rows);
  const bool count_differs = rows.size() != made_count_;
  beginResetModel();
  make_ = nullptr;
  made_count_ = 0;
  revision_.reset();
  rows_ = rows;
  endResetModel();
  if (count_differs) emit count_changed();
  return true;
}

bool LibraryRowModel::set_made_rows(int count, RowMaker make, std::uint64_t revision) {
  if (make_ && revision_ == revision && made_count_ == count) return false;
  const bool count_differs = count != rowCount();
  beginResetModel();
  rows_.clear();
  make_ = std::move(make);
  made_count_ = std::max(count, 0);
  revision_ = revision;
  endResetModel();
  if (count_differs) emit count_changed();
  return true;
}

QList<LibraryRowData> LibraryRowModel::rows() const {
  if (!make_) return rows_;
  QList<LibraryRowData> all;
  all.reserve(made_count_);
  for (int row = 0; row < made_count_; ++row) all.append(make_(row));
  return all;
}

int LibraryRowModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return make_ ? made_count_ : static_cast<int>(rows_.size());
}

QVariant LibraryRowModel::data(const QModelIndex& index, int role) const {
  if (!make_) return RowModel::data(index, role);
  if (!index.isValid() || index.row() < 0 || index.row() >= made_count_) return {};
  const int field = role - Qt::UserRole;
  if (field < 0 || field >= static_cast<int>(LibraryRowData::kRoles.size())) return {};
  const LibraryRowData row = make_(index.row());
  QVariant out;
  std::apply(
      [&](const auto&... values) {
        int i = 0;
        ((i++ == field ? (void)(out = QVariant::fromValue(values)) : void()), ...);
      },
      row.fields());
  return out;
}

ResultRowModel::~ResultRowModel() = default;  // the children are QObject children

QVariant ResultRowModel::field_value(int row, int field) const {
  if (ResultRowData::kRoles[field] == std::string_view("pages")) {
    return QVariant::fromValue(static_cast<QObject*>(children_.value(row)));
  }
  return RowModel::field_value(row, field);
}

PageHitModel* ResultRowModel::make_child(int row) {
  auto* child = new PageHitModel(this);
  child->set_rows(rows_[row].pages);
  return child;
}

void ResultRowModel::rows_reset() {
  // Delegates of the old rows may still hold their child until the reset finishes.
  for (PageHitModel* child : children_) child->deleteLater();
  children_.clear();
  for (int row = 0; row < rows_.size(); ++row) children_.append(make_child(row));
}

void ResultRowModel::row_replaced(int row) {
  children_[row]->deleteLater();
  children_[row] = make_child(row);
}

void ResultRowModel::row_inserted(int row) { children_.insert(row, make_child(row)); }

void ResultRowModel::row_removed(int row) { children_.takeAt(row)->deleteLater(); }

}  // namespace vorn::app
