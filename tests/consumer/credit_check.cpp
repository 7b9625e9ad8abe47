// Reads an account's credit through the service description at a URL.
// Usage: credit_check DESCRIPTION-URL USER-NAME PASSWORD
#include <exception>
#include <iostream>

#include "tavrik/TavrikWebservice.h"
#include "tavrik/invoker.h"
#include "tavrik/settings.h"

int main(int argc, char** argv) {
    // argv[0] is the program itself, so three arguments make an argc of 4. The exit code is 2 for
    // wrong usage, 1 for an exception and 0 once the credit is printed.
    if (argc != 4) {
        std::cerr << "usage: credit_check DESCRIPTION-URL USER-NAME PASSWORD\n";
        return 2;
    }
    tavrik::RegisterTavrikWebservice();
    tavrik::Invoker invoker;
    invoker.setDescriptionLocation(argv[1]);
    invoker.setServiceName("TavrikWebservice");
    invoker.setPortName("BasicHttpBinding_ITavrikWebservice");
    invoker.setUserAgent(tavrik::settings::userAgent);

    tavrik::AuthenticationModel security;
    security.SetUsername(argv[2]);
    security.SetPassword(argv[3]);
    try {
        // Built inside the try block, so an exception from the constructor is reported in the same
        // way as one from the call.
        tavrik::ITavrikWebservice service(invoker);
        std::cout << "credit: " << service.GetCredit(&security) << '\n';
    } catch (const std::exception& error) {
        std::cerr << "credit_check: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
