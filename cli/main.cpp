// tavrik: the command-line client of the TavrikWebservice SMS service.
#include <iostream>

#include "app.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    Io io = processIo();
    const int code = runTavrik(std::vector<std::string>(argv + 1, argv + argc), io);
    std::cout.flush();
    return code;
}
