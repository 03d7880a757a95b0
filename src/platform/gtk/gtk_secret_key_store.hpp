#pragma once

#include "platform/key_store.hpp"

#include <memory>

namespace qelt::platform::gtk {

// The session-sealing key in the Secret Service (libsecret), under the program's identifier.
std::unique_ptr<KeyStore> make_secret_key_store();

} // namespace qelt::platform::gtk
