// Runs the fuzz target once for each file named on the command line (or once for standard input),
// so that a crash found by the fuzzer can be replayed in the ordinary build, and so that the
// target is compiled with every build.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    run(std::string(std::istreambuf_iterator<char>(std::cin), {}));
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << argv[i] << "\n";
      return 1;
    }
    run(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return 0;
}
