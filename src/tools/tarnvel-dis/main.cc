// The tarnvel-dis command: reads a briefing file back into source.
#include <iostream>

#include "tools/tarnvel-dis/dis.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  tarnvel::prepare_process();
  std::ios::sync_with_stdio(false);
  return tarnvel::run_dis(argc, argv, std::cout, std::cerr);
}
