// The tarnvel-dis command: reads a briefing file back into source.
#include <iostream>

#include "platform/tool_main.h"
#include "tools/tarnvel-dis/dis.h"

int main(int argc, char** argv) {
  return tarnvel::run_tool_main(argc, argv, {"tarnvel-dis"},
                                [](int count, const char* const* arguments) {
                                  return tarnvel::run_dis(count, arguments, std::cout, std::cerr);
                                });
}
