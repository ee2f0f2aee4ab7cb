// The bridge, the state and the pane view against the contract table they are generated from:
// every callback, property and field exists with its type, default and change signal, setters
// emit only on change, and the bridge keeps its two rules (defaults without a handler, no
// re-entry from inside a handler).
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/recording_bridge_gen.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"

namespace vorn::app {
namespace {

struct ContractRow {
  std::string kind, name, type, args, default_value, area, ref;
};

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, separator)) cells.push_back(cell);
  if (!line.empty() && line.back() == separator) cells.emplace_back();
  return cells;
}

std::vector<ContractRow> read_contract() {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/app/controller/qt/window_contract.tsv");
  std::vector<ContractRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto c = split(line, '\t');
    c.resize(7);
    rows.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
  }
  return rows;
}

std::vector<ContractRow> rows_of(const std::string& kind) {
  std::vector<ContractRow> out;
  for (auto& row : read_contract()) {
    if (row.kind == kind) out.push_back(row);
  }
  return out;
}

// The meta-type system's own name for a type ("qint64" is "qlonglong"); types it has not met yet
// keep their name.
QByteArray canonical(const std::string& name) {
  const QMetaType type = QMetaType::fromName(name.c_str());
  return type.isValid() ? QByteArray(type.name()) : QByteArray::fromStdString(name);
}

QByteArray canonical(const QMetaType& type) { return type.name(); }

// "QString text, int step" → the parameter type names.
QList<QByteArray> parameter_types(const std::string& args) {
  QList<QByteArray> types;
  for (const std::string& part : split(args, ',')) {
    std::string type = part.substr(part.find_first_not_of(' '));
    type = type.substr(0, type.rfind(' '));
    if (type == "PaneIndex") type = "vorn::app::panes::PaneIndex";
    types << canonical(type);
  }
  return types;
}

QMetaMethod find_method(const QMetaObject& meta, const std::string& name) {
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    if (meta.method(i).name() == QByteArray::fromStdString(name)) return meta.method(i);
  }
  return {};
}

QByteArray table_type_name(const std::string& table_type) {
  if (table_type.starts_with("model:") || table_type.starts_with("object:")) {
    return canonical("vorn::app::" + table_type.substr(table_type.find(':') + 1) + "*");
  }
  return canonical(table_type);
}

QList<QByteArray> parameter_types(const QMetaMethod& method) {
  QList<QByteArray> types;
  for (int i = 0; i < method.parameterCount(); ++i) {
    types << canonical(method.parameterMetaType(i));
  }
  return types;
}

// The table's default (a C++ expression) as the value QML reads.
QVariant expected_default(const ContractRow& row) {
  const std::string& d = row.default_value;
  if (row.type == "bool") return d == "true";
  if (row.type == "int") return d.empty() ? 0 : std::stoi(d);
  if (row.type == "qint64") return QVariant::fromValue<qint64>(d.empty() ? 0 : std::stoll(d));
  if (row.type == "qreal") return d.empty() ? 0.0 : std::stod(d);
  if (row.type == "QString") {
    if (d.empty()) return QString();
    const auto open = d.find('"'), close = d.rfind('"');
    return QString::fromStdString(d.substr(open + 1, close - open - 1));
  }
  if (row.type == "QStringList") return QStringList();
  return {};
}

// A value of the same type that differs from `value`.
QVariant changed(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return !value.toBool();
    case QMetaType::Int:
      return value.toInt() + 1;
    case QMetaType::LongLong:
      return QVariant::fromValue<qint64>(value.toLongLong() + 5'000'000'000);
    case QMetaType::Double:
      return value.toDouble() + 0.5;
    case QMetaType::QString:
      return value.toString() + QStringLiteral("µ");
    case QMetaType::QStringList:
      return value.toStringList() << QStringLiteral("/home/a b");
    default:
      return {};
  }
}

TEST(WindowContract, TableHoldsEveryCallbackAndProperty) {
  // 94 window callbacks and the clips window's 4; the properties of the contract's sections.
  EXPECT_EQ(rows_of("callback").size(), 98u);
  EXPECT_EQ(rows_of("signal").size(), 2u);
  EXPECT_GE(rows_of("property").size(), 121u);
  EXPECT_EQ(rows_of("pane").size(), 31u);
}

TEST(WindowContract, BridgesExposeEveryCallbackWithItsSignature) {
  for (const QMetaObject* meta :
       {&WindowBridge::staticMetaObject, &RecordingBridge::staticMetaObject}) {
    for (const auto& row : rows_of("callback")) {
      SCOPED_TRACE(std::string(meta->className()) + "::" + row.name);
      const QMetaMethod method = find_method(*meta, row.name);
      ASSERT_TRUE(method.isValid());
      EXPECT_EQ(method.methodType(), QMetaMethod::Method);
      EXPECT_EQ(canonical(method.returnMetaType()), canonical(row.type));
      EXPECT_EQ(parameter_types(method), parameter_types(row.args));
    }
    for (const auto& row : rows_of("signal")) {
      SCOPED_TRACE(row.name);
      const QMetaMethod method = find_method(*meta, row.name);
      ASSERT_TRUE(method.isValid());
      EXPECT_EQ(method.methodType(), QMetaMethod::Signal);
      EXPECT_EQ(parameter_types(method), parameter_types(row.args));
    }
  }
}

TEST(WindowContract, StateHasEveryPropertyWithDefaultAndSignalAndEmitsOnlyOnChange) {
  WindowState state;
  const QMetaObject& meta = WindowState::staticMetaObject;
  for (const auto& row : rows_of("property")) {
    SCOPED_TRACE(row.name);
    const int at = meta.indexOfProperty(row.name.c_str());
    ASSERT_GE(at, 0);
    const QMetaProperty property = meta.property(at);
    EXPECT_EQ(canonical(property.metaType()), table_type_name(row.type));
    if (row.type.starts_with("model:") || row.type.starts_with("object:")) {
      EXPECT_TRUE(property.isConstant());
      EXPECT_NE(property.read(&state).value<QObject*>(), nullptr);
      continue;
    }
    ASSERT_TRUE(property.hasNotifySignal());
    EXPECT_EQ(property.notifySignal().name(), QByteArray::fromStdString(row.name + "_changed"));
    const QVariant initial = property.read(&state);
    EXPECT_EQ(initial, expected_default(row));

    QSignalSpy spy(&state, property.notifySignal());
    ASSERT_TRUE(property.write(&state, initial));
    EXPECT_EQ(spy.count(), 0) << "writing the same value emitted";
    const QVariant next = changed(initial);
    ASSERT_TRUE(property.write(&state, next));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(property.read(&state), next);
    ASSERT_TRUE(property.write(&state, next));
    EXPECT_EQ(spy.count(), 1);
  }
}

TEST(WindowContract, PaneViewHasEveryFieldAndWritesEmitPerChangedField) {
  PaneView view;
  const QMetaObject& meta = PaneView::staticMetaObject;
  for (const auto& row : rows_of("pane")) {
    SCOPED_TRACE(row.name);
    const int at = meta.indexOfProperty(row.name.c_str());
    ASSERT_GE(at, 0);
    const QMetaProperty property = meta.property(at);
    EXPECT_EQ(canonical(property.metaType()), table_type_name(row.type));
    // Only the fields the window writes too are writable from QML.
    EXPECT_EQ(property.isWritable(), row.area.find("VU") != std::string::npos);
  }

  QSignalSpy page(&view, &PaneView::page_changed);
  QSignalSpy title(&view, &PaneView::title_changed);
  QSignalSpy boxes(&view, &PaneView::highlight_boxes_changed);
  QSignalSpy image(&view, &PaneView::page_image_changed);
  QSignalSpy toc_reset(view.toc_rows(), &QAbstractItemModel::modelReset);
  PaneViewState next = view.read();
  next.page = 3;
  next.highlight_boxes = {QRectF(0.1, 0.2, 0.3, 0.05)};
  next.toc_rows = {{0, 0, 1, QStringLiteral("Intro")}};
  next.page_image = QImage(4, 4, QImage::Format_RGB32);
  view.write(next);
  EXPECT_EQ(page.count(), 1);
  EXPECT_EQ(boxes.count(), 1);
  EXPECT_EQ(image.count(), 1);
  EXPECT_EQ(title.count(), 0);
  EXPECT_EQ(toc_reset.count(), 1);
  EXPECT_EQ(view.toc_rows()->count(), 1);

  view.write(next);  // the same record again wakes nothing
  EXPECT_EQ(page.count(), 1);
  EXPECT_EQ(boxes.count(), 1);
  EXPECT_EQ(image.count(), 1);
  EXPECT_EQ(toc_reset.count(), 1);

  view.set_scale(2.0);  // a field the window writes
  EXPECT_EQ(view.read().scale, 2.0);
  EXPECT_EQ(view.read().page, 3);
}

TEST(WindowBridge, WithoutAHandlerEveryCallbackReturnsItsDefault) {
  WindowBridge bridge;
  EXPECT_FALSE(bridge.is_point_over_text(PaneIndex::Main, 0.5f, 0.5f));
  EXPECT_EQ(bridge.parse_page_number(QStringLiteral("12"), 40), 0);
  EXPECT_EQ(bridge.parse_zoom_percent(QStringLiteral("150 %")), 0.0f);
  EXPECT_FALSE(bridge.read_fixed_value());
  bridge.edit_query(QStringLiteral("nothing happens"));
  EXPECT_EQ(bridge.missing_handlers().size(), 98);
}

TEST(WindowBridge, ACallbackInvokedInsideItsOwnHandlerDoesNothing) {
  WindowBridge bridge;
  int calls = 0;
  int inner_result = -7;
  bridge.on_parse_page_number([&](const QString& text, int count) {
    ++calls;
    inner_result = bridge.parse_page_number(text, count);  // re-entry: default, no call
    return 5;
  });
  EXPECT_EQ(bridge.parse_page_number(QStringLiteral("5"), 9), 5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(inner_result, 0);
  // The busy flag is cleared again: a later call reaches the handler.
  EXPECT_EQ(bridge.parse_page_number(QStringLiteral("5"), 9), 5);
  EXPECT_EQ(calls, 2);

  // Another callback stays reachable from inside a handler.
  bool reached = false;
  bridge.on_clear_history([&] { reached = true; });
  bridge.on_unpin([&](int) { bridge.clear_history(); });
  bridge.unpin(0);
  EXPECT_TRUE(reached);
}

TEST(WindowBridge, MissingHandlersGetTheFallbackWhichReturnsDefaults) {
  WindowBridge bridge;
  bridge.on_edit_query([](const QString&) {});
  std::vector<std::string> noted;
  bridge.fill_missing_handlers([&](const char* name) { noted.emplace_back(name); });
  EXPECT_TRUE(bridge.missing_handlers().isEmpty());
  bridge.edit_query(QStringLiteral("x"));
  EXPECT_TRUE(noted.empty());
  EXPECT_EQ(bridge.parse_zoom_percent(QStringLiteral("50")), 0.0f);
  bridge.show_pane_page(PaneIndex::Compare, 4);
  EXPECT_EQ(noted, (std::vector<std::string>{"parse_zoom_percent", "show_pane_page"}));
}

TEST(WindowBridge, LargeFileIdsAndPaneIndexReachHandlersUnchanged) {
  WindowBridge bridge;
  qint64 seen_id = 0;
  PaneIndex seen_pane = PaneIndex::Main;
  bridge.on_search_in_result_pdf([&](qint64 id) { seen_id = id; });
  bridge.on_close_pane([&](PaneIndex pane) { seen_pane = pane; });
  // Through the meta-object, as QML calls them.
  QMetaObject::invokeMethod(&bridge, "search_in_result_pdf", Q_ARG(qint64, 5'000'000'000));
  QMetaObject::invokeMethod(&bridge, "close_pane",
                            Q_ARG(vorn::app::panes::PaneIndex, PaneIndex::Compare));
  EXPECT_EQ(seen_id, 5'000'000'000);
  EXPECT_EQ(seen_pane, PaneIndex::Compare);
}

}  // namespace
}  // namespace vorn::app
