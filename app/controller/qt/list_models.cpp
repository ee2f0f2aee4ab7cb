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
