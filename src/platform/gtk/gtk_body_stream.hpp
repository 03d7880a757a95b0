#pragma once

// A GInputStream over the read end of a BodyPipe (platform/body_pipe.hpp), for the page scheme.

#include <gio/gio.h>
#include <memory>
#include <string>

#include "platform/gtk/gtk_gobject_ptr.hpp"

namespace qelt::platform {
class BodyPipe;
}

namespace qelt::platform::gtk {

// `first`, then what comes through the pipe, whose read end it takes. The stream is pollable: it is read on
// the main loop as bytes come. It ends where the body ends; a body that was cut ends in a read error instead.
gobject_ptr<GInputStream> body_input_stream(std::string first, std::shared_ptr<BodyPipe> pipe);

} // namespace qelt::platform::gtk
