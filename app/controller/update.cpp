#include "app/controller/update.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <system_error>
#include <thread>
#include <variant>

#include "app/controller/context.h"
#include "app/controller/pickers.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/ui_post.h"
#include "core/config/app_folders.h"
#include "core/log/log.h"
#include "core/platform/files.h"
#include "core/unicode/unicode.h"
#include "core/update/release_signature.h"
#include "core/update/update_install.h"
#include "core/update/update_swap.h"

namespace vorn::app {

namespace fs = std::filesystem;

namespace {

constexpr int kDailyMillis = 86'400'000;

std::atomic<bool> restart_flag{false};

QString qt(const std::string& text) { return QString::fromStdString(text); }

fs::path running_executable(const UpdateSource& source) {
  if (!source.executable.empty()) return source.executable;
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

std::optional<fs::path> local_data_dir() {
  auto folders = config::get_project_dirs();
  if (!folders) return std::nullopt;
  return folders->local_data_dir;
}

// A way back to the GUI thread for a detached thread: the closure gets the controller only
// while its window state still exists (the state dies with the controller, on the GUI thread).
class Poster {
 public:
  explicit Poster(Controller& controller) : post_(&controller.state()), controller_(&controller) {}
  void operator()(std::function<void(Controller&)> fn) const {
    post_([controller = controller_, fn = std::move(fn)] {
      if (!controller->shutting_down()) fn(*controller);
    });
  }

 private:
  UiPost post_;
  Controller* controller_;
};

void show_update_check_result(Controller& c, const update::ReleaseCheckOutcome& outcome,
                              bool user_requested) {
  WindowState& s = c.state();
  s.set_update_in_progress(false);
  if (const auto* failed = std::get_if<update::CheckFailed>(&outcome)) {
    log::get("vornpdf::controller")->warn("update check failed: {}", failed->message);
    s.set_update_status_text(user_requested ? QString::fromUtf8(kCheckFailedText) : QString());
  } else if (std::holds_alternative<update::NoNewerRelease>(outcome)) {
    s.set_update_status_text(QString::fromUtf8(kUpToDateText));
  } else {
    const QString version = qt(std::get<update::NewerRelease>(outcome).latest.version);
    s.set_update_available(true);
    s.set_update_status_text(version_available_text(version));
    if (!user_requested) c.show_toast(version_available_toast(version));
  }
}

void show_staged(WindowState& s) {
  s.set_update_in_progress(false);
  s.set_update_ready(true);
  s.set_update_available(true);
  s.set_update_status_text(QString::fromUtf8(kUpdateReadyText));
}

}  // namespace

UpdateSource& update_source() {
  static UpdateSource source = [] {
    UpdateSource s;
    s.trust.public_key = std::string(update::built_in_update_public_key());
    return s;
  }();
  return source;
}

QString version_available_text(const QString& version) {
  return QStringLiteral("Version %1 is available.").arg(version);
}

QString version_available_toast(const QString& version) {
  return QStringLiteral("VornPdf %1 is available. See Settings.").arg(version);
}

QString update_failed_text(const QString& error) {
  return QStringLiteral("Could not update (%1). Download it from the website.").arg(error);
}

QString previous_update_failed_text(const QString& error) {
  return QStringLiteral("Previous update failed (%1). Download it from the website.").arg(error);
}

std::optional<std::uint64_t> download_percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return std::nullopt;
  // In 128 bits so that no size can overflow the product.
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(done) * 100 / total);
}

void spawn_update_check(Controller& c, bool user_requested) {
  c.state().set_update_in_progress(true);
  if (user_requested) c.state().set_update_status_text(QString::fromUtf8(kCheckingText));
  std::thread([post = Poster(c), source = update_source(), user_requested] {
    auto outcome =
        update::fetch_release_manifest(source.endpoint, source.running_version, source.trust);
    post([outcome = std::move(outcome), user_requested](Controller& c) {
      show_update_check_result(c, outcome, user_requested);
    });
  }).detach();
}

void install_update(Controller& c) {
  WindowState& s = c.state();
  if (update::has_pending_update()) {
    show_staged(s);
    return;
  }
  auto ticket = update::begin_update_install();
  if (!ticket) {
    c.show_toast(QString::fromUtf8(kInstallBusyToast));
    return;
  }
  s.set_update_in_progress(true);
  s.set_update_status_text(QString::fromUtf8(kDownloadingText));
  std::thread([post = Poster(c), source = update_source(), ticket = std::move(*ticket)] {
    update::InstallRequest request;
    request.endpoint = source.endpoint;
    request.running_version = source.running_version;
    request.executable = running_executable(source);
    request.trust = source.trust;
    request.download_timeouts = source.download_timeouts;
    request.on_progress = [&post](std::uint64_t done, std::uint64_t total) {
      const auto percent = download_percent(done, total);
      if (!percent) return;
      post([percent = *percent](Controller& c) {
        c.state().set_update_status_text(
            QStringLiteral("%1 %2%").arg(QString::fromUtf8(kDownloadingText)).arg(percent));
      });
    };
    auto plan = update::run_update_install(request, ticket);
    if (plan) {
      update::store_pending_update(std::move(*plan));
      post([](Controller& c) {
        show_staged(c.state());
        c.show_toast(QString::fromUtf8(kUpdateReadyToast));
      });
      return;
    }
    log::get("vornpdf::controller")->warn("update failed: {}", plan.error().message);
    post([error = qt(plan.error().message)](Controller& c) {
      WindowState& s = c.state();
      s.set_update_in_progress(false);
      s.set_update_manual_download(true);
      s.set_update_status_text(update_failed_text(error));
    });
  }).detach();
}

void restart_to_update(Controller& c) {
  restart_flag.exchange(true);
  c.state().set_update_in_progress(true);
  c.state().set_update_status_text(QString::fromUtf8(kRestartingText));
  if (QCoreApplication::instance()) QCoreApplication::quit();
}

bool restart_requested() { return restart_flag.load(); }

void apply_update_state_at_start(Controller& c, bool check_at_start) {
  const UpdateSource& source = update_source();
  bool manual =
      !update::check_self_update_supported(running_executable(source), source.trust.public_key);
  std::string error;
  if (const auto dir = local_data_dir()) {
    const fs::path file = *dir / update::kUpdateErrorFileName;
    auto text = platform::read_whole_file(file);
    if (text && unicode::is_valid_utf8(*text)) error = std::string(unicode::trim(*text));
    if (text || !text.error().not_found) {
      std::error_code ec;
      fs::remove(file, ec);  // consumed at every start, whatever it held
    }
  }
  if (!error.empty()) {
    manual = true;
    c.state().set_update_status_text(previous_update_failed_text(qt(error)));
    c.show_toast(QString::fromUtf8(kPreviousUpdateToast));
  } else if (check_at_start) {
    spawn_update_check(c, false);
  }
  c.state().set_update_manual_download(manual);
}

void start_daily_update_check(Controller& c, std::function<bool()> checks_wanted) {
  auto* timer = new QTimer(&c.state());
  timer->setInterval(kDailyMillis);
  QObject::connect(timer, &QTimer::timeout, timer, [&c, wanted = std::move(checks_wanted)] {
    if (wanted() && !update::has_pending_update()) spawn_update_check(c, false);
  });
  timer->start();
}

std::optional<std::string> download_page_path(const QString& kind) {
  if (kind == QLatin1String("updated")) {
    return "/changelog/#v" + update_source().running_version;
  }
  if (kind == QLatin1String("download")) return std::string("/download/");
  return std::nullopt;
}

void open_release_page(Controller& c, const std::string& path) {
  const std::string address = update_source().endpoint.base + path;
  c.run_blocking([&c, address] {
    auto opened = open_web_address(QString::fromStdString(address));
    if (opened) return;
    c.ui_post([&c, reason = qt(opened.error().message)] {
      c.show_toast(QString::fromUtf8(kBrowserFailedToast) + reason);
    });
  });
}

void finish_update_at_start(const std::vector<std::string>& args) {
  update::finish_update_at_start(local_data_dir(), args);
}

void finish_update_at_exit() {
  if (restart_requested()) update::run_update_exit_sequence(local_data_dir());
}

}  // namespace vorn::app
