#include <iostream>

#include "cli.h"

int main(int argc, char **argv) {
    return tokactl::main_with(argc, argv, std::cout, std::cerr);
}
