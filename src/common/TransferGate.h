#pragma once
// Decides whether the control may send a request to an address. Every catalogue, download
// and upload address, and every redirect hop, asks before its request is made.
#include "common/WebAddress.h"

namespace zu {

class TransferGate {
public:
    virtual ~TransferGate() = default;
    // Whether the first request of a transfer may go to `target`.
    virtual bool allows(const WebAddress& target) const = 0;
    // Whether a redirect from `from` may be followed to `to`.
    virtual bool allowsHop(const WebAddress& from, const WebAddress& to) const = 0;
};

}  // namespace zu
