// Switchyard's sockets share the platform's one epoll thread per process.
#pragma once

#include <platform/reactor.h>

namespace switchyard {
using Pollable = plat::Pollable;
using Tickable = plat::Tickable;
namespace reactor = plat::reactor;
}  // namespace switchyard
