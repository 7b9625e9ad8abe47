#pragma once
// The account the sandbox offers when no accounts file is given.
#include "store/account.h"

namespace tavrik::sandbox {

Account demoAccount();

}  // namespace tavrik::sandbox
