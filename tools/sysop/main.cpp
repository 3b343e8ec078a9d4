// Entry point of valdremor-sysop, the operator's tool for building, dumping and
// checking kingdom files; all the work is in run_sysop.
#include <iostream>
#include <string>
#include <vector>

#include "tools/sysop/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return vd::sysop::run_sysop(args, std::cout, std::cerr);
}
