#pragma once
// The processes whose parent is this test process and the threads of this process, read from
// /proc: a test that stops workers or threads checks that none is left. And scenarios run in a
// forked child, which may give up root's privileges without touching the test process.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace vorn::testing {

inline std::vector<int> child_pids(int parent = ::getpid()) {
  std::vector<int> pids;
  const int self = parent;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

inline std::set<std::string> thread_ids() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(entry.path().filename().string());
  }
  return ids;
}

// Runs `scenario` in a forked child; the scenario ends with std::_Exit, and the step that failed
// is its exit code. The child of a threaded process may meet a lock that a thread of the parent
// held at the fork and never lets go of: an alarm ends a child still running after
// `time_limit_secs`, and the test fails then rather than at the test runner's timeout.
template <typename Scenario>
void expect_child_succeeds(const Scenario& scenario, unsigned time_limit_secs = 30) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The forking thread's signal mask and dispositions carry over: the alarm must end the
    // child whatever the test process did with SIGALRM.
    ::signal(SIGALRM, SIG_DFL);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    ::alarm(time_limit_secs);
    scenario();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
      << "the child did not end within " << time_limit_secs << " s";
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed is the exit code";
}

// The ordinary account a root child becomes, where permissions must stop it as they stop a user.
inline constexpr unsigned kOrdinaryAccount = 65534;

// In a forked child of a root test: hands `tree` (a folder the test made below the temporary
// folder) to the ordinary account, lets it reach the tree, and becomes that account. False when
// the child could not give up root.
inline bool become_ordinary_user(const std::filesystem::path& tree) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(tree, ec)) {
    if (::lchown(entry.path().c_str(), kOrdinaryAccount, kOrdinaryAccount) != 0) return false;
  }
  if (::chown(tree.c_str(), kOrdinaryAccount, kOrdinaryAccount) != 0) return false;
  const fs::path temp = fs::temp_directory_path();
  for (fs::path p = tree.parent_path(); p.has_relative_path() && p != temp; p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
  }
  return ::setgid(kOrdinaryAccount) == 0 && ::setuid(kOrdinaryAccount) == 0;
}

}  // namespace vorn::testing
