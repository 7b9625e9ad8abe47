// tavrik: the command-line client of the TavrikWebservice SMS service.
#include <openssl/crypto.h>

#include <iostream>

#include "app.h"

int main(int argc, char** argv) {
    // OpenSSL would free its tables at exit, a fair part of a short
    // command's work; the process ends right after, and the kernel takes
    // the memory back.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    std::ios::sync_with_stdio(false);
    Io io = processIo();
    const int code = runTavrik(std::vector<std::string>(argv + 1, argv + argc), io);
    std::cout.flush();
    return code;
}
