#include <cstdio>

int main(int, char**) {
  std::fputs("VornPdf: no mode is available in this build yet\n", stderr);
  return 1;
}
