// The window's list models: roles named after the record fields, a reset only when the rows
// differ, one-row replacement, and the result rows' child page models.
#include "app/controller/qt/list_models.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace vorn::app {
namespace {

TEST(ListModels, RolesAreTheRecordFieldNames) {
  const struct {
    QAbstractItemModel* model;
    QList<QByteArray> roles;
  } cases[] = {
      {new QueryChipModel, {"key", "label", "text", "plain_term"}},
      {new LibraryRowModel, {"name", "folder", "path", "favourite"}},
      {new PinRowModel, {"file_name", "label", "page", "shown_in"}},
      {new TocModel, {"depth", "index", "page", "title"}},
      {new CandidateFolderModel, {"label", "path", "checked"}},
      {new SkippedFileModel, {"file_name", "display_path", "error_msg", "encrypted"}},
      {new ClipModel, {"image", "label", "x", "y", "width", "height"}},
      {new ResultRowModel,
       {"name", "location", "pages", "file_id", "page_hit_count", "hidden_page_count", "collapsed",
        "more_pages"}},
      {new PageHitModel,
       {"file_name", "region_label", "section_title", "parent_section", "missing_text",
        "page_range_text", "folder", "path", "snippet_text", "snippet_dark", "snippet_light",
        "file_id", "page", "score", "from_ocr"}},
  };
  for (const auto& c : cases) {
    QList<QByteArray> names = c.model->roleNames().values();
    QList<QByteArray> expected = c.roles;
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.model->metaObject()->className();
    delete c.model;
  }
}

TEST(ListModels, ResetOnlyWhenTheRowsDiffer) {
  LibraryRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy counts(&model, &RowModelBase::count_changed);
  const QList<LibraryRowData> rows{{"a.pdf", "Home › docs", "/home/u/docs/a.pdf", false},
                                   {"b.pdf", "Home", "/home/u/b.pdf", true}};
  EXPECT_TRUE(model.set_rows(rows));
  EXPECT_FALSE(model.set_rows(rows));
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(counts.count(), 1);

  auto changed = rows;
  changed[1].favourite = false;  // same count, one field differs
  EXPECT_TRUE(model.set_rows(changed));
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(counts.count(), 1);

  EXPECT_EQ(model.data(model.index(0), Qt::UserRole + 2).toString(), "/home/u/docs/a.pdf");
  EXPECT_EQ(model.get(1).value("name").toString(), "b.pdf");
  EXPECT_TRUE(model.get(2).isEmpty());
}

TEST(ListModels, ReplacingOneRowSignalsOnlyThatRow) {
  CandidateFolderModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.set_rows({{"Documents", "/home/u/Documents", true}, {"Desktop", "/home/u/Desktop", true}});
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  EXPECT_TRUE(model.set_row(1, {"Desktop", "/home/u/Desktop", false}));
  EXPECT_FALSE(model.set_row(1, {"Desktop", "/home/u/Desktop", false}));
  EXPECT_FALSE(model.set_row(2, {}));
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 1);
}

TEST(ListModels, InsertAndRemoveForTheClipsBoard) {
  ClipModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QImage image(8, 8, QImage::Format_ARGB32);
  model.insert_row(0, {image, "p. 3", 10, 20, 200, 100});
  model.insert_row(9, {image, "p. 4", 30, 40, 200, 100});  // clamped to the end
  EXPECT_EQ(model.count(), 2);
  EXPECT_EQ(model.get(1).value("label").toString(), "p. 4");
  model.remove_row(0);
  model.remove_row(5);
  EXPECT_EQ(model.count(), 1);
  EXPECT_EQ(model.get(0).value("image").value<QImage>().cacheKey(), image.cacheKey());
}

TEST(ListModels, ResultRowsCarryAChildPageModelReplacedWithTheRow) {
  ResultRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  PageHitData hit;
  hit.file_name = "a.pdf";
  hit.page = 4;
  hit.file_id = 5'000'000'000;
  model.set_rows({{"a.pdf", "Home", {hit}, 5'000'000'000, 1, 0, false}});
  const int pages_role = Qt::UserRole + 2;
  auto* child =
      qobject_cast<PageHitModel*>(model.data(model.index(0), pages_role).value<QObject*>());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->count(), 1);
  EXPECT_EQ(child->get(0).value("file_id").toLongLong(), 5'000'000'000);

  ResultRowData row = model.rows()[0];
  hit.page = 9;
  row.pages.append(hit);
  row.collapsed = true;
  EXPECT_TRUE(model.set_row(0, row));
  auto* next =
      qobject_cast<PageHitModel*>(model.data(model.index(0), pages_role).value<QObject*>());
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, child);
  EXPECT_EQ(next->count(), 2);
  EXPECT_TRUE(model.get(0).value("collapsed").toBool());
}

}  // namespace
}  // namespace vorn::app
