#include "core/log/log.h"

#include <spdlog/spdlog.h>

#include <string>

namespace vorn::log {

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  auto def = spdlog::default_logger();
  auto made = std::make_shared<spdlog::logger>(name, def->sinks().begin(), def->sinks().end());
  made->set_level(def->level());
  made->flush_on(def->flush_level());
  // Another thread may have registered the same name meanwhile; keep the first one.
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(name)) return existing;
  }
  return made;
}

}  // namespace vorn::log
