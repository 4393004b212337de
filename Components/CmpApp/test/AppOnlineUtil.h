#pragma once
// What the tests and soaks that talk to talo4 over TCP share about a
// running application: a client logged in as the default card's user, and
// the counter of the builder's counting examples read by its symbol.

#include <cstdint>
#include <memory>

#include "OnlineClient.h"

namespace apponline {

// A client on a channel of its own, logged in as "Everyone" (empty
// password); null when that did not work.
std::unique_ptr<talo4client::OnlineClient> OpenAsEveryone(uint16_t port);
// PLC_PRG.counter; ~0 when it cannot be read.
uint32_t Counter(talo4client::OnlineClient& c);
// Whether the counter moves within ms.
bool Counts(talo4client::OnlineClient& c, int ms = 3000);

}  // namespace apponline
