#include "app/controller/pickers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <cstdlib>

#include "app/controller/context.h"
#include "app/controller/qt/window_state_gen.h"
#include "core/update/external_viewer.h"

namespace vorn::app {

namespace {

class DialogPickers final : public Pickers {
 public:
  // The folder dialogs open where the user last chose a folder, else in the home folder: never
  // in the process's working folder, which for a program started from the desktop means nothing.
  void choose_folder(const QString& title, PickerAnswer answer) override {
    const QString start = !last_folder_->isEmpty() && QFileInfo(*last_folder_).isDir()
                              ? *last_folder_
                              : QDir::homePath();
    auto* dialog = new QFileDialog(nullptr, title, start);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    run(dialog, [last = last_folder_,
                 answer = std::move(answer)](std::optional<std::filesystem::path> folder) {
      if (folder) *last = QString::fromStdString(folder->string());
      answer(std::move(folder));
    });
  }
  void choose_file(const QString& title, const QString& filter, PickerAnswer answer) override {
    auto* dialog = new QFileDialog(nullptr, title, QString(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    run(dialog, std::move(answer));
  }

 private:
  // Shared with the open dialogs' answers, which may come after the pickers are gone.
  std::shared_ptr<QString> last_folder_ = std::make_shared<QString>();

  // open() returns at once; the dialog answers through its signals and deletes itself.
  static void run(QFileDialog* dialog, PickerAnswer answer) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto shared = std::make_shared<PickerAnswer>(std::move(answer));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, shared](int result) {
      const QStringList chosen = dialog->selectedFiles();
      if (result != QDialog::Accepted || chosen.isEmpty()) {
        (*shared)(std::nullopt);
      } else {
        (*shared)(std::filesystem::path(chosen.front().toStdString()));
      }
    });
    dialog->open();
  }
};

// Keeps a controller's pickers beside its window state, so they live exactly as long.
class PickersHolder final : public QObject {
 public:
  static constexpr const char* kName = "vorn_pickers";
  explicit PickersHolder(QObject* parent) : QObject(parent) { setObjectName(kName); }
  std::unique_ptr<Pickers> pickers = std::make_unique<DialogPickers>();
};

PickersHolder& holder(Controller& controller) {
  // Found by name: the holder has no meta-object of its own to be found by type.
  auto* found =
      controller.state().findChild<QObject*>(PickersHolder::kName, Qt::FindDirectChildrenOnly);
  return found ? *static_cast<PickersHolder*>(found) : *new PickersHolder(&controller.state());
}

}  // namespace

Pickers& pickers(Controller& controller) { return *holder(controller).pickers; }

void set_pickers(Controller& controller, std::unique_ptr<Pickers> pickers) {
  holder(controller).pickers = std::move(pickers);
}

Result<void> open_web_address(const QString& address) {
  const char* browser = std::getenv("BROWSER");
  const QString program = browser ? QString::fromUtf8(browser) : QString();
  // A value that is not valid text counts as unset, like an empty one.
  if (!program.isEmpty() && !program.contains(QChar::ReplacementCharacter)) {
    auto started = update::launch_program(program.toStdString(), {address.toStdString()});
    if (!started) return make_error(started.error().message);
    return {};
  }
  // xdg-open rather than the toolkit's opener, which reports no failure of the program it runs.
  auto opened = update::open_address_with_system_handler(address.toStdString());
  if (!opened) return make_error(opened.error().message);
  return {};
}

}  // namespace vorn::app
