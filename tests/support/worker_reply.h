#pragma once
// One request to a real worker process, answered with a reply of the kind the test expects.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <variant>

#include "core/protocol/messages.h"
#include "core/worker_pool/client.h"
#include "tests/support/temp_home.h"

namespace vorn::testing {

// The worker's answer of kind T to `request`; T{} with the test marked failed where the worker
// gave none, an error or an answer of another kind.
template <typename T>
T expect_reply(worker::WorkerHandle& worker, const protocol::WorkerRequest& request) {
  auto body = protocol::encode_worker_request(request);
  EXPECT_TRUE(body);
  auto reply = worker::call_worker(worker, *body, std::chrono::seconds(120));
  if (!reply) ADD_FAILURE() << reply.error().message;
  if (!reply) return T{};
  if (auto* e = std::get_if<protocol::response::Error>(&*reply)) ADD_FAILURE() << e->message;
  if (!std::holds_alternative<T>(*reply)) return T{};
  return std::get<T>(std::move(*reply));
}

// A real worker process in a home of its own, its OCR on the processor, for tests that send it
// requests one at a time.
class WorkerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.env().set("VORNPDF_OCR_GPU", "0");
    auto handle = worker::spawn_worker_process(VORN_EXE_PATH, home_.path() / "worker.log", nullptr);
    ASSERT_TRUE(handle) << handle.error().message;
    worker_ = std::move(*handle);
  }

  template <typename T>
  T expect(const protocol::WorkerRequest& request) {
    return expect_reply<T>(worker_, request);
  }

  TempHome home_;
  worker::WorkerHandle worker_;
};

}  // namespace vorn::testing
