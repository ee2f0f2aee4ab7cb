// The inference wrapper on the real runtime library, with a small generated model.
#include "core/ort/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/support/files.h"

namespace vorn::ort {
namespace {

using vorn::testing::read_bytes;

const std::filesystem::path kFixtures =
    std::filesystem::path(VORN_SOURCE_DIR) / "tests/fixtures/ocr_rec";

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ok = init_runtime(std::filesystem::path(VORN_RESOURCE_DIR) / "libonnxruntime.so.1");
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
  }
};

TEST_F(SessionTest, RuntimeReportsItsVersionAndLaterLoadsKeepTheFirst) {
  auto version = runtime_version();
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, "1.30.0");
  // The first outcome stands: a later call naming another library changes nothing.
  EXPECT_TRUE(init_runtime("/nonexistent/libonnxruntime.so.1").has_value());
}

TEST_F(SessionTest, SessionsFromFileAndBytesRunTheModel) {
  const std::filesystem::path model = kFixtures / "scores_opset17.onnx";
  auto from_file = Session::from_file(model, {.intra_op_threads = 1, .inter_op_threads = 1});
  ASSERT_TRUE(from_file.has_value()) << from_file.error().message;
  const auto bytes = read_bytes(model);
  auto from_bytes = Session::from_bytes(bytes, {.memory_pattern = false});
  ASSERT_TRUE(from_bytes.has_value()) << from_bytes.error().message;

  for (const Session* s : {&*from_file, &*from_bytes}) {
    EXPECT_EQ(s->input_names(), std::vector<std::string>{"x"});
    EXPECT_EQ(s->output_names(), std::vector<std::string>{"probs"});
    // Every dimension of "x" is named, none fixed.
    EXPECT_EQ(s->input_shapes(), (std::vector<std::vector<std::int64_t>>{{-1, -1, -1}}));
    const std::vector<float> x = {0, 0, 1, 2, 3, 4};  // [1, 2, 3]
    const TensorInput input = TensorInput::floats("x", {1, 2, 3}, x);
    const std::string out_name = "probs";
    auto out = s->run(std::span(&input, 1), std::span(&out_name, 1));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    const Tensor& probs = out->front();
    EXPECT_EQ(probs.element_type(), ElementType::Float);
    EXPECT_EQ(probs.shape(), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(probs.floats().size(), 6u);
    EXPECT_TRUE(probs.int64s().empty());
    const float e = std::exp(1.0f);
    EXPECT_NEAR(probs.floats()[0], 1 / (2 + e), 1e-6);
    EXPECT_NEAR(probs.floats()[2], e / (2 + e), 1e-6);
    EXPECT_NEAR(probs.floats()[3] + probs.floats()[4] + probs.floats()[5], 1.0f, 1e-6);
  }
}

TEST_F(SessionTest, FailuresComeBackAsErrorsWithTheRuntimeMessage) {
  auto missing = Session::from_file("/nonexistent/model.onnx", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("/nonexistent/model.onnx"), std::string::npos)
      << missing.error().message;

  const std::vector<std::uint8_t> garbage = {0x08, 0x01, 0xff, 0xff};
  EXPECT_FALSE(Session::from_bytes(garbage, {}).has_value());

  auto session = Session::from_file(kFixtures / "scores_opset17.onnx", {});
  ASSERT_TRUE(session.has_value());
  const std::vector<float> x = {1, 2, 3};
  const std::string out_name = "probs";
  // A shape that does not match the data is refused before the runtime sees it.
  const TensorInput short_input = TensorInput::floats("x", {1, 2, 3}, x);
  auto refused = session->run(std::span(&short_input, 1), std::span(&out_name, 1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("shape needs 24"), std::string::npos);
  // An unknown input name is the runtime's own error.
  const TensorInput wrong_name = TensorInput::floats("y", {1, 1, 3}, x);
  auto failed = session->run(std::span(&wrong_name, 1), std::span(&out_name, 1));
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().message.empty());
}

}  // namespace
}  // namespace vorn::ort
