// quillrun: the game program. Start-up is driven from here.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("[quillrun] start-up is not built yet\n", stderr);
  return 2;
}
