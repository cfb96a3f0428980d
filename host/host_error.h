#pragma once

#include <stdexcept>

#include "platform/export.h"

// What a failing host call throws (see HostFaults).
class ZARNOK_API HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~HostError() override;
};
