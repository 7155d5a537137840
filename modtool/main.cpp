// quillrun-modtool: the modders' command-line tool.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("quillrun-modtool: no commands are built yet\n", stderr);
  return 2;
}
