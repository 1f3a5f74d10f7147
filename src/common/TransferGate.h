#pragma once
// Decides whether the control may send a request to a URL. Every catalogue, download and
// upload address, and every redirect hop, asks before its request is made.
#include <string>

namespace zu {

class TransferGate {
public:
    virtual ~TransferGate() = default;
    virtual bool allows(const std::string& url) const = 0;
};

}  // namespace zu
