#include "core/protocol/frame.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#include "core/platform/process.h"

namespace vorn::protocol {
namespace {

struct Pipe {
  platform::FileHandle read_end, write_end;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end = platform::FileHandle(fds[0]);
    write_end = platform::FileHandle(fds[1]);
  }
  void write_raw(const Bytes& bytes) {
    ASSERT_EQ(::write(write_end.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
};

TEST(WorkerFrame, FramesFollowOneAnotherAndKeepTheirBodies) {
  Pipe pipe;
  const Bytes first = {0x09, 0x01, 0x78, 0x00, 0x01};
  ASSERT_TRUE(write_frame(pipe.write_end.get(), first).has_value());
  ASSERT_TRUE(write_frame(pipe.write_end.get(), Bytes{}).has_value());
  pipe.write_end.reset();

  Bytes raw(4 + first.size());
  ASSERT_TRUE(platform::read_exact(pipe.read_end.get(), std::span(raw).first(4)).has_value());
  EXPECT_EQ(raw[0], 5);
  EXPECT_EQ(raw[1] | raw[2] | raw[3], 0);
  ASSERT_TRUE(platform::read_exact(pipe.read_end.get(), std::span(raw).subspan(4)).has_value());
  EXPECT_EQ(Bytes(raw.begin() + 4, raw.end()), first);
  auto empty = read_frame(pipe.read_end.get());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  auto end = read_frame(pipe.read_end.get());
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().kind, FrameErrorKind::kUnexpectedEnd);
}

TEST(WorkerFrame, ReaderRefusesOversizedAndTruncatedFrames) {
  struct Case {
    const char* name;
    Bytes bytes;
    FrameErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"length over the limit",
       {0x01, 0x00, 0x00, 0x40},
       FrameErrorKind::kInvalidData,
       "worker frame of 1073741825 bytes exceeds 1073741824"},
      {"largest length",
       {0xFF, 0xFF, 0xFF, 0xFF},
       FrameErrorKind::kInvalidData,
       "worker frame of 4294967295 bytes exceeds 1073741824"},
      {"end inside the length", {0x05, 0x00}, FrameErrorKind::kUnexpectedEnd, ""},
      {"end inside the body", {0x05, 0x00, 0x00, 0x00, 0x09}, FrameErrorKind::kUnexpectedEnd, ""},
      // The buffer grows with what arrives: a peer that announces the largest body and ends
      // after two bytes costs two bytes, not a gigabyte.
      {"end early in a body of the largest length",
       {0x00, 0x00, 0x00, 0x40, 0x01, 0x02},
       FrameErrorKind::kUnexpectedEnd,
       ""},
  };
  for (const auto& c : cases) {
    Pipe pipe;
    pipe.write_raw(c.bytes);
    pipe.write_end.reset();
    auto frame = read_frame(pipe.read_end.get());
    ASSERT_FALSE(frame.has_value()) << c.name;
    EXPECT_EQ(frame.error().kind, c.kind) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(frame.error().message, c.message) << c.name;
    }
  }
}

TEST(WorkerFrame, WriterRefusesABodyOverTheLimitBeforeWritingAnything) {
  // Address space only: the writer must refuse on the length alone, without touching a byte.
  const std::size_t size = kMaxFrameBytes + 1;
  void* area = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  Pipe pipe;
  auto written =
      write_frame(pipe.write_end.get(), std::span(static_cast<const std::uint8_t*>(area), size));
  ::munmap(area, size);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, FrameErrorKind::kInvalidInput);
  EXPECT_EQ(written.error().message, "worker frame of 1073741825 bytes exceeds 1073741824");
  pipe.write_end.reset();
  std::uint8_t byte;
  EXPECT_EQ(::read(pipe.read_end.get(), &byte, 1), 0);
}

TEST(WorkerFrame, LargeFramePassesThroughAPipe) {
  Pipe pipe;
  Bytes body(3 << 20);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
  std::thread writer([&] { EXPECT_TRUE(write_frame(pipe.write_end.get(), body).has_value()); });
  auto got = read_frame(pipe.read_end.get());
  writer.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, body);
}

}  // namespace
}  // namespace vorn::protocol
