// The tarnvel command-line assembler.
#include <iostream>

#include "driver/driver.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  tarnvel::prepare_process();
  std::ios::sync_with_stdio(false);
  return tarnvel::run_tarnvel(argc, argv, std::cout);
}
