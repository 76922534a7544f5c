#include <unistd.h>

int zelkTestStop(int value) { return value + 1; }

int main(int argc, char **argv) {
  if (argc > 1)
    for (;;)
      sleep(1);
  return zelkTestStop(argc) - 2;
}
