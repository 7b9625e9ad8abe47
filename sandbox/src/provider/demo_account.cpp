#include "provider/demo_account.h"

namespace tavrik::sandbox {

// The user name and password are build settings (TAVRIK_SANDBOX_DEMO_USERNAME,
// TAVRIK_SANDBOX_DEMO_PASSWORD), published in the README: the sandbox holds no
// real account.
Account demoAccount() {
    Account account;
    account.username = TAVRIK_SANDBOX_DEMO_USERNAME;
    account.password = TAVRIK_SANDBOX_DEMO_PASSWORD;
    account.credit = 10000;
    account.discountCredit = 2500;
    account.panelExpireDate = "2030-03-20T23:59:59+03:30";
    account.senderNumbers = {"10001370", "30001370"};
    return account;
}

}  // namespace tavrik::sandbox
