// The tarnvel-dis command: reads a briefing file back into source.
#include <csignal>
#include <iostream>

#include "dis/dis.h"

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return tarnvel::run_dis(argc, argv, std::cout, std::cerr);
}
