/*
 * Starts watching for interrupts before any command runs, then hands over the streams.
 */
#include <iostream>

#include "cli.h"
#include "interrupt.h"

int main(int argc, char **argv) {
    tokactl::watch_interrupts();
    return tokactl::main_with(argc, argv, std::cin, std::cout, std::cerr);
}
