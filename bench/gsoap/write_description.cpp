// Writes the sandbox's service description to a file, for the peer toolkit's
// code generator: bench/gsoap generates its client from what we serve.
#include <fstream>
#include <iostream>

#include "soap/wsdl_document.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: write_description NAMESPACE FILE\n";
        return 2;
    }
    std::ofstream(argv[2]) << tavrik::sandbox::wsdlDocument(argv[1], "http://127.0.0.1/TavrikWebservice.svc");
    return 0;
}
